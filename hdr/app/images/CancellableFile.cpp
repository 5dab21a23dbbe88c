#include "app/images/CancellableFile.h"

#include "app/tasks/ProgressDelegate.h"

CancellableFile::CancellableFile(QString const& path) : QFile(path) {}

CancellableFile::~CancellableFile() = default;

bool CancellableFile::cancelled() const
{
    return m_delegate && m_delegate->isCancelled();
}

qint64 CancellableFile::readData(char* data, qint64 maxSize)
{
    if (cancelled())
        return -1;
    return QFile::readData(data, maxSize);
}

qint64 CancellableFile::writeData(char const* data, qint64 size)
{
    if (cancelled())
        return -1;
    return QFile::writeData(data, size);
}
