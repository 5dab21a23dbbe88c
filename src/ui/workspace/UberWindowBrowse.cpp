// The workspace's folder browsing through the cache catalog, the folder
// queue's hotkey and files dropped on the workspace.
#include "ui/workspace/UberWindow.h"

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
#include "library/containers/ContainerAsset.h"
#include "library/containers/NContainerAsset.h"
#include "library/import/CFileOpener.h"
#include "library/import/FolderImportAsset.h"
#include "library/import/ImportManager.h"
#include "tasks/store/AssetManager.h"
#include "tasks/threads/AutoUser.h"
#include "ui/browser/ThumbView.h"
#include "ui/mainwindow/TarvelMainWindow.h"
#include "ui/workspace/MacDirectoryView.h"
#include "ui/workspace/QueueToolBox.h"

#include <QDebug>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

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
        tables.containerInfoTable().updateRefereceID(container);
        if (realNode.parentID.row() == 0 || cacheNode.parentID.row() == 0)
            return;
        cacheNode.id = cacheNode.parentID;
        realNode.id = realNode.parentID;
        if (!tables.pathTable().getItem(cacheNode) || !tables.pathTable().getItem(realNode))
            return;
    }
}

} // namespace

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
    ImportManager::instance()->cancelJob(m_browseJob);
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
