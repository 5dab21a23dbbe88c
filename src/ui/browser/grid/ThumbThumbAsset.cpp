#include "ui/browser/grid/ThumbThumbAsset.h"

#include "tasks/assets/Allocator.h"
#include "tasks/threads/TMMangler.h"
#include "ui/browser/grid/ThumbCellUses.h"
#include "ui/browser/grid/ThumbItem.h"
#include "ui/browser/grid/ThumbLookAhead.h"
#include "ui/browser/grid/ThumbView.h"

#include <QList>
#include <QVector>

#include <mutex>

ThumbThumbAsset::ThumbThumbAsset(ThumbView* view)
    : Asset(BaseAssetPtr(), Asset::s_allocator), m_shared(view->shared())
{
}

ThumbThumbAsset::~ThumbThumbAsset() = default;

bool ThumbThumbAsset::valid()
{
    return m_upToDate.load();
}

void ThumbThumbAsset::restart()
{
    TMWaitList* list = waitList();
    list->lock();
    m_upToDate.store(false);
    ++m_restarts;
    list->unlock();
    waitRedispatch()->unlock();
}

int ThumbThumbAsset::pendingCount()
{
    TMWaitList* list = waitList();
    list->lock();
    const int count = m_pendingThumbs.size();
    list->unlock();
    return count;
}

void ThumbThumbAsset::dropLeftJobs()
{
    TMWaitList* own = waitList();
    QList<AssetPtr<ThumbQImageAsset>> dropped;
    own->lock();
    for (auto it = m_pendingThumbs.begin(); it != m_pendingThumbs.end();) {
        const AssetPtr<ThumbQImageAsset>& job = it.value().second;
        // The cell is the job's only requestor: without it the cell has
        // left the view (scrolled out of the look-ahead area, or let go by
        // the look-ahead thread), and its picture is not wanted any more.
        if (!job->valid() && !job->hasRequestors()) {
            dropped.append(job);
            it = m_pendingThumbs.erase(it);
        } else {
            ++it;
        }
    }
    own->unlock();
    for (const AssetPtr<ThumbQImageAsset>& job : qAsConst(dropped)) {
        // It keeps no priority of its own: queued, it runs after all other
        // work, and it tells nobody.
        job->setRequester(BaseAssetPtr());
        job->removeDependent(this);
    }
    if (dropped.isEmpty())
        return;
    own->lock();
    // Let go where no lock is held, as finished ones are.
    m_released.append(dropped);
    own->unlock();
}

bool ThumbThumbAsset::startOne(ThumbItem* item, bool visible, int& freeSlots)
{
    TMWaitList* own = waitList();
    const AssetPtr<ThumbQImageAsset> job = item->startImage(visible);
    if (!job)
        return false;
    job->addDependent(this, kJobPriority - priority());
    // Entered before the job can tell, so that no tell finds it
    // missing; taken out again when the job is already done.
    own->lock();
    m_pendingThumbs.insert(item->hid(), qMakePair(item, job));
    own->unlock();
    job->setRequester(BaseAssetPtr(this));
    TMWaitList* jobList = job->waitRedispatch();
    if (job->valid()) {
        own->lock();
        auto entry = m_pendingThumbs.find(item->hid());
        if (entry != m_pendingThumbs.end() && entry.value().second.get() == job.get())
            m_pendingThumbs.erase(entry);
        own->unlock();
        job->removeDependent(this);
    } else {
        --freeSlots;
    }
    jobList->unlock();
    return true;
}

ThumbThumbAsset::Pass ThumbThumbAsset::startJobs(bool onlyTry)
{
    // One pass at a time: counted under the start lock, which every start
    // holds, the free slots can only grow meanwhile (a tell on another
    // thread frees one), never shrink.
    std::unique_lock<std::mutex> starting(m_startMutex, std::defer_lock);
    if (onlyTry) {
        if (!starting.try_lock())
            return Pass::Busy;
    } else {
        starting.lock();
    }
    // The cells the GUI thread published last, alive until the use ends;
    // no lock of the view is held.
    ThumbCellUses::Scope use(&m_shared->uses);
    const ThumbPublishedCells* published = use.cells();
    if (!published || !published->view)
        return Pass::Gone;
    ThumbLookAhead* ahead = published->lookAhead;

    dropLeftJobs();
    TMWaitList* own = waitList();
    own->lock();
    int freeSlots = kMaxPending - m_pendingThumbs.size();
    own->unlock();
    // The cells in sight first; then the cells made ahead, nearest to
    // sight first, which come into sight next; then the placed cells out
    // of sight.
    QList<ThumbItem*> visible;
    QList<ThumbItem*> others;
    ThumbItem* laidOut = nullptr;
    for (size_t i = 0; i < published->cells.size(); ++i) {
        ThumbItem* item = published->cells[i];
        const bool inSight = published->exposure.value(published->hids[i], false);
        if (inSight && !laidOut && published->controlled[i])
            laidOut = item;
        if (!item->hasThumb())
            (inSight ? visible : others).append(item);
    }
    for (ThumbItem* item : qAsConst(visible)) {
        if (freeSlots <= 0)
            return Pass::Left;
        startOne(item, true, freeSlots);
    }
    // The others wait for the view to set the workers going again once
    // the cells in sight are drawn.
    if (published->sightOnly)
        return Pass::Started;
    if (freeSlots <= 0)
        return Pass::Left;
    if (ahead) {
        // Taken under the look-ahead's lock, which the placement takes too,
        // and started after it: a cell it lets go meanwhile waits for the
        // use to end.
        QVector<ThumbItem*> made;
        ahead->visitMadeCells([&](ThumbItem* cell) {
            made.append(cell);
            return true;
        });
        for (ThumbItem* cell : qAsConst(made)) {
            if (cell->hasThumb())
                continue;
            if (laidOut)
                cell->presetShape(*laidOut);
            startOne(cell, false, freeSlots);
            if (freeSlots <= 0)
                return Pass::Left;
        }
    }
    while (freeSlots > 0 && !others.isEmpty())
        startOne(others.takeFirst(), false, freeSlots);
    return others.isEmpty() ? Pass::Started : Pass::Left;
}

TMReturnStatus ThumbThumbAsset::run()
{
    TMWaitList* own = waitList();
    // Handles of finished jobs, released here where no lock is held.
    own->lock();
    QList<AssetPtr<ThumbQImageAsset>> released;
    released.swap(m_released);
    own->unlock();
    released.clear();
    for (;;) {
        own->lock();
        const quint64 restarts = m_restarts;
        own->unlock();

        Pass pass = Pass::Gone;
        {
            // The workers for the jobs are woken once the pass is over, so
            // that they do not take its processor from it midway.
            TMMangler::DeferredWakeUps deferred;
            pass = startJobs(false);
        }
        own->lock();
        if (pass == Pass::Gone || m_pendingThumbs.size() >= kMaxPending
            || (pass == Pass::Started && m_restarts == restarts))
            break;
        own->unlock();
    }
    m_upToDate.store(true);
    return TMReturnStatus(TMReturnStatus::Done, own);
}

void ThumbThumbAsset::thumbComplete(ThumbQImageAsset* job)
{
    TMWaitList* own = waitList();
    own->lock();
    job->removeDependent(this);
    for (auto it = m_pendingThumbs.begin(); it != m_pendingThumbs.end();) {
        if (it.value().second.get() == job) {
            // Not released here: the job may be held by nothing else, and
            // it is inside one of its own operations with its list locked.
            m_released.append(it.value().second);
            it = m_pendingThumbs.erase(it);
        } else {
            ++it;
        }
    }
    own->unlock();
    // On a worker the finishing job's thread starts the next job itself: a
    // pass of this task would first wait to be dispatched to a worker, and
    // then the job it starts waits for another. The start lock is only
    // tried, as the job's list is locked here and a pass holds the start
    // lock while it locks the lists of the jobs it starts; whoever holds
    // it, the pass below does the work. Off the workers the tell may come
    // from the GUI thread itself (a job let go while the view changes its
    // cells), which starts no jobs.
    if (TMMangler::instance()->onWorker()) {
        Pass pass = Pass::Busy;
        {
            TMMangler::DeferredWakeUps deferred;
            pass = startJobs(true);
        }
        if (pass == Pass::Started || pass == Pass::Left) {
            own->lock();
            // The finished jobs' handles are let go by a pass, where no lock
            // is held; one comes every few tells, so that they do not pile
            // up with their images.
            const bool settled = (pass == Pass::Started || m_pendingThumbs.size() >= kMaxPending)
                && m_released.size() < kMaxPending;
            own->unlock();
            if (settled)
                return;
        }
    }
    restart();
}
