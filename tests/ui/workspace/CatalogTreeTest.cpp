// The left tool box's catalog tree over two real catalogs: its folder
// commands (typed names that are not one folder name change nothing), undo,
// the enabled state of its menu actions and the drags it takes.
#include "CatalogTreeFixture.h"

#include "catalog/engine/BSqlQuery.h"
#include "commands/selection/Commander.h"
#include "commands/selection/SelectionList.h"
#include "library/import/ImportManager.h"
#include "ui/frame/DBDialog.h"
#include "ui/workspace/DBModel.h"

#include <QAction>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QMimeData>
#include <QTreeWidgetItemIterator>
#include <QUrl>
#include <QUuid>

namespace {

class CatalogTreeTest : public uitest::CatalogTreeFixture
{
protected:
    void SetUp() override
    {
        CatalogTreeFixture::SetUp();
        if (HasFatalFailure())
            return;
        m_view = std::make_unique<DBView>(&m_model, nullptr);
    }
    void TearDown() override
    {
        m_view.reset();
        CatalogTreeFixture::TearDown();
    }
    void select(const DbID& id) { m_view->forceSelection({id}); }
    QTreeWidgetItem* itemOf(const DbID& id)
    {
        for (QTreeWidgetItemIterator it(m_view.get()); *it; ++it) {
            const QList<QVariant> parts = (*it)->data(0, Qt::UserRole).toList();
            if (parts.size() == 2 && DbID(parts[0].toULongLong(), parts[1].toULongLong()) == id)
                return *it;
        }
        return nullptr;
    }
    qint64 liveFolders(DbIndex catalog)
    {
        BSqlQuery query(catalog, false);
        query.exec(QStringLiteral("SELECT COUNT(*) FROM ContainerInfo WHERE remove = 0"));
        return query.next() ? query.value(0).toLongLong() : -1;
    }
    QString folderOnDisk(DbIndex catalog, const QString& relative) const
    {
        return DbManager::instance()->spec(catalog).url.toQString() + QStringLiteral("/assets/") + relative;
    }
    static QStringList listing(const QString& folder)
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
    QString enabledActions() const
    {
        QStringList on;
        for (QAction* action : {m_view->newFolderAction(), m_view->renameFolderAction(), m_view->removeFolderAction()})
            on.append(action->isEnabled() ? QStringLiteral("1") : QStringLiteral("0"));
        return on.join(QString());
    }

    DBModel m_model;
    std::unique_ptr<DBView> m_view;
};

// A catalog made or opened while the tree shows joins it once; a closed
// one leaves it.
TEST_F(CatalogTreeTest, CatalogsMountedAndUnmountedLaterComeAndGoWithTheTree)
{
    const DbID secondRoot(m_second, 1);
    ASSERT_NE(itemOf(secondRoot), nullptr);
    const int before = m_view->topLevelItemCount();
    DbManager::instance()->unmount(m_second);
    EXPECT_EQ(itemOf(secondRoot), nullptr);
    EXPECT_EQ(m_view->topLevelItemCount(), before - 1);
    DbManager::instance()->mount(m_second);
    ASSERT_NE(itemOf(secondRoot), nullptr);
    EXPECT_EQ(itemOf(secondRoot)->text(0), catalogName(m_second));
    // Mounting what is mounted already adds nothing.
    DbManager::instance()->mount(m_second);
    EXPECT_EQ(m_view->topLevelItemCount(), before);
}

// An import makes its folders behind the tree's back: when it ends, the
// catalogs already read show them, opened or closed as they were.
TEST_F(CatalogTreeTest, AnEndedImportShowsTheFoldersItMadeInCatalogsAlreadyRead)
{
    QTreeWidgetItem* second = itemOf(DbID(m_second, 1));
    ASSERT_NE(second, nullptr);
    second->setExpanded(true);
    QTreeWidgetItem* first = itemOf(DbID(m_catalog, 1));
    ASSERT_NE(first, nullptr);
    first->setExpanded(true);
    first->setExpanded(false);
    const DbID pier = newFolder(DbID(m_second, 1), QStringLiteral("Pier"));
    const DbID quay = newFolder(DbID(m_catalog, 1), QStringLiteral("Quay"));
    ASSERT_TRUE(pier.isComplete() && quay.isComplete());
    ASSERT_EQ(itemOf(pier), nullptr);
    emit ImportManager::instance()->jobFinished(QUuid::createUuid(), 0);
    ASSERT_NE(itemOf(pier), nullptr);
    EXPECT_EQ(itemOf(pier)->text(0), QStringLiteral("Pier"));
    ASSERT_NE(itemOf(quay), nullptr);
    EXPECT_TRUE(itemOf(DbID(m_second, 1))->isExpanded());
    EXPECT_FALSE(itemOf(DbID(m_catalog, 1))->isExpanded());
}

TEST_F(CatalogTreeTest, TypedFolderNamesThatAreNotOneNameChangeNothingInTheCatalogOrOnDisk)
{
    select(m_trip);
    ASSERT_EQ(m_view->selectedIDs(), QList<DbID>{m_trip});
    const qint64 rows = liveFolders(m_second);
    const QString trip = folderOnDisk(m_second, QStringLiteral("Trip"));
    const QStringList tripBefore = listing(trip);
    const QStringList assetsBefore = listing(folderOnDisk(m_second, QString()));
    ASSERT_TRUE(QFileInfo(trip).isDir());
    for (const char* name : {"../x", "a/b", "", ".", "..", "..\\\\x"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(m_view->newLibraryFolder(QString::fromUtf8(name)));
        EXPECT_FALSE(m_view->renameFolder(QString::fromUtf8(name)));
        EXPECT_EQ(liveFolders(m_second), rows);
        EXPECT_EQ(listing(trip), tripBefore);
        EXPECT_EQ(listing(folderOnDisk(m_second, QString())), assetsBefore);
    }
    EXPECT_EQ(itemOf(m_trip)->text(0), QStringLiteral("Trip"));
}

TEST_F(CatalogTreeTest, FolderOperationsShowInTheTreeAndUndo)
{
    Commander* hub = Commander::instance();
    select(m_trip);
    const qint64 rows = liveFolders(m_second);
    ASSERT_TRUE(m_view->newLibraryFolder(QStringLiteral("Day 2")));
    EXPECT_EQ(liveFolders(m_second), rows + 1);
    QStringList children;
    for (int i = 0; i < itemOf(m_trip)->childCount(); ++i)
        children.append(itemOf(m_trip)->child(i)->text(0));
    EXPECT_EQ(children, QStringList({"Day 1", "Day 2"}));
    EXPECT_TRUE(QFileInfo(folderOnDisk(m_second, QStringLiteral("Trip/Day 2"))).isDir());
    ASSERT_EQ(hub->count(), 1);
    // Undone, the folder's rows are marked removed (its directory stays).
    hub->undo();
    EXPECT_EQ(liveFolders(m_second), rows);

    select(m_day);
    ASSERT_TRUE(m_view->renameFolder(QStringLiteral("Arrival")));
    EXPECT_EQ(itemOf(m_day)->text(0), QStringLiteral("Arrival"));
    EXPECT_TRUE(QFileInfo(folderOnDisk(m_second, QStringLiteral("Trip/Arrival"))).isDir());
    hub->undo();
    m_view->refreshFolder(m_day);
    EXPECT_EQ(itemOf(m_day)->text(0), QStringLiteral("Day 1"));

    select(m_beach);
    const qint64 before = liveFolders(m_second);
    ASSERT_TRUE(m_view->removeEmptyFolder());
    EXPECT_EQ(liveFolders(m_second), before - 1);
    EXPECT_EQ(itemOf(m_beach), nullptr);
    hub->undo();
    EXPECT_EQ(liveFolders(m_second), before);
}

TEST_F(CatalogTreeTest, ActionsFollowTheSelectionAndOnlyThumbnailDragsAreTaken)
{
    // new, rename, remove
    m_view->forceSelection({});
    m_view->setupActions();
    EXPECT_EQ(enabledActions(), QStringLiteral("000"));
    select(DbID(m_second, 1));
    m_view->setupActions();
    EXPECT_EQ(enabledActions(), QStringLiteral("100"));
    select(m_trip);
    m_view->setupActions();
    EXPECT_EQ(enabledActions(), QStringLiteral("110")) << "Trip holds Day 1";
    select(m_beach);
    m_view->setupActions();
    EXPECT_EQ(enabledActions(), QStringLiteral("111"));
    m_view->forceSelection({m_trip, m_beach});
    m_view->setupActions();
    EXPECT_EQ(enabledActions(), QStringLiteral("000"));

    SelectionList empty;
    SelectionMime thumbs(empty);
    QDragEnterEvent thumbDrag(QPoint(5, 5), Qt::CopyAction, &thumbs, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_view->viewport(), &thumbDrag);
    EXPECT_TRUE(thumbDrag.isAccepted());
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(m_config.filePath(QStringLiteral("a.jpg")))});
    QDragEnterEvent fileDrag(QPoint(5, 5), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_view->viewport(), &fileDrag);
    EXPECT_FALSE(fileDrag.isAccepted());
    // The drag taken made the viewport Qt's drop target: it leaves, as a
    // drag does, so that no later drop goes to the view once it is gone.
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(m_view->viewport(), &leave);
    // An empty selection or a drop beside every folder changes nothing.
    EXPECT_FALSE(m_view->dropThumbnails(&thumbs, itemOf(m_trip), false));
    EXPECT_FALSE(m_view->dropThumbnails(&thumbs, nullptr, false));
    EXPECT_FALSE(m_view->dropThumbnails(&files, itemOf(m_trip), false));
    EXPECT_EQ(Commander::instance()->count(), 0);
}

} // namespace
