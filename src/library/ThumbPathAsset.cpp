#include "library/ThumbPathAsset.h"

#include "catalog/DbManager.h"
#include "library/FileWatcher.h"
#include "library/ImageMasterAsset.h"
#include "library/OwnSidecar.h"
#include "library/ThumbView.h"
#include "library/VersionAsset.h"
#include "tasks/AutoUser.h"
#include "tasks/TMWaitList.h"

#include <QDebug>
#include <QFileInfo>

namespace {

// Marks the asset in use and makes sure it is computed; the locked wait
// list to block on when it is not valid yet, else null.
TMWaitList* thumbPathPending(Asset* asset, AutoUser& user)
{
    user.add(asset);
    TMWaitList* list = asset->waitRedispatch();
    if (!asset->valid())
        return list;
    list->unlock();
    return nullptr;
}

} // namespace

ThumbPathAsset::ThumbPathAsset(ThumbView* view) : Asset(BaseAssetPtr(), Asset::s_allocator), watchedView(view) {}

ThumbPathAsset::~ThumbPathAsset() = default;

bool ThumbPathAsset::valid()
{
    return walkDone.load();
}

void ThumbPathAsset::restart()
{
    walkDone.store(false);
    TMWaitList* list = waitRedispatch();
    walkPhase.store(Collect);
    list->unlock();
}

TMReturnStatus ThumbPathAsset::run()
{
    FileWatcher* watcher = FileWatcher::instance();
    for (;;) {
        AutoUser user;
        if (walkPhase.load() == Collect) {
            pendingVersions.clear();
            const QMap<HID, AssetPtr<VersionAsset>> items = watchedView->itemVersions();
            for (auto it = items.cbegin(); it != items.cend(); ++it) {
                if (watcher->isWatched(it.key()) || masterlessEntries.contains(it.key()))
                    continue;
                if (it.value())
                    pendingVersions.insert(it.key(), it.value());
                else
                    qDebug() << "ThumbPathAsset::run(): Version is NULL. HID = " << it.key();
            }
            walkPhase.store(pendingVersions.isEmpty() ? Finished : Check);
            continue;
        }
        if (walkPhase.load() == Check) {
            QMap<HID, AssetPtr<ImageMasterAsset>> masters;
            for (auto it = pendingVersions.cbegin(); it != pendingVersions.cend(); ++it) {
                if (TMWaitList* list = thumbPathPending(it.value().get(), user))
                    return TMReturnStatus(TMReturnStatus::Wait, list);
                const AssetPtr<ImageMasterAsset> master(it.value()->imageMaster());
                if (!master) {
                    // Never handed over, so it is not collected again.
                    qDebug() << "ThumbPathAsset::run(): no image master. HID = " << it.key();
                    masterlessEntries.insert(it.key());
                    continue;
                }
                if (TMWaitList* list = thumbPathPending(master.get(), user))
                    return TMReturnStatus(TMReturnStatus::Wait, list);
                const BaseAssetPtr folder = master->pathAsset();
                if (folder) {
                    if (TMWaitList* list = thumbPathPending(folder.get(), user))
                        return TMReturnStatus(TMReturnStatus::Wait, list);
                }
                masters.insert(it.key(), master);
            }
            QList<QPair<QString, FileWatcher::PathData>> records;
            FileWatcher::ImportItems reimport;
            for (auto it = masters.cbegin(); it != masters.cend(); ++it) {
                const quint64 catalog = it.key().catalog();
                const bool browsed = catalog == DbManager::s_tmpDb;
                const QString file = it.value()->filePathName().toQString();
                FileWatcher::PathData data;
                data.hid = it.key();
                data.version = pendingVersions.value(it.key())->id();
                if (browsed) {
                    const QString sidecar = OwnSidecar::pathFor(QFileInfo(file));
                    if (QFileInfo::exists(sidecar))
                        data.sidecarPath = sidecar;
                }
                records.append(qMakePair(file, data));
                if (it.value()->isStale(!browsed)) {
                    const QFileInfo info(file);
                    reimport[catalog].insert(info.absolutePath(), qMakePair(it.key(), info.fileName()));
                }
            }
            watcher->importItems(reimport);
            watcher->addItems(records);
            walkPhase.store(Collect);
            continue;
        }
        TMWaitList* list = waitList();
        list->lock();
        walkDone.store(true);
        return TMReturnStatus(TMReturnStatus::Done, list);
    }
}
