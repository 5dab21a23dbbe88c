#include "core/files/Trash.h"

#include "core/files/FileUtils.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray encoded(const QString& path)
{
    return QFile::encodeName(path);
}

QString joined(const QString& folder, const QString& name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

QString homeTrash()
{
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (!QDir::isAbsolutePath(dataHome))
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(dataHome + QStringLiteral("/Trash"));
}

// The device of `path`, or of its nearest existing parent: where a folder
// created at `path` would live.
bool nearestDevice(QString path, dev_t& device)
{
    for (;;) {
        struct stat status;
        if (::stat(encoded(path).constData(), &status) == 0) {
            device = status.st_dev;
            return true;
        }
        const QString parent = QFileInfo(path).path();
        if (parent == path)
            return false;
        path = parent;
    }
}

// The top folder of the mounted volume that holds `folder`.
QString volumeTop(QString folder, dev_t device)
{
    while (folder != QLatin1String("/")) {
        const QString parent = QFileInfo(folder).path();
        struct stat status;
        if (::stat(encoded(parent).constData(), &status) != 0 || status.st_dev != device)
            break;
        folder = parent;
    }
    return folder;
}

// A volume's own trash, when it has one. A shared "$top/.Trash" is used only
// when it is a real folder with the sticky bit, so other users cannot plant
// links or rename our items; "$top/.Trash-$uid" must be a real folder of ours.
QString volumeTrash(const QString& top)
{
    const QString uid = QString::number(::getuid());
    struct stat status;
    const QString shared = joined(top, QStringLiteral(".Trash"));
    if (::lstat(encoded(shared).constData(), &status) == 0 && S_ISDIR(status.st_mode)
        && (status.st_mode & S_ISVTX))
        return joined(shared, uid);
    const QString own = joined(top, QStringLiteral(".Trash-") + uid);
    if (::lstat(encoded(own).constData(), &status) == 0 && S_ISDIR(status.st_mode)
        && status.st_uid == ::getuid())
        return own;
    return QString();
}

QString filesFolder(const QString& trash)
{
    return trash + QStringLiteral("/files");
}

QString infoFile(const QString& trash, const QString& name)
{
    return trash + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo");
}

bool ensureFolder(const QString& path)
{
    return ::mkdir(encoded(path).constData(), 0700) == 0 || QFileInfo(path).isDir();
}

// Makes "files" and "info" where a trash folder needs them; the home trash
// itself is made on first use, as desktops do.
bool prepareTrash(const QString& trash)
{
    return QDir().mkpath(QFileInfo(trash).path()) && ensureFolder(trash)
        && ensureFolder(filesFolder(trash)) && ensureFolder(trash + QStringLiteral("/info"));
}

// The trash a `folder`'s item on `device` goes to. The home trash wins when
// it lives on the item's volume (found through its nearest existing parent,
// so a trash not made yet counts where it will be made).
QString trashFor(const QString& folder, dev_t device, const QString& home, bool homeFound, dev_t homeDevice)
{
    if (homeFound && homeDevice == device)
        return home;
    return volumeTrash(volumeTop(folder, device));
}

bool writeTrashInfoFile(int fd, const QByteArray& content)
{
    qint64 done = 0;
    while (done < content.size()) {
        const ssize_t wrote = ::write(fd, content.constData() + done, size_t(content.size() - done));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += wrote;
    }
    return true;
}

// The names an item may take in a trash, in the order they are tried:
// "photo.cr2", then "photo.1.cr2", "photo.2.cr2", and so on.
class TrashNames
{
public:
    explicit TrashNames(const QString& fileName) : m_fileName(fileName)
    {
        const int firstDot = fileName.indexOf(QLatin1Char('.'));
        m_base = firstDot < 0 ? fileName : fileName.left(firstDot);
        m_rest = firstDot < 0 ? QString() : fileName.mid(firstDot + 1);
    }

    // The name tried `n`-th, the item's own first (n = 0).
    QString operator()(qint64 n) const
    {
        if (n == 0)
            return m_fileName;
        QString name = m_base + QLatin1Char('.') + QString::number(n);
        if (!m_rest.isEmpty())
            name += QLatin1Char('.') + m_rest;
        return name;
    }

private:
    QString m_fileName;
    QString m_base;
    QString m_rest;
};

// Moves many items into their trashes. What does not change from one item to
// the next is found once per call: the home trash and its device, the trash
// of each folder the items come from, the trash folders made ready, the
// deletion date of the current second. A name is claimed by creating its
// info file exclusively and then renaming without replacing, so a name taken
// in "files/" or "info/" is skipped without looking first; the first free
// name comes out as a look-up would find it.
class TrashMover
{
public:
    TrashMover() : m_home(homeTrash()) { m_homeFound = nearestDevice(m_home, m_homeDevice); }

    // The item's path inside the trash, or empty when it was not moved.
    QString move(const QString& path)
    {
        for (int tries = 0;; ++tries) {
            const QString target = claim(path);
            if (target.isEmpty())
                return QString();
            if (tarvel::renameNoReplace(absoluteOf(path), target))
                return target;
            const int error = errno;
            release(target);
            // Taken in "files/" since the claim: the next free name.
            if (error != EEXIST || tries > 1000) {
                qDebug() << "moveToTrash: cannot move" << absoluteOf(path) << "to" << target;
                return QString();
            }
        }
    }

    // Claims the item's place in its trash: its info file, written and
    // named exclusively, under a name that "files/" does not hold yet. The
    // place, or empty when there is none.
    QString claim(const QString& path)
    {
        const QString absolute = absoluteOf(path);
        const QByteArray source = encoded(absolute);
        struct stat item;
        const QString trash = absolute.isEmpty() || ::lstat(source.constData(), &item) != 0
            ? QString()
            : trashOf(QFileInfo(absolute).path(), item.st_dev);
        if (trash.isEmpty()) {
            qDebug() << "moveToTrash: no trash for" << absolute;
            return QString();
        }
        if (!ready(trash)) {
            qDebug() << "moveToTrash: cannot prepare" << trash;
            return QString();
        }
        const TrashNames names(QFileInfo(absolute).fileName());
        const QByteArray content = QByteArrayLiteral("[Trash Info]\nPath=") + source.toPercentEncoding("/")
            + QByteArrayLiteral("\nDeletionDate=") + deletionDate() + '\n';
        bool remade = false;
        QString name = names(0);
        for (qint64 n = 1;; ++n) {
            const QString target = joined(filesFolder(trash), name);
            if (tarvel::entryExists(target)) {
                name = names(n);
                continue;
            }
            const QString infoPath = infoFile(trash, name);
            const QByteArray info = encoded(infoPath);
            const int fd = ::open(info.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            const int openError = fd < 0 ? errno : 0;
            if (openError == ENOENT && !remade) {
                // The trash went away since it was made ready: made again,
                // as the first item moved would have made it.
                remade = true;
                m_ready.remove(trash);
                if (ready(trash)) {
                    --n;
                    continue;
                }
            }
            if (fd < 0 && openError != EEXIST) {
                qDebug() << "moveToTrash: cannot write" << infoPath;
                return QString();
            }
            if (fd >= 0) {
                const bool wrote = writeTrashInfoFile(fd, content);
                if (::close(fd) == 0 && wrote)
                    return target;
                ::unlink(info.constData());
                qDebug() << "moveToTrash: cannot write" << infoPath;
                return QString();
            }
            name = names(n);
        }
    }

    static void release(const QString& target) { tarvel::releaseTrashPlace(target); }

    static QString absoluteOf(const QString& path)
    {
        return path.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    }

private:
    QString trashOf(const QString& folder, dev_t device)
    {
        const QString key = folder + QLatin1Char('\n') + QString::number(quint64(device));
        auto found = m_trashOf.constFind(key);
        if (found == m_trashOf.constEnd())
            found = m_trashOf.insert(key, trashFor(folder, device, m_home, m_homeFound, m_homeDevice));
        return found.value();
    }

    bool ready(const QString& trash)
    {
        if (m_ready.contains(trash))
            return true;
        if (!prepareTrash(trash))
            return false;
        m_ready.insert(trash);
        return true;
    }

    // Local time, to the second, as the info files are read back.
    QByteArray deletionDate()
    {
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        if (now != m_second) {
            m_second = now;
            m_date = QDateTime::fromSecsSinceEpoch(now).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1();
        }
        return m_date;
    }

    QString m_home;
    bool m_homeFound = false;
    dev_t m_homeDevice = 0;
    QHash<QString, QString> m_trashOf;
    QSet<QString> m_ready;
    qint64 m_second = -1;
    QByteArray m_date;
};

} // namespace

QString tarvel::trashLocation(const QString& path)
{
    if (path.isEmpty())
        return QString();
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    struct stat item;
    if (::lstat(encoded(absolute).constData(), &item) != 0)
        return QString();
    const QString home = homeTrash();
    dev_t homeDevice = 0;
    const bool homeFound = nearestDevice(home, homeDevice);
    return trashFor(QFileInfo(absolute).path(), item.st_dev, home, homeFound, homeDevice);
}

QString tarvel::trashPath(const QString& path)
{
    const QString trash = trashLocation(path);
    if (trash.isEmpty())
        return QString();
    const TrashNames names(QFileInfo(QDir::cleanPath(path)).fileName());
    const QString files = filesFolder(trash);
    QString name = names(0);
    for (qint64 n = 1; entryExists(joined(files, name)) || entryExists(infoFile(trash, name)); ++n)
        name = names(n);
    return joined(files, name);
}

bool tarvel::moveToTrash(const QStringList& paths, QStringList& trashed)
{
    trashed.clear();
    trashed.reserve(paths.size());
    TrashMover mover;
    bool ok = true;
    for (const QString& path : paths) {
        const QString target = mover.move(path);
        trashed.append(target);
        ok = ok && !target.isEmpty();
    }
    return ok;
}

QStringList tarvel::claimTrashPlaces(const QStringList& paths)
{
    QStringList places;
    places.reserve(paths.size());
    TrashMover mover;
    for (const QString& path : paths)
        places.append(mover.claim(path));
    return places;
}

bool tarvel::moveToClaimedPlaces(const QStringList& paths, const QStringList& places, QStringList& trashed,
                                 const std::function<bool(int)>& goOn)
{
    trashed.clear();
    if (paths.size() != places.size())
        return false;
    bool ok = true;
    int i = 0;
    for (; i < paths.size(); ++i) {
        if (goOn && !goOn(i))
            break;
        const QString& place = places.at(i);
        if (!place.isEmpty() && renameNoReplace(TrashMover::absoluteOf(paths.at(i)), place)) {
            trashed.append(place);
            continue;
        }
        if (!place.isEmpty()) {
            qDebug() << "moveToTrash: cannot move" << paths.at(i) << "to" << place;
            releaseTrashPlace(place);
        }
        trashed.append(QString());
        ok = false;
    }
    // Stopped: the places not reached are given up.
    for (int rest = i; rest < places.size(); ++rest)
        if (!places.at(rest).isEmpty())
            releaseTrashPlace(places.at(rest));
    return ok && i == paths.size();
}

void tarvel::releaseTrashPlace(const QString& place)
{
    const QString files = QFileInfo(place).path();
    if (QFileInfo(files).fileName() == QLatin1String("files") && !entryExists(place))
        QFile::remove(infoFile(QFileInfo(files).path(), QFileInfo(place).fileName()));
}

bool tarvel::removeFromTrash(const QStringList& paths, const QStringList& trashed, const std::function<bool(int)>& goOn,
                             QList<int>* back)
{
    if (paths.size() != trashed.size())
        return false;
    bool ok = true;
    for (int i = 0; i < paths.size(); ++i) {
        if (goOn && !goOn(i))
            return false;
        const QString& item = trashed.at(i);
        if (item.isEmpty() || !renameNoReplace(item, paths.at(i))) {
            qDebug() << "removeFromTrash: cannot put back" << item << "at" << paths.at(i);
            ok = false;
            continue;
        }
        if (back)
            back->append(i);
        const QString files = QFileInfo(item).path();
        if (QFileInfo(files).fileName() == QLatin1String("files"))
            QFile::remove(infoFile(QFileInfo(files).path(), QFileInfo(item).fileName()));
    }
    return ok;
}

bool tarvel::canMoveToTrash(const QString& path)
{
    return !path.isEmpty() && !trashLocation(path).isEmpty();
}

bool tarvel::deleteImmediately(const QStringList& paths)
{
    bool ok = true;
    for (const QString& path : paths) {
        if (!QFile::remove(path)) {
            qDebug() << "deleteImmediately: cannot remove" << path;
            ok = false;
        }
    }
    return ok;
}
