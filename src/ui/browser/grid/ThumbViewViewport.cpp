// The thumbnail view's viewport handling: the visible and look-ahead
// rectangles follow scrolling and resizing, cells are placed again only
// when the visible range of cells changes, the pane's size chooses between
// grid and strip, and the size slider zooms.
#include "ui/browser/grid/ThumbView.h"

#include "commands/selection/SelectionList.h"
#include "core/state/Globals.h"
#include "ui/browser/grid/StackItem.h"
#include "ui/browser/grid/ThumbController.h"
#include "ui/browser/grid/ThumbItem.h"
#include "ui/browser/grid/ThumbLookAhead.h"
#include "ui/browser/parts/InsertionItem.h"

#include <QMainWindow>
#include <QPainter>
#include <QRegion>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSettings>
#include <QSlider>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>

#include <algorithm>
#include <cmath>
#include <utility>

PlaceEvent::PlaceEvent() : QEvent(eventType()) {}

QEvent::Type PlaceEvent::eventType()
{
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

void ThumbView::recomputeRects()
{
    m_visibleRect = mapToScene(viewport()->rect()).boundingRect();
    const QRectF& v = m_visibleRect;
    m_lookAheadRect = QRectF(v.x() - v.width(), v.y() - v.height(), 3 * v.width(), 3 * v.height());
}

std::array<int, 4> ThumbView::cellRanges()
{
    std::array<int, 4> ranges{{0, -1, 0, -1}};
    rangeOf(m_visibleRect, ranges[0], ranges[1]);
    rangeOf(m_lookAheadRect, ranges[2], ranges[3]);
    return ranges;
}

bool ThumbView::cellRangesChanged()
{
    // Judged by the cells themselves, not by the areas' moves in cell
    // pitches: a strip's cells differ in length, and the look-ahead area's
    // edges cross cells when the visible area's do not, so either way a
    // cell could leave the range without the placement that ends it.
    return cellRanges() != m_placedRanges;
}

bool ThumbView::eventFilter(QObject* watched, QEvent* event)
{
    for (QObject*& handle : m_splitterHandles) {
        if (!handle || watched != handle)
            continue;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            m_splitterHandlePressed = true;
            setupSizes();
            break;
        case QEvent::MouseButtonRelease:
            m_splitterHandlePressed = false;
            setupSizes();
            break;
        case QEvent::Destroy:
            handle = nullptr;
            break;
        case QEvent::Close:
            handle->removeEventFilter(this);
            handle = nullptr;
            break;
        default:
            setupSizes();
            break;
        }
        return false;
    }
    if (watched != viewport())
        return QGraphicsView::eventFilter(watched, event);
    if (event->type() == QEvent::Paint) {
        // The frame: its placement here, then its paint.
        m_lookAhead->setFraming(true);
        m_inFrame = true;
        // Strip cells that took their pictures' shapes owe a placement (one
        // posted event for them all): painted before it, the cells after
        // them lay over one another and the scene kept its old length.
        if (!m_placeEventArmed) {
            placeItems(false);
            m_placeEventArmed = true;
        }
        if (viewportTransform() != m_lastViewportTransform || sceneRect() != m_lastSceneRect) {
            m_lastViewportTransform = viewportTransform();
            m_lastSceneRect = sceneRect();
            recomputeRects();
            if (cellRangesChanged())
                placeItems(false);
            viewport()->update();
            m_zoomAnchorIndex = -1;
        }
    } else if (event->type() == QEvent::Resize) {
        const auto* resize = static_cast<QResizeEvent*>(event);
        const QSizeF cell = cellSize();
        const int pw = int(cell.width() + 2 * m_spacing);
        const bool columnsChanged =
            m_mode == Grid && pw > 0 && unsigned(resize->size().width() / pw) != m_columns;
        m_visibleRect = mapToScene(QRect(QPoint(0, 0), resize->size())).boundingRect();
        const QRectF& v = m_visibleRect;
        m_lookAheadRect = QRectF(v.x() - v.width(), v.y() - v.height(), 3 * v.width(), 3 * v.height());
        QTimer::singleShot(0, this, &ThumbView::positionZoomBar);
        if (columnsChanged) {
            m_zoomAnchorIndex = -1;
            const bool animate = m_animate;
            m_animate = false;
            assignPositions();
            m_animate = animate;
            m_ensureLastTouchedVisible = true;
        } else if (cellRangesChanged()) {
            placeItems(false);
        }
    }
    updateSceneRect();
    if (m_ensureLastTouchedVisible) {
        m_ensureLastTouchedVisible = false;
        const HID last = m_selection->lastTouched();
        if (last.catalog() != 0 && last.handle() != 0 && m_hidIndex.contains(last))
            scrollToCell(m_hidIndex.value(last));
    }
    return false;
}

void ThumbView::customEvent(QEvent* event)
{
    // A paint may have served the placement already.
    if (event->type() != PlaceEvent::eventType() || m_placeEventArmed)
        return;
    placeItems(false);
    m_placeEventArmed = true;
}

namespace {

bool& thumbViewUnseenFramesSkipped()
{
    static bool skipped = true;
    return skipped;
}

} // namespace

void ThumbView::setUnseenFramesSkipped(bool skipped)
{
    thumbViewUnseenFramesSkipped() = skipped;
}

void ThumbView::drawBackground(QPainter* painter, const QRectF& rect)
{
    // A plain cell's frame is a ring of the background's own colour around
    // its picture: over this background it changes no pixel, and drawing
    // it was a tenth of a page-per-frame scroll. It is left out where the
    // cells cannot lie over one another: settled (none moving, fading or
    // leaving), each inside its own place (a strip's cell may keep the
    // box's shape a moment after its place took its picture's), at whole
    // pixels of a view neither turned nor scaled.
    const QBrush& brush = backgroundBrush();
    const bool settled = !isAnimating() && m_tweeners.isEmpty() && m_leavingItems.isEmpty();
    QVector<ThumbItem*> near;
    // Only a paint of the viewport's own puts the flag back after its cells.
    m_controller->plainFramesUnseen = m_painting && thumbViewUnseenFramesSkipped() && settled
                                      && brush.style() == Qt::SolidPattern
                                      && brush.color() == ThumbController::plainFrameColour()
                                      && transform().type() <= QTransform::TxTranslate && painter->opacity() == 1.0
                                      && painter->compositionMode() == QPainter::CompositionMode_SourceOver
                                      && cellsInTheirPlaces(rect, &near);
    // The view smooths its painter for the cells' shapes. Smoothed, the
    // fill of the exposed area went through the raster engine a row span at
    // a time, a sixth of a page-per-frame scroll. Unsmoothed, the rectangle
    // widened to whole scene units covers every exposed pixel, and the
    // painter's clip keeps it to them. The view saves no painter state
    // around the background and the items, so the hint is put back.
    const bool antialiased = painter->testRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::Antialiasing, false);
    const QTransform device = painter->deviceTransform();
    if (m_controller->plainFramesUnseen && device.type() <= QTransform::TxTranslate
        && device.dx() == std::floor(device.dx()) && device.dy() == std::floor(device.dy()))
        fillAroundPictures(painter, rect, near);
    else
        painter->fillRect(rect.toAlignedRect(), brush);
    painter->setRenderHint(QPainter::Antialiasing, antialiased);
}

void ThumbView::fillAroundPictures(QPainter* painter, const QRectF& rect, const QVector<ThumbItem*>& near)
{
    // Every pixel under an opaque picture is painted over by it: filled
    // first, the area under the pictures was written twice (the whole fill
    // was a fifth of a page-per-frame scroll's frame). What else the scene
    // draws there (a stack's outline, the drop marker) keeps its fill.
    QVector<QRectF> others;
    for (StackItem* stack : qAsConst(m_stackItems)) {
        if (stack->isVisible())
            others.append(stack->sceneBoundingRect());
    }
    if (m_insertionItem && m_insertionItem->isVisible())
        others.append(m_insertionItem->sceneBoundingRect());
    const QRect exposed = rect.toAlignedRect();
    QRegion fill(exposed);
    for (ThumbItem* cell : near) {
        if (!cell->isVisible() || cell->scene() != scene() || cell->effectiveOpacity() != 1.0)
            continue;
        const QRect cover = cell->promiseCover(backgroundBrush().color());
        if (cover.isEmpty())
            continue;
        const bool under = std::any_of(others.cbegin(), others.cend(),
                                       [&](const QRectF& other) { return other.intersects(QRectF(cover)); });
        if (under || !exposed.intersects(cover)) {
            cell->withdrawCover();
            continue;
        }
        fill -= cover;
        m_promisedCovers.append(cell);
    }
    for (const QRect& part : fill)
        painter->fillRect(part, backgroundBrush());
}

bool ThumbView::cellsInTheirPlaces(const QRectF& exposed, QVector<ThumbItem*>* near)
{
    // A ring reaches a pixel past its cell when the picture fills the cell:
    // the gap between places must keep two such pixels apart.
    if (2 * m_spacing < 2)
        return false;
    const QRectF reached = exposed.adjusted(-1, -1, 1, 1);
    // Only the GUI thread changes the cells, so it reads them unlocked.
    for (auto it = m_shared->items.cbegin(); it != m_shared->items.cend(); ++it) {
        ThumbItem* cell = it.value();
        if (!cell->isVisible())
            continue;
        const QRectF bounds = cell->boundingRect().translated(cell->pos());
        if (!bounds.intersects(reached))
            continue;
        const int index = m_hidIndex.value(it.key(), -1);
        if (index < 0 || !rectOfIndex(index).contains(bounds))
            return false;
        if (near)
            near->append(cell);
    }
    return true;
}

void ThumbView::paintEvent(QPaintEvent* event)
{
    m_painting = true;
    m_promisedCovers.clear();
    QGraphicsView::paintEvent(event);
    m_painting = false;
    // A cell the paint did not reach keeps no promise for a later one.
    m_lastPaintCovers = m_promisedCovers.size();
    for (ThumbItem* cell : qAsConst(m_promisedCovers))
        cell->withdrawCover();
    m_promisedCovers.clear();
    // Cells drawn elsewhere (a drag's picture, a rendering of the scene)
    // lie over something else.
    m_controller->plainFramesUnseen = false;
    m_inFrame = false;
    m_lookAhead->setFraming(false);
    // Woken in the frame, the workers took its processor from it; they
    // start on the new cells once it is painted.
    if (std::exchange(m_restartOwed, false))
        restartWorkers();
}

void ThumbView::resizeEvent(QResizeEvent* event)
{
    if (m_inResize) {
        QGraphicsView::resizeEvent(event);
        return;
    }
    m_inResize = true;
    m_zoomAnchorIndex = -1;
    const QSizeF cell = cellSize();
    const int cw = int(std::round(cell.width() + 2 * m_spacing));
    const int ch = int(std::round(cell.height() + 2 * m_spacing));
    bool flipped = false;
    if (auto* splitter = qobject_cast<QSplitter*>(parentWidget())) {
        const int old = m_splitterOrientation;
        m_splitterOrientation = splitter->orientation();
        flipped = old != m_splitterOrientation;
        for (int i = 0; i < 2; ++i) {
            QObject* handle = splitter->count() > i ? splitter->handle(i) : nullptr;
            if (handle != m_splitterHandles[i] || flipped) {
                if (m_splitterHandles[i])
                    m_splitterHandles[i]->removeEventFilter(this);
                m_splitterHandles[i] = handle;
                if (handle)
                    handle->installEventFilter(this);
            }
        }
    }
    const bool vertical = m_splitterOrientation == Qt::Vertical;
    const int needed = vertical ? int(2 * m_spacing) + ch + horizontalScrollBar()->sizeHint().height()
                                : int(2 * m_spacing) + cw + verticalScrollBar()->sizeHint().width();
    const int extent = vertical ? event->size().height() : event->size().width();
    Mode next = Mode(m_mode);
    if (flipped) {
        if (m_mode == HorizontalStrip)
            next = VerticalStrip;
        else if (m_mode == VerticalStrip)
            next = HorizontalStrip;
    } else if (needed >= extent) {
        next = vertical ? HorizontalStrip : VerticalStrip;
    } else {
        next = Grid;
    }
    setMode(next);
    m_inResize = false;
    QGraphicsView::resizeEvent(event);
}

void ThumbView::updateSplitter()
{
    m_zoomAnchorIndex = -1;
    auto* splitter = qobject_cast<QSplitter*>(parentWidget());
    if (!splitter || m_splitterHandlePressed || (m_mode != HorizontalStrip && m_mode != VerticalStrip))
        return;
    if (m_mode == HorizontalStrip)
        splitter->setSizes({splitter->height() - minimumHeight() - splitter->handleWidth(), minimumHeight()});
    else
        splitter->setSizes({minimumWidth(), splitter->width() - minimumWidth() - splitter->handleWidth()});
}

void ThumbView::positionZoomBar()
{
    if (!m_zoomBar)
        return;
    const int vh = viewport()->height();
    if (m_mode == HorizontalStrip) {
        auto* splitter = qobject_cast<QSplitter*>(parentWidget());
        if (!splitter)
            return;
        QWidget* host = window()->findChild<QMainWindow*>(QStringLiteral("thumbMainWindow"));
        if (host && m_zoomBar->parentWidget() != host) {
            const QSize size = m_zoomBar->size();
            m_zoomBar->setParent(host);
            m_zoomBar->move(0, 0);
            m_zoomBar->resize(size);
            m_zoomBar->show();
        }
        const int hh = horizontalScrollBar()->isVisible() ? horizontalScrollBar()->height() : 0;
        m_zoomBar->setGeometry(splitter->width() - 32, splitter->height() - vh - hh, 32, vh);
        return;
    }
    if (m_zoomBar->parentWidget() != this) {
        m_zoomBar->setParent(this);
        m_zoomBar->move(0, 0);
        m_zoomBar->show();
    }
    m_zoomBar->setGeometry(0, vh - 32, viewport()->width(), 32);
}

void ThumbView::zoomChanged(int size)
{
    int anchor = m_zoomAnchorIndex;
    const bool strip = m_mode == HorizontalStrip || m_mode == VerticalStrip;
    if (strip && anchor == -1)
        anchor = indexAtPoint(m_visibleRect.center());
    m_thumbIndex = size;
    m_controller->setSize(QSize(size, size));
    assignPositions();
    setupSizes();
    if (globals)
        globals->settings.setValue(QStringLiteral("/Browser/thumbIndex"), size);
    if (strip && anchor >= 0) {
        centerOn(rectOfIndex(anchor).center());
        m_zoomAnchorIndex = anchor;
    }
    update();
}
