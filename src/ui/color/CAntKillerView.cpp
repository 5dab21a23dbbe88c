#include "ui/color/CAntKillerView.h"

#include "commands/selection/Commander.h"
#include "core/state/Globals.h"
#include "tasks/store/AssetManager.h"
#include "ui/frame/TarvelToolBar.h"
#include "ui/viewer/scene/ImageItem.h"
#include "ui/viewer/scene/ImageViewportItem.h"
#include "ui/widgets/CHudWidget.h"
#include "ui/frame/UberWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QHideEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QShowEvent>
#include <QTimeLine>

#include <algorithm>
#include <cmath>

namespace {

const char* const kZoomKey = "Magnifier/zoomIdx";
const char* const kSizeKey = "Magnifier/size";

// A stored size made square with its width and held within the loupe's
// smallest and largest sides.
QSize loupeSize(QSize stored)
{
    int side = stored.width();
    if (side >= CAntKillerView::kMaxSide + 1)
        side = CAntKillerView::kMaxSide;
    else if (side <= CAntKillerView::kMinSide - 1)
        side = CAntKillerView::kMinSide;
    return QSize(side, side);
}

} // namespace

CAntKillerView::CAntKillerView(QWidget* parent) : QGraphicsView(parent)
{
    setObjectName(QStringLiteral("CAntKillerView"));
    if (globals)
        m_zoomIndex = globals->settings.value(QLatin1String(kZoomKey), 0).toInt();
    m_panel = qobject_cast<CHudWidget*>(parent);

    setScene(&m_scene);
    setRenderHint(QPainter::Antialiasing, true);
    setRenderHint(QPainter::SmoothPixmapTransform, false);
    setBackgroundBrush(QColor(QStringLiteral("#202020")));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);

    const QSize stored = globals ? globals->settings.value(QLatin1String(kSizeKey), QSize(300, 300)).toSize()
                                 : QSize(300, 300);
    resizePanel(loupeSize(stored));

    m_viewportItem = new ImageViewportItem;
    m_scene.addItem(m_viewportItem);
    m_viewportItem->setPos(0, 0);
    m_viewportItem->setFitToScreen(false);
    m_viewportItem->setAntKillerMode(true);

    // The viewport too: drawBackground covers all of it, so the fill Qt
    // would make under that first, through the panel mask's clip, is never
    // seen (and cost a fifth of a pointer move).
    for (QWidget* widget : {static_cast<QWidget*>(this), parent, viewport()}) {
        if (!widget)
            continue;
        widget->setAttribute(Qt::WA_OpaquePaintEvent);
        widget->setAttribute(Qt::WA_NoSystemBackground);
    }

    Commander* hub = Commander::instance();
    connect(hub, &Commander::versionHover, this, qOverload<DbID, QPointF>(&CAntKillerView::versionHover));
    connect(hub, &Commander::hotnessChanged, this, &CAntKillerView::hotnessChanged);
    connect(hub, &Commander::hoverLeave, this, &CAntKillerView::hoverLeave);
}

CAntKillerView::~CAntKillerView()
{
    qApp->removeEventFilter(this);
    // The viewport item, and with it its image item, goes before the scene.
    m_scene.removeItem(m_viewportItem);
    delete m_viewportItem;
    m_viewportItem = nullptr;
}

int CAntKillerView::largestZoomIndex() const
{
    return ImageViewportItem::kMaxLevel;
}

bool CAntKillerView::isRound() const
{
    return m_panel && (m_panel->flags() & HudRound);
}

QWidget* CAntKillerView::panelWidget()
{
    return m_panel ? static_cast<QWidget*>(m_panel) : static_cast<QWidget*>(this);
}

void CAntKillerView::resizePanel(QSize size)
{
    // The view is sized at once as well: the panel's layout gives it the
    // same size only when it next lays out, and the size is read back
    // before that.
    resize(size);
    if (m_panel)
        m_panel->resize(size);
}

void CAntKillerView::hotnessChanged(const AssetPtr<VersionAsset>& version)
{
    if (version)
        versionHover(version->id(), m_hoverPos, false);
}

void CAntKillerView::versionHover(DbID id, QPointF pos, bool bForce)
{
    m_hoverId = id;
    m_hoverPos = pos;
    if (!isVisible() && !bForce)
        return;
    if (id != m_shownVersion || m_reload) {
        m_reload = false;
        const AssetPtr<VersionAsset> version(AssetManager::instance()->getAsset(id, ""));
        auto* item = new ImageItem;
        item->setImage(version);
        m_viewportItem->setImageItem(item);
        m_viewportItem->setFitToScreen(false);
        m_viewportItem->setZoomIndex(m_zoomIndex, false);
        m_viewportItem->setVisible(true);
        // The loupe's image item learns of the crop tool as the main
        // view's does.
        UberWindow* top = globals ? globals->getTopWindow() : nullptr;
        if (TarvelToolBar* bar = top ? top->imageToolBar() : nullptr)
            connect(bar, &TarvelToolBar::cropToolEnabled, item, &ImageItem::cropToolEnabled, Qt::UniqueConnection);
        if (!isVisible())
            item->setActive(false);
        m_shownVersion = id;
    }
    centreOn(pos);
}

void CAntKillerView::centreOn(QPointF pos)
{
    // A zoom step still gliding would carry on from where it began and
    // lose the new point: it ends at once.
    QTimeLine* glide = m_viewportItem->timeLine();
    if (glide->state() == QTimeLine::Running) {
        glide->stop();
        auto* viewport = static_cast<ViewportItem*>(m_viewportItem);
        viewport->updateTransform(1.0);
        viewport->animationDone();
    }
    // The view's middle in the viewport item's own coordinates (the item
    // stands a few pixels off the view's corner).
    const QPointF middle = m_viewportItem->mapFromScene(mapToScene(QPoint(width() / 2, height() / 2)));
    QTransform t = m_viewportItem->transform();
    const QPointF c = t.inverted().map(middle);
    t.translate(c.x() - pos.x(), c.y() - pos.y());
    m_viewportItem->setTransform(t, false);
}

void CAntKillerView::hoverLeave()
{
    m_reload = true;
}

void CAntKillerView::increaseSize()
{
    const QSize now = size();
    if (now.width() >= kMaxSide)
        return;
    QSize next(now.width() + kSizeStep, now.height() + kSizeStep);
    if (next.width() >= kMaxSide + 1)
        next = QSize(kMaxSide, kMaxSide);
    resizePanel(next);
    m_placement.offset = QPoint(-1, -1);
    panelWidget()->move(optimalDisplayPoint(QCursor::pos(), true));
    savePrefs();
}

void CAntKillerView::decreaseSize()
{
    const QSize now = size();
    if (now.width() <= kMinSide)
        return;
    QSize next(now.width() - kSizeStep, now.height() - kSizeStep);
    if (next.width() <= kMinSide - 1)
        next = QSize(kMinSide, kMinSide);
    resizePanel(next);
    m_placement.offset = QPoint(-1, -1);
    panelWidget()->move(optimalDisplayPoint(QCursor::pos(), true));
    savePrefs();
}

void CAntKillerView::increaseZoom()
{
    if (m_zoomIndex >= largestZoomIndex())
        return;
    m_zoomIndex = std::min(m_zoomIndex + 1, largestZoomIndex());
    m_viewportItem->setZoomIndex(m_zoomIndex, true);
    savePrefs();
}

void CAntKillerView::decreaseZoom()
{
    if (m_zoomIndex <= 0)
        return;
    m_zoomIndex -= 1;
    m_viewportItem->setZoomIndex(m_zoomIndex, true);
    savePrefs();
}

QPoint CAntKillerView::optimalDisplayPoint(const QPoint& point, bool smooth)
{
    const QSize panelSize = panelWidget()->size();
    const double w = panelSize.width();
    const double h = panelSize.height();
    const bool round = isRound();
    const double diagonal = std::sqrt(w * w + h * h);
    const double reach = round ? w + 60 : diagonal + 60;
    const double distance = round ? reach - w / 2 : reach - diagonal / 2;
    return panelplacement::place(point, panelplacement::availableGeometryAt(point), panelSize, reach, distance, smooth,
                                 m_placement);
}

void CAntKillerView::savePrefs()
{
    if (!globals)
        return;
    globals->settings.setValue(QLatin1String(kZoomKey), m_zoomIndex);
    globals->settings.setValue(QLatin1String(kSizeKey), size());
}

void CAntKillerView::resizeEvent(QResizeEvent* event)
{
    QGraphicsView::resizeEvent(event);
    const QSize s = event->size();
    const QRectF area(-4, -4, s.width() + 8, s.height() + 8);
    m_scene.setSceneRect(area);
    // The scene's (0, 0) at the view's corner, so that the frame drawn
    // round (0, 0, w, h) runs along the view's edges.
    centerOn(area.center());
    m_viewportItem->setPos(area.topLeft());
    m_viewportItem->setSize(area.size());
}

void CAntKillerView::showEvent(QShowEvent* event)
{
    // The application's events are watched only while the loupe shows:
    // hidden, it has nothing to do with them, and every event of the
    // program would pay for the look.
    qApp->installEventFilter(this);
    QGraphicsView::showEvent(event);
    panelWidget()->move(optimalDisplayPoint(QCursor::pos(), false));
    if (ImageItem* item = m_viewportItem->imageItem())
        item->setActive(true);
    m_reload = true;
    if (m_hoverId.isComplete())
        versionHover(m_hoverId, m_hoverPos, true);
}

void CAntKillerView::hideEvent(QHideEvent* event)
{
    qApp->removeEventFilter(this);
    savePrefs();
    if (ImageItem* item = m_viewportItem->imageItem())
        item->setActive(false);
    QGraphicsView::hideEvent(event);
}

void CAntKillerView::closeEvent(QCloseEvent* event)
{
    savePrefs();
    QGraphicsView::closeEvent(event);
}

void CAntKillerView::drawFrame(QPainter* painter)
{
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(width(), height()) * ratio).toSize();
    if (m_frame.size() != pixels || m_frameRound != isRound() || m_frame.devicePixelRatio() != ratio) {
        m_frameRound = isRound();
        m_frame = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_frame.setDevicePixelRatio(ratio);
        m_frame.fill(Qt::transparent);
        QPainter outline(&m_frame);
        outline.setRenderHint(QPainter::Antialiasing, true);
        QPen pen = painter->pen();
        pen.setWidth(3);
        pen.setColor(QColor(QStringLiteral("#A4A4A4")));
        outline.setPen(pen);
        outline.setBrush(Qt::NoBrush);
        const QRectF frame(0, 0, width(), height());
        if (m_frameRound)
            outline.drawEllipse(frame);
        else
            outline.drawRoundedRect(frame, 7, 7);
    }
    painter->drawImage(QPointF(0, 0), m_frame);
}

void CAntKillerView::drawBackground(QPainter* painter, const QRectF&)
{
    painter->fillRect(QRectF(0, 0, width(), height()), palette().brush(QPalette::AlternateBase));
    drawFrame(painter);
}

void CAntKillerView::drawForeground(QPainter* painter, const QRectF&)
{
    drawFrame(painter);
}

bool CAntKillerView::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseMove) {
        if (isVisible() && watched->isWidgetType()) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            const QPoint global = static_cast<QWidget*>(watched)->mapToGlobal(mouse->pos());
            if (global != m_lastPlaced) {
                m_lastPlaced = global;
                panelWidget()->move(optimalDisplayPoint(global, true));
            }
        }
        return watched == this || watched == viewport() || watched == m_viewportItem;
    }
    if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) && (watched == this || watched == viewport()))
        return true;
    return QGraphicsView::eventFilter(watched, event);
}
