#include "core/files/Trash.h"

#include "core/files/FileUtils.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Bounds the retries when other programs keep taking the names we pick.
constexpr int kClaimAttempts = 100;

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

QByteArray trashInfo(const QString& originalPath)
{
    return QByteArrayLiteral("[Trash Info]\nPath=") + encoded(originalPath).toPercentEncoding("/")
        + QByteArrayLiteral("\nDeletionDate=")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1()
        + '\n';
}

// Moves one item; returns its path in the trash, or empty. The info file is
// created first with an exclusive create, which claims the name; the rename
// then never replaces anything.
QString moveOne(const QString& path)
{
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    for (int attempt = 0; attempt < kClaimAttempts; ++attempt) {
        const QString target = tarvel::trashPath(absolute);
        if (target.isEmpty()) {
            qDebug() << "moveToTrash: no trash for" << absolute;
            return QString();
        }
        const QString trash = QFileInfo(QFileInfo(target).path()).path();
        if (!prepareTrash(trash)) {
            qDebug() << "moveToTrash: cannot prepare" << trash;
            return QString();
        }
        const QString name = QFileInfo(target).fileName();
        QFile info(infoFile(trash, name));
        if (!info.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (tarvel::entryExists(info.fileName()))
                continue;
            qDebug() << "moveToTrash: cannot write" << info.fileName();
            return QString();
        }
        const QByteArray content = trashInfo(absolute);
        const bool written = info.write(content) == content.size();
        info.close();
        if (written && tarvel::renameNoReplace(absolute, target))
            return target;
        const int error = errno;
        info.remove();
        if (written && error == EEXIST)
            continue;
        qDebug() << "moveToTrash: cannot move" << absolute << "to" << target;
        return QString();
    }
    return QString();
}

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
    dev_t homeDevice;
    if (nearestDevice(home, homeDevice) && homeDevice == item.st_dev)
        return home;
    return volumeTrash(volumeTop(QFileInfo(absolute).path(), item.st_dev));
}

QString tarvel::trashPath(const QString& path)
{
    const QString trash = trashLocation(path);
    if (trash.isEmpty())
        return QString();
    const QString fileName = QFileInfo(QDir::cleanPath(path)).fileName();
    const int firstDot = fileName.indexOf(QLatin1Char('.'));
    const QString base = firstDot < 0 ? fileName : fileName.left(firstDot);
    const QString rest = firstDot < 0 ? QString() : fileName.mid(firstDot + 1);
    const QString files = filesFolder(trash);
    QString name = fileName;
    for (qint64 n = 1; entryExists(joined(files, name)) || entryExists(infoFile(trash, name)); ++n) {
        name = base + QLatin1Char('.') + QString::number(n);
        if (!rest.isEmpty())
            name += QLatin1Char('.') + rest;
    }
    return joined(files, name);
}

bool tarvel::moveToTrash(const QStringList& paths, QStringList& trashed)
{
    trashed.clear();
    bool ok = true;
    for (const QString& path : paths) {
        const QString target = moveOne(path);
        trashed.append(target);
        ok = ok && !target.isEmpty();
    }
    return ok;
}

bool tarvel::removeFromTrash(const QStringList& paths, const QStringList& trashed)
{
    if (paths.size() != trashed.size())
        return false;
    bool ok = true;
    for (int i = 0; i < paths.size(); ++i) {
        const QString& item = trashed.at(i);
        if (item.isEmpty() || !renameNoReplace(item, paths.at(i))) {
            qDebug() << "removeFromTrash: cannot put back" << item << "at" << paths.at(i);
            ok = false;
            continue;
        }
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
