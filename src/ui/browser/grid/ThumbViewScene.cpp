// The thumbnail view's scene: which cells exist as items (the visible ones
// at once, the look-ahead margin shortly after), the stack items that go
// with them, the visibility map the workers serve first, and the animation
// that glides cells to new places when the order changes.
#include "ui/browser/grid/ThumbView.h"

#include "catalog/engine/DbConnection.h"
#include "catalog/engine/DbManager.h"
#include "commands/selection/SelectionList.h"
#include "library/versions/VersionAllocator.h"
#include "library/versions/VersionAsset.h"
#include "tasks/memory/DbidNamedAllocator.h"
#include "tasks/memory/MemoryManager.h"
#include "tasks/threads/TMMangler.h"
#include "ui/browser/grid/StackItem.h"
#include "ui/browser/grid/ThumbCellUses.h"
#include "ui/browser/grid/ThumbController.h"
#include "ui/browser/grid/ThumbDataAsset.h"
#include "ui/filter/ThumbFilter.h"
#include "ui/browser/grid/ThumbItem.h"
#include "ui/browser/grid/ThumbLookAhead.h"
#include "ui/browser/grid/ThumbThumbAsset.h"

#include <mutex>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QVector>
#include <QTimeLine>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <utility>

namespace {
// The base priorities of the cells' requests (their versions, masters and
// pictures): the cells in sight above the cells the look-ahead thread makes
// for what comes into sight next, nearest first, and those above the placed
// cells out of sight. All of them stay above background work: an import's
// files and the catalog's queues run at 120,000, preview builds at 110,000.
constexpr int kVisiblePriority = 160000;
constexpr int kAheadPriority = 150000;
constexpr int kAheadSpan = 4000;
constexpr int kOutOfSightPriority = kAheadPriority - kAheadSpan - 1;
constexpr int kItemTop = 1000000;

// The base priority of a cell in sight or out of it.
int thumbCellPriority(bool inSight)
{
    return inSight ? kVisiblePriority : kOutOfSightPriority;
}
} // namespace

void ThumbAnimationTweener::setStep(double step)
{
    // Between its ends a glide keeps to whole pixels: there a cell paints
    // as it does at rest, its kept picture in one draw, where at a part of
    // a pixel every part of it was drawn again in each step, and a cell
    // that did not move in a step need not be painted again.
    QPointF at = startPos + (endPos - startPos) * step;
    if (step > 0 && step < 1)
        at = QPointF(std::round(at.x()), std::round(at.y()));
    item->setPos(at);
    const double alpha = startAlpha + (endAlpha - startAlpha) * step;
    if (alpha != item->alpha()) {
        item->setAlpha(alpha);
        item->update();
    }
}

void ThumbView::rangeOf(const QRectF& rect, int& first, int& last)
{
    if (m_mode == HorizontalStrip || m_mode == VerticalStrip) {
        first = indexAtPoint(rect.topLeft());
        last = indexAtPoint(rect.bottomRight());
        return;
    }
    const QSizeF cell = cellSize();
    const double pw = cell.width() + 2 * m_spacing;
    const double ph = cell.height() + 2 * m_spacing;
    auto at = [&](double x, double y) {
        return int(m_columns) * int((y - m_spacing) / ph) + int((x - m_spacing) / pw);
    };
    first = at(rect.x(), rect.y());
    last = at(rect.x() + rect.width(), rect.y() + rect.height());
}

void ThumbView::deleteItem(ThumbItem* item)
{
    m_thumbScene->removeItem(item);
    // Letting go of its records and assets takes locks the workers hold
    // and wakes the threads waiting on them, which then took the frame's
    // processor: in a frame the cell ends after it.
    if (m_inFrame) {
        m_endingAfterFrame.append(item);
        return;
    }
    retireItem(item);
}

void ThumbView::retireItem(ThumbItem* item)
{
    // The workers take their cells from the last publication: one that
    // still lists this cell is replaced before the cell's end is asked for,
    // which then waits only for the uses begun before.
    const std::shared_ptr<const ThumbPublishedCells> published = m_shared->uses.published();
    if (published && published->find(item->hid()) == item)
        publishCells();
    // Ending its requests and the last references to its version and
    // master assets (which may delete them) is most of a cell's end: on the
    // look-ahead thread, not in the frame.
    QVector<BaseAssetPtr> assets = item->retire();
    m_lookAhead->dispose(item, std::move(assets));
}

void ThumbView::frameShown()
{
    m_frameEndPosted = false;
    if (m_inFrame)
        return;
    m_lookAhead->setFraming(false);
    if (std::exchange(m_holdingWorkers, false))
        TMMangler::instance()->endFrame();
    const QVector<ThumbItem*> ending = std::exchange(m_endingAfterFrame, {});
    for (ThumbItem* item : ending)
        retireItem(item);
    if (m_sightFirst && sightPictured()) {
        m_sightFirst = false;
        m_restartOwed = true;
    }
    if (std::exchange(m_restartOwed, false))
        restartWorkers();
}

bool ThumbView::sightPictured() const
{
    // The map the workers were given: the cells in sight are those it
    // marks, where they land.
    const QMap<HID, bool> exposure = m_thumbAsset->exposureMap();
    for (auto it = exposure.cbegin(); it != exposure.cend(); ++it) {
        if (!it.value())
            continue;
        const ThumbItem* cell = m_shared->items.value(it.key());
        if (cell && !cell->pictureSettled())
            return false;
    }
    return true;
}

QVector<ThumbLookAheadCell> ThumbView::lookAheadCells(const QVector<FilterEntry>* entries, int vf, int vl, int from,
                                                       int to) const
{
    QVector<ThumbLookAheadCell> cells;
    if (!entries)
        return cells;
    cells.reserve(std::max(0, to - from + 1));
    auto consider = [&](int i) {
        const int entryIndex = m_positions.at(i);
        if (entryIndex < 0)
            return;
        const FilterEntry& entry = entries->at(entryIndex);
        if (entry.kind == FilterEntry::VersionEntry && entry.id != DbID() && !m_shared->items.contains(entry.hid))
            cells.append({entry.hid, entry.id, kAheadPriority - std::min(int(cells.size()), kAheadSpan)});
    };
    // Outward from the visible range, both ways by turns, so that the
    // cells nearest to sight come first whichever way the view moves.
    for (int d = 1; vl + d <= to || vf - d >= from; ++d) {
        if (vl + d <= to && vl + d >= 0)
            consider(vl + d);
        if (vf - d >= from && vf - d < m_positions.size())
            consider(vf - d);
    }
    return cells;
}

void ThumbView::publishCells(bool gone)
{
    auto cells = std::make_shared<ThumbPublishedCells>();
    if (!gone) {
        // The GUI thread alone changes the map: it reads it without the lock.
        const QMap<HID, ThumbItem*>& items = m_shared->items;
        cells->view = this;
        cells->lookAhead = m_lookAhead.get();
        cells->hids.reserve(size_t(items.size()));
        cells->cells.reserve(size_t(items.size()));
        cells->controlled.reserve(size_t(items.size()));
        for (auto it = items.cbegin(); it != items.cend(); ++it) {
            cells->hids.push_back(it.key());
            cells->cells.push_back(it.value());
            cells->controlled.push_back(it.value()->thumbController() != nullptr);
        }
        cells->exposure = m_thumbAsset->exposureMap();
        cells->sightOnly = m_sightFirst;
    }
    m_shared->uses.publish(std::move(cells));
}

void ThumbView::restartWorkers()
{
    publishCells();
    m_dataAsset->restart();
    m_thumbAsset->restart();
    if (!m_watcherTimer.isActive())
        m_watcherTimer.start(1000);
}

void ThumbView::placeItems(bool followup)
{
    std::unique_lock<std::mutex> locker(m_shared->m_itemMutex);
    if (m_blocked)
        return;
    const std::array<int, 4> ranges = cellRanges();
    if (!followup)
        m_placedRanges = ranges;
    int vf = ranges[0], vl = ranges[1], lf = ranges[2], ll = ranges[3];
    const int n = m_order.size();
    int first = followup ? lf : vf;
    int last = followup ? ll : vl;
    if (first < 0 || first >= n)
        first = 0;
    last = std::min(last, n - 1);
    lf = std::max(lf, 0);
    ll = std::min(ll, n - 1);
    const QVector<FilterEntry>* entries = m_filter ? m_filter->entries() : nullptr;
    const QHash<HID, AssetPtr<VersionAsset>> versions = versionsOfNewCells(entries, first, last);
    // The cells of a running glide keep to it: put at their places by a
    // scroll's placement, they jumped there and back at the next step of
    // the glide, and each jump repainted them all.
    QSet<const ThumbItem*> gliding;
    if (isAnimating()) {
        gliding.reserve(m_tweeners.size());
        for (const ThumbAnimationTweener* tweener : qAsConst(m_tweeners))
            gliding.insert(tweener->item);
    }
    for (int i = first; i <= last && entries; ++i) {
        const int entryIndex = m_positions.at(i);
        if (entryIndex < 0 || entries->at(entryIndex).kind != FilterEntry::VersionEntry)
            continue;
        const FilterEntry& entry = entries->at(entryIndex);
        ThumbItem* cell = addToScene(entry.hid, versions);
        if (!gliding.contains(cell))
            cell->setPos(rectOfIndex(i).topLeft());
        cell->setZValue(kItemTop - i);
        const DbID stack = entry.parentId;
        const bool top = m_filter->isAStack(stack) && m_stackTop.value(stack) == entry.hid;
        cell->setStackCount(top ? unsigned(m_filter->stackCount(stack)) : 0u);
        cell->show();
    }
    if (!followup) {
        // The cells of a running glide stay as they are until it ends. The
        // others go when they leave the look-ahead area, glide or not: an
        // import's batches each start a glide before the last one ended,
        // and the cells a scroll passed meanwhile piled up in the scene,
        // which every paint walks.
        for (auto it = m_shared->items.begin(); it != m_shared->items.end();) {
            if (gliding.contains(it.value())) {
                ++it;
                continue;
            }
            const int index = m_hidIndex.value(it.key(), -1);
            if (index < 0 || index < lf || index > ll) {
                ThumbItem* gone = it.value();
                it = m_shared->items.erase(it);
                deleteItem(gone);
            } else {
                // The look-ahead cells follow their places too: left to the
                // follow-up, a cell whose place moved (a zoom, a strip cell
                // before it that took its picture's shape) showed at its
                // old place over the cells in sight until then.
                it.value()->setPos(rectOfIndex(index).topLeft());
                it.value()->setZValue(kItemTop - index);
                // A cell that left sight gives way to those in it.
                const int priority = thumbCellPriority(index >= vf && index <= vl
                                                       && rectOfIndex(index).intersects(m_visibleRect));
                if (it.value()->basePriority() != priority)
                    it.value()->setBasePriority(priority);
                ++it;
            }
        }
    }
    updateStackItems();
    {
        // A screen each way, and three the way the view last moved: at a
        // page per frame, a cell is asked for three frames before it comes
        // into sight. With two, the threads fell behind, and the placement
        // made 5-23 % of the new cells itself.
        const int from = vf < 0 || vf >= n ? 0 : vf;
        const int to = std::min(vl, n - 1);
        const int span = std::max(0, to - from + 1);
        if (from != m_lastVisibleFirst && m_lastVisibleFirst >= 0)
            m_movingBack = from < m_lastVisibleFirst;
        m_lastVisibleFirst = from;
        m_lookAhead->hold(lookAheadCells(entries, from, to, std::max(0, from - (m_movingBack ? 3 : 1) * span),
                                         std::min(n - 1, to + (m_movingBack ? 1 : 3) * span)));
    }
    if (!followup)
        m_followupTimer.start(100);
    updateSceneRect();
    m_controller->setSize(QSize(m_thumbIndex, m_thumbIndex));
    QMap<HID, bool> exposure;
    for (auto it = m_shared->items.cbegin(); it != m_shared->items.cend(); ++it)
        exposure.insert(it.key(), it.value()->mapRectToScene(it.value()->cellRect()).intersects(m_visibleRect));
    m_dataAsset->setExposureMap(exposure);
    m_thumbAsset->setExposureMap(exposure);
    locker.unlock();
    if (m_inFrame)
        m_restartOwed = true;
    else
        restartWorkers();
}

void ThumbView::doFollowupPlacement()
{
    placeItems(true);
}

namespace {

// The versions of the ids, read together, by the cells they are for.
QHash<HID, AssetPtr<VersionAsset>> thumbViewReadVersions(const QVector<HID>& hids, const QVector<DbID>& ids)
{
    QHash<HID, AssetPtr<VersionAsset>> versions;
    VersionAllocator* allocator = VersionAllocator::instance();
    if (!allocator || hids.isEmpty())
        return versions;
    const QVector<BaseAssetPtr> found = allocator->findAssets(ids);
    versions.reserve(hids.size());
    for (int i = 0; i < hids.size(); ++i)
        versions.insert(hids.at(i), AssetPtr<VersionAsset>(found.at(i)));
    return versions;
}

// How long after another thread's write to a catalog the placement still
// leaves its reads to the checking thread. Between an import's batches its
// threads keep reading and locking the catalog: a frame's read contended
// with them for the connection's state and SQLite's lock of the file, and
// one of them that lost its processor while holding either kept the frame
// waiting a whole slice of a busy machine.
constexpr int kWrittenLatelyMs = 1000;

// Whether a read of these versions' rows would wait for another thread's
// write to their catalog, or contend with the writer's work between its
// transactions.
bool thumbViewReadWouldWait(const QVector<DbID>& ids)
{
    DbManager* manager = DbManager::instance();
    quint64 asked = 0;
    for (const DbID& id : ids) {
        if (id.catalog() == asked)
            continue;
        asked = id.catalog();
        DbConnection* connection = manager->connection(asked);
        if (connection && connection->writtenElsewhere(kWrittenLatelyMs))
            return true;
    }
    return false;
}

} // namespace

QHash<HID, AssetPtr<VersionAsset>> ThumbView::versionsOfNewCells(const QVector<FilterEntry>* entries, int first,
                                                                  int last)
{
    if (!entries)
        return {};
    QVector<HID> hids;
    QVector<DbID> ids;
    for (int i = first; i <= last; ++i) {
        const int entryIndex = m_positions.at(i);
        if (entryIndex < 0)
            continue;
        const FilterEntry& entry = entries->at(entryIndex);
        if (entry.kind != FilterEntry::VersionEntry || entry.id == DbID() || m_shared->items.contains(entry.hid))
            continue;
        hids.append(entry.hid);
        ids.append(entry.id);
    }
    return readVersionsOfNewCells(hids, ids);
}

QHash<HID, AssetPtr<VersionAsset>> ThumbView::versionsOfNewCells(const QList<HID>& cells)
{
    QVector<HID> hids;
    QVector<DbID> ids;
    for (const HID& hid : cells) {
        if (m_shared->items.contains(hid))
            continue;
        const FilterEntry entry = entryOf(hid);
        if (entry.id == DbID())
            continue;
        hids.append(hid);
        ids.append(entry.id);
    }
    return readVersionsOfNewCells(hids, ids);
}

QHash<HID, AssetPtr<VersionAsset>> ThumbView::readVersionsOfNewCells(const QVector<HID>& hids,
                                                                      const QVector<DbID>& ids)
{
    if (hids.isEmpty() || !thumbViewReadWouldWait(ids))
        return thumbViewReadVersions(hids, ids);
    // The look-ahead thread found most of them a moment ago; the check
    // takes away a version whose row went meanwhile, and gives the cells
    // without one theirs.
    const QVector<BaseAssetPtr> held = m_lookAhead->heldVersions(ids);
    QHash<HID, AssetPtr<VersionAsset>> versions;
    versions.reserve(hids.size());
    QVector<ThumbLookAheadCell> checks;
    checks.reserve(hids.size());
    for (int i = 0; i < hids.size(); ++i) {
        versions.insert(hids.at(i), AssetPtr<VersionAsset>(held.at(i)));
        m_versionsChecked.insert(hids.at(i), ids.at(i));
        checks.append({hids.at(i), ids.at(i), 0});
    }
    m_lookAhead->check(checks);
    return versions;
}

void ThumbView::takeCheckedVersions(const QVector<ThumbLookAheadCell>& cells, const QVector<BaseAssetPtr>& versions)
{
    bool taken = false;
    {
        std::unique_lock<std::mutex> locker(m_shared->m_itemMutex);
        for (int i = 0; i < cells.size() && i < versions.size(); ++i) {
            const ThumbLookAheadCell& checked = cells.at(i);
            auto asked = m_versionsChecked.find(checked.hid);
            if (asked == m_versionsChecked.end() || asked.value() != checked.id)
                continue;
            m_versionsChecked.erase(asked);
            // The cell takes what a read at its making would have given it,
            // also when its entry is out of the order for now (a filter, a
            // glide that empties the view): it may come back as it is.
            ThumbItem* cell = m_shared->items.value(checked.hid);
            if (!cell)
                continue;
            const AssetPtr<VersionAsset> version(versions.at(i));
            if (cell->version().get() != version.get()) {
                cell->setVersion(version);
                taken = true;
            }
        }
    }
    if (!taken)
        return;
    if (m_inFrame)
        m_restartOwed = true;
    else
        restartWorkers();
}

ThumbItem* ThumbView::addToScene(const HID& hid, const QHash<HID, AssetPtr<VersionAsset>>& versions)
{
    auto version = versions.constFind(hid);
    return version != versions.cend() ? addToScene(hid, *version) : addToScene(hid);
}

ThumbItem* ThumbView::addToScene(const HID& hid)
{
    if (m_shared->items.contains(hid))
        return addToScene(hid, AssetPtr<VersionAsset>());
    AssetPtr<VersionAsset> version;
    if (auto* allocator =
            dynamic_cast<DbidNamedAllocator*>(MemoryManager::instance()->getAllocatorByName(QStringLiteral("Version")))) {
        const FilterEntry entry = entryOf(hid);
        if (entry.id != DbID())
            version = AssetPtr<VersionAsset>(allocator->findAsset(entry.id));
    }
    return addToScene(hid, version);
}

ThumbItem* ThumbView::addToScene(const HID& hid, const AssetPtr<VersionAsset>& version)
{
    m_zoomAnchorIndex = -1;
    const int j = m_hidIndex.value(hid, 0);
    // A base priority set again unchanged would only have every task of
    // the cell work its priority out anew.
    const int priority = thumbCellPriority(j >= m_placedRanges[0] && j <= m_placedRanges[1]
                                           && rectOfIndex(j).intersects(m_visibleRect));
    if (ThumbItem* existing = m_shared->items.value(hid)) {
        if (existing->basePriority() != priority)
            existing->setBasePriority(priority);
        return existing;
    }
    // The look-ahead thread may have made the cell with this version
    // already, requests and all.
    ThumbItem* cell = m_lookAhead->takeCell(hid, version.get());
    if (cell) {
        cell->adopt(m_controller.get());
        if (cell->basePriority() != priority)
            cell->setBasePriority(priority);
    } else {
        cell = new ThumbItem(m_controller.get(), hid);
        cell->setBasePriority(priority);
        cell->setVersion(version);
    }
    m_shared->items.insert(hid, cell);
    if (m_selection->contains(hid)) {
        cell->setSelected(true);
        cell->setHot(m_selection->hot() == hid);
    }
    m_thumbScene->addItem(cell);
    return cell;
}

StackItem* ThumbView::addStackToScene(const DbID& stack)
{
    if (StackItem* existing = m_stackItems.value(stack))
        return existing;
    auto* item = new StackItem(this, stack);
    m_stackItems.insert(stack, item);
    m_thumbScene->addItem(item);
    item->setExpanded(m_filter && m_filter->stackIsOpen(stack));
    return item;
}

void ThumbView::updateStackItems()
{
    QSet<DbID> collected;
    for (auto it = m_shared->items.cbegin(); it != m_shared->items.cend(); ++it) {
        auto stack = m_hidStack.constFind(it.key());
        if (stack != m_hidStack.constEnd())
            collected.insert(*stack);
    }
    for (const DbID& stack : qAsConst(collected))
        addStackToScene(stack);
    for (const DbID& stack : m_stackMembers.uniqueKeys()) {
        StackItem* item = m_stackItems.value(stack);
        if (!item)
            continue;
        item->setExpanded(m_filter && m_filter->stackIsOpen(stack));
        // The multi-map returns the latest insertion first: newest first.
        item->setHids(m_stackMembers.values(stack));
    }
    for (auto it = m_shared->items.cbegin(); it != m_shared->items.cend(); ++it) {
        auto stack = m_hidStack.constFind(it.key());
        it.value()->setStackItem(stack != m_hidStack.constEnd() ? m_stackItems.value(*stack) : nullptr, false);
    }
    for (auto it = m_stackItems.begin(); it != m_stackItems.end();) {
        if (!collected.contains(it.key())) {
            m_thumbScene->removeItem(it.value());
            delete it.value();
            it = m_stackItems.erase(it);
        } else {
            ++it;
        }
    }
    m_zoomAnchorIndex = -1;
}

QPointF ThumbView::arrivalOf(const HID& hid)
{
    // An entry that comes out of a stack that was closed starts at the
    // stack's cell.
    const DbID parent = entryOf(hid).parentId;
    auto stackCell = m_prevStackIndex.constFind(parent);
    return stackCell != m_prevStackIndex.constEnd() ? prevRectOfIndex(*stackCell).topLeft() : positionOf(hid);
}

void ThumbView::animateItems()
{
    if (!m_container || m_blocked)
        return;
    if (!m_animate) {
        placeItems(false);
        return;
    }
    if (isAnimating()) {
        m_timeLine->stop();
        animationComplete(true);
    }
    QSet<HID> changed;
    // Only cells in sight before or after glide; the others jump to their
    // places (at 100,000 cells, every index's place was worked out, a
    // strip's from its table, and an import's batches kept some 150 cells
    // out of sight gliding in every frame). The fade of a folder just shown
    // takes the whole look-ahead area, whose cells come into sight first.
    const bool folderShown = prevCellCount() == 0;
    const QRectF& area = folderShown ? m_lookAheadRect : m_visibleRect;
    int from = 0;
    int to = -1;
    rangeOf(area, from, to);
    const int longer = std::max(m_order.size(), prevCellCount());
    from = std::max(0, from);
    to = std::min(to, longer - 1);
    for (int i = from; i <= to; ++i) {
        const HID before = prevHidAt(i);
        const HID now = m_order.value(i);
        if (before == now || !rectOfIndex(i).intersects(area))
            continue;
        if (before != HID())
            changed.insert(before);
        if (now != HID())
            changed.insert(now);
    }
    if (changed.isEmpty()) {
        placeItems(false);
        return;
    }
    QList<HID> ordered(changed.begin(), changed.end());
    std::sort(ordered.begin(), ordered.end());
    std::unique_lock<std::mutex> locker(m_shared->m_itemMutex);
    // The cells still to be made whose glide neither starts nor ends in
    // sight are made after those in sight, once the exposure of every
    // cell that takes part is known to need no other.
    const QSizeF cell = cellSize();
    auto inSight = [&](QPointF at) { return QRectF(at, cell).intersects(m_visibleRect); };
    QList<HID> now, unseen;
    for (const HID& h : qAsConst(ordered)) {
        const bool isShown = m_hidIndex.contains(h);
        const bool unmade = isShown && !m_shared->items.contains(h);
        const QPointF from = prevIndexOf(h) >= 0 ? prevPositionOf(h) : arrivalOf(h);
        if (unmade && !inSight(from) && !inSight(positionOf(h)))
            unseen.append(h);
        else
            now.append(h);
    }
    auto glide = [&](const QList<HID>& hids) {
        const QHash<HID, AssetPtr<VersionAsset>> versions = versionsOfNewCells(hids);
        for (const HID& h : hids) {
            const bool wasShown = prevIndexOf(h) >= 0;
            const bool isShown = m_hidIndex.contains(h);
            auto* tweener = new ThumbAnimationTweener;
            if (wasShown && isShown) {
                ThumbItem* cell = m_shared->items.value(h);
                if (!cell) {
                    cell = addToScene(h, versions);
                    cell->setPos(prevPositionOf(h));
                    cell->setAlpha(1.0);
                    cell->show();
                }
                tweener->item = cell;
                tweener->startPos = cell->pos();
                tweener->endPos = positionOf(h);
            } else if (wasShown) {
                ThumbItem* cell = m_shared->items.value(h);
                if (!cell) {
                    delete tweener;
                    continue;
                }
                QPointF target = cell->pos();
                auto stack = m_prevHidStack.constFind(h);
                if (stack != m_prevHidStack.constEnd() && m_stackIndex.contains(*stack))
                    target = rectOfIndex(m_stackIndex.value(*stack)).topLeft();
                m_leavingItems.append(cell);
                tweener->item = cell;
                tweener->startPos = cell->pos();
                tweener->endPos = target;
                tweener->endAlpha = 0.0;
            } else {
                const QPointF start = arrivalOf(h);
                ThumbItem* cell = addToScene(h, versions);
                cell->setPos(start);
                cell->setAlpha(0.0);
                cell->show();
                cell->setZValue(kItemTop - m_hidIndex.value(h));
                tweener->item = cell;
                tweener->startPos = start;
                tweener->endPos = positionOf(h);
                tweener->startAlpha = 0.0;
            }
            m_tweeners.append(tweener);
        }
    };
    // The time line starts before the cells in sight are made too: its
    // first step still comes after they are all there, at the same point
    // of the curve, and the photographer sees it sooner (making a folder's
    // cells in sight was half a millisecond).
    const bool emptying = m_order.isEmpty() && prevCellCount() > 0;
    m_timeLine->setDuration(emptying ? 250 : 500);
    m_timeLine->setCurrentTime(0);
    m_timeLine->start();
    m_sightFirst = folderShown;
    glide(now);
    for (StackItem* stack : qAsConst(m_stackItems))
        stack->hide();
    // Every unseen cell is new, so it glides.
    if (m_tweeners.isEmpty() && unseen.isEmpty()) {
        m_timeLine->stop();
        locker.unlock();
        animationComplete(false);
        return;
    }
    if (emptying)
        m_blocked = true;
    glide(unseen);
    m_controller->setSize(QSize(m_thumbIndex, m_thumbIndex));
    // The workers serve visible cells first, but the cells made for the
    // glide are not in the map of the last placement, which comes only when
    // the glide ends: without a new map they would be served in entry order
    // while the glide runs. A gliding cell counts where it lands; a leaving
    // one not at all.
    QMap<HID, bool> exposure;
    for (auto it = m_shared->items.cbegin(); it != m_shared->items.cend(); ++it) {
        const bool landsVisible = m_hidIndex.contains(it.key())
            && it.value()->cellRect().translated(positionOf(it.key())).intersects(m_visibleRect);
        exposure.insert(it.key(), landsVisible);
    }
    m_dataAsset->setExposureMap(exposure);
    m_thumbAsset->setExposureMap(exposure);
    locker.unlock();
    restartWorkers();
}

void ThumbView::setStep(qreal step)
{
    for (ThumbAnimationTweener* tweener : qAsConst(m_tweeners))
        tweener->setStep(step);
}

void ThumbView::animationComplete()
{
    animationComplete(false);
}

void ThumbView::animationComplete(bool restarting)
{
    // Over, or cut short by another: the cells out of sight wait no more.
    m_sightFirst = false;
    setStep(1.0);
    qDeleteAll(m_tweeners);
    m_tweeners.clear();
    {
        std::unique_lock<std::mutex> locker(m_shared->m_itemMutex);
        for (ThumbItem* cell : qAsConst(m_leavingItems)) {
            // A leaving cell may have come back into the order meanwhile.
            if (m_shared->items.value(cell->hid()) == cell)
                m_shared->items.remove(cell->hid());
            deleteItem(cell);
        }
        m_leavingItems.clear();
        updateStackItems();
    }
    for (StackItem* stack : qAsConst(m_stackItems))
        stack->show();
    if (m_blocked || m_pending) {
        m_blocked = false;
        const bool owed = m_pending;
        m_pending = false;
        if (owed) {
            assignPositions();
            updateSceneRect();
        }
    }
    if (!restarting) {
        placeItems(false);
        selectSpecialVersions();
        selectItemsToSelect();
        // The folder just opened took the spare filter: the next one's is
        // made once this placement is painted.
        if (!m_spareFilter)
            QTimer::singleShot(0, this, &ThumbView::prepareSpareFilter);
    }
}
