#include "core/base/MessageLog.h"

#include <QByteArray>
#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

// Worker threads log at any time, also while start-up moves the level and
// the early lines wait for the log file, so everything that is not a single
// atomic value is kept under one mutex. The mutex also makes the clock read
// and the file write of one line a unit. A standard mutex, whose contended
// path the thread sanitizer understands, since every thread comes here.
struct LogState
{
    std::mutex mutex;
    QElapsedTimer debugTime;
    bool started = false;
    QStringList missedOutputList;
    bool globalStatePresent = false;
    QString userHome;
};

LogState& logState()
{
    static LogState state;
    return state;
}

std::atomic<int> s_debugOutput{MessageLog::eFoldersUnknown};
std::atomic<QtMessageHandler> oldhand{nullptr};

QString logFilePathLocked(const LogState& state)
{
    if (state.userHome.isEmpty())
        return QString();
    return state.userHome + QStringLiteral("/ZandrelPro.log");
}

// One open-append-close per message, with the text in a single unbuffered
// write, so another instance may append to the same file between lines.
bool appendToFile(const QString& path, const QByteArray& text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return false;
    return file.write(text) == text.size();
}

} // namespace

namespace MessageLog {

QString formatLine(qint64 elapsedMs, const QString& text)
{
    // One-pass substitution: markers inside the text stay as they are.
    return QStringLiteral("%1.%2: %3")
        .arg(QString::number(elapsedMs / 1000), QString::number(elapsedMs % 1000), text);
}

void install()
{
    LogState& state = logState();
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        state.started = false;
        state.missedOutputList.clear();
    }
    s_debugOutput.store(eFoldersUnknown);

    const QtMessageHandler previous = qInstallMessageHandler(myMessageOutput);
    // Qt 5 never answers "none": with nothing installed it returns its
    // built-in handler. Find that one by emptying the slot and installing
    // again, so the built-in handler can be told apart from a real one.
    qInstallMessageHandler(nullptr);
    const QtMessageHandler builtIn = qInstallMessageHandler(myMessageOutput);
    if (previous != myMessageOutput)
        oldhand.store(previous == builtIn ? nullptr : previous);
}

QtMessageHandler previousHandler()
{
    return oldhand.load();
}

int level()
{
    return s_debugOutput.load();
}

void setLevel(int level)
{
    if (level < eNoOutput || level > eFoldersUnknown) {
        qWarning("MessageLog::setLevel: %d is not a log level", level);
        return;
    }
    s_debugOutput.store(level);
}

void setGlobalStatePresent(bool present)
{
    LogState& state = logState();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.globalStatePresent = present;
}

void setUserHome(const QString& userHome)
{
    LogState& state = logState();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.userHome = userHome;
}

QString logFilePath()
{
    LogState& state = logState();
    std::lock_guard<std::mutex> lock(state.mutex);
    return logFilePathLocked(state);
}

bool clearLogFile()
{
    const QString path = logFilePath();
    if (path.isEmpty())
        return false;
    QFile file(path);
    if (!file.exists() || file.remove())
        return true;
    qDebug("Problems clearing file %s : %s", qPrintable(path), qPrintable(file.errorString()));
    return false;
}

void applyMarkerFiles()
{
    QString home;
    {
        LogState& state = logState();
        std::lock_guard<std::mutex> lock(state.mutex);
        home = state.userHome;
    }
    if (home.isEmpty())
        return;
    const QString consoleMarker = home + QStringLiteral("/tarveldebug");
    qDebug().noquote() << consoleMarker;
    if (QFileInfo::exists(consoleMarker))
        setLevel(eConsoleOnly);
    if (QFileInfo::exists(home + QStringLiteral("/tarveldebugfile"))) {
        setLevel(eLogFile);
        clearLogFile();
    }
}

} // namespace MessageLog

void myMessageOutput(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const int level = s_debugOutput.load();
    if (level == MessageLog::eNoOutput)
        return;

    LogState& state = logState();
    QString line;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        if (!state.started) {
            state.debugTime.start();
            state.started = true;
        }
        line = MessageLog::formatLine(state.debugTime.elapsed(), message);
    }

    if (type == QtFatalMsg) {
        std::fprintf(stdout, "Fatal: %s\n", message.toLocal8Bit().constData());
        std::fflush(stdout);
    }

    const QtMessageHandler previous = oldhand.load();
    if (previous) {
        // Outside the mutex: the previous handler may take its own locks.
        previous(type, context, line);
        std::lock_guard<std::mutex> lock(state.mutex);
        if (level == MessageLog::eFoldersUnknown) {
            state.missedOutputList.append(line);
        } else if (level == MessageLog::eLogFile && state.globalStatePresent) {
            const QString path = logFilePathLocked(state);
            if (!path.isEmpty()) {
                QByteArray text;
                for (const QString& missed : qAsConst(state.missedOutputList))
                    text += missed.toLocal8Bit() + '\n';
                text += line.toLocal8Bit() + '\n';
                if (appendToFile(path, text))
                    state.missedOutputList.clear();
            }
        }
    } else {
        const QByteArray text = line.toLocal8Bit();
        if (level == MessageLog::eLogFile) {
            std::lock_guard<std::mutex> lock(state.mutex);
            const QString path = logFilePathLocked(state);
            if (state.globalStatePresent && !path.isEmpty())
                appendToFile(path, text + '\n');
        }
        std::fprintf(stderr, "%s\n", text.constData());
    }

    if (type == QtFatalMsg)
        std::abort();
}

void lcms2Logger(cmsContext context, cmsUInt32Number errorCode, const char* text)
{
    qDebug().noquote().nospace()
        << "lcms error: " << errorCode << ", Context: 0x"
        << QString::number(reinterpret_cast<quintptr>(context), 16) << " - "
        << QString::fromLocal8Bit(text ? text : "");
}

void TiffErrorMessage(const char* module, const char* format, va_list arguments)
{
    QByteArray formatted;
    if (format) {
        va_list sizing;
        va_copy(sizing, arguments);
        const int size = std::vsnprintf(nullptr, 0, format, sizing);
        va_end(sizing);
        if (size > 0) {
            std::vector<char> buffer(static_cast<size_t>(size) + 1);
            std::vsnprintf(buffer.data(), buffer.size(), format, arguments);
            formatted = QByteArray(buffer.data(), size);
        }
    }
    qDebug().noquote().nospace()
        << "TIFF Error: " << QString::fromLocal8Bit(module ? module : "") << " \""
        << QString::fromLocal8Bit(formatted) << '"';
}
