#include "catalog/engine/CatalogFileLocks.h"

#include "catalog/engine/DbManager.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#include <dirent.h>
#include <fcntl.h>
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

CatalogLockedFile catalogLockId(const struct stat& info)
{
    CatalogLockedFile id;
    id.device = QByteArray::number(major(info.st_dev), 16).rightJustified(2, '0') + ':'
        + QByteArray::number(minor(info.st_dev), 16).rightJustified(2, '0');
    id.inode = info.st_ino;
    return id;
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

// The kernel's list, read when first needed and split once for all the
// files asked about.
class CatalogLockList
{
public:
    const QList<QByteArray>& lines()
    {
        if (!m_read) {
            m_lines = catalogKernelLocks().split('\n');
            m_read = true;
        }
        return m_lines;
    }

private:
    bool m_read = false;
    QList<QByteArray> m_lines;
};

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

// A descriptor this process has open on the file (st_dev and st_ino of
// `info`), or -1. The one found last is tried first; otherwise the
// process's descriptors are looked through.
int catalogOpenDescriptor(const QString& file, const struct stat& info)
{
    static QMutex mutex;
    static QHash<QString, int> found;
    auto sameFile = [&info](int descriptor) {
        struct stat open;
        return descriptor >= 0 && ::fstat(descriptor, &open) == 0 && open.st_dev == info.st_dev
               && open.st_ino == info.st_ino;
    };
    QMutexLocker locker(&mutex);
    const int last = found.value(file, -1);
    if (sameFile(last))
        return last;
    found.remove(file);
    DIR* descriptors = ::opendir("/proc/self/fd");
    if (!descriptors)
        return -1;
    const int own = ::dirfd(descriptors);
    int descriptor = -1;
    while (dirent* entry = ::readdir(descriptors)) {
        bool number = false;
        const int each = QByteArray(entry->d_name).toInt(&number);
        if (number && each != own && sameFile(each)) {
            descriptor = each;
            break;
        }
    }
    ::closedir(descriptors);
    if (descriptor >= 0)
        found.insert(file, descriptor);
    return descriptor;
}

// Whether another process holds a lock on the file's lock bytes, asked
// through a descriptor this process already has open on it (SQLite's): the
// kernel answers for that file alone at once, where reading its list of
// every lock on the machine first waits for all of its processors to pass
// a quiet point (5 to 30 ms of the GUI thread's time in each command, with
// no work done). The descriptor is only asked, never closed: closing any
// descriptor of a file drops every lock this process holds on it. False in
// `answered` when there is none (the list is read then).
bool catalogHeldThroughDescriptor(const QString& file, const struct stat& info, bool& answered)
{
    answered = false;
    const int descriptor = catalogOpenDescriptor(file, info);
    if (descriptor < 0)
        return false;
    struct flock query = {};
    // A write lock is refused for any other process's lock on the range.
    query.l_type = F_WRLCK;
    query.l_whence = SEEK_SET;
    query.l_start = kCatalogLockPendingByte;
    query.l_len = kCatalogLockLastByte - kCatalogLockPendingByte + 1;
    if (::fcntl(descriptor, F_GETLK, &query) != 0)
        return false;
    // The descriptor may have been closed and its number reused meanwhile.
    struct stat after;
    if (::fstat(descriptor, &after) != 0 || after.st_dev != info.st_dev || after.st_ino != info.st_ino)
        return false;
    answered = true;
    return query.l_type != F_UNLCK;
}

bool catalogHeldIn(CatalogLockList& list, const QString& file)
{
    struct stat info;
    if (::stat(QFile::encodeName(file).constData(), &info) != 0)
        return false;
    bool answered = false;
    const bool held = catalogHeldThroughDescriptor(file, info, answered);
    if (answered)
        return held;
    const CatalogLockedFile id = catalogLockId(info);
    const qint64 self = ::getpid();
    // The list holds every lock of the machine: only the lines that name the
    // file ("maj:min:inode ") are taken apart.
    const QByteArray names = id.device + ':' + QByteArray::number(id.inode) + ' ';
    for (const QByteArray& line : list.lines()) {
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
    CatalogLockList list;
    return catalogHeldIn(list, file);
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
        CatalogLockList locks;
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
