#include "core/files/FileUtils.h"

#include "core/files/CameraExtensionHook.h"
#include "core/files/ReplaceFilePrompt.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTextBoundaryFinder>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Empties and removes the folder `name` under `parentFd`. Every folder is
// opened without following links and entries are handled relative to their
// folder's descriptor, so a link swapped in meanwhile is never entered.
// `path` names the folder for the log.
bool removeTreeAt(int parentFd, const QByteArray& name, const QString& path, bool logFolders)
{
    bool ok = true;
    const int fd = ::openat(parentFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        ok = false;
    } else if (DIR* dir = ::fdopendir(fd)) {
        QList<QByteArray> entries;
        while (const dirent* entry = ::readdir(dir)) {
            const QByteArray entryName(entry->d_name);
            if (entryName != "." && entryName != "..")
                entries.append(entryName);
        }
        for (const QByteArray& entryName : qAsConst(entries)) {
            struct stat status;
            if (::fstatat(fd, entryName.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
                ok = false;
            } else if (S_ISDIR(status.st_mode)) {
                if (logFolders)
                    qDebug() << "removing old cache folder" << path;
                const QString subPath = path + QLatin1Char('/') + QFile::decodeName(entryName);
                ok = removeTreeAt(fd, entryName, subPath, logFolders) && ok;
            } else if (::unlinkat(fd, entryName.constData(), 0) != 0) {
                ok = false;
            }
        }
        ::closedir(dir);
    } else {
        ::close(fd);
        ok = false;
    }
    // Attempted even when something inside stayed.
    if (::unlinkat(parentFd, name.constData(), AT_REMOVEDIR) != 0)
        ok = false;
    return ok;
}

bool removeTree(const QString& path, bool logFolders)
{
    const QString clean = QDir::cleanPath(path);
    // An empty path would name the current folder; never empty the root.
    if (path.isEmpty() || clean == QLatin1String("/")) {
        qDebug() << "removeTree: refusing to remove" << path;
        return false;
    }
    const QString absolute = QDir::current().absoluteFilePath(clean);
    return removeTreeAt(AT_FDCWD, QFile::encodeName(absolute), absolute, logFolders);
}

} // namespace

namespace tarvel {

bool entryExists(const QString& path)
{
    struct stat status;
    return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

bool launchProcess(const QString& application, const QStringList& arguments, const QString&)
{
    // Only the count: an argument may be something the log must not keep; the
    // callers log what is theirs to show.
    qDebug().nospace() << "launchProcess: " << application << " with " << arguments.size() << " arguments";
    if (application.isEmpty())
        return false;
    const bool started = QProcess::startDetached(application, arguments);
    if (!started)
        qDebug() << "launchProcess: could not start" << application;
    return started;
}

QStringList commandArguments(const QString& commandTemplate, const QString& path)
{
    QStringList words;
    QString word;
    bool inWord = false;
    bool quoted = false;
    for (const QChar c : commandTemplate) {
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
            inWord = true;
        } else if (c.isSpace() && !quoted) {
            if (inWord)
                words.append(word);
            word.clear();
            inWord = false;
        } else {
            word.append(c);
            inWord = true;
        }
    }
    if (inWord)
        words.append(word);
    // Substituted after splitting, so nothing in the path is ever split.
    for (QString& each : words)
        each.replace(QLatin1String("%1"), path);
    return words;
}

bool renameNoReplace(const QString& from, const QString& to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;

    // File systems without RENAME_NOREPLACE: claim the name first with an
    // operation that fails when it is taken, then move into it.
    struct stat status;
    if (::lstat(source.constData(), &status) != 0)
        return false;
    if (S_ISDIR(status.st_mode)) {
        // rename() replaces only the empty folder made here.
        if (::mkdir(target.constData(), 0700) != 0)
            return false;
        if (::rename(source.constData(), target.constData()) == 0)
            return true;
        const int error = errno;
        ::rmdir(target.constData());
        errno = error;
        return false;
    }
    if (::link(source.constData(), target.constData()) != 0)
        return false;
    if (::unlink(source.constData()) != 0) {
        const int error = errno;
        ::unlink(target.constData());
        errno = error;
        return false;
    }
    return true;
}

bool copyAndRename(const QString& source, const QString& destination, QString& finalPath)
{
    if (!QFileInfo::exists(source))
        return false;
    const QFileInfo destinationInfo(destination);
    const QString folder = destinationInfo.absolutePath() + QLatin1Char('/');
    QString name = destinationInfo.fileName();

    QString temporary;
    for (int attempt = 0; attempt < 10 && temporary.isEmpty(); ++attempt) {
        const QString candidate = folder + QUuid::createUuid().toString();
        if (QFile::copy(source, candidate))
            temporary = candidate;
    }
    if (temporary.isEmpty()) {
        qDebug() << "copyAndRename: cannot copy" << source << "into" << folder;
        return false;
    }

    // The atomic rename claims the name; only a taken name is retried.
    while (!renameNoReplace(temporary, folder + name)) {
        if (errno != EEXIST) {
            qDebug() << "copyAndRename: cannot rename to" << (folder + name);
            QFile::remove(temporary);
            return false;
        }
        name = QFileInfo(uniqueName(folder + name)).fileName();
    }
    finalPath = folder + name;
    return true;
}

void copyFiles(const QString& from, const QString& to)
{
    if (!QFileInfo(from).isDir() || !QFileInfo(to).isDir())
        return;
    const QFileInfoList entries = QDir(from).entryInfoList(
        QDir::Dirs | QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& entry : entries) {
        const QString target = to + QLatin1Char('/') + entry.fileName();
        if (entryExists(target))
            continue;
        if (entry.isSymLink()) {
            // Recreated as a link with the same target text: following it could
            // loop or copy from outside the tree.
            char link[4096];
            const ssize_t length = ::readlink(QFile::encodeName(entry.filePath()).constData(), link, sizeof link);
            if (length > 0 && size_t(length) < sizeof link)
                ::symlink(QByteArray(link, int(length)).constData(), QFile::encodeName(target).constData());
        } else if (entry.isDir()) {
            if (QDir().mkdir(target))
                copyFiles(entry.filePath(), target);
        } else if (entry.isFile()) { // not sockets or pipes: reading a pipe could block forever
            QFile::copy(entry.filePath(), target);
        }
    }
}

bool rmdir(const QString& path)
{
    return removeTree(path, false);
}

} // namespace tarvel

namespace {

int nameUtf8Bytes(const QString& text)
{
    return text.toUtf8().size();
}

// The longest start of `text` of at most `budget` UTF-8 bytes that ends on a
// boundary of the given kind.
int nameCutPosition(const QString& text, int budget, QTextBoundaryFinder::BoundaryType kind)
{
    QTextBoundaryFinder finder(kind, text);
    int cut = 0;
    int bytes = 0;
    int previous = 0;
    for (int next = finder.toNextBoundary(); next > 0; next = finder.toNextBoundary()) {
        bytes += nameUtf8Bytes(text.mid(previous, next - previous));
        if (bytes > budget)
            break;
        cut = next;
        previous = next;
    }
    return cut;
}

// `text` cut to `budget` bytes between user-perceived characters; between
// code points when not even the first of those fits.
QString cutNameToBytes(const QString& text, int budget)
{
    if (budget <= 0)
        return QString();
    if (nameUtf8Bytes(text) <= budget)
        return text;
    int cut = nameCutPosition(text, budget, QTextBoundaryFinder::Grapheme);
    if (cut == 0) {
        int bytes = 0;
        while (cut < text.size()) {
            const int width = text.at(cut).isHighSurrogate() && cut + 1 < text.size() ? 2 : 1;
            bytes += nameUtf8Bytes(text.mid(cut, width));
            if (bytes > budget)
                break;
            cut += width;
        }
    }
    return text.left(cut);
}

} // namespace

QString fitNameComponent(const QString& name, int maxBytes)
{
    if (nameUtf8Bytes(name) <= maxBytes)
        return name;
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0) {
        const QString extension = name.mid(dot);
        const QString stem = cutNameToBytes(name.left(dot), maxBytes - nameUtf8Bytes(extension));
        if (!stem.isEmpty())
            return stem + extension;
    }
    return cutNameToBytes(name, maxBytes);
}

QString uniqueName(const QString& path)
{
    if (!tarvel::entryExists(path))
        return path;
    const QFileInfo info(path);
    QString folder = info.absolutePath();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    QString base = info.completeBaseName();
    QString suffix = info.suffix();
    // Keep a sidecar paired with its numbered raw file: IMG.CR2.xmp -> IMG_1.CR2.xmp.
    const int lastDot = base.lastIndexOf(QLatin1Char('.'));
    if (suffix.compare(QLatin1String("xmp"), Qt::CaseInsensitive) == 0 && lastDot >= 0
        && CameraExtensionHook::supportedExtension(base)) {
        suffix = base.mid(lastDot + 1) + QLatin1Char('.') + suffix;
        base.truncate(lastDot);
    }
    // A suffix that leaves no room for a base and a number is treated as part
    // of the base.
    if (nameUtf8Bytes(suffix) > kMaxNameBytes / 2) {
        base = info.fileName();
        suffix.clear();
    }
    for (qint64 n = 1;; ++n) {
        const QString tail = QStringLiteral("_%1.%2").arg(QString::number(n), suffix);
        const QString candidate = folder + cutNameToBytes(base, kMaxNameBytes - nameUtf8Bytes(tail)) + tail;
        if (!tarvel::entryExists(candidate))
            return candidate;
    }
}

QString macApplicationSupportPath(int domain)
{
    const QString user = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    QString folder;
    if (domain == UserDomain) {
        folder = user;
    } else if (domain == LocalDomain) {
        for (const QString& candidate : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
            if (candidate != user) {
                folder = candidate;
                break;
            }
        }
    }
    return (!folder.isEmpty() && QFileInfo(folder).isDir()) ? QDir::cleanPath(folder) : QString();
}

QString macUserApplicationSupportPath()
{
    return macApplicationSupportPath(UserDomain);
}

QString macSystemApplicationSupportPath()
{
    return macApplicationSupportPath(LocalDomain);
}

bool checkDestination(QString& path, CopyMode mode, CopyState& state, QWidget* parent)
{
    if (state == CopyCancel)
        return false;
    if (mode == CopyAsk && state != CopyYesToAll && state != CopyNoToAll) {
        if (!QFileInfo::exists(path)) {
            state = CopyYes;
        } else {
            const QString label = QStringLiteral("The folder already contains a file named:\n %1").arg(path);
            ReplaceFilePrompt* prompt = ReplaceFilePrompt::installed();
            if (prompt) {
                state = prompt->ask(label, parent);
            } else {
                // Nobody to ask (no user interface): keep the existing file.
                qDebug() << "checkDestination: no prompt to ask about" << path << "- skipped";
                state = CopyNo;
            }
        }
    } else if (mode == CopyRename) {
        path = uniqueName(path);
        state = CopyYes;
        return true;
    }
    return state == CopyYes || state == CopyYesToAll;
}

bool checkAndCreate(const QString& path)
{
    return tarvel::entryExists(path) || mkdirRecursive(path);
}

bool mkdirRecursive(const QString& path)
{
    if (path.isEmpty())
        return true;
    const QStringList parts = QDir::cleanPath(QDir::current().absoluteFilePath(path))
                                  .split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString prefix;
    for (const QString& part : parts) {
        prefix += QLatin1Char('/') + part;
        // Another thread or program may create the folder between the test and
        // the creation: that counts as success.
        if (QFileInfo(prefix).isDir() || QDir().mkdir(prefix) || QFileInfo(prefix).isDir())
            continue;
        qDebug() << "mkdirRecursive: cannot create" << prefix;
        return false;
    }
    return true;
}

bool rmdirRecursive(const QString& path, bool ok)
{
    return removeTree(path, true) && ok;
}

QString makeTmpDBPath(const QString& path)
{
    return path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path;
}
