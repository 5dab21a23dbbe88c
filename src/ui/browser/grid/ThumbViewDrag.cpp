// Reordering by drag and drop inside the grid of one catalog folder: a
// marker shows the gap under the pointer (and whether the drop joins the
// stack on one side of it), and the drop stores the new order as the
// folder's custom order in one undoable step.
#include "ui/browser/grid/ThumbView.h"

#include "catalog/joined/CatalogTables.h"
#include "catalog/joined/ContainerTable.h"
#include "commands/selection/Commander.h"
#include "commands/selection/SelectionList.h"
#include "commands/selection/ThumbOrderCommand.h"
#include "core/base/BError.h"
#include "core/base/ContainerChildItem.h"
#include "library/containers/NContainerAsset.h"
#include "ui/browser/parts/InsertionItem.h"
#include "ui/filter/ThumbFilter.h"

#include <QDebug>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>

#include <cmath>
#include <cstdlib>

namespace {

const SelectionMime* thumbDragMime(const QMimeData* data)
{
    return qobject_cast<const SelectionMime*>(data);
}

} // namespace

DbID ThumbView::stackAtCell(int index) const
{
    if (index < 0 || index >= m_order.size() || cellIsEmpty(index) || !m_filter)
        return DbID();
    const DbID parent = entryOf(m_order.at(index)).parentId;
    return m_filter->isAStack(parent) ? parent : DbID();
}

bool ThumbView::dropsAllowed() const
{
    // Only the plain view of one folder has an order of its own to change:
    // not a search, a metadata selection, a recursive view or a filter.
    if (!m_filter)
        return true;
    return m_container && m_container->isSingleFolder() && !m_filter->m_filterSpec.isActive();
}

void ThumbView::dragEnterEvent(QDragEnterEvent* event)
{
    if (thumbDragMime(event->mimeData()) && dropsAllowed())
        event->acceptProposedAction();
    else
        event->ignore();
}

void ThumbView::dragMoveEvent(QDragMoveEvent* event)
{
    if (m_mode != Grid || !thumbDragMime(event->mimeData()) || !dropsAllowed()) {
        event->ignore();
        return;
    }
    const QSizeF cell = cellSize();
    const double w = cell.width();
    const double h = cell.height();
    const double s = m_spacing;
    const int cols = int(std::max(1u, m_columns));
    const int n = m_order.size();
    if (!m_insertionItem) {
        m_insertionItem = new InsertionItem(cols == 1 ? w : h, cols == 1);
        m_insertionItem->setZValue(1000000);
        m_thumbScene->addItem(m_insertionItem);
    }
    const QPointF at = mapToScene(event->pos());
    const double x = at.x();
    const double y = at.y();
    const int hx = int(x / (w / 2 + s));
    const int hy = int(y / (h / 2 + s));
    int col = 0;
    int row = 0;
    int dist = 0;
    if (cols > 1) {
        col = (hx + 1) / 2;
        row = hy / 2;
        dist = std::abs(int(col * (w + 2 * s) - x));
    } else {
        col = hx / 2;
        row = (hy + 1) / 2;
        dist = std::abs(int(row * (h + 2 * s) - y));
    }
    int index = cols * row + col;
    int side = InsertionItem::Gap;
    if (index > n) {
        index = n;
        row = n / cols;
        col = n % cols;
        side = InsertionItem::After;
    } else {
        // Over the cell after the gap or the one before it.
        side = ((cols > 1 ? hx : hy) % 2 == 0) ? InsertionItem::After : InsertionItem::Before;
        while (index > 0 && cellIsEmpty(index - 1) && col >= 1) {
            --index;
            --col;
            side = InsertionItem::After;
        }
    }
    if (cols == 1)
        col = 0;
    if (dist < s)
        side = InsertionItem::Gap;
    const DbID before = stackAtCell(index - 1);
    const DbID after = index < n ? stackAtCell(index) : DbID();
    if (before == after) {
        // Inside one open stack the gap stays in it; at a row's ends it
        // belongs to the stack's cell on that row.
        side = !before.isComplete() ? InsertionItem::Gap
               : col == cols        ? InsertionItem::Before
               : col == 0           ? InsertionItem::After
                                    : InsertionItem::Gap;
    } else if ((!before.isComplete() && side == InsertionItem::Before)
               || (!after.isComplete() && side == InsertionItem::After)) {
        side = InsertionItem::Gap;
    }
    if (cols > 1)
        m_insertionItem->setPos(int(col * (w + 2 * s)), int(row * (h + 2 * s) + s + h / 2));
    else
        m_insertionItem->setPos(int(w / 2 + s), int(row * (h + 2 * s)));
    m_insertionItem->m_side = side;
    m_insertionItem->update();
    m_insertionIndex = index;
    event->acceptProposedAction();
}

void ThumbView::dragLeaveEvent(QDragLeaveEvent* event)
{
    removeInsertionItem();
    event->accept();
}

void ThumbView::removeInsertionItem()
{
    delete m_insertionItem;
    m_insertionItem = nullptr;
}

void ThumbView::dropEvent(QDropEvent* event)
{
    const SelectionMime* mime = thumbDragMime(event->mimeData());
    if (!m_insertionItem || !mime) {
        event->ignore();
        return;
    }
    try {
        if (dropThumbs(*mime))
            event->acceptProposedAction();
        else
            event->ignore();
    } catch (const BError& error) {
        qWarning() << "ThumbView::dropEvent:" << error.errorMessage();
        Commander::instance()->showMessage(tr("Unable to drag and drop thumbnails."), 2.0, true);
        event->ignore();
    } catch (int code) {
        qWarning() << "ThumbView::dropEvent: the order command failed" << code;
        Commander::instance()->showMessage(tr("Unable to drag and drop thumbnails."), 2.0, true);
        event->ignore();
    }
    removeInsertionItem();
}

bool ThumbView::dropThumbs(const SelectionMime& mime)
{
    const int side = m_insertionItem->m_side;
    const int index = m_insertionIndex;
    const int n = m_order.size();
    const DbID before = stackAtCell(index - 1);
    const DbID after = index < n ? stackAtCell(index) : DbID();
    DbID target;
    if (before != after && (index < 1 || side != InsertionItem::Before))
        target = index < n && side == InsertionItem::After ? after : DbID();
    else
        target = before;

    ContainerTable& entries = CatalogTables::instance().containerTable();
    DbID container;
    QList<HID> list;
    int position = -1;
    if (!target.isComplete()) {
        if (m_container && m_container->isSingleFolder())
            container = m_container->singleFolder();
        for (int i = 0; i < n; ++i) {
            const HID hid = m_order.at(i);
            if (hid == HID()) {
                if (i == index)
                    position = list.size();
                continue;
            }
            const auto stack = m_hidStack.constFind(hid);
            if (stack == m_hidStack.constEnd()) {
                list.append(hid);
            } else if (m_stackTop.value(stack.value()) == hid) {
                // A stack counts once, as its own entry in the folder.
                ContainerChildItem own;
                own.childID = stack.value();
                if (entries.getItemById(own) && own.hid.isComplete())
                    list.append(own.hid);
                else
                    qDebug() << "ThumbView::dropThumbs: no folder entry of stack" << stack.value();
            }
            if (i == index)
                position = list.size() - 1;
        }
        if (position < 0)
            position = list.size();
    } else {
        container = target;
        const int first = m_hidIndex.value(m_stackTop.value(target), 0);
        position = index - first;
        for (int i = first; i < n; ++i) {
            if (cellIsEmpty(i))
                continue;
            if (entryOf(m_order.at(i)).parentId != target)
                break;
            list.append(m_order.at(i));
        }
    }
    const int sortField = m_filter ? m_filter->m_sort1 : 0;
    bool reorder = true;
    if (sortField != ThumbOrderCommand::kCustomSort) {
        for (const SelectionRecord& record : mime.list().selected()) {
            ContainerChildItem entry;
            entry.hid = record.hid;
            // A handle without a row reads as success: only a child read
            // back tells the row is there.
            if (!entries.getItemByHid(entry) || !entry.childID.isComplete()) {
                qDebug() << "Couldn't get item for ThumbOrderCommand";
                return false;
            }
            // Leaving an open stack keeps the shown sort.
            if (m_filter && m_filter->isAStack(entry.id) && m_filter->stackIsOpen(entry.id) && entry.id != target) {
                reorder = false;
                break;
            }
        }
    }
    auto* command = new ThumbOrderCommand(container, list, position, sortField, mime.list(), reorder);
    command->setText(tr("Thumbnail Order"));
    Commander::instance()->push(command);
    return true;
}
