#include "ui/browser/grid/ThumbLookAhead.h"

#include "library/versions/VersionAllocator.h"
#include "library/versions/VersionAsset.h"
#include "ui/browser/grid/ThumbCellUses.h"
#include "ui/browser/grid/ThumbItem.h"

#include <QList>
#include <QSet>

#include <chrono>
#include <utility>

#include <immintrin.h>

namespace {
constexpr int kEndChunk = 8;
constexpr int kAnnounceEvery = 8;

// The GUI thread takes the threads' lock only when it is free or comes free
// within a few microseconds, as the lock's holders keep it. One that lost
// its processor while holding it (to a busy program's thread) kept the
// frame waiting a whole slice, and a frame that sleeps on a lock at all
// waits for a processor again when it wakes.
constexpr auto kFrameLockSpin = std::chrono::microseconds(20);

bool lockWithoutSleeping(std::mutex& mutex)
{
    if (mutex.try_lock())
        return true;
    const auto until = std::chrono::steady_clock::now() + kFrameLockSpin;
    do {
        for (int i = 0; i < 16; ++i)
            _mm_pause();
        if (mutex.try_lock())
            return true;
    } while (std::chrono::steady_clock::now() < until);
    return false;
}
} // namespace

ThumbLookAhead::ThumbLookAhead(ThumbCellUses* uses) : m_uses(uses)
{
    setObjectName(QStringLiteral("ThumbLookAhead"));
    start(QThread::LowPriority);
    m_helper = std::thread([this] { helpFind(); });
    m_maker = std::thread([this] { makeCells(); });
    // The ending and checking threads start with their first work: a
    // folder shown and left alone retires no cell and checks nothing.
}

ThumbLookAhead::~ThumbLookAhead()
{
    {
        std::lock_guard<std::mutex> locker(m_checkMutex);
        m_checkStop = true;
    }
    m_checkWake.notify_all();
    if (m_checker.joinable())
        m_checker.join();
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_makeWake.notify_all();
    // The maker first: the finder's end lets go of the cells made.
    m_maker.join();
    // The end of the thread's work is seen through the mutex, which the
    // thread sanitizer follows, and not only through Qt's join.
    {
        std::unique_lock<std::mutex> locker(m_mutex);
        m_idle.wait(locker, [this] { return m_finished; });
    }
    wait();
    // After the finder, which may wait for it.
    {
        std::lock_guard<std::mutex> locker(m_helpMutex);
        m_helpStop = true;
    }
    m_helpWake.notify_all();
    m_helper.join();
    {
        std::lock_guard<std::mutex> locker(m_endMutex);
        m_endStop = true;
    }
    m_endWake.notify_all();
    if (m_ender.joinable())
        m_ender.join();
}

void ThumbLookAhead::hold(const QVector<ThumbLookAheadCell>& cells)
{
    {
        std::lock_guard<std::mutex> locker(m_endMutex);
        if (m_framing) {
            // The frame does not wait for the threads' lock: one of them
            // that lost its processor while holding it (to a busy
            // program's thread) kept the frame waiting for a whole slice.
            m_owedRequest = cells;
            m_requestOwed = true;
            return;
        }
    }
    post(cells);
}

void ThumbLookAhead::post(const QVector<ThumbLookAheadCell>& cells)
{
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        m_request = cells;
        m_hasRequest = true;
        m_wantedCells = cells;
        ++m_requestSerial;
    }
    m_wake.notify_all();
    m_makeWake.notify_all();
}

ThumbItem* ThumbLookAhead::takeCell(const HID& hid, const Asset* version)
{
    // Not had at once, the placement makes the cell itself; the one made
    // here goes with a later request.
    if (!lockWithoutSleeping(m_mutex))
        return nullptr;
    std::lock_guard<std::mutex> locker(m_mutex, std::adopt_lock);
    auto it = m_cells.find(hid);
    // A cell made for another version (its entry now shows another, or its
    // version was made again) stays to be let go with the next request.
    if (it == m_cells.end() || !version || it->version != version)
        return nullptr;
    ThumbItem* cell = it->cell;
    m_cells.erase(it);
    return cell;
}

void ThumbLookAhead::setCellsMade(std::function<void()> cellsMade)
{
    std::lock_guard<std::mutex> locker(m_mutex);
    m_cellsMade = std::move(cellsMade);
}

QVector<BaseAssetPtr> ThumbLookAhead::heldVersions(const QVector<DbID>& ids)
{
    QVector<BaseAssetPtr> versions(ids.size());
    // Not had at once, none is held: the placement's check gives the cells
    // theirs.
    if (!lockWithoutSleeping(m_mutex))
        return versions;
    std::lock_guard<std::mutex> locker(m_mutex, std::adopt_lock);
    for (int i = 0; i < ids.size(); ++i) {
        auto held = m_held.constFind(ids.at(i));
        if (held != m_held.cend())
            versions[i] = held->version;
    }
    return versions;
}

void ThumbLookAhead::check(const QVector<ThumbLookAheadCell>& cells)
{
    if (cells.isEmpty())
        return;
    {
        std::lock_guard<std::mutex> locker(m_checkMutex);
        m_checks += cells;
    }
    {
        // Woken, or started, in a frame, the checking thread took the
        // frame's processor: the frame's end does either.
        std::lock_guard<std::mutex> locker(m_endMutex);
        if (m_framing) {
            m_checkOwed = true;
            return;
        }
    }
    wakeChecker();
}

void ThumbLookAhead::wakeChecker()
{
    {
        std::lock_guard<std::mutex> locker(m_checkMutex);
        if (!m_checker.joinable())
            m_checker = std::thread([this] { checkCells(); });
    }
    m_checkWake.notify_all();
}

void ThumbLookAhead::setChecked(
    std::function<void(const QVector<ThumbLookAheadCell>&, const QVector<BaseAssetPtr>&)> checked)
{
    std::lock_guard<std::mutex> locker(m_checkMutex);
    m_checked = std::move(checked);
}

void ThumbLookAhead::checkCells()
{
    std::unique_lock<std::mutex> locker(m_checkMutex);
    for (;;) {
        m_checkWake.wait(locker, [this] { return m_checkStop || !m_checks.isEmpty(); });
        if (m_checkStop)
            return;
        // Everything asked meanwhile in one read: it waits for the writer
        // once.
        const QVector<ThumbLookAheadCell> cells = std::exchange(m_checks, {});
        const auto checked = m_checked;
        m_checkBusy = true;
        locker.unlock();
        QVector<DbID> ids;
        ids.reserve(cells.size());
        for (const ThumbLookAheadCell& cell : cells)
            ids.append(cell.id);
        QVector<BaseAssetPtr> versions;
        if (VersionAllocator* allocator = VersionAllocator::instance())
            versions = allocator->findAssets(ids);
        versions.resize(cells.size());
        if (checked)
            checked(cells, versions);
        versions.clear();
        locker.lock();
        m_checkBusy = false;
        if (m_checks.isEmpty())
            m_checkIdle.notify_all();
    }
}

bool ThumbLookAhead::visitMadeCells(const std::function<bool(ThumbItem* cell)>& visit)
{
    std::lock_guard<std::mutex> locker(m_mutex);
    for (const ThumbLookAheadCell& wanted : qAsConst(m_wantedCells)) {
        auto it = m_cells.constFind(wanted.hid);
        if (it != m_cells.cend() && !visit(it->cell))
            return false;
    }
    return true;
}

bool ThumbLookAhead::withMadeCell(const HID& hid, const std::function<void(ThumbItem* cell)>& use)
{
    std::lock_guard<std::mutex> locker(m_mutex);
    auto it = m_cells.constFind(hid);
    if (it == m_cells.cend())
        return false;
    use(it->cell);
    return true;
}

ThumbItem* ThumbLookAhead::madeCell(const HID& hid)
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return m_cells.value(hid).cell;
}

void ThumbLookAhead::dispose(ThumbItem* item, QVector<BaseAssetPtr> assets)
{
    bool wake = false;
    {
        std::lock_guard<std::mutex> locker(m_endMutex);
        m_disposals.push_back({item, std::move(assets), m_uses ? m_uses->mark() : 0});
        if (!m_ender.joinable())
            m_ender = std::thread([this] { endCells(); });
        // In a frame the thread would only wait on: the frame's end wakes it.
        wake = !m_framing || m_disposals.size() >= size_t(kEndBacklog);
    }
    if (wake)
        m_endWake.notify_all();
}

void ThumbLookAhead::setFraming(bool framing)
{
    bool wake = false;
    bool owed = false;
    bool checkOwed = false;
    QVector<ThumbLookAheadCell> request;
    {
        std::lock_guard<std::mutex> locker(m_endMutex);
        m_framing = framing;
        wake = !framing && !m_disposals.empty();
        owed = !framing && std::exchange(m_requestOwed, false);
        if (owed)
            request = std::exchange(m_owedRequest, {});
        checkOwed = !framing && std::exchange(m_checkOwed, false);
    }
    if (checkOwed)
        wakeChecker();
    if (wake)
        m_endWake.notify_all();
    if (owed)
        post(request);
}

void ThumbLookAhead::waitForUses(quint64 mark)
{
    if (m_uses)
        m_uses->waitPast(mark);
}

void ThumbLookAhead::finish(std::deque<Disposal>& disposals)
{
    // The marks only grow along the queue.
    if (!disposals.empty())
        waitForUses(disposals.back().mark);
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
        m_idle.wait(locker, [this] {
            return !m_busy && !m_hasRequest && !m_makerBusy && m_madeForRequest == m_requestSerial
                   && m_madeForHeld == m_heldSerial;
        });
    }
    {
        std::unique_lock<std::mutex> locker(m_checkMutex);
        m_checkIdle.wait(locker, [this] { return !m_checkBusy && m_checks.isEmpty(); });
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
        const QVector<ThumbLookAheadCell> request = std::move(m_request);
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
    QHash<HID, Made> cells;
    cells.swap(m_cells);
    locker.unlock();
    if (!cells.isEmpty())
        waitForUses(m_uses ? m_uses->mark() : 0);
    // A cell ends its requests before its version goes.
    for (const Made& made : qAsConst(cells))
        delete made.cell;
    held.clear();
    locker.lock();
    m_finished = true;
    m_idle.notify_all();
}

bool ThumbLookAhead::interrupted()
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return m_stop || m_hasRequest;
}

void ThumbLookAhead::serve(const QVector<ThumbLookAheadCell>& cells)
{
    QSet<DbID> wanted;
    QSet<HID> wantedCells;
    wanted.reserve(cells.size());
    wantedCells.reserve(cells.size());
    for (const ThumbLookAheadCell& cell : cells) {
        wanted.insert(cell.id);
        wantedCells.insert(cell.hid);
    }
    // Dropped outside the lock: a cell's end ends its requests, and a last
    // reference deletes the asset.
    QList<ThumbItem*> droppedCells;
    QList<Held> dropped;
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        for (auto it = m_cells.begin(); it != m_cells.end();) {
            if (wantedCells.contains(it.key())) {
                ++it;
            } else {
                droppedCells.append(it->cell);
                it = m_cells.erase(it);
            }
        }
        for (auto it = m_held.begin(); it != m_held.end();) {
            if (wanted.contains(it.key())) {
                ++it;
            } else {
                dropped.append(it.value());
                it = m_held.erase(it);
            }
        }
    }
    if (!droppedCells.isEmpty()) {
        waitForUses(m_uses ? m_uses->mark() : 0);
        qDeleteAll(droppedCells);
    }
    dropped.clear();
    VersionAllocator* allocator = VersionAllocator::instance();
    if (!allocator)
        return;
    // Nearest to sight first; the maker makes the cells of the versions held.
    QVector<DbID> missing;
    for (const ThumbLookAheadCell& cell : cells) {
        if (!m_held.contains(cell.id))
            missing.append(cell.id);
    }
    // Two batches at a time, the second on the helper: one thread found
    // the versions of a screen more slowly than a page-per-frame scroll
    // asks for them.
    for (int start = 0; start < missing.size(); start += 2 * kBatch) {
        if (interrupted())
            return;
        const QVector<DbID> first = missing.mid(start, kBatch);
        const QVector<DbID> second = missing.mid(start + kBatch, kBatch);
        if (!second.isEmpty()) {
            {
                std::lock_guard<std::mutex> locker(m_helpMutex);
                m_helpBatch = second;
                m_helpPosted = true;
                m_helpDone = false;
            }
            m_helpWake.notify_all();
        }
        keep(first, find(first));
        if (!second.isEmpty()) {
            Found found;
            {
                std::unique_lock<std::mutex> locker(m_helpMutex);
                m_helpWake.wait(locker, [this] { return m_helpDone; });
                found = std::move(m_helpFound);
                m_helpFound = Found();
            }
            keep(second, found);
        }
    }
}

ThumbLookAhead::Found ThumbLookAhead::find(const QVector<DbID>& batch)
{
    Found found;
    VersionAllocator* allocator = VersionAllocator::instance();
    if (!allocator)
        return found;
    found.versions = allocator->findAssets(batch);
    // What a new cell asks of its version at once: its master (a use of the
    // version, whose touch may push an older version out of the allocator's
    // cache and delete it) and its thumbnail child.
    found.thumbs.resize(found.versions.size());
    for (int i = 0; i < found.versions.size(); ++i) {
        if (auto* version = dynamic_cast<VersionAsset*>(found.versions.at(i).get())) {
            version->imageMaster();
            found.thumbs[i] = version->thumb();
        }
    }
    return found;
}

void ThumbLookAhead::keep(const QVector<DbID>& batch, const Found& found)
{
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        for (int i = 0; i < batch.size() && i < found.versions.size(); ++i) {
            if (found.versions.at(i))
                m_held.insert(batch.at(i), {found.versions.at(i), found.thumbs.at(i)});
        }
        ++m_heldSerial;
    }
    m_makeWake.notify_all();
}

void ThumbLookAhead::helpFind()
{
    std::unique_lock<std::mutex> locker(m_helpMutex);
    for (;;) {
        m_helpWake.wait(locker, [this] { return m_helpStop || m_helpPosted; });
        if (m_helpStop)
            return;
        const QVector<DbID> batch = std::move(m_helpBatch);
        m_helpBatch.clear();
        m_helpPosted = false;
        locker.unlock();
        Found found = find(batch);
        locker.lock();
        m_helpFound = std::move(found);
        m_helpDone = true;
        m_helpWake.notify_all();
    }
}

void ThumbLookAhead::makeCells()
{
    std::unique_lock<std::mutex> locker(m_mutex);
    for (;;) {
        m_makeWake.wait(locker, [this] {
            return m_stop || m_madeForRequest != m_requestSerial || m_madeForHeld != m_heldSerial;
        });
        if (m_stop)
            return;
        m_makerBusy = true;
        m_madeForRequest = m_requestSerial;
        m_madeForHeld = m_heldSerial;
        const QVector<ThumbLookAheadCell> wanted = m_wantedCells;
        // The picture worker hears of new cells every few made, so that the
        // nearest start their pictures while the rest are made.
        int unannounced = 0;
        const auto announce = [&] {
            const std::function<void()> cellsMade = m_cellsMade;
            unannounced = 0;
            locker.unlock();
            if (cellsMade)
                cellsMade();
            locker.lock();
        };
        // Nearest to sight first; a newer request starts again from its
        // nearest cell.
        for (int i = 0; i < wanted.size() && !m_stop && m_madeForRequest == m_requestSerial; ++i) {
            const ThumbLookAheadCell& wantedCell = wanted.at(i);
            if (m_cells.contains(wantedCell.hid))
                continue;
            auto held = m_held.constFind(wantedCell.id);
            if (held == m_held.cend())
                continue;
            const BaseAssetPtr version = held->version;
            locker.unlock();
            // As the placement makes a cell, less what only the view's
            // controller and scene give it (taken up when it is placed).
            auto* cell = new ThumbItem(nullptr, wantedCell.hid);
            cell->setBasePriority(wantedCell.priority);
            cell->setVersion(AssetPtr<VersionAsset>(version));
            locker.lock();
            // Not wanted any more, it goes with the finder's next request.
            m_cells.insert(wantedCell.hid, {cell, version.get()});
            if (++unannounced == kAnnounceEvery)
                announce();
        }
        if (unannounced > 0)
            announce();
        m_makerBusy = false;
        m_idle.notify_all();
    }
}
