// The swap files a test makes, in a temporary folder of its own (TMPDIR while
// the object lives). They are counted by the process's open descriptors into
// that folder: Qt's temporary files may have no name there until one is asked
// for.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

namespace hdrtest {

class SwapFolder
{
public:
    SwapFolder() : m_former(qgetenv("TMPDIR")) { qputenv("TMPDIR", m_folder.path().toLocal8Bit()); }
    ~SwapFolder() { qputenv("TMPDIR", m_former); }
    SwapFolder(SwapFolder const&) = delete;
    SwapFolder& operator=(SwapFolder const&) = delete;

    int files() const
    {
        int count = 0;
        const QString prefix = QFileInfo(m_folder.path()).canonicalFilePath() + '/';
        for (QFileInfo const& fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::Files | QDir::System))
            if (fd.symLinkTarget().startsWith(prefix))
                ++count;
        return count;
    }

private:
    QTemporaryDir m_folder;
    QByteArray m_former;
};

} // namespace hdrtest
