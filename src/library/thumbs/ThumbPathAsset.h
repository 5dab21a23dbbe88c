// The sidecar status walk of one thumbnail view: hands the folder watcher
// the image files (and, in the cache catalog of browsed folders, the own
// sidecars) of the versions the view shows, and sends the images whose file
// or sidecar changed since the catalog recorded them to be imported again.
// The view restarts it after it showed a container or placed its items.
//
// The walk alternates a collect phase (the view's items the watcher does not
// watch yet) and a check phase (their versions, masters and folders made
// valid, then handed over) until a collect finds nothing new.
#pragma once

#include "core/base/DbID.h"
#include "tasks/assets/Asset.h"
#include "tasks/assets/AssetPtr.h"

#include <QMap>
#include <QSet>

#include <atomic>

class ThumbViewItems;
class VersionAsset;

class ThumbPathAsset : public Asset
{
public:
    explicit ThumbPathAsset(ThumbViewItems* view);
    ~ThumbPathAsset() override;

    // Walks again: not done, queued, back to the collect phase.
    void restart();

    TMReturnStatus run() override;
    bool valid() override;

private:
    enum Phase { Collect = 0, Check = 1, Finished = 2 };

    ThumbViewItems* const watchedView;
    std::atomic<bool> walkDone{false};
    std::atomic<int> walkPhase{Collect};
    QMap<HID, AssetPtr<VersionAsset>> pendingVersions;
    // Entries whose version has no master: there is no file to watch.
    QSet<HID> masterlessEntries;
};
