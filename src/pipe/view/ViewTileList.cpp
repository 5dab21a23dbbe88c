#include "pipe/view/ViewTileList.h"

#include "pipe/view/ViewTile.h"
#include "pipe/view/ViewTileSink.h"
#include "tasks/threads/TMMangler.h"

#include <algorithm>

ViewTileList::ViewTilePool ViewTileList::s_pool;
std::mutex ViewTileList::s_poolLock;

namespace {
// Pooled tiles go with the process.
struct PoolCleanup
{
    ~PoolCleanup()
    {
        std::lock_guard<std::mutex> locker(ViewTileList::s_poolLock);
        qDeleteAll(ViewTileList::s_pool);
        ViewTileList::s_pool.clear();
    }
} s_poolCleanup;
} // namespace

ViewTileList::ViewTileList(TMRequestor& owner) : ownerRequestor(owner)
{
    stopRequestor.setBasePriority(kStopPriority);
}

ViewTileList::~ViewTileList()
{
    // Frames have returned their tiles before the lists go; whatever is left
    // goes back to the pool the same way.
    while (true) {
        int index;
        {
            std::lock_guard<std::mutex> locker(m_mutex);
            if (m_tiles.isEmpty())
                break;
            index = m_tiles.firstKey();
            m_tiles.first()->grabCount = 1;
        }
        returnTile(index);
    }
}

void ViewTileList::openSink(ViewTileSink* sink)
{
    std::lock_guard<std::mutex> locker(m_sinkMutex);
    sink->m_list = this;
    m_sink = sink;
}

void ViewTileList::closeSink()
{
    std::unique_lock<std::mutex> locker(m_sinkMutex);
    ViewTileSink* sink = m_sink;
    m_sink = nullptr;
    if (sink)
        sink->m_idle.wait(locker, [sink] { return sink->m_users == 0; });
}

ViewTileSink* ViewTileList::takeSink() const
{
    std::lock_guard<std::mutex> locker(m_sinkMutex);
    if (m_sink)
        ++m_sink->m_users;
    return m_sink;
}

void ViewTileList::dropSink(ViewTileSink* sink, const ViewTile* tile, bool whole) const
{
    std::lock_guard<std::mutex> locker(m_sinkMutex);
    sink->m_wroteAny = true;
    if (whole)
        sink->m_written.push_back(tile);
    if (--sink->m_users == 0)
        sink->m_idle.notify_all();
}

bool ViewTileList::hasTiles()
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return !m_tiles.isEmpty();
}

void ViewTileList::updateQualityAndScale(int quality, double scale)
{
    m_spec.quality = quality;
    m_scale = scale;
}

void ViewTileList::setOutputSize(QSize size, double scale, int orientation)
{
    m_scale = scale;
    m_rotation = ((orientation % 4) + 4) % 4;
    m_outputSize = m_rotation % 2 ? size.transposed() : size;
    m_tileSize = kTileSize;
    m_columns = (m_outputSize.width() + kTileSize - 1) / kTileSize;
    m_rows = (m_outputSize.height() + kTileSize - 1) / kTileSize;
}

void ViewTileList::setSrcImage(const AssetPtr<TileStack>& stack)
{
    m_tileStack = stack;
    updateAssociationTransform();
}

void ViewTileList::updateAssociationTransform()
{
    const double W = m_outputSize.width(), H = m_outputSize.height();
    if (!m_tileStack || W <= 0 || H <= 0)
        return;
    const QSize stack = m_tileStack->size();
    const double sw = stack.width(), sh = stack.height();
    // Output pixel x of a turned rendition shows the stack position that
    // pixel W - 1 - x shows unturned, so a turn neither loses the first
    // column nor adds a black one.
    switch (m_rotation) {
    case 0:
        m_association = QTransform(sw / W, 0, 0, sh / H, 0, 0);
        break;
    case 1: // ((H - 1 - y) sw / H, x sh / W)
        m_association = QTransform(0, sh / W, -sw / H, 0, (H - 1) * sw / H, 0);
        break;
    case 2: // ((W - 1 - x) sw / W, (H - 1 - y) sh / H)
        m_association = QTransform(-sw / W, 0, 0, -sh / H, (W - 1) * sw / W, (H - 1) * sh / H);
        break;
    default: // (y sw / H, (W - 1 - x) sh / W)
        m_association = QTransform(0, -sh / W, sw / H, 0, 0, (W - 1) * sh / W);
        break;
    }
}

ViewTile* ViewTileList::grabTile(int index)
{
    std::lock_guard<std::mutex> locker(m_mutex);
    ViewTile* tile = m_tiles.value(index);
    if (!tile) {
        {
            std::lock_guard<std::mutex> poolLocker(s_poolLock);
            tile = s_pool.isEmpty() ? nullptr : s_pool.pop();
        }
        if (!tile)
            tile = new ViewTile;
        ownerRequestor.addTask(tile, kOwnerOffset);
        m_tiles.insert(index, tile);
    }
    if (tile->grabCount++ == 0)
        tile->initialize(*this, index);
    return tile;
}

void ViewTileList::returnTile(int index)
{
    std::lock_guard<std::mutex> locker(m_mutex);
    ViewTile* tile = m_tiles.value(index);
    if (!tile || --tile->grabCount > 0)
        return;
    TMWaitList* list = tile->waitList();
    list->lock();
    while (tile->state() == ViewTile::eQueued || tile->state() == ViewTile::eRunning) {
        if (!TMMangler::instance()->block(list))
            break;
    }
    list->unlock();
    // A finished tile may still be leaving the queue; the pool must not hand
    // it out before.
    tile->waitUntilDequeued();
    m_tiles.remove(index);
    ownerRequestor.removeTask(tile, true);
    stopRequestor.removeTask(tile, true);
    std::lock_guard<std::mutex> poolLocker(s_poolLock);
    s_pool.push(tile);
}

void ViewTileList::tryStopTiles(QList<ViewTile*>& tiles)
{
    std::lock_guard<std::mutex> locker(m_mutex);
    for (ViewTile* tile : tiles) {
        if (tile->grabCount != 1)
            continue;
        TMWaitList* list = tile->waitList();
        list->lock();
        const bool busy = tile->state() == ViewTile::eQueued || tile->state() == ViewTile::eRunning;
        if (busy)
            tile->setDeadWalking();
        list->unlock();
        // Raised to the stop priority, a worker soon runs it and it ends.
        if (busy)
            stopRequestor.addTask(tile, 0);
    }
}
