#include "core/base/MessageLog.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <lcms2.h>
#include <tiffio.h>

#include <csignal>
#include <cstdarg>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::mutex g_recordMutex;
QStringList g_recorded;

// Stands for a handler installed before the log's own.
void recordMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    std::lock_guard<std::mutex> lock(g_recordMutex);
    g_recorded.append(message);
}

QStringList recorded()
{
    std::lock_guard<std::mutex> lock(g_recordMutex);
    return g_recorded;
}

void clearRecorded()
{
    std::lock_guard<std::mutex> lock(g_recordMutex);
    g_recorded.clear();
}

// Text of a log line without its time stamp; empty when the stamp is malformed.
QString unstamped(const QString& line)
{
    static const QRegularExpression stamp(QStringLiteral("^[0-9]+\\.[0-9]{1,3}: (.*)$"),
                                          QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = stamp.match(line);
    return match.hasMatch() ? match.captured(1) : QString();
}

class MessageLogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        clearRecorded();
        MessageLog::setUserHome(m_dir.path());
        MessageLog::setGlobalStatePresent(true);
    }

    void TearDown() override
    {
        qInstallMessageHandler(nullptr);
        MessageLog::setGlobalStatePresent(false);
        MessageLog::setUserHome(QString());
    }

    // Installs the log over either a real earlier handler or Qt's own.
    static void installLog(bool withPreviousHandler)
    {
        qInstallMessageHandler(withPreviousHandler ? recordMessage : nullptr);
        MessageLog::install();
    }

    QString logPath() const { return m_dir.filePath(QStringLiteral("ZandrelPro.log")); }

    // The log file's lines without their stamps; a malformed line shows as "".
    QStringList logLines() const
    {
        QFile file(logPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList lines;
        const QList<QByteArray> raw = file.readAll().split('\n');
        for (int i = 0; i < raw.size(); ++i) {
            if (i == raw.size() - 1 && raw[i].isEmpty())
                break; // after the last newline
            lines.append(unstamped(QString::fromLocal8Bit(raw[i])));
        }
        return lines;
    }

    QTemporaryDir m_dir;
};

TEST(MessageLogFormatTest, LineIsSecondsPointMillisecondsAndText)
{
    struct Case
    {
        qint64 ms;
        QString text;
        QString line;
    };
    const Case cases[] = {
        {0, "x", "0.0: x"},
        {12, "x", "0.12: x"},
        {3005, "x", "3.5: x"},
        {61999, "x", "61.999: x"},
        {1000, "", "1.0: "},
        {7, "50% done %1 %2", "0.7: 50% done %1 %2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MessageLog::formatLine(c.ms, c.text), c.line);
}

TEST_F(MessageLogTest, QtBuiltInHandlerCountsAsNoPreviousHandler)
{
    installLog(false);
    EXPECT_EQ(MessageLog::previousHandler(), nullptr);
    EXPECT_EQ(MessageLog::level(), MessageLog::eFoldersUnknown);
    installLog(true);
    EXPECT_EQ(MessageLog::previousHandler(), &recordMessage);
    // Installing again must not make the log its own predecessor.
    MessageLog::install();
    EXPECT_EQ(MessageLog::previousHandler(), &recordMessage);
}

TEST_F(MessageLogTest, LevelDecidesWhereLinesGo)
{
    struct Case
    {
        int level;
        bool previousHandler;
        bool globalState;
        bool toStderr;
        bool toPrevious;
        bool toFile;
    };
    const Case cases[] = {
        {0, false, true, false, false, false},
        {0, true, true, false, false, false},
        {1, false, true, true, false, false},
        {1, true, true, false, true, false},
        {2, false, true, true, false, true},
        {2, true, true, false, true, true},
        {2, false, false, true, false, false},
        {2, true, false, false, true, false},
        {3, false, true, true, false, false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        QFile::remove(logPath());
        clearRecorded();
        installLog(c.previousHandler);
        MessageLog::setLevel(c.level);
        MessageLog::setGlobalStatePresent(c.globalState);

        ::testing::internal::CaptureStderr();
        qDebug("routed %d", int(i));
        const QString err = QString::fromStdString(::testing::internal::GetCapturedStderr());

        const QString text = QStringLiteral("routed %1").arg(i);
        EXPECT_EQ(unstamped(err.trimmed()) == text, c.toStderr) << err.toStdString();
        EXPECT_EQ(recorded().size() == 1 && unstamped(recorded().first()) == text, c.toPrevious);
        if (!c.toPrevious) {
            EXPECT_TRUE(recorded().isEmpty());
        }
        EXPECT_EQ(QFile::exists(logPath()), c.toFile);
        if (c.toFile) {
            EXPECT_EQ(logLines(), QStringList{text});
        }
    }
}

TEST_F(MessageLogTest, EarlyLinesWaitForTheLogFileWhenAPreviousHandlerExists)
{
    installLog(true);
    qDebug("early one");
    qWarning("early two");
    EXPECT_FALSE(QFile::exists(logPath()));

    // Level 2 but the folder is not known yet: nothing can be written, and
    // the kept lines stay for later.
    MessageLog::setUserHome(QString());
    MessageLog::setLevel(MessageLog::eLogFile);
    qDebug("homeless");
    MessageLog::setUserHome(m_dir.path());

    qDebug("now");
    qDebug("later");
    EXPECT_EQ(logLines(), (QStringList{"early one", "early two", "now", "later"}));
    EXPECT_EQ(recorded().size(), 5);
}

TEST_F(MessageLogTest, EarlyLinesAreDroppedWithoutAPreviousHandler)
{
    installLog(false);
    ::testing::internal::CaptureStderr();
    qDebug("early");
    MessageLog::setLevel(MessageLog::eLogFile);
    qDebug("now");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(": early\n"), std::string::npos);
    EXPECT_EQ(logLines(), QStringList{"now"});
}

TEST_F(MessageLogTest, StampCountsFromTheFirstMessage)
{
    installLog(true);
    MessageLog::setLevel(MessageLog::eConsoleOnly);
    QThread::msleep(40); // before the first message: not counted
    qDebug("first");
    QThread::msleep(40);
    qDebug("second");
    const QStringList lines = recorded();
    ASSERT_EQ(lines.size(), 2);
    auto stampMs = [](const QString& line) {
        const QStringList parts = line.section(QLatin1Char(':'), 0, 0).split(QLatin1Char('.'));
        return parts.at(0).toLongLong() * 1000 + parts.at(1).toLongLong();
    };
    EXPECT_LT(stampMs(lines[0]), 40);
    EXPECT_GE(stampMs(lines[1]) - stampMs(lines[0]), 40);
}

TEST_F(MessageLogTest, LinesFromManyThreadsReachTheFileWhole)
{
    installLog(true);
    constexpr int kThreads = 4;
    constexpr int kLines = 200;
    auto logFromThreads = [](const char* phase) {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([t, phase] {
                for (int n = 0; n < kLines; ++n)
                    qDebug("%s thread %d line %d", phase, t, n);
            });
        }
        for (std::thread& thread : threads)
            thread.join();
    };
    logFromThreads("early"); // kept in memory, since the level is 3
    MessageLog::setLevel(MessageLog::eLogFile);
    logFromThreads("file");

    QStringList expected;
    for (const char* phase : {"early", "file"})
        for (int t = 0; t < kThreads; ++t)
            for (int n = 0; n < kLines; ++n)
                expected.append(QStringLiteral("%1 thread %2 line %3").arg(QLatin1String(phase)).arg(t).arg(n));
    QStringList lines = logLines();
    // All early lines come before the first file line.
    ASSERT_EQ(lines.size(), expected.size());
    for (int i = 0; i < kThreads * kLines; ++i)
        EXPECT_TRUE(lines[i].startsWith(QLatin1String("early "))) << i;
    lines.sort();
    expected.sort();
    EXPECT_EQ(lines, expected);
}

TEST_F(MessageLogTest, MarkerFilesSelectTheLevel)
{
    struct Case
    {
        bool consoleMarker;
        bool fileMarker;
        int level;
        bool logCleared;
    };
    const Case cases[] = {
        {false, false, MessageLog::eFoldersUnknown, false},
        {true, false, MessageLog::eConsoleOnly, false},
        {false, true, MessageLog::eLogFile, true},
        {true, true, MessageLog::eLogFile, true},
    };
    auto touch = [this](const QString& name, bool present, const QByteArray& text = {}) {
        QFile file(m_dir.filePath(name));
        if (!present) {
            file.remove();
            return;
        }
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        installLog(true);
        touch(QStringLiteral("tarveldebug"), c.consoleMarker);
        touch(QStringLiteral("tarveldebugfile"), c.fileMarker);
        touch(QStringLiteral("ZandrelPro.log"), true, "old\n");
        clearRecorded();
        MessageLog::applyMarkerFiles();
        EXPECT_EQ(MessageLog::level(), c.level);
        EXPECT_EQ(QFile::exists(logPath()), !c.logCleared);
        // The marker path is logged as plain text.
        ASSERT_FALSE(recorded().isEmpty());
        EXPECT_EQ(unstamped(recorded().first()), m_dir.filePath(QStringLiteral("tarveldebug")));
    }
}

TEST_F(MessageLogTest, LogFileThatCannotBeClearedIsReported)
{
    // A non-empty folder in the log file's place cannot be removed.
    ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("ZandrelPro.log/inner")));
    qInstallMessageHandler(recordMessage);
    EXPECT_FALSE(MessageLog::clearLogFile());
    ASSERT_EQ(recorded().size(), 1);
    EXPECT_TRUE(recorded().first().startsWith(QStringLiteral("Problems clearing file %1 : ").arg(logPath())));

    MessageLog::setUserHome(QString());
    EXPECT_TRUE(MessageLog::logFilePath().isEmpty());
}

TEST_F(MessageLogTest, LevelsOutsideTheRangeAreRefused)
{
    qInstallMessageHandler(recordMessage);
    MessageLog::setLevel(MessageLog::eConsoleOnly);
    MessageLog::setLevel(4);
    MessageLog::setLevel(-1);
    EXPECT_EQ(MessageLog::level(), MessageLog::eConsoleOnly);
    EXPECT_EQ(recorded().size(), 2);
}

TEST(MessageLogDeathTest, FatalPrintsTheRawTextThenTheLineThenAborts)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO); // so the matcher sees standard output too
            qInstallMessageHandler(nullptr);
            MessageLog::install();
            MessageLog::setLevel(MessageLog::eConsoleOnly);
            qFatal("boom %d", 7);
        },
        ::testing::KilledBySignal(SIGABRT), "Fatal: boom 7\n[0-9]+\\.[0-9]+: boom 7\n");
}

void callTiffHandler(const char* module, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    TiffErrorMessage(module, format, arguments);
    va_end(arguments);
}

TEST(LibraryErrorAdapterTest, LinesCarryTheLibraryPrefix)
{
    clearRecorded();
    qInstallMessageHandler(recordMessage);
    lcms2Logger(nullptr, 12, "bad profile");
    lcms2Logger(reinterpret_cast<cmsContext>(quintptr(0xbeef)), 3, "x");
    callTiffHandler("TIFFReadDirectory", "tag %d has %s", 273, "no value");

    // Through the libraries themselves, as start-up installs the adapters.
    cmsSetLogErrorHandler(lcms2Logger);
    const char junk[] = "not a profile";
    EXPECT_EQ(cmsOpenProfileFromMem(junk, sizeof junk), nullptr);
    cmsSetLogErrorHandler(nullptr);
    const TIFFErrorHandler previousTiff = TIFFSetErrorHandler(TiffErrorMessage);
    EXPECT_EQ(TIFFOpen("/nonexistent-folder/x.tif", "r"), nullptr);
    TIFFSetErrorHandler(previousTiff);
    qInstallMessageHandler(nullptr);

    const QStringList lines = recorded();
    ASSERT_GE(lines.size(), 5);
    EXPECT_EQ(lines[0], QStringLiteral("lcms error: 12, Context: 0x0 - bad profile"));
    EXPECT_EQ(lines[1], QStringLiteral("lcms error: 3, Context: 0xbeef - x"));
    EXPECT_EQ(lines[2], QStringLiteral("TIFF Error: TIFFReadDirectory \"tag 273 has no value\""));
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("lcms error: "))) << lines[3].toStdString();
    EXPECT_TRUE(lines.last().startsWith(QStringLiteral("TIFF Error: ")));
    EXPECT_TRUE(lines.last().contains(QStringLiteral("/nonexistent-folder/x.tif")));
}

} // namespace
