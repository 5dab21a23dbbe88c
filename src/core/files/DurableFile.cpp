#include "core/files/DurableFile.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <memory>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t kCopyBlock = 1 << 20;

// Closes a descriptor on every path out, keeping errno as the failure set it.
class Descriptor
{
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() { close(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }
    void reset(int fd)
    {
        close();
        m_fd = fd;
    }
    bool valid() const { return m_fd >= 0; }
    // False when the close reports an error (a write the system deferred).
    bool close()
    {
        if (m_fd < 0)
            return true;
        const int saved = errno;
        const bool ok = ::close(m_fd) == 0;
        if (ok)
            errno = saved;
        m_fd = -1;
        return ok;
    }

private:
    int m_fd;
};

bool durableWriteAll(int fd, const char* data, ssize_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

// Gives `from` the name `to` unless a file has it: the no-replace rename,
// or where the file system has none a hard link and an unlink.
bool durableRenameNoReplace(const QByteArray& from, const QByteArray& to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    if (::link(from.constData(), to.constData()) != 0)
        return false;
    ::unlink(from.constData());
    return true;
}

void durableUnlinkKeepingErrno(const QByteArray& path)
{
    const int saved = errno;
    ::unlink(path.constData());
    errno = saved;
}

} // namespace

QString durablefile::partialOf(const QString& target)
{
    const QFileInfo info(target);
    return info.path() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".partial");
}

bool durablefile::copy(const QString& from, const QString& to, bool keepTimes)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    const QByteArray partial = QFile::encodeName(partialOf(to));
    Descriptor in(::open(source.constData(), O_RDONLY | O_CLOEXEC));
    if (!in.valid())
        return false;
    struct stat status;
    if (::fstat(in.get(), &status) != 0)
        return false;
    if (!S_ISREG(status.st_mode)) {
        errno = EINVAL;
        return false;
    }
    // Checked before the copy is written: the rename checks again.
    if (::access(target.constData(), F_OK) == 0) {
        errno = EEXIST;
        return false;
    }
    const mode_t mode = status.st_mode & 07777;
    Descriptor out(::open(partial.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!out.valid() && errno == EEXIST) {
        // Left by a copy to the same name that was stopped: never whole,
        // never named, so nothing depends on it.
        ::unlink(partial.constData());
        out.reset(::open(partial.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    }
    if (!out.valid())
        return false;
    const std::unique_ptr<char[]> buffer(new char[kCopyBlock]);
    for (;;) {
        const ssize_t got = ::read(in.get(), buffer.get(), kCopyBlock);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 || !durableWriteAll(out.get(), buffer.get(), got)) {
            durableUnlinkKeepingErrno(partial);
            return false;
        }
        if (got == 0)
            break;
    }
    bool ok = ::fchmod(out.get(), mode) == 0;
    if (ok && keepTimes) {
        const struct timespec times[2] = {status.st_atim, status.st_mtim};
        ok = ::futimens(out.get(), times) == 0;
    }
    // Whole on disk before it has its name: a power cut leaves either no
    // file under the name or the whole copy.
    ok = ok && ::fsync(out.get()) == 0;
    ok = out.close() && ok;
    if (!ok || !durableRenameNoReplace(partial, target)) {
        durableUnlinkKeepingErrno(partial);
        return false;
    }
    return true;
}

bool durablefile::move(const QString& from, const QString& to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EINVAL || errno == ENOSYS) {
        // No such rename on this file system: a link cannot replace either.
        if (::link(source.constData(), target.constData()) == 0) {
            if (::unlink(source.constData()) == 0)
                return true;
            durableUnlinkKeepingErrno(target);
            return false;
        }
        if (errno == EEXIST || errno == ENOENT || (errno != EXDEV && errno != EPERM && errno != EOPNOTSUPP))
            return false;
        // Without hard links (or across volumes): the copy below.
    } else if (errno != EXDEV) {
        return false;
    }
    if (!copy(from, to, true))
        return false;
    if (::unlink(source.constData()) != 0) {
        // Both ends would be left: the move has not happened.
        durableUnlinkKeepingErrno(target);
        return false;
    }
    return true;
}

bool durablefile::syncFile(const QString& path)
{
    Descriptor fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
    return fd.valid() && ::fsync(fd.get()) == 0;
}

bool durablefile::syncFolder(const QString& folder)
{
    Descriptor fd(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fd.valid() && ::fsync(fd.get()) == 0;
}

bool durablefile::syncFoldersOf(const QSet<QString>& paths)
{
    QSet<QString> folders;
    for (const QString& path : paths)
        folders.insert(QFileInfo(path).absolutePath());
    bool ok = true;
    for (const QString& folder : qAsConst(folders))
        ok = syncFolder(folder) && ok;
    return ok;
}

bool durablefile::sameContent(const QString& a, const QString& b)
{
    QFile first(a);
    QFile second(b);
    if (!first.open(QIODevice::ReadOnly) || !second.open(QIODevice::ReadOnly) || first.size() != second.size())
        return false;
    while (!first.atEnd()) {
        const QByteArray left = first.read(qint64(kCopyBlock));
        if (left.isEmpty() || left != second.read(left.size()))
            return false;
    }
    return true;
}
