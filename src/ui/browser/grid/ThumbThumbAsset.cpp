#include "ui/browser/grid/ThumbThumbAsset.h"

#include "tasks/assets/Allocator.h"
#include "tasks/threads/TMMangler.h"
#include "ui/browser/grid/ThumbItem.h"
#include "ui/browser/grid/ThumbView.h"

#include <QList>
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

bool ThumbThumbAsset::startJobsLocked()
{
    TMWaitList* own = waitList();
    // Counted under the item mutex, which every start holds: a tell on
    // another thread can only free a slot meanwhile, never take one.
    own->lock();
    int freeSlots = kMaxPending - m_pendingThumbs.size();
    own->unlock();
    QList<ThumbItem*> work;
    int visibleFound = 0;
    for (auto it = m_shared->items.cbegin(); it != m_shared->items.cend() && visibleFound < freeSlots; ++it) {
        ThumbItem* item = it.value();
        if (item->hasThumb())
            continue;
        if (m_exposureMap.value(it.key(), false)) {
            work.prepend(item);
            ++visibleFound;
        } else {
            work.append(item);
        }
    }
    const bool urgent = visibleFound > 0;
    while (freeSlots > 0 && !work.isEmpty()) {
        ThumbItem* item = work.takeFirst();
        const AssetPtr<ThumbQImageAsset> job = item->startImage(urgent);
        if (!job)
            continue;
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
    }
    return work.isEmpty();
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

        bool allStarted = false;
        {
            // The workers for the jobs are woken once the item lock, which
            // the GUI thread waits for to place and paint, is let go.
            TMMangler::DeferredWakeUps deferred;
            std::unique_lock<std::mutex> locker(m_shared->itemMutex);
            if (!m_shared->view) {
                locker.unlock();
                own->lock();
                break;
            }
            allStarted = startJobsLocked();
        }
        own->lock();
        if (m_pendingThumbs.size() >= kMaxPending || (allStarted && m_restarts == restarts))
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
    // then the job it starts waits for another. The item mutex is only
    // tried, as the job's list is locked here and a pass holds the item
    // mutex while it locks the lists of the jobs it starts; whoever holds
    // it, the pass below does the work. Off the workers the tell may come
    // from a thread that holds the item mutex itself (a job let go while
    // the view changes its cells).
    if (TMMangler::instance()->onWorker()) {
        TMMangler::DeferredWakeUps deferred;
        std::unique_lock<std::mutex> locker(m_shared->itemMutex, std::try_to_lock);
        if (locker.owns_lock() && m_shared->view) {
            const bool allStarted = startJobsLocked();
            locker.unlock();
            own->lock();
            // The finished jobs' handles are let go by a pass, where no lock
            // is held; one comes every few tells, so that they do not pile
            // up with their images.
            const bool settled = (allStarted || m_pendingThumbs.size() >= kMaxPending)
                && m_released.size() < kMaxPending;
            own->unlock();
            if (settled)
                return;
        }
    }
    restart();
}
