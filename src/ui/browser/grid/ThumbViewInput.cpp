// The thumbnail view's keys, wheel and change notices: the arrows and paging
// keys step the hot entry from cell to cell as clicks would (so each step is
// one undoable selection step carrying the pressed modifiers), a wheel with
// a modifier zooms, and settings or file changes of shown versions reach
// their cells.
#include "ui/browser/grid/ThumbView.h"

#include "commands/selection/SelectionList.h"
#include "core/state/Globals.h"
#include "library/versions/VersionAsset.h"
#include "ui/filter/ThumbFilter.h"
#include "ui/browser/grid/ThumbItem.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QSet>
#include <QSettings>
#include <QSlider>
#include <QWheelEvent>

#include <algorithm>

namespace {

int thumbViewScrollLines()
{
    return globals ? globals->settings.value(QStringLiteral("/Preferences/General/ScrollLines"), 10).toInt() : 10;
}

bool thumbViewWheelUpZoomsIn()
{
    return globals ? globals->settings.value(QStringLiteral("/Preferences/wheelUpZoomsIn"), true).toBool() : true;
}

} // namespace

bool ThumbView::cellIsEmpty(int index) const
{
    return m_positions.value(index, -1) < 0 || m_order.value(index) == HID();
}

void ThumbView::keyPressEvent(QKeyEvent* event)
{
    const bool shown = isVisible();
    const Qt::KeyboardModifiers modifiers = shown ? event->modifiers() : Qt::NoModifier;
    const int key = event->key();
    const bool paging = key == Qt::Key_Home || key == Qt::Key_End || key == Qt::Key_PageUp || key == Qt::Key_PageDown;
    const bool arrow = key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
    if (!paging && !arrow) {
        QGraphicsView::keyPressEvent(event);
        return;
    }
    m_zoomAnchorIndex = -1;
    event->accept();
    const int n = m_order.size();
    if (paging && shown) {
        // A shown browser pages its scroll bar; the selection stays.
        QScrollBar* bar = m_mode == HorizontalStrip ? horizontalScrollBar() : verticalScrollBar();
        switch (key) {
        case Qt::Key_Home:
            bar->setValue(bar->minimum());
            break;
        case Qt::Key_End:
            bar->setValue(bar->maximum());
            break;
        case Qt::Key_PageUp:
            bar->triggerAction(QAbstractSlider::SliderPageStepSub);
            break;
        default:
            bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
            break;
        }
        return;
    }
    const HID hot = m_selection->hotness().hid;
    const bool hasHot = hot.catalog() != 0 && hot.handle() != 0;
    const bool hotHasCell = m_hidIndex.contains(hot);
    const int k = m_hidIndex.value(hot, 0);
    int target = 0;
    int direction = 1;
    if (paging) {
        // A hidden browser (the workspace stepping through images) moves
        // the hot entry instead.
        const int lines = thumbViewScrollLines();
        switch (key) {
        case Qt::Key_Home:
            target = 0;
            direction = 1;
            break;
        case Qt::Key_End:
            target = n - 1;
            direction = -1;
            break;
        case Qt::Key_PageUp:
            target = hotHasCell ? std::max(0, k - lines) : 0;
            direction = 1;
            break;
        default:
            target = hotHasCell ? std::min(k + lines, n - 1) : n - 1;
            direction = -1;
            break;
        }
    } else if (!hasHot) {
        if (n > 0) {
            const int at = key == Qt::Key_Right || key == Qt::Key_Down ? n - 1 : 0;
            activateThumb(cellIsEmpty(at) ? HID() : m_order.at(at), modifiers);
            scrollToCell(at);
        }
        return;
    } else if (!hotHasCell) {
        return;
    } else {
        const int rowStep = shown && m_mode != HorizontalStrip ? int(m_columns) : 1;
        switch (key) {
        case Qt::Key_Left:
            target = k - 1;
            direction = -1;
            break;
        case Qt::Key_Right:
            target = k + 1;
            direction = 1;
            break;
        case Qt::Key_Up:
            target = k - rowStep;
            direction = -1;
            break;
        default:
            target = k + rowStep;
            direction = 1;
            break;
        }
    }
    while (target > 0 && target < n && cellIsEmpty(target))
        target += direction;
    if (target >= 0 && target < n && target != k) {
        activateThumb(cellIsEmpty(target) ? HID() : m_order.at(target), modifiers);
        scrollToCell(target);
    }
}

void ThumbView::wheelEvent(QWheelEvent* event)
{
    const QPoint angle = event->angleDelta();
    int delta = angle.y() != 0 ? angle.y() : angle.x();
    QSlider* slider = zoomSlider();
    if (event->modifiers() != Qt::NoModifier && slider) {
        if (!thumbViewWheelUpZoomsIn())
            delta = -delta;
        int size = int(m_thumbIndex + delta * 0.125);
        // The slider's top value would end the range the strip can place.
        if (size < slider->minimum())
            size = slider->minimum();
        else if (size >= slider->maximum())
            size = slider->maximum() - 1;
        m_thumbIndex = size;
        slider->setValue(size);
        m_zoomAnchorIndex = -1;
        event->accept();
        return;
    }
    if (event->modifiers() == Qt::NoModifier && m_mode == HorizontalStrip && horizontalScrollBar()) {
        horizontalScrollBar()->triggerAction(delta > 0 ? QAbstractSlider::SliderSingleStepSub
                                                       : QAbstractSlider::SliderSingleStepAdd);
        m_zoomAnchorIndex = -1;
        event->accept();
        return;
    }
    QGraphicsView::wheelEvent(event);
}

QList<ThumbItem*> ThumbView::itemsOfVersions(const QList<DbID>& versions) const
{
    const QSet<DbID> wanted(versions.begin(), versions.end());
    const QVector<FilterEntry>* entries = m_filter ? m_filter->entries() : nullptr;
    QList<ThumbItem*> out;
    if (!entries)
        return out;
    // The notices may come from any thread; the map changes on the GUI
    // thread only, under the lock.
    std::unique_lock<std::mutex> locker(m_shared->m_itemMutex);
    for (auto it = m_shared->items.cbegin(); it != m_shared->items.cend(); ++it) {
        const int index = m_hidIndex.value(it.key(), 0);
        if (index >= m_positions.size())
            continue;
        const int position = m_positions.at(index);
        if (position >= 0 && position < entries->size() && wanted.contains(entries->at(position).id))
            out.append(it.value());
    }
    return out;
}

void ThumbView::snoopedSettingsChanged(const AssetPtr<SettingsAsset>&, const AssetPtr<VersionAsset>& version,
                                       Settings* settings)
{
    if (version)
        snoopedSettingsChanged(QList<DbID>() << version->id(), settings);
}

void ThumbView::snoopedSettingsChanged(const QList<DbID>& versions, Settings* settings)
{
    for (ThumbItem* cell : itemsOfVersions(versions))
        cell->processSettings(settings);
}

void ThumbView::snoopedVersionsMastersDirty(const QList<DbID>& versions)
{
    for (ThumbItem* cell : itemsOfVersions(versions))
        cell->setDirty(true);
}
