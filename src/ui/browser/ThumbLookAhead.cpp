#include "ui/browser/ThumbLookAhead.h"

#include "library/VersionAllocator.h"
#include "library/VersionAsset.h"
#include "ui/browser/ThumbItem.h"

#include <QSet>

#include <algorithm>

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

void ThumbLookAhead::hold(const QVector<Cell>& cells)
{
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        m_request = cells;
        m_hasRequest = true;
    }
    m_wake.notify_all();
}

void ThumbLookAhead::dispose(ThumbItem* item, QList<BaseAssetPtr> assets)
{
    {
        std::lock_guard<std::mutex> locker(m_endMutex);
        m_disposals.append({item, std::move(assets)});
    }
    m_endWake.notify_all();
}

void ThumbLookAhead::finish(QList<Disposal>& disposals)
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
        m_endWake.wait(locker, [this] { return m_endStop || !m_disposals.isEmpty(); });
        QList<Disposal> disposals;
        disposals.swap(m_disposals);
        const bool stop = m_endStop;
        m_endBusy = true;
        locker.unlock();
        finish(disposals);
        locker.lock();
        m_endBusy = false;
        if (m_disposals.isEmpty()) {
            m_endIdle.notify_all();
            if (stop)
                return;
        }
    }
}

void ThumbLookAhead::waitIdle()
{
    {
        std::unique_lock<std::mutex> locker(m_mutex);
        m_idle.wait(locker, [this] { return !m_busy && !m_hasRequest; });
    }
    std::unique_lock<std::mutex> locker(m_endMutex);
    m_endIdle.wait(locker, [this] { return !m_endBusy && m_disposals.isEmpty(); });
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
        const bool hasRequest = m_hasRequest;
        const QVector<Cell> request = std::move(m_request);
        m_request.clear();
        m_hasRequest = false;
        locker.unlock();
        if (hasRequest)
            serve(request);
        locker.lock();
        m_busy = false;
        if (!m_hasRequest)
            m_idle.notify_all();
    }
    QHash<HID, Held> held;
    held.swap(m_held);
    locker.unlock();
    for (const Held& h : qAsConst(held))
        delete h.item;
    held.clear();
    locker.lock();
    m_finished = true;
    m_idle.notify_all();
}

void ThumbLookAhead::serve(const QVector<Cell>& cells)
{
    QSet<HID> wanted;
    wanted.reserve(cells.size());
    for (const Cell& cell : cells)
        wanted.insert(cell.first);
    // Ended outside the lock: a parked cell ends its requests as it goes,
    // and a last reference deletes an asset.
    QList<Held> dropped;
    QVector<Cell> missing;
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
        for (const Cell& cell : cells) {
            if (!m_held.contains(cell.first))
                missing.append(cell);
        }
    }
    for (const Held& held : qAsConst(dropped))
        delete held.item;
    dropped.clear();
    VersionAllocator* allocator = VersionAllocator::instance();
    if (!allocator)
        return;
    for (int start = 0; start < missing.size(); start += kBatch) {
        {
            std::lock_guard<std::mutex> locker(m_mutex);
            if (m_stop || m_hasRequest)
                return;
        }
        const int n = std::min(kBatch, int(missing.size()) - start);
        QVector<DbID> batch(n);
        for (int i = 0; i < n; ++i)
            batch[i] = missing.at(start + i).second;
        const QVector<BaseAssetPtr> found = allocator->findAssets(batch);
        // The cell made ahead asks of its version what a new cell asks: its
        // master (a use of the version, whose touch may push an older
        // version out of the allocator's cache and delete it) and its
        // thumbnail child, and it files its requests of the three.
        QVector<Held> made(n);
        for (int i = 0; i < n; ++i) {
            const AssetPtr<VersionAsset> version(found.at(i));
            if (version)
                made[i] = {found.at(i), ThumbItem::makeParked(missing.at(start + i).first, version)};
        }
        std::lock_guard<std::mutex> locker(m_mutex);
        for (int i = 0; i < n; ++i) {
            if (made.at(i).version)
                m_held.insert(missing.at(start + i).first, made.at(i));
        }
    }
}

ThumbItem* ThumbLookAhead::take(const HID& hid, const AssetPtr<VersionAsset>& version)
{
    Held taken;
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        auto it = m_held.find(hid);
        if (it == m_held.end() || !it->item || it->version.get() != version.get())
            return nullptr;
        taken = it.value();
        m_held.erase(it);
    }
    // The cell holds its own references: dropping these deletes nothing.
    return taken.item;
}

ThumbItem* ThumbLookAhead::prepared(const HID& hid)
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return m_held.value(hid).item;
}
