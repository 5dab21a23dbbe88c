#include "catalog/engine/CatalogFileLocks.h"

#include "catalog/engine/DbManager.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QThread>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <limits>

namespace {

// SQLite's lock bytes in a rollback-journal database file (its file format
// documentation): the pending byte, the reserved byte after it, and the
// shared range of 510 bytes after that.
constexpr qint64 kCatalogLockPendingByte = 0x40000000;
constexpr qint64 kCatalogLockLastByte = kCatalogLockPendingByte + 2 + 510 - 1;

struct CatalogLockedFile
{
    QByteArray device; // "major:minor" as the kernel's lock list writes it
    quint64 inode = 0;
};

bool catalogLockId(const QString& file, CatalogLockedFile& id)
{
    struct stat info;
    if (::stat(QFile::encodeName(file).constData(), &info) != 0)
        return false;
    id.device = QByteArray::number(major(info.st_dev), 16).rightJustified(2, '0') + ':'
        + QByteArray::number(minor(info.st_dev), 16).rightJustified(2, '0');
    id.inode = info.st_ino;
    return true;
}

// The kernel's list of every lock, read without opening the files: a
// descriptor of a catalog file opened and closed here would drop the locks
// SQLite holds on it in this process.
QByteArray catalogKernelLocks()
{
    QFile list(QStringLiteral("/proc/locks"));
    if (!list.open(QIODevice::ReadOnly)) {
        qWarning("CatalogFileLocks: cannot read the kernel's lock list");
        return QByteArray();
    }
    return list.readAll();
}

// Whether a line of the list ("1: POSIX ADVISORY WRITE pid maj:min:inode
// start end") is another process's lock on the file's lock bytes.
bool catalogLockLineHolds(const QByteArray& line, const CatalogLockedFile& id, qint64 self)
{
    const QList<QByteArray> fields = line.simplified().split(' ');
    // Blocked waiters are listed with "->" before their fields.
    int at = 1;
    if (fields.value(at) == "->")
        ++at;
    if (fields.size() < at + 7)
        return false;
    const qint64 pid = fields.at(at + 3).toLongLong();
    const QList<QByteArray> where = fields.at(at + 4).split(':');
    if (where.size() != 3 || pid == self || pid <= 0)
        return false;
    if (where.at(0) + ':' + where.at(1) != id.device || where.at(2).toULongLong() != id.inode)
        return false;
    const qint64 start = fields.at(at + 5).toLongLong();
    const QByteArray endText = fields.at(at + 6);
    const qint64 end = endText == "EOF" ? std::numeric_limits<qint64>::max() : endText.toLongLong();
    return start <= kCatalogLockLastByte && end >= kCatalogLockPendingByte;
}

bool catalogHeldIn(const QList<QByteArray>& lines, const QString& file)
{
    CatalogLockedFile id;
    if (!catalogLockId(file, id))
        return false;
    const qint64 self = ::getpid();
    // The list holds every lock of the machine: only the lines that name the
    // file ("maj:min:inode ") are taken apart.
    const QByteArray names = id.device + ':' + QByteArray::number(id.inode) + ' ';
    for (const QByteArray& line : lines) {
        if (line.contains(names) && catalogLockLineHolds(line, id, self))
            return true;
    }
    return false;
}

} // namespace

namespace CatalogFileLocks {

QStringList filesOf(DbIndex index)
{
    const QString folder = DbManager::instance()->spec(index).url.toQString();
    if (folder.isEmpty())
        return QStringList();
    QStringList files;
    for (const char* part : {"base", "settings", "meta", "thumbs"})
        files.append(folder + QLatin1Char('/') + QLatin1String(part));
    return files;
}

bool heldElsewhere(const QString& file)
{
    return catalogHeldIn(catalogKernelLocks().split('\n'), file);
}

QString waitForFiles(const QList<DbIndex>& catalogs, int waitMs)
{
    QStringList files;
    for (DbIndex catalog : catalogs) {
        if (catalog != 0)
            files += filesOf(catalog);
    }
    if (files.isEmpty())
        return QString();
    QElapsedTimer watch;
    watch.start();
    for (;;) {
        // Split once for all the files.
        const QList<QByteArray> locks = catalogKernelLocks().split('\n');
        QString held;
        for (const QString& file : qAsConst(files)) {
            if (catalogHeldIn(locks, file)) {
                held = file;
                break;
            }
        }
        if (held.isEmpty() || watch.elapsed() >= waitMs)
            return held;
        // Another program's commit takes milliseconds; a long hold is not
        // polled faster than this.
        QThread::msleep(20);
    }
}

} // namespace CatalogFileLocks
