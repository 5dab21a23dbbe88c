#include "TestSupport.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include <jpeglib.h>
#include <sqlite3.h>

namespace testsupport {

namespace {

// A standard mutex rather than a QMutex: lines come from worker threads, and
// the thread sanitizer sees only the standard one's locking.
std::mutex s_logLock;
QStringList* s_log = nullptr;
QtMessageHandler s_previous = nullptr;

void collect(QtMsgType, const QMessageLogContext&, const QString& message)
{
    std::lock_guard<std::mutex> locker(s_logLock);
    if (s_log)
        s_log->append(message);
}

} // namespace

CpuClock::CpuClock() : m_start(nowNs()) {}

qint64 CpuClock::elapsedMs() const
{
    return (nowNs() - m_start) / 1000000;
}

qint64 CpuClock::nowNs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

LogCapture::LogCapture()
{
    std::lock_guard<std::mutex> locker(s_logLock);
    s_log = new QStringList;
    s_previous = qInstallMessageHandler(&collect);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(s_previous);
    std::lock_guard<std::mutex> locker(s_logLock);
    delete s_log;
    s_log = nullptr;
}

QStringList LogCapture::lines() const
{
    std::lock_guard<std::mutex> locker(s_logLock);
    return *s_log;
}

int LogCapture::count(const QString& text) const
{
    std::lock_guard<std::mutex> locker(s_logLock);
    int n = 0;
    for (const QString& line : *s_log)
        n += line.contains(text) ? 1 : 0;
    return n;
}

QString sourceDir()
{
    const QByteArray env = qgetenv("ZANDREL_SOURCE_DIR");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    return QDir::currentPath();
}

QString fixture(const QString& relative)
{
    return sourceDir() + QStringLiteral("/tests/fixtures/") + relative;
}

QFont fixtureFont(int pointSize)
{
    static const bool registered = [] {
        bool all = true;
        for (const char* face : {"ZandrelTestSans.ttf", "ZandrelTestSans-Bold.ttf", "ZandrelTestCJK.ttf"}) {
            const QString path = fixture(QStringLiteral("fonts/") + QLatin1String(face));
            if (QFontDatabase::addApplicationFont(path) < 0) {
                ADD_FAILURE() << "the test font " << path.toStdString() << " cannot be registered";
                all = false;
            }
        }
        return all;
    }();
    EXPECT_TRUE(registered) << "the test fonts are not all registered";
    QFont font(QStringLiteral("Zandrel Test Sans"), pointSize);
    font.setFamilies({QStringLiteral("Zandrel Test Sans"), QStringLiteral("Zandrel Test CJK")});
    return font;
}

ApplicationFont::ApplicationFont(const QFont& font) : m_previous(QGuiApplication::font())
{
    QGuiApplication::setFont(font);
}

ApplicationFont::~ApplicationFont()
{
    QGuiApplication::setFont(m_previous);
}

void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(content), content.size()) << path.toStdString();
}

SqliteAnswer sqliteTool(const QString& file, const QString& sql, const QStringList& options)
{
    QProcess tool;
    tool.start(QStringLiteral("sqlite3"),
               QStringList(options) << QStringLiteral("-cmd") << QStringLiteral(".timeout 20000") << file << sql);
    SqliteAnswer answer;
    const bool finished = tool.waitForFinished(60000);
    answer.output = QString::fromUtf8(tool.readAllStandardOutput());
    answer.error = QString::fromLocal8Bit(tool.readAllStandardError());
    if (!finished)
        answer.error += QStringLiteral("sqlite3 did not finish: ") + tool.errorString();
    answer.ok = finished && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0 && answer.error.isEmpty();
    return answer;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

namespace {

// A libjpeg error ends the encode through the jump point instead of the
// process.
struct EncodeErrors
{
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void jumpOut(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<EncodeErrors*>(info->err)->jump, 1);
}

} // namespace

QByteArray encodeJpeg(int width, int height, int components, int colorSpace, const std::vector<quint8>& pixels,
                      int quality, const std::function<void(jpeg_compress_struct&)>& tune)
{
    if (pixels.size() < size_t(width) * size_t(height) * size_t(components))
        return QByteArray();
    EncodeErrors errors;
    jpeg_compress_struct coder;
    coder.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jumpOut;
    jpeg_create_compress(&coder);
    unsigned char* output = nullptr;
    unsigned long size = 0;
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&coder);
        std::free(output);
        return QByteArray();
    }
    jpeg_mem_dest(&coder, &output, &size);
    coder.image_width = JDIMENSION(width);
    coder.image_height = JDIMENSION(height);
    coder.input_components = components;
    coder.in_color_space = J_COLOR_SPACE(colorSpace);
    jpeg_set_defaults(&coder);
    jpeg_set_quality(&coder, quality, TRUE);
    if (tune)
        tune(coder);
    jpeg_start_compress(&coder, TRUE);
    while (coder.next_scanline < coder.image_height) {
        JSAMPROW row = const_cast<quint8*>(&pixels[size_t(coder.next_scanline) * size_t(width) * size_t(components)]);
        jpeg_write_scanlines(&coder, &row, 1);
    }
    jpeg_finish_compress(&coder);
    jpeg_destroy_compress(&coder);
    QByteArray bytes(reinterpret_cast<const char*>(output), int(size));
    std::free(output);
    return bytes;
}

QString describeThreads(qint64 pid)
{
    auto read = [](const QString& file) { return QString::fromLocal8Bit(readFile(file)).trimmed(); };
    const QString proc = QStringLiteral("/proc/%1/task").arg(pid);
    QString text = QStringLiteral("threads of process %1 (name, state, waiting in):\n").arg(pid);
    const QStringList tasks = QDir(proc).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& task : tasks) {
        const QString dir = proc + QLatin1Char('/') + task;
        // The state follows the parenthesised name, which may hold spaces.
        const QString stat = read(dir + QStringLiteral("/stat"));
        const int close = stat.lastIndexOf(QLatin1Char(')'));
        const QString state = close >= 0 ? stat.mid(close + 2, 1) : QStringLiteral("?");
        text += QStringLiteral("  %1 %2 %3 %4\n")
                    .arg(task, read(dir + QStringLiteral("/comm")), state, read(dir + QStringLiteral("/wchan")));
    }
    const QString gdb = QStandardPaths::findExecutable(QStringLiteral("gdb"));
    if (gdb.isEmpty())
        return text + QStringLiteral("(no gdb for the stacks)\n");
    QProcess debugger;
    debugger.setProcessChannelMode(QProcess::MergedChannels);
    debugger.start(gdb, {QStringLiteral("-p"), QString::number(pid), QStringLiteral("-batch"), QStringLiteral("-nx"),
                         QStringLiteral("-ex"), QStringLiteral("set pagination off"), QStringLiteral("-ex"),
                         QStringLiteral("thread apply all bt 40")});
    if (!debugger.waitForStarted(5000))
        return text + QStringLiteral("(gdb did not start)\n");
    if (!debugger.waitForFinished(30000)) {
        debugger.kill();
        debugger.waitForFinished(5000);
        text += QStringLiteral("(gdb did not finish within 30 s)\n");
    }
    return text + QString::fromLocal8Bit(debugger.readAll());
}

QString queryPlan(sqlite3* db, const QString& sql)
{
    sqlite3_stmt* statement = nullptr;
    const QByteArray text = "EXPLAIN QUERY PLAN " + sql.toUtf8();
    if (sqlite3_prepare_v2(db, text.constData(), -1, &statement, nullptr) != SQLITE_OK)
        return QStringLiteral("<cannot explain: %1>").arg(QString::fromUtf8(sqlite3_errmsg(db)));
    QStringList details;
    while (sqlite3_step(statement) == SQLITE_ROW)
        details.append(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 3))));
    sqlite3_finalize(statement);
    return details.join(QStringLiteral(" / "));
}

} // namespace testsupport
