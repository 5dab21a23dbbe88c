// The workspace's folder browsing on a cache catalog of the test's own: the
// mirrored folder container, the browse import job with its settings (read
// back from the job table), one outstanding job per workspace, the view
// mode a browse returns to, and which drops the workspace takes.
#include "CatalogTreeFixture.h"

#include "catalog/joined/CatalogTables.h"
#include "catalog/joined/ContainerInfoTable.h"
#include "catalog/joined/ContainerItem.h"
#include "catalog/joined/PathTable.h"
#include "catalog/tables/ImportJobTable.h"
#include "core/files/FileUtils.h"
#include "library/base/ImportSettings.h"
#include "library/containers/ContainerAsset.h"
#include "library/output/BatchQueue.h"
#include "library/output/OutputFormat.h"
#include "ui/dialogs/CWarningDialog.h"
#include "core/state/FolderQueue.h"
#include "ui/workspace/MacDirectoryView.h"
#include "tasks/store/AssetManager.h"
#include "ui/frame/UberWindow.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QMenu>
#include <QMimeData>
#include <QUrl>

namespace {

class WorkspaceBrowseTest : public uitest::CatalogTreeFixture
{
protected:
    void SetUp() override
    {
        CatalogTreeFixture::SetUp();
        if (HasFatalFailure())
            return;
        // The fixture's cache catalog stands for the program's.
        ASSERT_EQ(DbManager::s_tmpDb, m_cache);
        for (const char* name : {"card/DCIM", "second"})
            QDir().mkpath(m_config.filePath(QLatin1String(name)));
        m_workspace = std::make_unique<UberWindow>(nullptr, "UberWindow", Qt::WindowFlags());
    }
    void TearDown() override
    {
        for (BatchQueue* queue : globals->batchQueues()) {
            globals->removeBatchQueue(queue);
            if (!queue->importJobId.isNull()) {
                const ImportJobTable::ImportJob row = jobRow(queue->importJobId);
                if (!row.uid.isNull())
                    CatalogTables::instance().importJobTable().removeJob(row);
            }
            delete queue;
        }
        if (m_workspace)
            m_workspace->cancelImportJob();
        m_workspace.reset();
        CatalogTreeFixture::TearDown();
    }
    static ImportJobTable::ImportJob jobRow(const QUuid& uid)
    {
        return CatalogTables::instance().importJobTable().job(uid);
    }
    // The live mirror container of a folder in the cache catalog.
    DbID mirrorOf(const QString& folder)
    {
        PathTableItem node;
        if (!CatalogTables::instance().pathTable().doesPathExist(
                node, m_cache, BString(QStringLiteral("__CATALOG_ROOT__/assets") + makeTmpDBPath(folder))))
            return DbID();
        ContainerItem container;
        container.pathID = node.id;
        return CatalogTables::instance().containerInfoTable().getForLibPath(container, m_cache) ? container.id : DbID();
    }

    // A user batch queue with one file output, saved and listed.
    BatchQueue* listedQueue(const QString& name, quint32 destinationMode = BatchQueue::eFixed)
    {
        auto* queue = new BatchQueue(BString(name));
        queue->setName(name);
        queue->outputs.append(new FileOutputFormat);
        queue->dstDirMode = destinationMode;
        queue->dstDir = BString(m_config.filePath(QStringLiteral("out")));
        EXPECT_TRUE(queue->saveQueue());
        globals->addBatchQueue(queue);
        return queue;
    }
    QStringList queueNames() const
    {
        QStringList names;
        for (BatchQueue* queue : globals->batchQueues())
            names.append(queue->name());
        return names;
    }

    std::unique_ptr<UberWindow> m_workspace;
};

TEST_F(WorkspaceBrowseTest, ABrowseMirrorsTheFolderAndQueuesOneInPlaceImportThatTheNextBrowseReplaces)
{
    const QString card = m_config.filePath(QStringLiteral("card/DCIM"));
    m_workspace->setBrowseDir(card);
    EXPECT_EQ(m_workspace->currentBrowseDir(), card);
    const QUuid first = m_workspace->browseImportJob();
    ASSERT_FALSE(first.isNull());
    const DbID mirror = mirrorOf(card);
    ASSERT_TRUE(mirror.isComplete());

    const ImportJobTable::ImportJob row = jobRow(first);
    ASSERT_EQ(row.uid, first);
    EXPECT_EQ(row.state, 0);
    EXPECT_TRUE(row.tmp);
    EXPECT_EQ(row.db, DbManager::instance()->guidOf(m_cache));
    ImportSettings settings;
    settings.fromString(row.data.toQString());
    EXPECT_EQ(settings.MoveCopy, 2);
    EXPECT_EQ(settings.Organize, 0);
    EXPECT_FALSE(settings.Recurse);
    EXPECT_FALSE(settings.RenameOn);
    EXPECT_EQ(settings.LibraryID, mirror.row());
    EXPECT_EQ(settings.LibraryUuid, DbManager::instance()->guidOf(m_cache).toString());
    EXPECT_EQ(settings.ImportPath, card);
    EXPECT_EQ(settings.QueueType, 0);
    EXPECT_TRUE(settings.QueueName.isEmpty());
    EXPECT_FALSE(settings.QueueOnlyNewFiles);

    // The same folder again starts nothing.
    m_workspace->setBrowseDir(card);
    EXPECT_EQ(m_workspace->browseImportJob(), first);

    // Another folder: the first job is gone before it ever ran.
    const QString second = m_config.filePath(QStringLiteral("second"));
    m_workspace->setBrowseDir(second);
    const QUuid next = m_workspace->browseImportJob();
    EXPECT_NE(next, first);
    EXPECT_TRUE(jobRow(first).uid.isNull());
    EXPECT_EQ(jobRow(next).uid, next);
    EXPECT_TRUE(mirrorOf(second).isComplete());

    m_workspace->cancelImportJob();
    EXPECT_TRUE(m_workspace->browseImportJob().isNull());
    EXPECT_TRUE(jobRow(next).uid.isNull());
}

// A browse links the mirror to the folder's own path row once that row
// exists: in the table and in the container asset already loaded, which
// would otherwise go on saying the mirror is unlinked.
TEST_F(WorkspaceBrowseTest, ABrowseLinksTheMirrorToTheFoldersPathRowInTheTableAndTheLoadedAsset)
{
    const QString card = m_config.filePath(QStringLiteral("card/DCIM"));
    m_workspace->setBrowseDir(card);
    PathTableItem mirrorPath;
    ASSERT_TRUE(CatalogTables::instance().pathTable().doesPathExist(
        mirrorPath, m_cache, BString(QStringLiteral("__CATALOG_ROOT__/assets") + makeTmpDBPath(card))));
    const AssetPtr<ContainerAsset> loaded(
        AssetManager::instance()->ioManager()->getAsset(BString(), "container", mirrorPath.id));
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->item().reference.row(), 1u) << "the mirror starts unlinked";

    PathTableItem real;
    ASSERT_TRUE(CatalogTables::instance().pathTable().getItemOrAdd(real, m_cache, BString(card)));
    m_workspace->setBrowseDir(m_config.filePath(QStringLiteral("second")));
    m_workspace->setBrowseDir(card);
    ContainerItem row;
    row.id = mirrorOf(card);
    ASSERT_TRUE(CatalogTables::instance().containerInfoTable().getItem(row));
    EXPECT_EQ(row.reference, real.id);
    EXPECT_EQ(loaded->item().reference, real.id);
}

TEST_F(WorkspaceBrowseTest, AFolderSentToABatchQueueImportsIntoAFreshlyNamedCopyOfIt)
{
    BatchQueue* web = listedQueue(QStringLiteral("Web"));
    listedQueue(QStringLiteral("Web ^^^copy"));
    listedQueue(QStringLiteral("Web ^^^copy_1"));
    EXPECT_EQ(UberWindow::folderCopyName(QStringLiteral("Web")), QStringLiteral("Web ^^^copy_2"));
    EXPECT_EQ(UberWindow::folderCopyName(QStringLiteral("Print")), QStringLiteral("Print ^^^copy"));

    const QString card = m_config.filePath(QStringLiteral("card/DCIM"));
    m_workspace->sendFolderToBatchQueue(card, web, UberWindow::IncludeSubfolders);
    ASSERT_EQ(queueNames(), QStringList({"Web", "Web ^^^copy", "Web ^^^copy_1", "Web ^^^copy_2"}));
    BatchQueue* copy = globals->batchQueues().last();
    EXPECT_NE(copy, web);
    EXPECT_TRUE(copy->temporary);
    EXPECT_TRUE(copy->hotkey().isEmpty());
    EXPECT_FALSE(copy->askForJob);
    EXPECT_TRUE(copy->promptOnce);
    ASSERT_FALSE(copy->importJobId.isNull());
    const ImportJobTable::ImportJob row = jobRow(copy->importJobId);
    ASSERT_EQ(row.uid, copy->importJobId);
    ImportSettings settings;
    settings.fromString(row.data.toQString());
    EXPECT_EQ(settings.QueueType, 1);
    EXPECT_EQ(settings.QueueName, QStringLiteral("Web ^^^copy_2"));
    EXPECT_TRUE(settings.Recurse);
    EXPECT_EQ(settings.MoveCopy, 2);
    EXPECT_EQ(settings.ImportPath, card);
    EXPECT_EQ(settings.LibraryID, mirrorOf(card).row());
    // The fixed destination needed no chooser.
    EXPECT_TRUE(m_runner.folderCaption.isEmpty());
    // The browse job is another matter: none was started.
    EXPECT_TRUE(m_workspace->browseImportJob().isNull());
}

TEST_F(WorkspaceBrowseTest, TheFolderTreeMenuSendsTheCurrentFolderWithOrWithoutSubfolders)
{
    listedQueue(QStringLiteral("Web"));
    globals->topWindow = m_workspace.get();
    const QString card = m_config.filePath(QStringLiteral("card"));
    FolderQueue::clearBookmarks();
    FolderQueue::bookmarks().append(new FolderQueue(card, card));
    MacDirectoryView tree(nullptr, "Directory View", false);
    tree.setup();
    tree.setDir(card + QStringLiteral("/DCIM"));
    for (bool subfolders : {false, true}) {
        SCOPED_TRACE(subfolders);
        QMenu menu;
        tree.fillMenu(menu);
        QMenu* sub = nullptr;
        for (QAction* action : menu.actions()) {
            if (action->text() == (subfolders ? QStringLiteral("Send Folder and Subfolders to Batch")
                                              : QStringLiteral("Send Folder to Batch")))
                sub = action->menu();
        }
        ASSERT_NE(sub, nullptr);
        ASSERT_TRUE(sub->isEnabled());
        ASSERT_EQ(sub->actions().size(), 1);
        EXPECT_EQ(sub->actions().first()->text(), QStringLiteral("Web"));
        sub->actions().first()->trigger();
        BatchQueue* copy = globals->batchQueues().last();
        EXPECT_TRUE(copy->temporary);
        ImportSettings settings;
        settings.fromString(jobRow(copy->importJobId).data.toQString());
        EXPECT_EQ(settings.ImportPath, card + QStringLiteral("/DCIM"));
        EXPECT_EQ(settings.Recurse, subfolders);
    }
    EXPECT_EQ(queueNames(), QStringList({"Web", "Web ^^^copy", "Web ^^^copy_1"}));
    FolderQueue::clearBookmarks();
    globals->topWindow = nullptr;
}

TEST_F(WorkspaceBrowseTest, ASendStopsWithItsWarningWhenTheQueueCannotBeLoadedOrNoDestinationIsChosen)
{
    const QString card = m_config.filePath(QStringLiteral("card/DCIM"));
    QStringList warned;
    m_runner.onExec = [&warned](QDialog& dialog) {
        if (qobject_cast<CWarningDialog*>(&dialog))
            warned.append(dialog.objectName());
    };
    // Only "ask" prompts for the destination; the chooser is cancelled.
    for (quint32 mode : {BatchQueue::eRelative, BatchQueue::eFixed, BatchQueue::eAskOnce}) {
        BatchQueue* queue = listedQueue(QStringLiteral("mode %1").arg(mode), mode);
        const int before = globals->batchQueues().size();
        m_workspace->sendFolderToBatchQueue(card, queue, 0);
        EXPECT_EQ(globals->batchQueues().size(), before + 1) << mode;
        EXPECT_TRUE(m_runner.folderCaption.isEmpty()) << mode;
    }
    EXPECT_TRUE(warned.isEmpty());
    const QStringList listed = queueNames();
    BatchQueue* ask = listedQueue(QStringLiteral("ask"), BatchQueue::eAsk);
    m_workspace->sendFolderToBatchQueue(card, ask, 0);
    EXPECT_EQ(m_runner.folderCaption, QStringLiteral("Select a destination"));
    EXPECT_EQ(queueNames(), listed + QStringList{"ask"});
    ASSERT_EQ(warned.size(), 1);

    // A queue whose file is gone cannot be copied.
    BatchQueue* gone = listedQueue(QStringLiteral("gone"));
    ASSERT_TRUE(QFile::remove(gone->queueFilePath()));
    m_workspace->sendFolderToBatchQueue(card, gone, 0);
    EXPECT_EQ(queueNames(), listed + QStringList({"ask", "gone"}));
    EXPECT_EQ(warned.size(), 2);
}

TEST_F(WorkspaceBrowseTest, BrowsingReturnsToTheStandardModeOfItsOrientation)
{
    const QString card = m_config.filePath(QStringLiteral("card/DCIM"));
    struct Case {
        int from;
        int to;
    };
    for (const Case& c : {Case{0, 1}, Case{3, 1}, Case{4, 1}, Case{5, 5}, Case{7, 5}}) {
        SCOPED_TRACE(c.from);
        m_workspace->setView(c.from);
        ASSERT_EQ(m_workspace->viewMode(), c.from);
        m_workspace->setBrowseDir(card, true);
        EXPECT_EQ(m_workspace->viewMode(), c.to);
    }
    m_workspace->setView(3);
    m_workspace->setBrowseDir(card, false);
    EXPECT_EQ(m_workspace->viewMode(), 3);
}

TEST_F(WorkspaceBrowseTest, DropsAreTakenForImageAndWorkFilesNotForFoldersOrSidecarsAlone)
{
    const QString folder = m_config.filePath(QStringLiteral("second"));
    struct Case {
        QStringList names;
        bool accepted;
    };
    const QList<Case> cases = {
        {{}, false},
        {{QStringLiteral("<folder>")}, false},
        {{QStringLiteral("<folder>"), QStringLiteral("queue.work")}, true},
        {{QStringLiteral("photo.XMP")}, false},
        {{QStringLiteral("notes.txt"), QStringLiteral("shot.JPG")}, true},
        {{QStringLiteral("tools.QMZPLUG")}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names.join(QLatin1Char(',')).toStdString());
        QList<QUrl> urls;
        for (const QString& name : c.names)
            urls.append(QUrl::fromLocalFile(name == QLatin1String("<folder>") ? folder : folder + QLatin1Char('/') + name));
        QMimeData data;
        if (!urls.isEmpty())
            data.setUrls(urls);
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        enter.setAccepted(false);
        QCoreApplication::sendEvent(m_workspace.get(), &enter);
        EXPECT_EQ(enter.isAccepted(), c.accepted);
        // A drag taken makes the workspace Qt's drop target until the drag
        // leaves: left so, a later test's drop would go to the workspace
        // once it is gone.
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(m_workspace.get(), &leave);
    }
}

} // namespace
