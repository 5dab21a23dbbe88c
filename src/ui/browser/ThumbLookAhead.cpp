#include "ui/browser/ThumbLookAhead.h"

#include "library/VersionAllocator.h"
#include "library/VersionAsset.h"
#include "ui/browser/ThumbItem.h"

#include <QList>
#include <QSet>

namespace {
constexpr int kEndChunk = 8;
} // namespace

ThumbLookAhead::ThumbLookAhead()
{
    setObjectName(QStringLiteral("ThumbLookAhead"));
    start(QThread::LowPriority);
    m_ender = std::thread([this] { endCells(); });
}

ThumbLookAhead::~ThumbLookAhead()
{
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    // The end of the thread's work is seen through the mutex, which the
    // thread sanitizer follows, and not only through Qt's join.
    {
        std::unique_lock<std::mutex> locker(m_mutex);
        m_idle.wait(locker, [this] { return m_finished; });
    }
    wait();
    {
        std::lock_guard<std::mutex> locker(m_endMutex);
        m_endStop = true;
    }
    m_endWake.notify_all();
    m_ender.join();
}

void ThumbLookAhead::hold(const QVector<DbID>& ids)
{
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        m_request = ids;
        m_hasRequest = true;
    }
    m_wake.notify_all();
}

void ThumbLookAhead::dispose(ThumbItem* item, QVector<BaseAssetPtr> assets)
{
    bool wake = false;
    {
        std::lock_guard<std::mutex> locker(m_endMutex);
        m_disposals.push_back({item, std::move(assets)});
        // In a frame the thread would only wait on: the frame's end wakes it.
        wake = !m_framing || m_disposals.size() >= size_t(kEndBacklog);
    }
    if (wake)
        m_endWake.notify_all();
}

void ThumbLookAhead::setFraming(bool framing)
{
    bool wake = false;
    {
        std::lock_guard<std::mutex> locker(m_endMutex);
        m_framing = framing;
        wake = !framing && !m_disposals.empty();
    }
    if (wake)
        m_endWake.notify_all();
}

void ThumbLookAhead::finish(std::deque<Disposal>& disposals)
{
    for (Disposal& disposal : disposals) {
        disposal.item->endRequests(disposal.assets);
        delete disposal.item;
        disposal.assets.clear();
    }
    disposals.clear();
}

void ThumbLookAhead::endCells()
{
    std::unique_lock<std::mutex> locker(m_endMutex);
    for (;;) {
        m_endWake.wait(locker, [this] {
            return m_endStop || (!m_disposals.empty() && (!m_framing || m_disposals.size() >= size_t(kEndBacklog)));
        });
        // A few at a time, so that a frame starting meanwhile runs beside
        // the ending of at most those.
        std::deque<Disposal> disposals;
        const bool stop = m_endStop;
        if (stop || m_disposals.size() <= size_t(kEndChunk)) {
            disposals.swap(m_disposals);
        } else {
            for (int i = 0; i < kEndChunk; ++i) {
                disposals.push_back(std::move(m_disposals.front()));
                m_disposals.pop_front();
            }
        }
        m_endBusy = true;
        locker.unlock();
        finish(disposals);
        locker.lock();
        m_endBusy = false;
        if (m_disposals.empty()) {
            m_endIdle.notify_all();
            if (stop)
                return;
        }
    }
}

void ThumbLookAhead::waitIdle()
{
    // Asked between frames.
    setFraming(false);
    {
        std::unique_lock<std::mutex> locker(m_mutex);
        m_idle.wait(locker, [this] { return !m_busy && !m_hasRequest; });
    }
    std::unique_lock<std::mutex> locker(m_endMutex);
    m_endIdle.wait(locker, [this] { return !m_endBusy && m_disposals.empty(); });
}

int ThumbLookAhead::heldCount()
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return m_held.size();
}

void ThumbLookAhead::run()
{
    std::unique_lock<std::mutex> locker(m_mutex);
    for (;;) {
        m_wake.wait(locker, [this] { return m_stop || m_hasRequest; });
        if (m_stop)
            break;
        m_busy = true;
        const QVector<DbID> request = std::move(m_request);
        m_request.clear();
        m_hasRequest = false;
        locker.unlock();
        serve(request);
        locker.lock();
        m_busy = false;
        if (!m_hasRequest)
            m_idle.notify_all();
    }
    QHash<DbID, Held> held;
    held.swap(m_held);
    locker.unlock();
    held.clear();
    locker.lock();
    m_finished = true;
    m_idle.notify_all();
}

void ThumbLookAhead::serve(const QVector<DbID>& ids)
{
    const QSet<DbID> wanted(ids.cbegin(), ids.cend());
    // Dropped outside the lock: a last reference deletes the asset.
    QList<Held> dropped;
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        for (auto it = m_held.begin(); it != m_held.end();) {
            if (wanted.contains(it.key())) {
                ++it;
            } else {
                dropped.append(it.value());
                it = m_held.erase(it);
            }
        }
    }
    dropped.clear();
    VersionAllocator* allocator = VersionAllocator::instance();
    if (!allocator)
        return;
    QVector<DbID> missing;
    for (const DbID& id : ids) {
        if (!m_held.contains(id))
            missing.append(id);
    }
    for (int start = 0; start < missing.size(); start += kBatch) {
        {
            std::lock_guard<std::mutex> locker(m_mutex);
            if (m_stop || m_hasRequest)
                return;
        }
        const QVector<DbID> batch = missing.mid(start, kBatch);
        const QVector<BaseAssetPtr> found = allocator->findAssets(batch);
        // What a new cell asks of its version at once: its master (a use of
        // the version, whose touch may push an older version out of the
        // allocator's cache and delete it) and its thumbnail child.
        QVector<BaseAssetPtr> thumbs(found.size());
        for (int i = 0; i < found.size(); ++i) {
            if (auto* version = dynamic_cast<VersionAsset*>(found.at(i).get())) {
                version->imageMaster();
                thumbs[i] = version->thumb();
            }
        }
        std::lock_guard<std::mutex> locker(m_mutex);
        for (int i = 0; i < batch.size(); ++i) {
            if (found.at(i))
                m_held.insert(batch.at(i), {found.at(i), thumbs.at(i)});
        }
    }
}
