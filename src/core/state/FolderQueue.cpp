#include "core/state/FolderQueue.h"

#include "core/base/BSettings.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {

QString& bookmarksPath()
{
    static QString path;
    return path;
}

} // namespace

bool FolderQueue::saveQueue()
{
    return saveBookmarks();
}

QList<FolderQueue*>& FolderQueue::bookmarks()
{
    static QList<FolderQueue*> list;
    return list;
}

void FolderQueue::setBookmarksFile(const QString& path)
{
    bookmarksPath() = path;
}

QString FolderQueue::bookmarksFile()
{
    return bookmarksPath();
}

void FolderQueue::clearBookmarks()
{
    qDeleteAll(bookmarks());
    bookmarks().clear();
}

void FolderQueue::loadBookmarks()
{
    clearBookmarks();
    const QString path = bookmarksPath();
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    BSettings settings;
    settings.setFilename(path);
    for (int i = 0;; ++i) {
        settings.beginGroup(QStringLiteral("folder%1").arg(i));
        bool ok = false;
        const QString name = settings.readEntry(QStringLiteral("name"), QString(), &ok);
        const QString folder = settings.readEntry(QStringLiteral("path"));
        const QString hotkey = settings.readEntry(QStringLiteral("hotkey"));
        settings.endGroup();
        if (!ok)
            break;
        bookmarks().append(new FolderQueue(name, folder, QKeySequence(hotkey, QKeySequence::PortableText)));
    }
}

bool FolderQueue::saveBookmarks()
{
    const QString path = bookmarksPath();
    if (path.isEmpty())
        return false;
    // Sections of removed bookmarks must go, so the list is written whole to
    // a new file that then replaces the old one in one step.
    const QString fresh = path + QStringLiteral(".new");
    QFile::remove(fresh);
    {
        BSettings settings;
        settings.setFilename(fresh);
        const QList<FolderQueue*>& list = bookmarks();
        for (int i = 0; i < list.size(); ++i) {
            settings.beginGroup(QStringLiteral("folder%1").arg(i));
            settings.writeEntry(QStringLiteral("name"), list.at(i)->name());
            settings.writeEntry(QStringLiteral("path"), list.at(i)->path());
            settings.writeEntry(QStringLiteral("hotkey"), list.at(i)->hotkey().toString(QKeySequence::PortableText));
            settings.endGroup();
        }
        if (!settings.sync()) {
            qWarning() << "FolderQueue::saveBookmarks: cannot write" << fresh;
            return false;
        }
    }
    if (bookmarks().isEmpty() && !QFileInfo::exists(fresh)) {
        QFile::remove(path);
        return !QFileInfo::exists(path);
    }
    if (std::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(path).constData()) != 0) {
        qWarning() << "FolderQueue::saveBookmarks: cannot replace" << path;
        return false;
    }
    return true;
}
