#include "ui/browser/ThumbThumbAsset.h"

#include "tasks/Allocator.h"
#include "ui/browser/ThumbItem.h"
#include "ui/browser/ThumbView.h"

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
        int freeSlots = kMaxPending - m_pendingThumbs.size();
        const quint64 restarts = m_restarts;
        own->unlock();

        std::unique_lock<std::mutex> locker(m_shared->itemMutex);
        if (!m_shared->view) {
            locker.unlock();
            own->lock();
            break;
        }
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
        locker.unlock();
        own->lock();
        if (m_pendingThumbs.size() >= kMaxPending || (work.isEmpty() && m_restarts == restarts))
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
    restart();
}
