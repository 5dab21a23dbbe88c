#include "library/base/FileWatcher.h"

#include "tasks/threads/ThreadClass.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QMetaObject>
#include <QThread>

#include <algorithm>
#include <atomic>

namespace {

std::mutex s_importHookLock;
FileWatcher::ImportHook s_importHook;
std::atomic<int> s_settleMs{FileWatcher::kSettleMs};

} // namespace

FileWatcher* FileWatcher::instance()
{
    static FileWatcher* watcher = new FileWatcher;
    return watcher;
}

FileWatcher::FileWatcher()
{
    // A removed or replaced file drops out of the file-system watcher: its
    // list is read where it is kept, before the event goes on.
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, &m_watcher, [this](const QString& path) {
        if (!m_watcher.files().contains(path))
            m_inWatcher.remove(path);
    });
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &FileWatcher::onFileChanged);
    m_clock.start();
    m_retryTimer = new QTimer(this);
    m_retryTimer->setSingleShot(true);
    connect(m_retryTimer, &QTimer::timeout, this, &FileWatcher::checkRetries);
    m_thread.setObjectName(QStringLiteral("FileWatcher"));
    // The notices of an import's hundreds of new files are nobody's frame.
    connect(&m_thread, &QThread::started, &m_thread, [] { threadclass::enterBackground(); }, Qt::DirectConnection);
    m_watcher.moveToThread(&m_thread);
    m_thread.start();
    qAddPostRoutine(&FileWatcher::stopWatcherThread);
    // Whoever asks first, the events are handled on the main thread.
    if (QCoreApplication* application = QCoreApplication::instance())
        moveToThread(application->thread());
}

void FileWatcher::stopWatcherThread()
{
    FileWatcher* watcher = instance();
    watcher->m_thread.quit();
    watcher->m_thread.wait();
}

void FileWatcher::onWatcherThread(const std::function<void()>& work, bool wait)
{
    if (QThread::currentThread() == &m_thread)
        work();
    else if (m_thread.isRunning())
        QMetaObject::invokeMethod(&m_watcher, work, wait ? Qt::BlockingQueuedConnection : Qt::QueuedConnection);
}

void FileWatcher::installImportItems(ImportHook hook)
{
    std::lock_guard<std::mutex> locker(s_importHookLock);
    s_importHook = std::move(hook);
}

FileWatcher::FileState FileWatcher::stateOf(const QString& path)
{
    const QFileInfo info(path);
    FileState state;
    if (info.exists()) {
        state.modified = info.lastModified().toUTC();
        state.size = info.size();
    }
    return state;
}

void FileWatcher::watchPaths(const QStringList& paths, bool renew)
{
    if (paths.isEmpty())
        return;
    if (QThread::currentThread() != &m_thread) {
        onWatcherThread([this, paths, renew] { watchPaths(paths, renew); });
        return;
    }
    // Paths watched already, gone meanwhile, or whose entries left before
    // this queued call came are refused quietly.
    QStringList wanted;
    {
        std::lock_guard<std::mutex> locker(m_lock);
        for (const QString& path : paths)
            if (isRecordedLocked(path))
                wanted.append(path);
    }
    for (const QString& path : qAsConst(wanted)) {
        if (renew && m_inWatcher.remove(path))
            m_watcher.removePath(path);
        if (!m_inWatcher.contains(path) && QFileInfo::exists(path) && m_watcher.addPath(path))
            m_inWatcher.insert(path);
    }
}

void FileWatcher::releaseWatches()
{
    // A cell shown meanwhile may have entered a path again.
    QStringList gone;
    {
        std::lock_guard<std::mutex> locker(m_lock);
        for (const QString& path : qAsConst(m_releasing))
            if (m_inWatcher.contains(path) && !isRecordedLocked(path))
                gone.append(path);
        m_releasing.clear();
    }
    if (gone.isEmpty())
        return;
    m_watcher.removePaths(gone);
    for (const QString& path : qAsConst(gone))
        m_inWatcher.remove(path);
}

bool FileWatcher::isRecordedLocked(const QString& path) const
{
    return m_images.contains(path) || m_sidecars.contains(path);
}

void FileWatcher::addItems(const QList<QPair<QString, PathData>>& items)
{
    QStringList paths;
    {
        std::lock_guard<std::mutex> locker(m_lock);
        for (const auto& item : items) {
            m_images.insert(item.first, item.second);
            m_watched[item.second.hid].append(item.first);
            paths.append(item.first);
            if (!item.second.sidecarPath.isEmpty()) {
                m_sidecars.insert(item.second.sidecarPath, item.first);
                paths.append(item.second.sidecarPath);
            }
        }
    }
    watchPaths(paths);
}

bool FileWatcher::isWatched(const HID& hid)
{
    std::lock_guard<std::mutex> locker(m_lock);
    return m_watched.contains(hid);
}

void FileWatcher::removeItem(const HID& hid)
{
    bool post = false;
    {
        std::lock_guard<std::mutex> locker(m_lock);
        auto watched = m_watched.find(hid);
        if (watched == m_watched.end())
            return;
        const bool idle = m_releasing.isEmpty();
        // A path entered again for another cell is that cell's now.
        for (const QString& path : qAsConst(watched.value())) {
            auto it = m_images.find(path);
            if (it != m_images.end() && it.value().hid == hid) {
                m_releasing.append(path);
                if (!it.value().sidecarPath.isEmpty()) {
                    m_releasing.append(it.value().sidecarPath);
                    m_sidecars.remove(it.value().sidecarPath);
                }
                m_images.erase(it);
            }
        }
        m_watched.erase(watched);
        post = idle && !m_releasing.isEmpty();
    }
    // Left in the file-system watcher, a browser's scroll through a large
    // folder would keep every file it passed watched: each added path
    // searched that whole list, and the system's watch limit would leave
    // the files shown later unwatched. Released on the watcher's thread, in
    // one batch, and not in the scroll step that retires the cells.
    if (post)
        QMetaObject::invokeMethod(&m_watcher, [this] { releaseWatches(); }, Qt::QueuedConnection);
}

QStringList FileWatcher::watchedFiles()
{
    std::lock_guard<std::mutex> locker(m_lock);
    QStringList files = m_images.keys();
    files += m_sidecars.keys();
    return files;
}

void FileWatcher::importItems(const ImportItems& items)
{
    if (items.isEmpty())
        return;
    ImportHook hook;
    {
        std::lock_guard<std::mutex> locker(s_importHookLock);
        hook = s_importHook;
    }
    if (hook) {
        hook(items);
        return;
    }
    for (auto catalog = items.cbegin(); catalog != items.cend(); ++catalog)
        for (auto it = catalog.value().cbegin(); it != catalog.value().cend(); ++it)
            qDebug().noquote() << "FileWatcher::importItems() - no folder import to re-import" << it.key() + "/"
                                      + it.value().second << "of catalog" << catalog.key();
}

void FileWatcher::ignoreXmp(const QString& path)
{
    std::lock_guard<std::mutex> locker(m_lock);
    ++m_ignored[path];
}

void FileWatcher::noticeXmp(const QString& path)
{
    bool watched = false;
    {
        std::lock_guard<std::mutex> locker(m_lock);
        auto it = m_ignored.find(path);
        if (it != m_ignored.end() && --it.value() <= 0)
            m_ignored.erase(it);
        watched = m_sidecars.contains(path);
        // Only the watched sidecars get change events to tell apart.
        if (watched)
            m_ownWrites.insert(path, stateOf(path));
    }
    if (watched)
        watchPaths({path}, true);
}

void FileWatcher::clear()
{
    {
        std::lock_guard<std::mutex> locker(m_lock);
        m_images.clear();
        m_sidecars.clear();
        m_watched.clear();
        m_releasing.clear();
        m_ignored.clear();
        m_ownWrites.clear();
        m_retries.clear();
    }
    // The watches themselves go before this returns, after whatever was
    // queued for them.
    onWatcherThread(
        [this] {
            const QStringList files = m_watcher.files();
            if (!files.isEmpty())
                m_watcher.removePaths(files);
            m_inWatcher.clear();
        },
        true);
}

void FileWatcher::onFileChanged(const QString& path)
{
    ImportItems items;
    bool retryLater = false;
    {
        std::lock_guard<std::mutex> locker(m_lock);
        if (m_ignored.contains(path))
            return;
        auto own = m_ownWrites.constFind(path);
        if (own != m_ownWrites.cend() && own.value() == stateOf(path))
            return;
        const QString image = m_sidecars.value(path, path);
        auto record = m_images.constFind(image);
        if (record == m_images.cend())
            return;
        // Still being written: each change only puts its retry off, so a
        // slow save is read once, when it has settled, and no half-written
        // state uses up a retry.
        auto retry = m_retries.find(image);
        if (retry != m_retries.end() && !retry.value().sent) {
            retry.value().seen = stateOf(image);
            retry.value().due = m_clock.elapsed() + s_settleMs.load();
            retryLater = true;
        }
        if (!retryLater) {
            const QFileInfo info(image);
            items[record.value().hid.catalog()].insert(info.absolutePath(),
                                                       qMakePair(record.value().hid, info.fileName()));
        }
    }
    // A replaced file drops out of the watcher: watch it again.
    watchPaths({path});
    if (retryLater)
        return;
    importItems(items);
    emit fileChangedOutside(path);
}

void FileWatcher::setSettleTime(int ms)
{
    s_settleMs.store(ms > 0 ? ms : kSettleMs);
}

bool FileWatcher::retryWhenSettled(quint64 catalog, const QString& path)
{
    {
        std::lock_guard<std::mutex> locker(m_lock);
        Retry& retry = m_retries[path];
        if (retry.sends >= kRetryLimit) {
            m_retries.remove(path);
            return false;
        }
        retry.catalog = catalog;
        retry.seen = stateOf(path);
        retry.due = m_clock.elapsed() + s_settleMs.load();
        retry.sent = false;
    }
    // The timer is armed on the thread it lives on.
    QMetaObject::invokeMethod(this, [this] { checkRetries(); }, Qt::QueuedConnection);
    return true;
}

void FileWatcher::retryDone(const QString& path)
{
    std::lock_guard<std::mutex> locker(m_lock);
    m_retries.remove(path);
}

bool FileWatcher::retryPending(const QString& path)
{
    std::lock_guard<std::mutex> locker(m_lock);
    auto it = m_retries.constFind(path);
    return it != m_retries.cend() && !it.value().sent;
}

void FileWatcher::checkRetries()
{
    ImportItems items;
    qint64 next = -1;
    qint64 now = 0;
    {
        std::lock_guard<std::mutex> locker(m_lock);
        now = m_clock.elapsed();
        for (auto it = m_retries.begin(); it != m_retries.end();) {
            Retry& retry = it.value();
            if (retry.sent) {
                ++it;
                continue;
            }
            const FileState state = stateOf(it.key());
            if (!(state == retry.seen)) {
                retry.seen = state;
                retry.due = now + s_settleMs.load();
            } else if (now >= retry.due) {
                // Gone for the whole settle time: nothing is left to read,
                // and the catalog's entry stays as it is.
                if (state.size < 0) {
                    qWarning().noquote() << "FileWatcher::checkRetries() -" << it.key()
                                         << "is gone; the catalog keeps it as it was";
                    it = m_retries.erase(it);
                    continue;
                }
                retry.sent = true;
                ++retry.sends;
                const QFileInfo info(it.key());
                items[retry.catalog].insert(info.absolutePath(),
                                            qMakePair(m_images.value(it.key()).hid, info.fileName()));
                ++it;
                continue;
            }
            next = next < 0 ? retry.due : std::min(next, retry.due);
            ++it;
        }
    }
    if (next >= 0)
        m_retryTimer->start(int(std::max<qint64>(1, next - now)));
    importItems(items);
}
