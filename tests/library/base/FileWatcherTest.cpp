// An entry the browser no longer shows is forgotten by the folder watcher:
// a change of its file sends nothing to be imported, while the entries
// still shown are watched as before.
#include "library/base/FileWatcher.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <thread>

namespace {

void writeWatchedFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
    file.write(bytes);
}

// The system's own count of this process's file watches, read from the
// inotify descriptors' entries in /proc.
int systemWatchCount()
{
    int count = 0;
    const QDir fdinfo(QStringLiteral("/proc/self/fdinfo"));
    for (const QString& name : fdinfo.entryList(QDir::Files)) {
        QFile file(fdinfo.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : file.readAll().split('\n'))
            count += line.startsWith("inotify wd:");
    }
    return count;
}

// Whether the system comes to count `expected` watches: the watcher's
// thread takes the changes in its own time.
bool watchCountReaches(int expected)
{
    QElapsedTimer timer;
    timer.start();
    while (systemWatchCount() != expected && timer.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return systemWatchCount() == expected;
}

TEST(FileWatcherTest, ARemovedEntryIsNoLongerSentToImport)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString kept = dir.filePath(QStringLiteral("kept.jpg"));
    const QString gone = dir.filePath(QStringLiteral("gone.jpg"));
    writeWatchedFile(kept, "a");
    writeWatchedFile(gone, "a");
    FileWatcher* watcher = FileWatcher::instance();
    watcher->clear();
    const int before = systemWatchCount();
    QList<HID> imported;
    FileWatcher::installImportItems([&](const FileWatcher::ImportItems& items) {
        for (const auto& folder : items)
            for (const auto& entry : folder)
                imported.append(entry.first);
    });
    const HID keptHid(1, 11), goneHid(1, 12);
    watcher->addItems({{kept, {keptHid, DbID(1, 21), QString()}}, {gone, {goneHid, DbID(1, 22), QString()}}});
    watcher->removeItem(goneHid);
    EXPECT_FALSE(watcher->isWatched(goneHid));
    EXPECT_TRUE(watcher->isWatched(keptHid));
    // Removing it again, or an entry never watched, changes nothing.
    watcher->removeItem(goneHid);
    watcher->removeItem(HID(1, 99));
    EXPECT_TRUE(watcher->isWatched(keptHid));

    ASSERT_TRUE(watchCountReaches(before + 1));
    writeWatchedFile(gone, "b");
    writeWatchedFile(kept, "b");
    QElapsedTimer timer;
    timer.start();
    while (!imported.contains(keptHid) && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    EXPECT_EQ(imported, QList<HID>{keptHid});
    FileWatcher::installImportItems(nullptr);
    watcher->clear();
}

TEST(FileWatcherTest, APathEnteredForTwoCellsStaysWithTheOneEnteredLast)
{
    FileWatcher* watcher = FileWatcher::instance();
    watcher->clear();
    const QString shared = QStringLiteral("/nowhere/shared.jpg"), own = QStringLiteral("/nowhere/own.jpg");
    const QString sidecar = QStringLiteral("/nowhere/shared.xmp");
    const HID first(1, 31), second(1, 32);
    // Two versions of one master: the second entry of the path replaces
    // the first's record; the first also has a file of its own.
    watcher->addItems({{shared, {first, DbID(1, 41), QString()}}, {own, {first, DbID(1, 41), QString()}}});
    watcher->addItems({{shared, {second, DbID(1, 42), sidecar}}});
    const auto files = [&] {
        QStringList f = watcher->watchedFiles();
        f.sort();
        return f;
    };
    watcher->removeItem(first);
    EXPECT_FALSE(watcher->isWatched(first));
    EXPECT_TRUE(watcher->isWatched(second));
    EXPECT_EQ(files(), (QStringList{shared, sidecar}));
    watcher->removeItem(second);
    EXPECT_EQ(files(), QStringList());
    watcher->clear();
}

// A browser scrolling through a large folder enters and removes cells all
// the time: the files of the cells that left must leave the system's
// watches too, or their number grows with every file scrolled past.
TEST(FileWatcherTest, RemovedEntriesReleaseTheirSystemWatches)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    FileWatcher* watcher = FileWatcher::instance();
    watcher->clear();
    const int before = systemWatchCount();
    QList<QPair<QString, FileWatcher::PathData>> items;
    for (int i = 0; i < 40; ++i) {
        const QString image = dir.filePath(QStringLiteral("c%1.jpg").arg(i));
        writeWatchedFile(image, "a");
        QString sidecar;
        if (i % 4 == 0) {
            sidecar = image + QStringLiteral(".xmp");
            writeWatchedFile(sidecar, "x");
        }
        items.append({image, {HID(1, 100 + i), DbID(1, 200 + i), sidecar}});
    }
    // Entered from a worker, as the browser's data pass does.
    std::thread([&] { watcher->addItems(items); }).join();
    ASSERT_TRUE(watchCountReaches(before + 50));

    // Removed from a worker too; a path entered again on the main thread
    // before the queued release runs stays watched for its new entry.
    std::thread([&] {
        for (int i = 0; i < 40; ++i)
            watcher->removeItem(HID(1, 100 + i));
    }).join();
    const QString again = items.at(3).first;
    watcher->addItems({{again, {HID(1, 300), DbID(1, 400), QString()}}});
    EXPECT_TRUE(watchCountReaches(before + 1));

    QList<HID> imported;
    FileWatcher::installImportItems([&](const FileWatcher::ImportItems& changed) {
        for (const auto& folder : changed)
            for (const auto& entry : folder)
                imported.append(entry.first);
    });
    writeWatchedFile(again, "b");
    QElapsedTimer timer;
    timer.start();
    while (imported.isEmpty() && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(imported, QList<HID>{HID(1, 300)});
    FileWatcher::installImportItems(nullptr);

    watcher->removeItem(HID(1, 300));
    EXPECT_TRUE(watchCountReaches(before));
    watcher->clear();
}

// A changed file the import could not read: it is sent again only once it
// has held still for the settle time (change events meanwhile put it off
// instead of sending it), at most kRetryLimit times, and not at all once it
// is gone.
TEST(FileWatcherTest, AnUnreadFileIsSentAgainOnceSettledAndOnlySoOften)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString busy = dir.filePath(QStringLiteral("busy.jpg"));
    const QString gone = dir.filePath(QStringLiteral("gone.jpg"));
    writeWatchedFile(busy, "a");
    writeWatchedFile(gone, "a");
    FileWatcher* watcher = FileWatcher::instance();
    watcher->clear();
    const int settle = 200;
    FileWatcher::setSettleTime(settle);
    const int before = systemWatchCount();
    QStringList sent;
    QElapsedTimer sinceWrite;
    qint64 settledFor = -1;
    FileWatcher::installImportItems([&](const FileWatcher::ImportItems& items) {
        for (const auto& folder : items)
            for (const auto& entry : folder)
                sent.append(entry.second);
        if (settledFor < 0)
            settledFor = sinceWrite.elapsed();
    });
    const auto pump = [](int ms, const std::function<bool()>& done) {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return done();
    };
    watcher->addItems({{busy, {HID(1, 51), DbID(1, 61), QString()}}, {gone, {HID(1, 52), DbID(1, 62), QString()}}});
    ASSERT_TRUE(watchCountReaches(before + 2));
    EXPECT_TRUE(watcher->retryWhenSettled(1, busy));
    EXPECT_TRUE(watcher->retryWhenSettled(1, gone));
    ASSERT_TRUE(QFile::remove(gone));
    // Written on at intervals under the settle time: nothing goes.
    for (int i = 0; i < 8; ++i) {
        writeWatchedFile(busy, "b");
        sinceWrite.start();
        pump(settle / 4, [] { return false; });
    }
    EXPECT_EQ(sent, QStringList());
    ASSERT_TRUE(pump(10000, [&] { return !sent.isEmpty(); }));
    // Two millisecond clocks: a few ms either way.
    EXPECT_GE(settledFor, settle - 10);
    pump(settle * 2, [] { return false; });
    EXPECT_EQ(sent, QStringList{"busy.jpg"});
    EXPECT_FALSE(watcher->retryPending(gone));
    EXPECT_FALSE(watcher->retryPending(busy));

    // Each failure told again sends it again, until the limit.
    for (int i = 1; i < FileWatcher::kRetryLimit; ++i) {
        EXPECT_TRUE(watcher->retryWhenSettled(1, busy));
        EXPECT_TRUE(pump(10000, [&] { return sent.size() == i + 1; })) << i;
    }
    EXPECT_FALSE(watcher->retryWhenSettled(1, busy));
    EXPECT_FALSE(watcher->retryPending(busy));
    pump(settle * 3, [] { return false; });
    EXPECT_EQ(sent.size(), FileWatcher::kRetryLimit);
    // Past the limit a change is sent at once, as any change is.
    writeWatchedFile(busy, "c");
    EXPECT_TRUE(pump(5000, [&] { return sent.size() == FileWatcher::kRetryLimit + 1; }));
    FileWatcher::installImportItems(nullptr);
    FileWatcher::setSettleTime(0);
    watcher->clear();
}

} // namespace
