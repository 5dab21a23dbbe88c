// The worker that starts the cells' thumbnail image jobs, at most four at a
// time, and lifts their priority while it waits: the cells in sight first,
// then the cells the look-ahead thread made for what comes into sight next,
// then the other placed cells; while the view asks for the cells in sight
// alone (a folder's first frames), only those. A job whose cell has left the
// view gives up its place.
// A job tells it when it finishes, is taken off the queue or goes away; the
// next one is then started on the job's own thread, or by a pass of the
// worker when that thread cannot.
#pragma once

#include "core/base/DbID.h"
#include "library/thumbs/ThumbQImageAsset.h"
#include "tasks/assets/Asset.h"

#include <QList>
#include <QMap>
#include <QPair>

#include <atomic>
#include <memory>
#include <mutex>

class ThumbItem;
class ThumbView;
struct ThumbViewShared;

class ThumbThumbAsset : public Asset, public ThumbQImageRequester
{
public:
    static constexpr int kMaxPending = 4;
    static constexpr int kJobPriority = 120000;

    explicit ThumbThumbAsset(ThumbView* view);
    ~ThumbThumbAsset() override;

    bool valid() override;
    TMReturnStatus run() override;
    // A pass comes when the view sets the workers going, one at a time.
    bool comesInRuns() const override { return false; }
    void restart();
    // Called with the view's item mutex held.
    void setExposureMap(const QMap<HID, bool>& exposure) { m_exposureMap = exposure; }
    // On the GUI thread, which alone writes it, or with the item mutex held.
    QMap<HID, bool> exposureMap() const { return m_exposureMap; }

    // ThumbQImageRequester; entered with the job's wait-list lock held.
    void thumbComplete(ThumbQImageAsset* job) override;

    // The jobs started and not finished (tests).
    int pendingCount();

private:
    // How a pass of starts ended: every waiting cell started, some left
    // waiting (every slot taken), the locks not got (`onlyTry`), the view
    // gone.
    enum class Pass { Started, Left, Busy, Gone };
    // Starts the cells' jobs into the free slots, the visible cells first.
    // With `onlyTry` it only tries the locks, as a tell must.
    Pass startJobs(bool onlyTry);
    // Starts `item`'s job, taking a slot while it runs; false for a cell
    // without a version.
    bool startOne(ThumbItem* item, bool visible, int& freeSlots);
    // Takes the jobs whose cells have left the view off the pending list.
    void dropLeftJobs();

    std::shared_ptr<ThumbViewShared> m_shared;
    // Held by a pass of starts from its count of free slots to its last start.
    std::mutex m_startMutex;
    QMap<HID, bool> m_exposureMap;
    std::atomic<bool> m_upToDate{false};
    // Restarts so far, under the wait-list lock: a run ends only when none
    // came since its last pass began, or a restart during a run would be
    // lost (the running asset is not queued again).
    quint64 m_restarts = 0;
    // Guarded by the wait-list lock. The cell pointer is only a record: a
    // cell may be gone while its job still runs.
    QMap<HID, QPair<ThumbItem*, AssetPtr<ThumbQImageAsset>>> m_pendingThumbs;
    // Finished jobs' handles, dropped at the start of the next run.
    QList<AssetPtr<ThumbQImageAsset>> m_released;
};
