#include "library/thumbs/VersionPreviewJpegAsset.h"

#include "catalog/joined/CatalogTables.h"
#include "catalog/joined/ContainerTable.h"
#include "catalog/engine/DbManager.h"
#include "library/base/AssetDataLocker.h"
#include "library/containers/ContainerAsset.h"
#include "library/versions/ImageMasterAsset.h"
#include "library/base/PathAsset.h"
#include "library/base/StepWait.h"
#include "library/versions/VersionStep.h"
#include "library/versions/VersionAsset.h"
#include "tasks/assets/Allocator.h"
#include "tasks/store/AssetManager.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QReadLocker>

#include <new>

BString VersionAsset::getPreviewFileName(const BaseAssetPtr& folder)
{
    auto* node = dynamic_cast<PathAsset*>(folder.get());
    if (!node || !imageMaster())
        return BString();
    const QString folderPath =
        DbManager::instance()->expandFilesystemPath(id().catalog(), node->getPath()).toQString();
    if (folderPath.isEmpty())
        return BString();
    const QString cache = folderPath + QStringLiteral("/.cache.noindex");
    if (!QFileInfo(cache).isDir() && !QDir().mkpath(cache))
        qWarning().noquote() << "VersionAsset::getPreviewFileName() - cannot make the folder" << cache;
    QString uuid = versionRow().uuid.toQString();
    uuid = uuid.mid(uuid.lastIndexOf(QLatin1Char('/')) + 1);
    return BString(cache + QLatin1Char('/') + uuid + QStringLiteral(".prv.noindex"));
}

PreviewFolderStep findPreviewFolder(const AssetPtr<ImageMasterAsset>& master, AssetPtr<ContainerAsset>& container,
                                    BaseAssetPtr& pathNode, AutoUser& user, TMReturnStatus& status)
{
    if (!container) {
        ContainerChildItem entry;
        {
            std::lock_guard<std::recursive_mutex> locker(master->dataLock);
            entry.hid = master->masterItem.masterVersionHID;
        }
        if (CatalogTables::instance().containerTable().getItemByHid(entry) && entry.id.isComplete())
            container = AssetPtr<ContainerAsset>(AssetManager::instance()->getAsset(entry.id, "", false));
        if (!container)
            return PreviewFolderStep::Failed;
    }
    if (!stepWaitValid(container.get(), user, status))
        return PreviewFolderStep::Wait;
    if (!container->item().pathID.isComplete()) {
        const AssetPtr<ContainerAsset> parent = container->parentContainer();
        if (!parent)
            return PreviewFolderStep::Failed;
        container = parent;
        if (!stepWaitValid(container.get(), user, status))
            return PreviewFolderStep::Wait;
    }
    pathNode = container->pathAsset();
    if (!pathNode)
        return PreviewFolderStep::Failed;
    if (!stepWaitValid(pathNode.get(), user, status))
        return PreviewFolderStep::Wait;
    return PreviewFolderStep::Ready;
}

VersionPreviewJpegAsset::VersionPreviewJpegAsset(AssetPtr<VersionAsset> version)
    : IoDataAsset(BaseAssetPtr(version.get()), Asset::s_heavyAllocator)
{
}

VersionPreviewJpegAsset::~VersionPreviewJpegAsset() = default;

void VersionPreviewJpegAsset::install()
{
    VersionAsset::installChild(VersionAsset::PreviewJpegSlot, [](const AssetPtr<VersionAsset>& version) -> Asset* {
        return new VersionPreviewJpegAsset(version);
    });
}

AssetPtr<VersionAsset> VersionPreviewJpegAsset::version() const
{
    return AssetPtr<VersionAsset>(BaseAssetPtr(parentAsset()));
}

TMReturnStatus VersionPreviewJpegAsset::run()
{
    // A prerequisite that failed would fail again: waiting for it anew
    // would loop.
    if (const int failed = lastWaitError()) {
        qWarning("VersionPreviewJpegAsset::run() - a prerequisite failed with %d", failed);
        return stepComplete(this, failed);
    }
    AssetPtr<VersionAsset> theVersion;
    AssetPtr<ImageMasterAsset> master;
    AutoUser user;
    TMReturnStatus status;
    if (!stepVersionAndMaster(this, "VersionPreviewJpegAsset::run()", theVersion, master, user, status))
        return status;
    BaseAssetPtr pathNode;
    switch (findPreviewFolder(master, folderContainer, pathNode, user, status)) {
    case PreviewFolderStep::Wait:
        return status;
    case PreviewFolderStep::Failed:
        folderContainer = AssetPtr<ContainerAsset>();
        qWarning("VersionPreviewJpegAsset::run() - no container");
        return stepComplete(this, 1);
    case PreviewFolderStep::Ready:
        break;
    }

    // Both locks are let go before the own list is locked: a waiter locks
    // the list first and then asks valid(), which takes the data lock.
    const int error = readFile(theVersion, pathNode);
    if (error == 0)
        allocator()->touchAsset(this);
    return stepComplete(this, error);
}

int VersionPreviewJpegAsset::readFile(const AssetPtr<VersionAsset>& theVersion, const BaseAssetPtr& pathNode)
{
    AssetDataLocker locker(this);
    QReadLocker paths(&PathAsset::s_rwlock);
    const QString name = theVersion->getPreviewFileName(pathNode).toQString();
    // The writer replaces the file by a rename: an open file is one whole
    // stream, old or new.
    QFile file(name);
    if (name.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "VersionPreviewJpegAsset::run() - unable to open file" << ('"' + name + '"');
        return 1;
    }
    const qint64 size = file.size();
    TBufferedPointer<unsigned char>& buffer = data();
    try {
        buffer.allocate(quint64(size), -1);
    } catch (const std::bad_alloc&) {
        qWarning("Failed to allocate memory for file read");
        return 1;
    }
    const qint64 got = size > 0 ? buffer.read(&file, 0, quint64(size), nullptr) : 0;
    if (got != size) {
        buffer.allocate(0, -1);
        qWarning().noquote() << "VersionPreviewJpegAsset::run() - read error in" << ('"' + name + '"');
        return 1;
    }
    setValid(true);
    return 0;
}
