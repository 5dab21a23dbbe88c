// The workspace's folder browsing through the cache catalog, the folder
// queue's hotkey and files dropped on the workspace.
#include "ui/frame/UberWindow.h"

#include "catalog/engine/DbManager.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/joined/ContainerInfoTable.h"
#include "catalog/joined/ContainerItem.h"
#include "catalog/joined/PathTable.h"
#include "catalog/tables/ImportJobTable.h"
#include "core/base/BUuid.h"
#include "core/files/FileUtils.h"
#include "core/files/ImageUtils.h"
#include "core/state/FolderQueue.h"
#include "core/state/Globals.h"
#include "library/base/ImportSettings.h"
#include "library/output/BatchQueue.h"
#include "library/containers/ContainerAsset.h"
#include "library/containers/NContainerAsset.h"
#include "library/import/CFileOpener.h"
#include "library/import/FolderImportAsset.h"
#include "library/import/ImportManager.h"
#include "tasks/store/AssetManager.h"
#include "tasks/threads/AutoUser.h"
#include "ui/base/ModalRunner.h"
#include "ui/browser/grid/ThumbView.h"
#include "ui/dialogs/CWarningDialog.h"
#include "ui/print/PrintQueue.h"
#include "ui/frame/TarvelMainWindow.h"
#include "ui/workspace/MacDirectoryView.h"
#include "ui/workspace/QueueTableView.h"
#include "ui/workspace/QueueToolBox.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

#include <memory>

namespace {

// Container references of the cache catalog: 1 marks a mirrored folder not
// yet linked to the real folder's path row.
constexpr quint64 kUnlinkedReference = 1;

QString cacheCatalogPath(const QString& folder)
{
    const QString home = globals ? globals->getDBTmpDataHome() : QStringLiteral("__CATALOG_ROOT__/assets");
    return home + makeTmpDBPath(folder);
}

// The container asset of the cache catalog's mirror of `folder`, made with
// its parents when missing; null when it cannot be had.
AssetPtr<ContainerAsset> mirrorContainer(const QString& cachePath, DbIndex cache, PathTableItem* node)
{
    CatalogTables& tables = CatalogTables::instance();
    if (!FolderImportAsset::DBmkdirRecursive(BString(cachePath), cache, true)
        || !tables.pathTable().doesPathExist(*node, cache, BString(cachePath)))
        return AssetPtr<ContainerAsset>();
    AssetPtr<ContainerAsset> container(AssetManager::instance()->ioManager()->getAsset(BString(), "container", node->id));
    if (!container)
        return container;
    AutoUser user;
    if (container->waitBlock(user) != 0 || !container->valid())
        return AssetPtr<ContainerAsset>();
    return container;
}

// Links the mirrored containers to the real folders' path rows, from the
// folder upwards, while they are still unlinked.
void linkMirrors(PathTableItem cacheNode, PathTableItem realNode, DbIndex cache)
{
    CatalogTables& tables = CatalogTables::instance();
    bool first = true;
    for (int depth = 0; depth < 512; ++depth) {
        ContainerItem container;
        container.pathID = cacheNode.id;
        if (!tables.containerInfoTable().getForLibPath(container, cache))
            return;
        if (first) {
            tables.containerInfoTable().updateViewed(container);
            first = false;
        }
        if (container.reference.row() != kUnlinkedReference)
            return;
        container.reference = realNode.id;
        if (!tables.containerInfoTable().updateRefereceID(container))
            return;
        // A loaded container asset keeps its own copy of the row: it must
        // not go on saying the folder is unlinked.
        const AssetPtr<ContainerAsset> asset(
            AssetManager::instance()->ioManager()->getAsset(BString(), "container", cacheNode.id));
        if (asset)
            asset->setReference(realNode.id);
        if (realNode.parentID.row() == 0 || cacheNode.parentID.row() == 0)
            return;
        cacheNode.id = cacheNode.parentID;
        realNode.id = realNode.parentID;
        if (!tables.pathTable().getItem(cacheNode) || !tables.pathTable().getItem(realNode))
            return;
    }
}

ImportSettings folderImportSettings(const QString& folder, const DbID& container, bool recurse)
{
    ImportSettings settings;
    settings.MoveCopy = 2;
    settings.Organize = 0;
    settings.Recurse = recurse;
    settings.RenameOn = false;
    settings.LibraryID = container.row();
    settings.LibraryUuid = DbManager::instance()->guidOf(DbManager::s_tmpDb).toString();
    settings.ImportPath = folder;
    settings.QueueOnlyNewFiles = false;
    return settings;
}

// Creates the import job of the settings and makes it the top job; its id.
QUuid startFolderImport(const ImportSettings& settings)
{
    ImportJobTable::ImportJob job;
    job.state = 0;
    job.db = DbManager::instance()->guidOf(DbManager::s_tmpDb);
    job.tmp = true;
    job.data = BString(settings.toString());
    const QUuid uid = BUuid::createUuid();
    CatalogTables::instance().importJobTable().createJob(job, uid);
    ImportManager::instance()->setTopJob(uid);
    return uid;
}

// The folder's mirror in the cache catalog, referring to the folder's own
// path row; an incomplete id when the mirror cannot be had.
DbID prepareFolderSend(const QString& folder)
{
    const DbIndex cache = DbManager::s_tmpDb;
    if (cache == 0)
        return DbID();
    PathTableItem cacheNode;
    const AssetPtr<ContainerAsset> container = mirrorContainer(cacheCatalogPath(folder), cache, &cacheNode);
    if (!container)
        return DbID();
    CatalogTables& tables = CatalogTables::instance();
    PathTableItem realNode;
    const bool found = tables.pathTable().getItemOrAdd(realNode, cache, BString(folder));
    ContainerItem record;
    record.id = container->id();
    if (tables.containerInfoTable().getItem(record)) {
        record.reference = found ? realNode.id : DbID();
        tables.containerInfoTable().updateItem(record);
    }
    return container->id();
}

bool refuseFolderBatch(const QString& id, const QString& detail)
{
    CWarningDialog warning(QCoreApplication::translate("UberWindow", "The batch items were not processed."), id,
                           globals ? globals->mainWindow : nullptr, detail);
    warning.runInform();
    return false;
}

// Asks for what the copy leaves open; false (after the warning) when the
// user gave no answer.
bool completeFolderCopy(BatchQueue* copy)
{
    if (copy->needsJobName() && copy->rememberedJobName.isEmpty()) {
        QString name;
        if (!BatchQueueTableView::promptJobName(name))
            return refuseFolderBatch(QStringLiteral("batchNoJobName"),
                                     QCoreApplication::translate("UberWindow", "Please enter a job name."));
        copy->rememberedJobName = name;
    }
    copy->askForJob = false;
    if (copy->dstDirMode == BatchQueue::eAsk && (copy->promptedDestination.isEmpty() || !copy->promptOnce)) {
        QString start = copy->dstDir.toQString();
        if (start.isEmpty() && globals)
            start = globals->settings.value(QStringLiteral("/LastPrompt/destDirName")).toString();
        if (start.isEmpty() && globals)
            start = globals->dbHome.toQString();
        const QString chosen = ModalRunner::current().chooseFolder(
            globals ? globals->mainWindow : nullptr, QCoreApplication::translate("UberWindow", "Select a destination"),
            start);
        if (chosen.isEmpty())
            return refuseFolderBatch(QStringLiteral("batchNoDestDir"),
                                     QCoreApplication::translate("UberWindow", "Please choose a destination."));
        if (globals)
            globals->settings.setValue(QStringLiteral("/LastPrompt/destDirName"), chosen);
        copy->promptedDestination = chosen;
    }
    copy->promptOnce = true;
    if (!copy->promptForLibrary(true))
        return refuseFolderBatch(QStringLiteral("batchNoLibrary"),
                                 QCoreApplication::translate("UberWindow", "Please choose a library."));
    return true;
}

} // namespace

QString UberWindow::folderCopyName(const QString& name)
{
    const QString base = name + QStringLiteral(" ^^^copy");
    QStringList taken;
    if (globals) {
        for (BatchQueue* queue : globals->batchQueues()) {
            if (!BatchQueue::isExcluded(queue))
                taken.append(queue->name());
        }
    }
    QString candidate = base;
    for (int counter = 1; taken.contains(candidate); ++counter)
        candidate = base + QLatin1Char('_') + QString::number(counter);
    return candidate;
}

void UberWindow::sendFolderToBatchQueue(const QString& folder, BatchQueue* queue, int flags)
{
    if (!queue || folder.isEmpty())
        return;
    const QString name = folderCopyName(queue->name());
    std::unique_ptr<BatchQueue> copy(BatchQueue::loadQueue(queue->queueFilePath()));
    if (!copy || copy->firstName().isEmpty()) {
        refuseFolderBatch(QStringLiteral("batchLoadFailed"), tr("Unable to load batch."));
        return;
    }
    copy->setName(name);
    copy->setHotkey(QKeySequence());
    copy->temporary = true;
    if (!completeFolderCopy(copy.get()))
        return;
    const QString absolute = QFileInfo(folder).absoluteFilePath();
    const DbID container = prepareFolderSend(absolute);
    if (!container.isComplete())
        return;
    ImportSettings settings = folderImportSettings(absolute, container, flags & IncludeSubfolders);
    settings.QueueName = name;
    settings.QueueType = 1;
    // The import starts from the event loop, after the copy is listed.
    copy->importJobId = startFolderImport(settings);
    if (globals)
        globals->addBatchQueue(copy.release());
}

void UberWindow::sendFolderToPrintQueue(const QString& folder, PrintQueue* queue, int flags)
{
    if (!queue || folder.isEmpty() || !queue->showPrintDialog(true))
        return;
    const QString absolute = QFileInfo(folder).absoluteFilePath();
    const DbID container = prepareFolderSend(absolute);
    if (!container.isComplete())
        return;
    ImportSettings settings = folderImportSettings(absolute, container, flags & IncludeSubfolders);
    settings.QueueName = queue->name();
    settings.QueueType = 2;
    startFolderImport(settings);
}

void UberWindow::setBrowseDir(const QString& dir)
{
    setBrowseDir(dir, true);
}

void UberWindow::setBrowseDir(const QString& dir, bool switchView)
{
    if (switchView)
        setView(m_mode > 4 ? 5 : 1);
    if (dir == m_browseDir)
        return;
    cancelImportJob();
    m_browseDir = dir;
    const DbIndex cache = DbManager::s_tmpDb;
    if (cache == 0 || dir.isEmpty())
        return;
    const QString folder = QFileInfo(dir).absoluteFilePath();
    const QString cachePath = cacheCatalogPath(folder);
    PathTableItem cacheNode;
    const AssetPtr<ContainerAsset> container = mirrorContainer(cachePath, cache, &cacheNode);
    if (!container)
        return;
    const DbID containerId = container->id();
    if (containerId.catalog() != 0 && containerId.row() != 0) {
        if (auto* thumbs = dynamic_cast<ThumbView*>(m_thumbView)) {
            AssetPtr<NContainerAsset> shown(new NContainerAsset);
            shown->initialize(RefinementStrings(), QList<DbID>{containerId}, false);
            thumbs->setContainer(shown);
        }
        if (globals && globals->mainWindow)
            globals->mainWindow->enableStacking(false);
    }
    PathTableItem realNode;
    if (CatalogTables::instance().pathTable().doesPathExist(realNode, cache, BString(folder)))
        linkMirrors(cacheNode, realNode, cache);

    ImportSettings settings;
    settings.MoveCopy = 2;
    settings.Organize = 0;
    settings.Recurse = false;
    settings.RenameOn = false;
    settings.LibraryID = containerId.row();
    const QUuid guid = DbManager::instance()->guidOf(cache);
    settings.LibraryUuid = guid.toString();
    settings.ImportPath = folder;
    settings.QueueName.clear();
    settings.QueueType = 0;
    settings.QueueOnlyNewFiles = false;
    ImportJobTable::ImportJob job;
    job.state = 0;
    job.db = guid;
    job.tmp = true;
    job.data = BString(settings.toString());
    const QUuid uid = BUuid::createUuid();
    CatalogTables::instance().importJobTable().createJob(job, uid);
    m_browseJob = uid;
    ImportManager::instance()->setTopJob(uid);
}

void UberWindow::cancelImportJob()
{
    if (m_browseJob.isNull())
        return;
    ImportManager* imports = ImportManager::instance();
    if (imports->job(m_browseJob)) {
        imports->cancelJob(m_browseJob);
    } else {
        // Not started yet (the manager starts new rows from the event
        // loop): a cancel would find nothing to stop and the row would still
        // run later, so the row goes.
        ImportJobTable& table = CatalogTables::instance().importJobTable();
        const ImportJobTable::ImportJob job = table.job(m_browseJob);
        if (!job.uid.isNull())
            table.removeJob(job);
    }
    m_browseJob = QUuid();
}

void UberWindow::folderSelected(Queue* queue)
{
    auto* folder = dynamic_cast<FolderQueue*>(queue);
    QueueToolBox* box = QueueToolBox::current();
    if (folder && box && box->directoryView())
        box->directoryView()->setDir(folder->path());
}

void UberWindow::dragEnterEvent(QDragEnterEvent* event)
{
    const QMimeData* data = event->mimeData();
    if (!data || !data->hasUrls()) {
        event->ignore();
        return;
    }
    for (const QUrl& url : data->urls()) {
        const QFileInfo file(url.toLocalFile());
        if (file.isDir())
            continue;
        const QString suffix = file.suffix().toLower();
        if (supportedImageExtension(file) || suffix == QLatin1String("work") || suffix == QLatin1String("qmzplug")) {
            event->acceptProposedAction();
            return;
        }
    }
    event->ignore();
}

void UberWindow::dropEvent(QDropEvent* event)
{
    const QMimeData* data = event->mimeData();
    if (!data || !data->hasUrls())
        return;
    QStringList paths;
    for (const QUrl& url : data->urls()) {
        const QFileInfo file(url.toLocalFile());
        if (file.isDir())
            continue;
        qDebug().noquote() << "Opening dragged and dropped file " << ('"' + file.absoluteFilePath() + '"');
        paths.append(file.absoluteFilePath());
    }
    if (!paths.isEmpty())
        new CFileOpener(paths, false);
    event->acceptProposedAction();
}
