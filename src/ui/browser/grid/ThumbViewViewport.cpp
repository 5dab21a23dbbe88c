// The thumbnail view's viewport handling: the visible and look-ahead
// rectangles follow scrolling and resizing, cells are placed again only
// when the visible range of cells changes, the pane's size chooses between
// grid and strip, and the size slider zooms.
#include "ui/browser/grid/ThumbView.h"

#include "commands/selection/SelectionList.h"
#include "core/state/Globals.h"
#include "tasks/threads/TMMangler.h"
#include "ui/browser/grid/StackItem.h"
#include "ui/browser/grid/ThumbController.h"
#include "ui/browser/grid/ThumbItem.h"
#include "ui/browser/grid/ThumbLookAhead.h"
#include "ui/browser/parts/InsertionItem.h"

#include <QBackingStore>
#include <QBrush>
#include <QChildEvent>
#include <QImage>
#include <QMainWindow>
#include <QPaintEngine>
#include <QPaintEvent>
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
#include <cstdlib>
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
        // The handle moves or resizes as the splitter lays its panes out
        // again: a strip takes back its extent. Its other events (paints,
        // hovers, cursor changes) change nothing the sizes depend on.
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
            setupSizes();
            break;
        default:
            break;
        }
        return false;
    }
    if (watched != viewport()) {
        const QEvent::Type type = event->type();
        if (watched->isWidgetType() && (type == QEvent::Show || type == QEvent::Move || type == QEvent::Resize))
            noteWidgetOver(static_cast<QWidget*>(watched));
        return QGraphicsView::eventFilter(watched, event);
    }
    if (event->type() == QEvent::ChildAdded)
        watchWidgetOver(static_cast<QChildEvent*>(event)->child());
    // Hidden, the window may give its store's pixels up.
    if (event->type() == QEvent::Hide || event->type() == QEvent::Show)
        m_screen.known = false;
    if (event->type() == QEvent::Paint) {
        // The frame: its placement here, then its paint.
        m_lookAhead->setFraming(true);
        if (!std::exchange(m_holdingWorkers, true))
            TMMangler::instance()->beginFrame();
        m_inFrame = true;
        // Strip cells that took their pictures' shapes owe a placement (one
        // posted event for them all): painted before it, the cells after
        // them lay over one another and the scene kept its old length.
        if (!m_placeEventArmed) {
            placeItems(false);
            m_placeEventArmed = true;
        }
        const QTransform now = viewportTransform();
        if (now != m_lastViewportTransform || sceneRect() != m_lastSceneRect) {
            // A scroll (the same scene, moved whole) shifted the window's
            // pixels of the viewport with it and exposed only what came into
            // sight; the cells this placement adds or moves ask the scene
            // for their own repaint. A repaint of the whole viewport after
            // each scroll step painted six times what a step at a display's
            // rate exposes.
            const bool scrolled = sceneRect() == m_lastSceneRect && now.type() <= QTransform::TxTranslate
                                  && m_lastViewportTransform.type() <= QTransform::TxTranslate;
            m_lastViewportTransform = now;
            m_lastSceneRect = sceneRect();
            recomputeRects();
            if (cellRangesChanged())
                placeItems(false);
            // Otherwise, a paint of part of the viewport leaves the rest as
            // it was before this placement; a paint of all of it shows it
            // all, and another would only draw the same again.
            if (!scrolled
                && !QRegion(viewport()->rect()).subtracted(static_cast<QPaintEvent*>(event)->region()).isEmpty())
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
    const bool plain = m_controller->plainFramesUnseen && device.type() <= QTransform::TxTranslate
                       && device.dx() == std::floor(device.dx()) && device.dy() == std::floor(device.dy());
    // Into the window's own store, which keeps its pixels from paint to
    // paint: an opaque image (a store with clear pixels is cleared before
    // each paint), the viewport painting every pixel it is asked for.
    const ScreenRecord now = screenNow();
    const QPaintEngine* engine = painter->paintEngine();
    m_paintOnScreen = m_painting && now.store && engine && engine->paintDevice() == now.store;
    if (m_paintOnScreen && !sameScreen(now))
        m_screen.known = false;
    if (m_paintOnScreen)
        m_lastScreenPaintInkOnly = plain && m_screen.known;
    // The items say where they draw only into a plain paint of the window.
    m_paintInk.clear();
    m_controller->inkSink = m_paintOnScreen && plain ? &m_paintInk : nullptr;
    if (plain)
        fillAroundPictures(painter, rect, near, m_paintOnScreen && m_screen.known);
    else
        painter->fillRect(rect.toAlignedRect(), brush);
    painter->setRenderHint(QPainter::Antialiasing, antialiased);
}

ThumbView::ScreenRecord ThumbView::screenNow() const
{
    ScreenRecord now;
    QWidget* port = viewport();
    QBackingStore* store = port->backingStore();
    QPaintDevice* device = store ? store->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image || static_cast<QImage*>(device)->hasAlphaChannel()
        || !port->testAttribute(Qt::WA_OpaquePaintEvent) || cacheMode() != QGraphicsView::CacheNone)
        return now;
    now.store = device;
    now.storeSize = static_cast<QImage*>(device)->size();
    now.place = QRect(port->mapTo(port->window(), QPoint(0, 0)), port->size());
    // The part of the viewport its ancestors leave in sight.
    now.shown = port->rect();
    for (QWidget* w = port; !w->isWindow() && w->parentWidget(); w = w->parentWidget())
        now.shown &= QRect(port->mapFrom(w->parentWidget(), QPoint(0, 0)), w->parentWidget()->size());
    now.background = backgroundBrush().color().rgba();
    return now;
}

bool ThumbView::sameScreen(const ScreenRecord& now) const
{
    return now.store == m_screen.store && now.storeSize == m_screen.storeSize && now.place == m_screen.place
           && now.shown == m_screen.shown && now.background == m_screen.background;
}

namespace {

// Whether `region` holds all of `rect`.
bool thumbViewRegionHolds(const QRegion& region, const QRect& rect)
{
    if (region.rectCount() == 1)
        return region.boundingRect().contains(rect);
    return QRegion(rect).subtracted(region).isEmpty();
}

// What a paint of the window may leave in it beside the view's items:
// widgets over the viewport (its children, and the later siblings of it
// and of its ancestors, which the window draws over it), in viewport
// pixels within `whole`.
void thumbViewWidgetsOver(QWidget* port, const QRect& whole, QVector<QRect>& ink)
{
    auto add = [&](const QWidget* parent, const QWidget* w) {
        if (w->isWindow() || !w->isVisible())
            return;
        const QRect over = QRect(port->mapFrom(const_cast<QWidget*>(parent), w->pos()), w->size()) & whole;
        if (!over.isEmpty())
            ink.append(over);
    };
    for (const QObject* child : port->children()) {
        if (const auto* w = qobject_cast<const QWidget*>(child))
            add(port, w);
    }
    for (QWidget* w = port; !w->isWindow() && w->parentWidget(); w = w->parentWidget()) {
        const QWidget* parent = w->parentWidget();
        const QObjectList& siblings = parent->children();
        for (int i = siblings.indexOf(w) + 1; i > 0 && i < siblings.size(); ++i) {
            if (const auto* sibling = qobject_cast<const QWidget*>(siblings.at(i)))
                add(parent, sibling);
        }
    }
}

// Beyond this many rectangles the record is dropped and the next paint
// fills everything it is asked for.
constexpr int kThumbViewMostInk = 1024;

} // namespace

void ThumbView::recordScreen(const QRegion& exposed)
{
    const ScreenRecord now = screenNow();
    const QRect whole = viewport()->rect();
    QVector<QRect> ink;
    if (m_screen.known && sameScreen(now)) {
        // What this paint filled holds the background again.
        for (const QRect& r : qAsConst(m_screen.ink)) {
            if (!thumbViewRegionHolds(exposed, r))
                ink.append(r);
        }
    } else if (!thumbViewRegionHolds(exposed, whole)) {
        // The rest of the viewport is unknown.
        m_screen.known = false;
        return;
    }
    for (const QRect& r : qAsConst(m_paintInk)) {
        const QRect in = r & whole;
        if (!in.isEmpty())
            ink.append(in);
    }
    // The scene's other items: stack outlines and the drop marker.
    const QTransform& toViewport = viewportTransform();
    auto addItem = [&](const QGraphicsItem* item) {
        if (!item || !item->isVisible() || item->scene() != scene())
            return;
        const QRect in = toViewport.mapRect(item->sceneBoundingRect()).toAlignedRect().adjusted(-2, -2, 2, 2) & whole;
        if (!in.isEmpty())
            ink.append(in);
    };
    for (const StackItem* stack : qAsConst(m_stackItems))
        addItem(stack);
    addItem(m_insertionItem);
    thumbViewWidgetsOver(viewport(), whole, ink);
    // The viewport's pixels the window does not show are not its own.
    for (const QRect& hidden : QRegion(whole).subtracted(QRegion(now.shown)))
        ink.append(hidden);
    if (ink.size() > kThumbViewMostInk) {
        m_screen.known = false;
        return;
    }
    m_screen = now;
    m_screen.known = true;
    m_screen.ink = std::move(ink);
}

void ThumbView::childEvent(QChildEvent* event)
{
    if (event->type() == QEvent::ChildAdded)
        watchWidgetOver(event->child());
    QGraphicsView::childEvent(event);
}

void ThumbView::watchWidgetOver(QObject* child)
{
    // Told as it is added, before its own construction ends: the widget
    // flag is set by then, and the filter only needs the object.
    if (child && child->isWidgetType() && child != viewport())
        child->installEventFilter(this);
}

void ThumbView::noteWidgetOver(const QWidget* widget)
{
    // Shown between two paints of the view, a widget over the viewport
    // leaves its pixels in the window where the record says background.
    QWidget* port = viewport();
    QWidget* parent = widget->parentWidget();
    if (!m_screen.known || widget->isWindow() || (parent != this && parent != port))
        return;
    const QRect over = QRect(port->mapFrom(parent, widget->pos()), widget->size()) & port->rect();
    if (!over.isEmpty())
        m_screen.ink.append(over);
}

void ThumbView::scrollContentsBy(int dx, int dy)
{
    // A move shorter than the viewport may shift the window's pixels of it
    // with it, or leave them for a paint of all of it: what the items drew
    // is then at its old place, or its new one, or (in the strip the move
    // uncovers) at both.
    const QRect whole = viewport()->rect();
    const int shift = isRightToLeft() ? -dx : dx;
    if (m_screen.known && (dx != 0 || dy != 0) && std::abs(shift) < whole.width() && std::abs(dy) < whole.height()) {
        const int before = m_screen.ink.size();
        for (int i = 0; i < before; ++i) {
            const QRect moved = m_screen.ink.at(i).translated(shift, dy) & whole;
            if (!moved.isEmpty())
                m_screen.ink.append(moved);
        }
        if (m_screen.ink.size() > kThumbViewMostInk)
            m_screen.known = false;
    }
    QGraphicsView::scrollContentsBy(dx, dy);
}

void ThumbView::fillAroundPictures(QPainter* painter, const QRectF& rect, const QVector<ThumbItem*>& near,
                                   bool inkOnly)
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
    QVector<QRect> covers;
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
        if (!inkOnly)
            fill -= cover;
        m_promisedCovers.append(cell);
        covers.append(cover);
    }
    if (!inkOnly) {
        for (const QRect& part : fill)
            painter->fillRect(part, backgroundBrush());
        return;
    }
    // The window holds the background everywhere else already: the last
    // paints' items are filled over, but for those under a promised
    // picture. Rectangles that overlap are filled twice, which changes no
    // pixel.
    const QTransform& toViewport = viewportTransform();
    const QPoint toScene(-int(toViewport.dx()), -int(toViewport.dy()));
    const QBrush brush = backgroundBrush();
    for (const QRect& r : qAsConst(m_screen.ink)) {
        const QRect part = r.translated(toScene) & exposed;
        if (part.isEmpty())
            continue;
        const bool underPicture =
            std::any_of(covers.cbegin(), covers.cend(), [&](const QRect& cover) { return cover.contains(part); });
        if (!underPicture)
            painter->fillRect(part, brush);
    }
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
        const QRectF bounds = cell->cellRect().translated(cell->pos());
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
    m_paintOnScreen = false;
    m_promisedCovers.clear();
    QGraphicsView::paintEvent(event);
    m_painting = false;
    if (m_paintOnScreen) {
        if (m_controller->inkSink)
            recordScreen(event->region());
        else
            m_screen.known = false;
    }
    m_controller->inkSink = nullptr;
    m_paintInk.clear();
    // A cell the paint did not reach keeps no promise for a later one.
    m_lastPaintCovers = m_promisedCovers.size();
    for (ThumbItem* cell : qAsConst(m_promisedCovers))
        cell->withdrawCover();
    m_promisedCovers.clear();
    // Cells drawn elsewhere (a drag's picture, a rendering of the scene)
    // lie over something else.
    m_controller->plainFramesUnseen = false;
    m_inFrame = false;
    // Woken in the frame, or as its paint ends, the workers took its
    // processor from it before it reached the screen: they are woken, and
    // the cells that left end, on the event loop's next turn.
    if (!m_frameEndPosted) {
        m_frameEndPosted = true;
        QMetaObject::invokeMethod(this, [this] { frameShown(); }, Qt::QueuedConnection);
    }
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
