#include "pipe/view/ViewFrame.h"

#include "pipe/engine/TileStack.h"
#include "pipe/view/ViewTile.h"
#include "pipe/view/ViewTileList.h"
#include "tasks/assets/Allocator.h"
#include "tasks/threads/ResourceManager.h"
#include "tasks/threads/TMMangler.h"

#include <cmath>

namespace {

constexpr int kRing = ViewTileList::kTileSize;

// The rectangle of stack pixels under an output rectangle, clipped to the
// stack.
QRect stackArea(const ViewTileList& list, QRect area)
{
    const QSize size = list.tileStack()->size();
    const QRectF mapped = list.association().mapRect(QRectF(area));
    return QRect(QPoint(int(std::floor(mapped.left())), int(std::floor(mapped.top()))),
                 QPoint(int(std::ceil(mapped.right())), int(std::ceil(mapped.bottom()))))
        .intersected(QRect(0, 0, size.width(), size.height()));
}

} // namespace

ViewFrame::ViewFrame(ViewImage* owner) : Asset(BaseAssetPtr(), Asset::s_allocator), m_owner(owner)
{
    waitList()->setPriorityFloor(kPriorityFloor);
}

ViewFrame::~ViewFrame() = default;

TMResource* ViewFrame::resource() const
{
    return ResourceManager::cpu();
}

bool ViewFrame::valid()
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return m_finished;
}

void ViewFrame::setTileList(ViewTileList* list)
{
    m_tileList = list;
    std::lock_guard<std::mutex> locker(m_mutex);
    m_finished = false;
    m_waitedOn = false;
}

void ViewFrame::setRoi(QRect roi)
{
    m_roi = roi;
    std::lock_guard<std::mutex> locker(m_mutex);
    m_finished = false;
    m_waitedOn = false;
}

bool ViewFrame::isCompatibleWith(QRect roi) const
{
    return m_roi.left() / kRing == roi.left() / kRing && m_roi.top() / kRing == roi.top() / kRing
           && m_roi.right() / kRing == roi.right() / kRing && m_roi.bottom() / kRing == roi.bottom() / kRing;
}

double ViewFrame::cost(QRect roi, ViewTileList* list, double limit)
{
    if (!list || !list->tileStack() || list->spec().mip == ViewFrameSpec::kPreviewMip)
        return 0.0;
    const QRect area = stackArea(*list, roi);
    if (area.isEmpty())
        return 0.0;
    // A level nobody rendered yet would otherwise make every one of its
    // tiles here only to be passed over (a tenth of a millisecond and more
    // for each such level before a preview frame starts).
    const double weight = list->spec().mip == 0 ? 1.5 : 1.0;
    double cost = 0.0;
    list->tileStack()->visitTilesIn(area, [&cost, weight, limit](const AssetPtr<StackTile>& tile) {
        if (!tile->valid())
            cost += weight;
        return cost <= limit;
    });
    return cost;
}

bool ViewFrame::sourcesReady(QRect roi, ViewTileList* list)
{
    if (!list || !list->tileStack())
        return true;
    const QRect area = stackArea(*list, roi);
    if (area.isEmpty())
        return true;
    bool ready = true;
    list->tileStack()->visitTilesIn(area, [&ready](const AssetPtr<StackTile>& tile) {
        ready = tile->valid();
        return ready;
    });
    return ready;
}

void ViewFrame::queued()
{
    Asset::queued();
    setPassesPriority(true);
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        setupBusy = true;
    }
    if (!m_tileList || !m_tileList->tileStack()) {
        std::lock_guard<std::mutex> locker(m_mutex);
        m_failed = false;
        tilesReady = true;
        m_condition.notify_all();
        return;
    }
    if (!m_coreTiles.isEmpty() || !m_borderTiles.isEmpty()) {
        // Queued again for the same request: its tiles are held already.
        {
            std::lock_guard<std::mutex> locker(m_mutex);
            m_failed = false;
        }
        startTiles();
        std::lock_guard<std::mutex> locker(m_mutex);
        tilesReady = true;
        m_condition.notify_all();
        return;
    }
    const QSize size = m_tileList->outputSize();
    const QRect output(0, 0, size.width(), size.height());
    QRect roi = m_roi;
    if (m_tileList->spec().unity && m_tileList->scale() > 0.0) {
        const double s = m_tileList->scale();
        roi = QRect(QPoint(int(roi.left() / s), int(roi.top() / s)), QPoint(int(roi.right() / s), int(roi.bottom() / s)));
    }
    const QRect core = roi.intersected(output);
    const QRect ring = roi.adjusted(-kRing, -kRing, kRing, kRing).intersected(output);
    const int columns = m_tileList->columns();
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        m_failed = false;
        tilesReady = false;
    }
    // Each tile starts as soon as it is grabbed: a worker woken for the
    // first one is on its way while the others are grabbed.
    QList<int> coreIndices;
    int k = 1;
    if (!core.isEmpty())
        for (int column = core.left() / kRing; column <= core.right() / kRing; ++column)
            for (int row = core.top() / kRing; row <= core.bottom() / kRing; ++row) {
                const int index = row * columns + column;
                coreIndices.append(index);
                ViewTile* tile = m_tileList->grabTile(index);
                m_coreTiles.append(tile);
                startTile(tile, k);
            }
    if (!ring.isEmpty())
        for (int column = ring.left() / kRing; column <= ring.right() / kRing; ++column)
            for (int row = ring.top() / kRing; row <= ring.bottom() / kRing; ++row) {
                const int index = row * columns + column;
                if (!coreIndices.contains(index))
                    m_borderTiles.append(m_tileList->grabTile(index));
            }
    std::lock_guard<std::mutex> locker(m_mutex);
    tilesReady = true;
    m_condition.notify_all();
}

void ViewFrame::startTiles()
{
    int k = 1;
    for (ViewTile* tile : qAsConst(m_coreTiles))
        startTile(tile, k);
}

void ViewFrame::startTile(ViewTile* tile, int& k)
{
    // The dependent is added with no tile list held: it takes this frame's
    // task lock, and a priority change of this frame takes that lock first
    // and then the list of the tile the frame waits on.
    TMWaitList* list = tile->waitList();
    list->lock();
    const bool needed = !tile->isQueued() && tile->state() != ViewTile::eDone;
    list->unlock();
    if (!needed)
        return;
    startedTasks.append(tile);
    // The tile runs at least at the frame's priority + k: earlier tiles
    // first.
    tile->addDependent(this, k);
    ++k;
    // Checked again: another frame may have started it meanwhile.
    list->lock();
    if (!tile->isQueued() && tile->state() != ViewTile::eDone)
        TMMangler::instance()->run(tile);
    list->unlock();
}

TMReturnStatus ViewFrame::run()
{
    int error = m_tileList && m_tileList->tileStack() ? 0 : eNoStack;
    for (ViewTile* tile : qAsConst(m_coreTiles)) {
        TMWaitList* list = tile->waitList();
        list->lock();
        const int state = tile->state();
        if (state == ViewTile::eFailed) {
            m_failed = true;
            error = list->error();
        } else if (!m_failed && state != ViewTile::eDone) {
            return TMReturnStatus(TMReturnStatus::Wait, list);
        }
        list->unlock();
    }
    {
        // A frame that ended with an error shows nothing: it is not valid,
        // so a wait that begins after it ended runs it again and hears its
        // error rather than taking it for shown.
        std::lock_guard<std::mutex> locker(m_mutex);
        m_finished = error == 0;
    }
    // The tiles are done with: the GUI thread's release of the frame, which
    // follows its completion at once, need not recompute each one's
    // priority while dequeued() unlinks them.
    setPassesPriority(false);
    if (error == 0 && allocator())
        allocator()->touchAsset(this);
    TMWaitList* own = waitList();
    own->lock();
    own->setError(error);
    return TMReturnStatus(TMReturnStatus::Done, own);
}

void ViewFrame::dequeued()
{
    for (TmTask* task : qAsConst(startedTasks))
        task->removeDependent(this);
    startedTasks.clear();
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        setupBusy = false;
        m_condition.notify_all();
    }
    Asset::dequeued();
}

void ViewFrame::startBorder()
{
    {
        std::unique_lock<std::mutex> locker(m_mutex);
        m_condition.wait(locker, [this] { return tilesReady; });
    }
    startBorderTiles();
}

void ViewFrame::startBorderTiles()
{
    if (!m_tileList || !m_tileList->tileStack())
        return;
    const QRect area = stackArea(*m_tileList, m_roi.adjusted(-kRing, -kRing, kRing, kRing));
    if (area.isEmpty())
        return;
    for (const AssetPtr<StackTile>& tile : m_tileList->tileStack()->tilesIn(area))
        tile->waitRedispatch()->unlock();
}

void ViewFrame::release()
{
    if (m_tileList) {
        m_tileList->tryStopTiles(m_borderTiles);
        m_tileList->tryStopTiles(m_coreTiles);
    }
    {
        std::unique_lock<std::mutex> locker(m_mutex);
        m_condition.wait(locker, [this] { return !setupBusy; });
    }
    Retired tiles = takeTiles();
    giveBack(tiles);
}

ViewFrame::Retired ViewFrame::retire()
{
    bool queued = false;
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        queued = setupBusy;
    }
    if (queued) {
        release();
        return Retired();
    }
    // Stopping waits until the new request has grabbed its tiles: a tile
    // it shares with this frame must not be stopped under it.
    return takeTiles();
}

void ViewFrame::returnTiles(Retired& retired)
{
    if (retired.list) {
        retired.list->tryStopTiles(retired.border);
        retired.list->tryStopTiles(retired.core);
    }
    giveBack(retired);
}

ViewFrame::Retired ViewFrame::takeTiles()
{
    Retired tiles;
    tiles.list = m_tileList;
    tiles.core.swap(m_coreTiles);
    tiles.border.swap(m_borderTiles);
    m_roi = QRect();
    std::lock_guard<std::mutex> locker(m_mutex);
    m_finished = true;
    return tiles;
}

void ViewFrame::giveBack(Retired& tiles)
{
    if (tiles.list) {
        for (ViewTile* tile : qAsConst(tiles.core))
            tiles.list->returnTile(tile->index());
        for (ViewTile* tile : qAsConst(tiles.border))
            tiles.list->returnTile(tile->index());
    }
    tiles = Retired();
}
