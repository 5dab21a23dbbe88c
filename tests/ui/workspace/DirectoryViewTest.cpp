// The file-system folder tree on a folder of the test's own: filling on
// expansion, choosing and restoring folders, and its undoable folder
// operations, which refuse any typed name that is not one plain folder name.
#include "../UiTestSupport.h"

#include "commands/selection/Commander.h"
#include "core/state/FolderQueue.h"
#include "ui/frame/HotkeyDialog.h"
#include "ui/workspace/MacDirectoryView.h"

#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QSignalSpy>

namespace {

class DirectoryViewTest : public uitest::UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        m_root = QDir::cleanPath(m_dir.path() + QStringLiteral("/shots"));
        for (const char* name : {"2024", "2025/March", "2025/May", "10 raw", "9 raw"})
            ASSERT_TRUE(QDir().mkpath(m_root + QLatin1Char('/') + QLatin1String(name)));
        FolderQueue::clearBookmarks();
        FolderQueue::bookmarks().append(new FolderQueue(m_root, m_root));
        Commander::instance()->clear();
        m_view = std::make_unique<MacDirectoryView>(nullptr, "Directory View", false);
        m_view->setup();
    }
    void TearDown() override
    {
        m_view.reset();
        Commander::instance()->clear();
        FolderQueue::clearBookmarks();
        UiFixture::TearDown();
    }
    QStringList listing(const QString& folder) const
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
    QStringList captionsUnder(const QString& folder)
    {
        QStringList captions;
        QTreeWidgetItem* item = m_view->itemForPath(folder);
        if (!item)
            return captions;
        item->setExpanded(true);
        for (int i = 0; i < item->childCount(); ++i)
            captions.append(item->child(i)->text(0));
        return captions;
    }

    QString m_root;
    std::unique_ptr<MacDirectoryView> m_view;
};

TEST_F(DirectoryViewTest, LevelsAreReadWhenOpenedInNaturalOrderAndChoosingAFolderBrowsesIt)
{
    // Home first, then the bookmark; the bookmark's folders are read only
    // once it is opened.
    ASSERT_EQ(m_view->topLevelItemCount(), 2);
    QTreeWidgetItem* bookmark = m_view->topLevelItem(1);
    EXPECT_EQ(MacDirectoryView::pathOf(bookmark), m_root);
    EXPECT_EQ(bookmark->childCount(), 0);
    EXPECT_EQ(captionsUnder(m_root), QStringList({"9 raw", "10 raw", "2024", "2025"}));

    QSignalSpy chosen(m_view.get(), &DirectoryView::folderSelected);
    const QString may = m_root + QStringLiteral("/2025/May");
    EXPECT_TRUE(m_view->setDir(may).isEmpty());
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.at(0).at(0).toString(), may);
    EXPECT_EQ(m_view->currentDir(), may);
    EXPECT_EQ(m_view->getLastDir(), may);

    // A folder the tree cannot reach changes nothing.
    m_view->setDir(m_dir.path() + QStringLiteral("/elsewhere"));
    m_view->setDir(m_root + QStringLiteral("/2025/June"));
    EXPECT_EQ(chosen.count(), 1);
    EXPECT_EQ(m_view->currentDir(), may);

    // Refreshing: from the library the folder is only shown, from the file
    // system it is browsed again.
    m_view->clearSelection();
    EXPECT_EQ(chosen.count(), 1);
    prefs().setValue(QStringLiteral("LastSelection/active"), QStringLiteral("Library"));
    m_view->refresh();
    EXPECT_EQ(chosen.count(), 1);
    EXPECT_EQ(m_view->currentDir(), may);
    EXPECT_TRUE(m_view->selectedItems().isEmpty());
    prefs().setValue(QStringLiteral("LastSelection/active"), QStringLiteral("FileSystem"));
    m_view->refresh();
    EXPECT_EQ(chosen.count(), 2);
    EXPECT_EQ(m_view->selectedItems().size(), 1);
}

TEST_F(DirectoryViewTest, TypedNamesThatAreNotOneFolderNameChangeNothingAndGoodOnesUndo)
{
    const QString year = m_root + QStringLiteral("/2025");
    m_view->setDir(year);
    const QStringList rootBefore = listing(m_root);
    const QStringList yearBefore = listing(year);
    const QStringList outside = listing(m_dir.path());
    for (const char* name : {"../x", "a/b", "", ".", "..", "..\\x", "/tmp"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(m_view->newFolder(QString::fromUtf8(name)));
        EXPECT_FALSE(m_view->renameFolder(QString::fromUtf8(name)));
        EXPECT_EQ(listing(m_root), rootBefore);
        EXPECT_EQ(listing(year), yearBefore);
        EXPECT_EQ(listing(m_dir.path()), outside);
        EXPECT_EQ(Commander::instance()->count(), 0);
    }

    EXPECT_TRUE(m_view->newFolder(QStringLiteral("April")));
    EXPECT_EQ(listing(year), QStringList({"April", "March", "May"}));
    EXPECT_TRUE(captionsUnder(year).contains(QStringLiteral("April")));
    Commander::instance()->undo();
    EXPECT_EQ(listing(year), yearBefore);

    EXPECT_TRUE(m_view->renameFolder(QStringLiteral("Year 2025")));
    EXPECT_TRUE(QFileInfo(m_root + QStringLiteral("/Year 2025/May")).isDir());
    EXPECT_FALSE(QFileInfo::exists(year));
    // Renaming onto an existing folder is refused by the file system.
    m_view->setDir(m_root + QStringLiteral("/2024"));
    EXPECT_FALSE(m_view->renameFolder(QStringLiteral("Year 2025")));
    EXPECT_TRUE(QFileInfo(m_root + QStringLiteral("/2024")).isDir());
    Commander::instance()->undo();
    EXPECT_EQ(listing(m_root), rootBefore);
}

TEST_F(DirectoryViewTest, TheMenuOffersTheFolderOperationsAndItsHotkeyAsksForAChord)
{
    QMenu menu;
    m_view->fillMenu(menu);
    QStringList entries;
    for (QAction* action : menu.actions()) {
        if (!action->isSeparator())
            entries.append(action->text() + (action->isEnabled() ? QString() : QStringLiteral(" (off)")));
    }
    // Without a current folder only Refresh acts.
    EXPECT_EQ(entries, QStringList({"New Folder... (off)", "Rename Folder... (off)", "Send Folder to Batch (off)",
                                    "Send Folder and Subfolders to Batch (off)", "Print Folder (off)",
                                    "Print Folder and Subfolders (off)", "Hotkey... (off)", "Refresh"}));

    m_view->setDir(m_root + QStringLiteral("/2024"));
    QString asked;
    m_runner.onExec = [&asked](QDialog& dialog) {
        asked = dialog.objectName() + QLatin1Char('|') + QString::fromLatin1(dialog.metaObject()->className());
    };
    m_view->doHotKey();
    EXPECT_EQ(asked, QStringLiteral("hotkey|HotkeyDialog"));
    // Cancelled: no bookmark is made for the folder.
    EXPECT_EQ(FolderQueue::bookmarks().size(), 1);
}

} // namespace
