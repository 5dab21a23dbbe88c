// Folder and favourite commands of the file-system tree, on temporary
// folders, with the bookmarks file checked after every step.
#include "commands/undo/BUndoStack.h"
#include "commands/undo/ChildFolderPath.h"
#include "commands/catalog/DirViewCommands.h"
#include "core/base/BSettings.h"
#include "core/state/FolderQueue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class DirView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        root = temp.path();
        FolderQueue::setBookmarksFile(root + "/folders.txt");
        FolderQueue::clearBookmarks();
        installDirViewHooks({[this] { calls << "refresh"; }, [this] { calls << "resize"; },
                             [this](const QString& text, double seconds, bool large) {
                                 calls << QStringLiteral("message %1 %2 %3").arg(text).arg(seconds).arg(large);
                             }});
        Queue::installListHooks({[this](Queue* q) { calls << "added " + q->name(); },
                                 [this](Queue* q) { calls << "removed " + q->name(); },
                                 {}});
    }
    void TearDown() override
    {
        installDirViewHooks({});
        Queue::installListHooks({});
        FolderQueue::clearBookmarks();
        FolderQueue::setBookmarksFile(QString());
    }

    // The bookmark names as "folders.txt" holds them, in order.
    QStringList saved()
    {
        QStringList names;
        if (!QFileInfo::exists(root + "/folders.txt"))
            return names;
        BSettings settings;
        settings.setFilename(root + "/folders.txt");
        for (int i = 0;; ++i) {
            bool ok = false;
            const QString name = settings.readEntry(QStringLiteral("folder%1/name").arg(i), QString(), &ok);
            if (!ok)
                break;
            EXPECT_EQ(settings.readEntry(QStringLiteral("folder%1/path").arg(i)), name);
            names << name;
        }
        return names;
    }

    QStringList listed()
    {
        QStringList names;
        for (FolderQueue* entry : FolderQueue::bookmarks())
            names << entry->name();
        return names;
    }

    QTemporaryDir temp;
    QString root;
    QStringList calls;
    BUndoStack stack;
};

} // namespace

TEST_F(DirView, NewRenameAndRemoveFolders)
{
    const QString a = root + "/a";
    ASSERT_TRUE(stack.push(new DirViewNewFolderCommand(a)));
    EXPECT_TRUE(QFileInfo(a).isDir());
    EXPECT_EQ(calls, QStringList({"refresh"}));

    // An existing name: the push fails and nothing is recorded.
    EXPECT_FALSE(stack.push(new DirViewNewFolderCommand(a)));
    EXPECT_EQ(stack.count(), 1);

    // A file put into the new folder makes its undo fail; the position stays.
    QFile file(a + "/keep.txt");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    stack.undo();
    EXPECT_EQ(stack.index(), 1);
    EXPECT_TRUE(QFileInfo(a).isDir());

    // Rename onto an existing folder, even an empty one: refused with a message.
    ASSERT_TRUE(QDir().mkdir(root + "/b"));
    calls.clear();
    EXPECT_FALSE(stack.push(new DirViewRenameFolderCommand(a, root + "/b")));
    EXPECT_EQ(calls, QStringList({"message Unable to rename folder. 2 1"}));
    EXPECT_TRUE(QFileInfo::exists(a + "/keep.txt"));
    EXPECT_TRUE(QFileInfo(root + "/b").isDir());

    ASSERT_TRUE(stack.push(new DirViewRenameFolderCommand(a, root + "/c")));
    EXPECT_TRUE(QFileInfo::exists(root + "/c/keep.txt"));
    stack.undo();
    EXPECT_TRUE(QFileInfo::exists(a + "/keep.txt"));
    EXPECT_FALSE(QFileInfo::exists(root + "/c"));

    // Remove-empty on a folder with files: it stays and both ways succeed.
    ASSERT_TRUE(stack.push(new DirViewRemoveEmptyFolderCommand(a)));
    EXPECT_TRUE(QFileInfo::exists(a + "/keep.txt"));
    const int recorded = stack.index();
    stack.undo();
    EXPECT_EQ(stack.index(), recorded - 1);
    ASSERT_TRUE(stack.push(new DirViewRemoveEmptyFolderCommand(root + "/b")));
    EXPECT_FALSE(QFileInfo::exists(root + "/b"));
    stack.undo();
    EXPECT_TRUE(QFileInfo(root + "/b").isDir());
}

TEST_F(DirView, FavouritesFollowTheHistoryAndTheFile)
{
    FolderQueue::bookmarks().append(new FolderQueue("/photos", "/photos", QKeySequence("Ctrl+1")));
    ASSERT_TRUE(FolderQueue::saveBookmarks());

    stack.push(new DirViewAddFavoriteCommand("/x"));
    EXPECT_EQ(listed(), QStringList({"/photos", "/x"}));
    EXPECT_EQ(saved(), listed());
    stack.push(new DirViewRemoveFavoriteCommand(FolderQueue::bookmarks().first()));
    EXPECT_EQ(saved(), QStringList({"/x"}));
    stack.undo(); // the removed entry comes back at the end, hotkey and all
    EXPECT_EQ(saved(), QStringList({"/x", "/photos"}));
    EXPECT_EQ(FolderQueue::bookmarks().last()->hotkey(), QKeySequence("Ctrl+1"));
    stack.undo();
    EXPECT_EQ(saved(), QStringList({"/photos"}));
    stack.redo();
    EXPECT_EQ(saved(), QStringList({"/photos", "/x"}));
    stack.redo();
    EXPECT_EQ(saved(), QStringList({"/x"}));
    EXPECT_EQ(saved(), listed());
    EXPECT_EQ(calls.filter("added").size(), 3);
    EXPECT_EQ(calls.filter("removed").size(), 3);

    // A remove whose entry an earlier undo deleted touches nothing it does not find.
    stack.setIndex(0);
    EXPECT_EQ(saved(), QStringList({"/photos"}));
    stack.clear();
    EXPECT_EQ(listed(), QStringList({"/photos"}));

    // Reloading gives back what was saved.
    FolderQueue::loadBookmarks();
    ASSERT_EQ(listed(), QStringList({"/photos"}));
    EXPECT_EQ(FolderQueue::bookmarks().first()->hotkey(), QKeySequence("Ctrl+1"));

    EXPECT_THROW(DirViewRemoveFavoriteCommand{nullptr}, int);
    EXPECT_THROW(DirViewAddFavoriteCommand{QString()}, int);
}

TEST(ChildFolderPath, AcceptsExactlyOneComponent)
{
    struct Case
    {
        QString parent, name, expected; // empty expected: refused
    };
    const Case cases[] = {
        {"/p", "new", "/p/new"},
        {"/p/", "new folder", "/p/new folder"},
        {"/", "x", "/x"},
        {"/p", "..x", "/p/..x"},
        {"/p", "", ""},
        {"/p", ".", ""},
        {"/p", "..", ""},
        {"/p", "../x", ""},
        {"/p", "a/b", ""},
        {"/p", "a\\b", ""},
        {"/p", QString("a") + QChar(0) + "b", ""},
    };
    for (const Case& c : cases) {
        QString path = "unchanged";
        QString error;
        const bool ok = childFolderPath(c.parent, c.name, &path, &error);
        EXPECT_EQ(ok, !c.expected.isEmpty()) << c.name.toStdString();
        EXPECT_EQ(path, ok ? c.expected : QString("unchanged")) << c.name.toStdString();
        EXPECT_EQ(error.isEmpty(), ok) << c.name.toStdString();
    }
}
