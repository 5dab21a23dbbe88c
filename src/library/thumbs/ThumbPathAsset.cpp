#include "library/thumbs/ThumbPathAsset.h"

#include "catalog/engine/DbManager.h"
#include "library/base/FileWatcher.h"
#include "library/versions/ImageMasterAsset.h"
#include "library/sidecars/OwnSidecar.h"
#include "library/base/PendingAsset.h"
#include "library/thumbs/ThumbViewItems.h"
#include "library/versions/VersionAsset.h"
#include "tasks/threads/AutoUser.h"
#include "tasks/threads/TMWaitList.h"

#include <QDebug>
#include <QFileInfo>

ThumbPathAsset::ThumbPathAsset(ThumbViewItems* view) : Asset(BaseAssetPtr(), Asset::s_allocator), watchedView(view) {}

ThumbPathAsset::~ThumbPathAsset() = default;

bool ThumbPathAsset::valid()
{
    return walkDone.load();
}

void ThumbPathAsset::restart()
{
    // Under the list's lock, so that a walk finishing now either sees the
    // new phase or has completed before it is queued again.
    TMWaitList* list = waitList();
    list->lock();
    walkDone.store(false);
    walkPhase.store(Collect);
    list->unlock();
    waitRedispatch()->unlock();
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
                if (TMWaitList* list = pendingWaitList(it.value().get(), user))
                    return TMReturnStatus(TMReturnStatus::Wait, list);
                const AssetPtr<ImageMasterAsset> master(it.value()->imageMaster());
                if (!master) {
                    // Never handed over, so it is not collected again.
                    qDebug() << "ThumbPathAsset::run(): no image master. HID = " << it.key();
                    masterlessEntries.insert(it.key());
                    continue;
                }
                if (TMWaitList* list = pendingWaitList(master.get(), user))
                    return TMReturnStatus(TMReturnStatus::Wait, list);
                const BaseAssetPtr folder = master->pathAsset();
                if (folder) {
                    if (TMWaitList* list = pendingWaitList(folder.get(), user))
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
        // A restart holds the list while it resets the phase: one that came
        // in meanwhile walks again.
        if (walkPhase.load() != Finished) {
            list->unlock();
            continue;
        }
        walkDone.store(true);
        return TMReturnStatus(TMReturnStatus::Done, list);
    }
}
