#include "catalog/engine/CatalogLock.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace CatalogLock {

namespace {

QByteArray firstLine(const QString& lockFile)
{
    QFile file(lockFile);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readLine().trimmed();
}

} // namespace

QUuid holder(const QString& lockFile)
{
    return QUuid(QString::fromLatin1(firstLine(lockFile)));
}

Outcome take(const QString& lockFile, const QUuid& station, QUuid* holderOut)
{
    QFile file(lockFile);
    if (file.open(QIODevice::ReadWrite | QIODevice::NewOnly)) {
        const QByteArray text = station.toString().toLatin1();
        const bool written = file.write(text) == text.size() && file.flush();
        file.close();
        if (written)
            return Created;
        // A half-written file would lock everybody out.
        file.remove();
        return Unavailable;
    }
    if (!QFileInfo::exists(lockFile))
        return Unavailable;
    // The winner of a race may not have written its identifier yet.
    QByteArray line = firstLine(lockFile);
    for (int attempt = 0; line.isEmpty() && attempt < 20; ++attempt) {
        QThread::msleep(5);
        line = firstLine(lockFile);
    }
    const QUuid found(QString::fromLatin1(line));
    if (holderOut)
        *holderOut = found;
    return !found.isNull() && found == station ? Own : Foreign;
}

bool release(const QString& lockFile, const QUuid& station)
{
    if (!QFileInfo::exists(lockFile) || station.isNull())
        return false;
    if (QString::fromLatin1(firstLine(lockFile)) != station.toString())
        return false;
    return QFile::remove(lockFile);
}

} // namespace CatalogLock
