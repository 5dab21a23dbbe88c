#include "LensTestSupport.h"

#include "common/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace lenstest {

QString fixtureFolder()
{
    return testsupport::fixture(QStringLiteral("lens")) + QLatin1Char('/');
}

void copyFolder(const QString& from, const QString& to, bool crlf)
{
    for (const QString& name : QDir(from).entryList(QDir::Files)) {
        QByteArray bytes = testsupport::readFile(from + QLatin1Char('/') + name);
        if (crlf)
            bytes.replace("\n", "\r\n");
        testsupport::writeFile(to + QLatin1Char('/') + name, bytes);
    }
}

std::unique_ptr<LensDB> load(const QString& folder)
{
    auto db = std::make_unique<LensDB>();
    BString path = folder;
    EXPECT_EQ(db->LoadLensProfiles(path), 0) << folder.toStdString();
    return db;
}

LogCapture* LogCapture::s_current = nullptr;

LogCapture::LogCapture()
{
    s_current = this;
    m_previous = qInstallMessageHandler(&LogCapture::handler);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(m_previous);
    s_current = nullptr;
}

QStringList LogCapture::lines() const
{
    QMutexLocker locker(&m_lock);
    return m_lines;
}

void LogCapture::handler(QtMsgType, const QMessageLogContext&, const QString& message)
{
    if (LogCapture* capture = s_current) {
        QMutexLocker locker(&capture->m_lock);
        capture->m_lines << message;
    }
}

} // namespace lenstest
