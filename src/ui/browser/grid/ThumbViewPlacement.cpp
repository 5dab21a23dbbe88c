// The thumbnail view's screen order and cell geometry: the filter's output
// turned into screen cells (with the gaps that start an open stack on a new
// grid row), grid rectangles by arithmetic on the index, and strip
// rectangles accumulated along the strip and kept by entry.
#include "ui/browser/grid/ThumbView.h"

#include "commands/undo/SelectionRecord.h"
#include "library/containers/NContainerAsset.h"
#include "tasks/store/AssetManager.h"
#include "tasks/memory/ItemSizeTable.h"
#include "ui/browser/grid/ThumbController.h"
#include "ui/filter/ThumbFilter.h"
#include "ui/browser/grid/ThumbItem.h"

#include <QCoreApplication>
#include <QSet>
#include <QToolBar>

#include <algorithm>
#include <limits>

void ThumbView::assignPositions()
{
    if (m_blocked) {
        m_pending = true;
        return;
    }
    if (!m_container || !m_filter)
        return;
    if (!placeChangedEntries())
        placeAllEntries();
    const QVector<FilterEntry>* entries = m_filter->entries();
    m_placedFilter = m_filter;
    m_placedSerial = m_filter->outputChange().serial;
    m_placedEntries = entries ? entries->size() : 0;
    m_placedWhole = entries && m_filter->shownCount() == entries->size();
    updatePositionInfo();
    animateItems();
    emit thumbPositionsChanged();
}

void ThumbView::placeAllEntries()
{
    m_prevDerived = false;
    // The last placement's vectors and table are kept, this one's refilled
    // in the blocks they held before (a copy would be detached and thrown
    // away at once).
    m_prevPositions.swap(m_positions);
    m_prevHidIndex.swap(m_hidIndex);
    m_prevOrder.swap(m_order);
    m_prevStackIndex = m_stackIndex;
    m_prevHidStack = m_hidStack;
    m_positions.clear();
    m_order.clear();
    m_stackIndex.clear();
    m_hidStack.clear();
    m_stackMembers.clear();
    m_prevColumns = m_columns;

    const QSizeF cell = cellSize();
    switch (m_mode) {
    case HorizontalStrip:
        m_columns = std::numeric_limits<unsigned>::max();
        break;
    case Grid:
        m_columns = std::max(1u, unsigned(m_visibleRect.width() / (cell.width() + 2 * m_spacing)));
        break;
    default:
        m_columns = 1;
        break;
    }
    m_controller->mode = m_mode;

    const QVector<FilterEntry>* entries = m_filter->entries();
    const int m = entries ? std::min(m_filter->shownCount(), entries->size()) : 0;
    m_positions.reserve(m);
    m_order.reserve(m);
    const DbID ownFolder = m_container->isSingleFolder() ? m_container->singleFolder() : DbID();
    QSet<DbID> seen;
    unsigned c = 0;
    for (int k = 0; k < m; ++k) {
        const FilterEntry& e = entries->at(k);
        if (e.kind != FilterEntry::VersionEntry)
            continue;
        const DbID p = e.parentId;
        if (p != ownFolder && m_filter->isAStack(p)) {
            m_stackMembers.insert(p, e.hid);
            m_hidStack.insert(e.hid, p);
            const bool first = !seen.contains(p);
            if (first)
                m_stackTop.insert(p, e.hid);
            const bool open = m_filter->stackIsOpen(p);
            if (open && first) {
                unsigned run = 0;
                for (int j = k; j < m && entries->at(j).parentId == p; ++j)
                    ++run;
                const unsigned r = c % m_columns;
                if (r != 0 && r + run > m_columns) {
                    for (unsigned gap = r; gap < m_columns; ++gap) {
                        m_positions.append(-1);
                        m_order.append(HID());
                        ++c;
                    }
                }
            }
            if (!open && !first)
                continue;
            if (first) {
                m_stackIndex.insert(p, int(c));
                seen.insert(p);
            }
        }
        m_positions.append(k);
        m_order.append(e.hid);
        ++c;
    }
    // Filled from the whole order at once, which overlaps the table's
    // cache misses (see HidIndexTable).
    m_hidIndex.assign(m_order);
}

bool ThumbView::placeChangedEntries()
{
    // An import's batch adds a few hundred entries to an output of 100,000;
    // laid out anew, every batch cost the GUI thread a walk of them all and
    // a refill of the index table. Without stacks every version entry has
    // a cell of its own in output order, whatever the columns, so the cells
    // before the first changed entry keep their indices and those after the
    // last one move by as many cells as the change added.
    if (m_mode != Grid || !m_placedWhole || m_placedFilter != m_filter)
        return false;
    const ThumbFilter::OutputChange& change = m_filter->outputChange();
    const QVector<FilterEntry>* entries = m_filter->entries();
    if (change.base == 0 || change.base != m_placedSerial || !entries || m_filter->shownCount() != entries->size())
        return false;
    if (m_filter->hasStacks() || !m_hidStack.isEmpty() || !m_stackIndex.isEmpty())
        return false;
    const int before = m_placedEntries;
    const int now = entries->size();
    if (change.first + change.tail > std::min(before, now))
        return false;

    m_prevStackIndex = m_stackIndex;
    m_prevHidStack = m_hidStack;
    m_prevColumns = m_columns;
    const QSizeF cell = cellSize();
    m_columns = std::max(1u, unsigned(m_visibleRect.width() / (cell.width() + 2 * m_spacing)));
    m_controller->mode = m_mode;

    auto screenIndexOf = [&](int entry) {
        return int(std::lower_bound(m_positions.cbegin(), m_positions.cend(), entry) - m_positions.cbegin());
    };
    const int split = screenIndexOf(change.first);
    const int rest = screenIndexOf(before - change.tail);
    QVector<int> middlePositions;
    QVector<HID> middleOrder;
    for (int k = change.first; k < now - change.tail; ++k) {
        const FilterEntry& e = entries->at(k);
        if (e.kind != FilterEntry::VersionEntry)
            continue;
        middlePositions.append(k);
        middleOrder.append(e.hid);
    }
    const int oldMiddle = rest - split;
    const int newMiddle = middleOrder.size();
    const int moved = newMiddle - oldMiddle;

    m_prevDerived = true;
    m_prevSplit = split;
    m_prevMiddleCount = oldMiddle;
    m_newMiddleCount = newMiddle;
    m_prevMiddleOrder = m_order.mid(split, oldMiddle);
    m_prevMiddle.clear();
    for (int i = 0; i < oldMiddle; ++i)
        m_prevMiddle.insert(m_prevMiddleOrder.at(i), split + i);

    for (const HID& hid : qAsConst(m_prevMiddleOrder))
        m_hidIndex.remove(hid);
    // The cells from `rest` on are those after the change, and the old
    // middle's are out of the table: what holds an index from `rest` on
    // is exactly one of them.
    m_hidIndex.shiftFrom(rest, moved);
    for (int i = 0; i < newMiddle; ++i)
        m_hidIndex.insert(middleOrder.at(i), split + i);

    if (moved > 0) {
        m_order.insert(rest, moved, HID());
        m_positions.insert(rest, moved, 0);
    } else if (moved < 0) {
        m_order.remove(split + newMiddle, -moved);
        m_positions.remove(split + newMiddle, -moved);
    }
    std::copy(middleOrder.cbegin(), middleOrder.cend(), m_order.begin() + split);
    std::copy(middlePositions.cbegin(), middlePositions.cend(), m_positions.begin() + split);
    const int entryShift = now - before;
    if (entryShift != 0) {
        for (auto it = m_positions.begin() + split + newMiddle; it != m_positions.end(); ++it)
            *it += entryShift;
    }
    return true;
}

int ThumbView::prevIndexOf(const HID& hid) const
{
    if (!m_prevDerived)
        return m_prevHidIndex.value(hid, -1);
    const int index = m_hidIndex.value(hid, -1);
    if (index >= 0 && index < m_prevSplit)
        return index;
    if (index >= m_prevSplit + m_newMiddleCount)
        return index - (m_newMiddleCount - m_prevMiddleCount);
    return m_prevMiddle.value(hid, -1);
}

HID ThumbView::prevHidAt(int index) const
{
    if (!m_prevDerived)
        return m_prevOrder.value(index);
    if (index < 0 || index >= prevCellCount())
        return HID();
    if (index < m_prevSplit)
        return m_order.value(index);
    if (index < m_prevSplit + m_prevMiddleCount)
        return m_prevMiddleOrder.value(index - m_prevSplit);
    return m_order.value(index + m_newMiddleCount - m_prevMiddleCount);
}

int ThumbView::prevCellCount() const
{
    return m_prevDerived ? m_order.size() - (m_newMiddleCount - m_prevMiddleCount) : m_prevOrder.size();
}

void ThumbView::updatePositionInfo()
{
    if (m_mode != HorizontalStrip && m_mode != VerticalStrip)
        return;
    int k = 0;
    while (k < m_order.size() && k < m_prevOrder.size() && m_order.at(k) == m_prevOrder.at(k))
        ++k;
    for (int i = k; i < m_prevOrder.size(); ++i)
        m_positionTable.remove(m_prevOrder.at(i));
    const int t = int(m_spacing);
    for (int j = 0; j < k; ++j) {
        const HID hid = m_order.at(j);
        if (hid == HID())
            continue;
        auto it = m_positionTable.find(hid);
        if (it == m_positionTable.end()) {
            m_positionTable.clear();
            return;
        }
        if (it->mode == m_mode && it->thumbIndex == m_thumbIndex && it->index == j)
            continue;
        const QSize size = stripCellSize(it->imageSize, it->autoRotate);
        QPointF at(t, t);
        AssetItemPositionInfo previous;
        if (j > 0 && positionInfoOfIndex(previous, j - 1)) {
            const QRectF& p = previous.rect;
            at = m_mode == VerticalStrip ? QPointF(t, int(2 * m_spacing + p.y() + p.height()))
                                         : QPointF(int(2 * m_spacing + p.x() + p.width()), t);
        }
        it = m_positionTable.find(hid);
        it->rect = QRectF(at, QSizeF(size));
        it->index = j;
        it->mode = m_mode;
        it->thumbIndex = m_thumbIndex;
    }
}

QSize ThumbView::stripCellSize(QSize image, bool upright) const
{
    // As the cell lays itself out: one whose picture has no size yet (none
    // came, or none is known) fills the box. Placed by the picture's
    // minimum instead, it lay over the cells after it until its picture
    // came.
    const QSize box(m_thumbIndex, m_thumbIndex);
    if (image.width() <= 0 || image.height() <= 0)
        return box;
    double scale = 0;
    return ThumbController::CalculateThumbSize(image, box, upright, m_mode, scale);
}

bool ThumbView::positionInfoOfIndex(AssetItemPositionInfo& info, int index)
{
    const int n = m_order.size();
    if (index < 0 || index >= n || m_order.at(index) == HID())
        return false;
    // A place counts only for the index, mode and size it was worked out
    // for: one kept from another mode or size (the grid in between never
    // touches the table) put a cell at its old strip's place.
    auto inPlace = [&](const AssetItemPositionInfo& place, int at) {
        return place.index == at && place.mode == m_mode && place.thumbIndex == m_thumbIndex;
    };
    const HID target = m_order.at(index);
    auto found = m_positionTable.constFind(target);
    if (found != m_positionTable.constEnd() && inPlace(*found, index)) {
        info = *found;
        return true;
    }
    // Back to the nearest cell that is in place, then forward from it.
    int k = index;
    while (k > 0) {
        --k;
        const HID hid = m_order.at(k);
        if (hid == HID())
            return false;
        auto it = m_positionTable.constFind(hid);
        if (it != m_positionTable.constEnd() && inPlace(*it, k))
            break;
        if (k == 0)
            break;
    }
    const int t = int(m_spacing);
    ItemSizeTable& sizes = AssetManager::instance()->itemSizeTable();
    QRectF previous;
    for (int j = k; j <= index; ++j) {
        const HID hid = m_order.at(j);
        if (hid == HID())
            return false;
        auto it = m_positionTable.find(hid);
        if (it == m_positionTable.end() || !inPlace(*it, j)) {
            ItemSizeTable::ItemSize known;
            known.autoRotate = true;
            sizes.get(hid, &known);
            const QSize image(int(known.width), int(known.height));
            const QSize size = stripCellSize(image, known.autoRotate);
            QPointF at(t, t);
            if (j > 0) {
                at = m_mode == VerticalStrip
                         ? QPointF(t, int(2 * m_spacing + previous.y() + previous.height()))
                         : QPointF(int(2 * m_spacing + previous.x() + previous.width()), t);
            }
            AssetItemPositionInfo fresh;
            fresh.imageSize = image;
            fresh.rect = QRectF(at, QSizeF(size));
            fresh.index = j;
            fresh.mode = m_mode;
            fresh.thumbIndex = m_thumbIndex;
            fresh.autoRotate = known.autoRotate;
            it = m_positionTable.insert(hid, fresh);
        }
        previous = it->rect;
    }
    info = m_positionTable.value(target);
    return true;
}

void ThumbView::refreshPositionInfoOfThumbItem(ThumbItem* item)
{
    if (m_mode != HorizontalStrip && m_mode != VerticalStrip)
        return;
    const HID u = item->hid();
    auto it = m_positionTable.find(u);
    if (it == m_positionTable.end())
        return;
    const int j = m_hidIndex.value(u, 0);
    const QRectF stored = it->rect;
    const int w = int(stored.width());
    const int h = int(stored.height());
    const QRectF bounds = item->cellRect();
    const int W = int(bounds.width());
    const int H = int(bounds.height());
    if (m_mode == HorizontalStrip && H != h)
        return;
    if (m_mode == VerticalStrip && W != w)
        return;
    if (W == w && H == h)
        return;
    const QImage image = item->image();
    ItemSizeTable::ItemSize size;
    size.width = unsigned(image.width());
    size.height = unsigned(image.height());
    size.autoRotate = item->isAutoRotate();
    AssetManager::instance()->itemSizeTable().set(u, size);
    it->imageSize = image.size();
    it->rect = QRectF(stored.x(), stored.y(), W, H);
    it->index = j;
    it->mode = m_mode;
    it->thumbIndex = m_thumbIndex;
    it->autoRotate = size.autoRotate;

    const int t = int(m_spacing);
    QPointF next = m_mode == VerticalStrip ? QPointF(t, int(2 * m_spacing + stored.y() + H))
                                           : QPointF(int(2 * m_spacing + stored.x() + W), t);
    for (int i = j + 1; i < m_order.size(); ++i) {
        auto follow = m_positionTable.find(m_order.at(i));
        if (follow == m_positionTable.end() || follow->rect.topLeft() == next)
            break;
        follow->rect.moveTopLeft(next);
        follow->index = i;
        follow->mode = m_mode;
        follow->thumbIndex = m_thumbIndex;
        next = m_mode == VerticalStrip ? QPointF(t, int(next.y() + follow->rect.height() + 2 * m_spacing))
                                       : QPointF(int(next.x() + follow->rect.width() + 2 * m_spacing), t);
    }
    if (m_placeEventArmed) {
        m_placeEventArmed = false;
        QCoreApplication::postEvent(this, new PlaceEvent);
    }
}

QRectF ThumbView::rectOfIndex(int index)
{
    if (m_mode == HorizontalStrip || m_mode == VerticalStrip) {
        AssetItemPositionInfo info;
        return positionInfoOfIndex(info, index) ? info.rect : QRectF();
    }
    const QSizeF cell = cellSize();
    const unsigned i = unsigned(std::max(0, index));
    const unsigned col = i % m_columns;
    const unsigned row = i / m_columns;
    return QRectF(col * (cell.width() + 2 * m_spacing) + m_spacing, row * (cell.height() + 2 * m_spacing) + m_spacing,
                  cell.width(), cell.height());
}

QRectF ThumbView::prevRectOfIndex(int index)
{
    if (m_mode == HorizontalStrip || m_mode == VerticalStrip)
        return rectOfIndex(index);
    const QSizeF cell = cellSize();
    const unsigned i = unsigned(std::max(0, index));
    const unsigned columns = std::max(1u, m_prevColumns);
    return QRectF((i % columns) * (cell.width() + 2 * m_spacing) + m_spacing,
                  (i / columns) * (cell.height() + 2 * m_spacing) + m_spacing, cell.width(), cell.height());
}

QRectF ThumbView::rectOf(const HID& hid)
{
    const int index = m_hidIndex.value(hid, -1);
    return index < 0 ? QRectF() : rectOfIndex(index);
}

QPointF ThumbView::positionOf(const HID& hid)
{
    return m_hidIndex.contains(hid) ? rectOf(hid).topLeft() : QPointF();
}

QPointF ThumbView::prevPositionOf(const HID& hid)
{
    const int index = prevIndexOf(hid);
    return index < 0 ? QPointF() : prevRectOfIndex(index).topLeft();
}

FilterEntry ThumbView::entryOf(const HID& hid) const
{
    const int index = m_hidIndex.value(hid, -1);
    const int entry = m_positions.value(index, -1);
    const QVector<FilterEntry>* entries = m_filter ? m_filter->entries() : nullptr;
    return entries && entry >= 0 && entry < entries->size() ? entries->at(entry) : FilterEntry();
}

HID ThumbView::hidAt(int index) const
{
    return index >= 0 && index < m_order.size() ? m_order.at(index) : HID();
}

int ThumbView::gridIndexAt(QPointF point) const
{
    const QSizeF cell = cellSize();
    return int(point.x() / (cell.width() + 2 * m_spacing)) +
           int(m_columns) * int(point.y() / (cell.height() + 2 * m_spacing));
}

int ThumbView::indexAtPoint(QPointF point)
{
    if (m_mode != HorizontalStrip && m_mode != VerticalStrip)
        return gridIndexAt(point);
    // Cells end further along the strip the later they come, so the first
    // cell that ends beyond the point is found by bisection.
    const int n = m_order.size();
    const bool vertical = m_mode == VerticalStrip;
    auto endsBeyond = [&](int i) {
        AssetItemPositionInfo info;
        if (!positionInfoOfIndex(info, i))
            return false;
        return vertical ? point.y() < info.rect.y() + info.rect.height() : point.x() < info.rect.x() + info.rect.width();
    };
    int low = 0;
    int high = n;
    while (low < high) {
        const int mid = low + (high - low) / 2;
        if (endsBeyond(mid))
            high = mid;
        else
            low = mid + 1;
    }
    return low < n ? low : n - 1;
}

QList<SelectionRecord> ThumbView::screenOrder(const QList<SelectionRecord>& records) const
{
    QList<QPair<int, int>> shown;
    QList<SelectionRecord> rest;
    for (int i = 0; i < records.size(); ++i) {
        const int index = m_hidIndex.value(records.at(i).hid, -1);
        if (index < 0)
            rest.append(records.at(i));
        else
            shown.append({index, i});
    }
    std::sort(shown.begin(), shown.end());
    QList<SelectionRecord> out;
    for (const auto& pair : qAsConst(shown))
        out.append(records.at(pair.second));
    out.append(rest);
    return out;
}

void ThumbView::updateSceneRect()
{
    const int n = m_order.size();
    const QSize bar = m_zoomBar ? m_zoomBar->size() : QSize(0, 0);
    qreal width = m_visibleRect.width();
    qreal height = m_visibleRect.height();
    if (n > 0) {
        const QRectF last = rectOfIndex(n - 1);
        switch (m_mode) {
        case HorizontalStrip:
            width = last.right() + m_spacing + bar.width();
            height = last.bottom() + m_spacing;
            break;
        case VerticalStrip:
            width = last.right() + m_spacing;
            height = last.bottom() + m_spacing + bar.height();
            break;
        default:
            width = rectOfIndex(int(std::min<unsigned>(m_columns, unsigned(std::numeric_limits<int>::max())) - 1))
                        .right() +
                    m_spacing;
            height = last.bottom() + m_spacing + bar.height();
            break;
        }
    }
    width = std::max(width, m_visibleRect.width());
    height = std::max(height, m_visibleRect.height());
    m_thumbScene->setSceneRect(0, 0, width, height);
}
