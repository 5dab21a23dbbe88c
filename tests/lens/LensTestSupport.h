// Shared helpers of the lens database tests: the fixture folder (invented
// cameras, lenses and lens ids), copies of it, and a log capture.
#pragma once

#include "lens/LensDB.h"

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace lenstest {

// tests/fixtures/lens/ with its trailing separator.
QString fixtureFolder();

// Copies every file of `from` into `to` (which must exist); with `crlf`
// each newline becomes a carriage return and a newline.
void copyFolder(const QString& from, const QString& to, bool crlf);

// A database loaded from `folder` (fixtureFolder() by default); fails the
// test when the index cannot be read.
std::unique_ptr<LensDB> load(const QString& folder = fixtureFolder());

// Collects the debug messages written while it lives.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    QStringList lines() const;
    int count(const QString& line) const { return lines().count(line); }

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& message);
    static LogCapture* s_current;
    QtMessageHandler m_previous;
    mutable QMutex m_lock;
    QStringList m_lines;
};

} // namespace lenstest
