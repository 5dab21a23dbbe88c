// An entry the browser no longer shows is forgotten by the folder watcher:
// a change of its file sends nothing to be imported, while the entries
// still shown are watched as before.
#include "library/FileWatcher.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

namespace {

void writeWatchedFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
    file.write(bytes);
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

    QCoreApplication::processEvents();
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

} // namespace
