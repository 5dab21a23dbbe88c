// Small helpers shared by the test folders.
#pragma once

#include <QByteArray>
#include <QFont>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

struct jpeg_compress_struct;
struct sqlite3;

namespace testsupport {

// A fatal-error handler that does nothing, for tests that make a task fail
// on purpose and check what it left behind.
inline void ignoreFatalError(const QString&, const QString&) {}

// The source tree's root, for fixtures kept under tests/fixtures.
QString sourceDir();

// Path of a file under tests/fixtures.
QString fixture(const QString& relative);

// A font of the faces kept under tests/fixtures/fonts (Latin and Hebrew in
// regular and bold, and a face for the few CJK characters the tests draw),
// registered at the first call: a test that compares drawn text draws the
// same glyphs on every machine, whatever fonts are installed there. GUI
// thread, once the application object exists; fails the calling test when
// a face cannot be registered.
QFont fixtureFont(int pointSize = 10);

// Makes `font` the application's font while it lives and puts the previous
// one back.
class ApplicationFont
{
public:
    explicit ApplicationFont(const QFont& font);
    ~ApplicationFont();
    ApplicationFont(const ApplicationFont&) = delete;
    ApplicationFont& operator=(const ApplicationFont&) = delete;

private:
    QFont m_previous;
};

// The CPU time the process has used since it was made, all its threads
// together. A bound on what an input may cost is checked on this clock: it
// counts the work done, where a clock on the wall also counts the other
// programs of a loaded machine.
class CpuClock
{
public:
    CpuClock();
    qint64 elapsedMs() const;

private:
    static qint64 nowNs();
    qint64 m_start;
};

// Writes a whole file, failing the calling test when it cannot.
void writeFile(const QString& path, const QByteArray& content = "data");

// A whole file's bytes, or "<missing>" when it cannot be read.
QByteArray readFile(const QString& path);

// What the sqlite3 tool prints for `sql` on the database `file`, read by
// that tool rather than the program's own code. The tool waits for a
// writer's lock as the program's own readers do, so a catalog being written
// by a background job is read once the write is done rather than failing
// with "database is locked". `ok` is false when the tool fails; `error` then
// holds what it said.
struct SqliteAnswer
{
    bool ok = false;
    QString output;
    QString error;
};
SqliteAnswer sqliteTool(const QString& file, const QString& sql, const QStringList& options = {});

// The detail lines of SQLite's query plan for `sql` on `db`, joined by " / ",
// or a text starting "<cannot explain" when SQLite refuses the statement.
QString queryPlan(sqlite3* db, const QString& sql);

// What each thread of the running process `pid` is doing, for a test that
// found it stuck: each thread's name, state and the kernel function it
// waits in, then, where gdb is installed, every thread's stack (gdb is
// given at most 30 s). A stall that only a loaded machine shows is then
// seen in the run that hit it.
QString describeThreads(qint64 pid);

// Encodes rows of `components` bytes per pixel as a baseline JPEG with
// libjpeg directly; `colorSpace` is the J_COLOR_SPACE of the pixels. `tune`
// may change the coder's settings after the defaults and quality are set.
// Empty when libjpeg refuses.
QByteArray encodeJpeg(int width, int height, int components, int colorSpace, const std::vector<quint8>& pixels,
                      int quality = 95, const std::function<void(jpeg_compress_struct&)>& tune = {});

// Collects the log lines written while it lives, from any thread. One at a
// time: it replaces the message handler and puts the previous one back.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    QStringList lines() const;
    // The lines containing `text`.
    int count(const QString& text) const;
    bool has(const QString& line) const { return lines().contains(line); }
};

} // namespace testsupport
