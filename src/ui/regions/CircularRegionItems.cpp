#include "ui/regions/CircularRegionItems.h"

#include "commands/selection/Commander.h"
#include "core/files/ImageUtils.h"
#include "core/state/Globals.h"
#include "library/versions/SettingsAsset.h"
#include "options/OptionList.h"
#include "regions/CircularRegions.h"
#include "regions/RegionHost.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "ui/regions/RegionContextPopup.h"

#include <QBrush>
#include <QColor>
#include <QCoreApplication>
#include <QCursor>
#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSceneWheelEvent>
#include <QKeyEvent>
#include <QMutexLocker>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

QString circleUndoText(const char* text)
{
    return QCoreApplication::translate("CircularRegionItem", text);
}

bool circleWheelUpZoomsIn()
{
    return globals ? globals->settings.value(QStringLiteral("/Preferences/wheelUpZoomsIn"), true).toBool() : true;
}

QRectF circleSquare(const QPointF& centre, int radius)
{
    return QRectF(centre.x() - radius, centre.y() - radius, 2.0 * radius, 2.0 * radius);
}

// The line pen (2 screen pixels on a black brush) and its halo (4).
QPen circleLinePen(const QPainter& painter)
{
    const double u = 1.0 / painterZoom(painter);
    return QPen(QBrush(Qt::black), 2 * u, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

QPen circleHaloPen(const QPainter& painter)
{
    QPen halo = circleLinePen(painter);
    halo.setWidthF(4.0 / painterZoom(painter));
    return halo;
}

} // namespace

// ---- the circle ----

CircularRegionItem::CircularRegionItem(const AssetPtr<VersionAsset>& version, const AssetPtr<SettingsAsset>& settings,
                                       CircularSettingsRegion* region, int layerId, int layerPos, int regionId,
                                       QGraphicsScene*, QGraphicsItem* parent)
    : QObject(nullptr), SettingsRegionItem(version, settings, nullptr, layerId, layerPos, regionId, nullptr, parent)
{
    m_updating = true;
    if (settings) {
        if (SettingsLayer* layer = settings->settings.layerByID(layerId))
            m_region = dynamic_cast<CircularSettingsRegion*>(layer->regions.value(regionId));
    }
    m_regionType = SettingsRegion::eCircular;
    if (region)
        setPos(QPointF(region->centre()));
    setVisible(true);
    m_updating = false;
    if (m_region)
        connect(m_region, &CircularSettingsRegion::deleted, this, &CircularRegionItem::shapeDeleted,
                Qt::DirectConnection);
}

CircularRegionItem::~CircularRegionItem()
{
    delete m_contextView;
    m_contextView = nullptr;
}

void CircularRegionItem::shapeDeleted()
{
    QMutexLocker lock(&m_mutex);
    // The region is being destroyed: forget it before the scene asks for
    // the item's bounds.
    prepareGeometryChange();
    m_region = nullptr;
}

bool CircularRegionItem::inRegionMode() const
{
    RegionHost* image = host();
    return image && RegionHost::isRegionTool(image->cursorMode());
}

QRectF CircularRegionItem::circleRect() const
{
    QMutexLocker lock(&m_mutex);
    if (!m_region || !m_region->enabled())
        return QRectF();
    return circleSquare(QPointF(), m_region->rad2());
}

QRectF CircularRegionItem::boundingRect() const
{
    return circleRect();
}

QPainterPath CircularRegionItem::shape() const
{
    QPainterPath path;
    const QRectF r = circleRect();
    if (!r.isEmpty())
        path.addEllipse(r);
    return path;
}

void CircularRegionItem::drawRing(QPainter& painter, const QPointF& centre, int radius)
{
    painter.drawEllipse(QRect(qRound(centre.x()) - radius, qRound(centre.y()) - radius, 2 * radius, 2 * radius));
}

void CircularRegionItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    if (!painter || !inRegionMode())
        return;
    QMutexLocker lock(&m_mutex);
    if (!m_region || !m_region->enabled())
        return;
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setBrush(Qt::NoBrush);
    QPen line = circleLinePen(*painter);
    QPen halo = circleHaloPen(*painter);
    const bool inverts = m_region->invertsAlpha();
    if (!inverts)
        halo.setColor(QColor(255, 255, 255, 120));
    painter->setPen(halo);
    drawRing(*painter, QPointF(), m_region->rad1());
    if (inverts)
        line.setColor(QColor(255, 255, 255, 220));
    painter->setPen(line);
    drawRing(*painter, QPointF(), m_region->rad1());
    if (m_hovered) {
        line.setColor(QColor(255, 255, 255, 200));
        line.setStyle(Qt::DotLine);
        halo.setColor(QColor(0, 0, 0, 120));
        halo.setWidthF(2.0 / painterZoom(*painter));
        painter->setPen(halo);
        drawRing(*painter, QPointF(), m_region->rad2());
        painter->setPen(line);
        drawRing(*painter, QPointF(), m_region->rad2());
    }
}

void CircularRegionItem::post(SettingsRegion* copy, const QString& text, bool emptyOptions)
{
    pushRegionChange(copy, text, emptyOptions ? new OptionList(true) : nullptr);
}

void CircularRegionItem::postRegionChange(SettingsRegion* region, SettingsRegionItem* item, const QString& text)
{
    if (!item) {
        delete region;
        return;
    }
    item->pushRegionChange(region, text);
    if (region)
        item->scheduleChange();
}

QVariant CircularRegionItem::itemChange(GraphicsItemChange change, const QVariant& value)
{
    if (m_updating)
        return value;
    QMutexLocker lock(&m_mutex);
    if (change == ItemPositionHasChanged && scene() && m_region) {
        // A copy of the same kind, so a spot keeps its source and mode.
        auto* copy = static_cast<CircularSettingsRegion*>(m_region->duplicate());
        const QPointF p = value.toPointF();
        copy->setCentre(QPoint(qRound(p.x()), qRound(p.y())));
        copy->setRad2(std::max(copy->rad2(), copy->rad1() + 2));
        post(copy, circleUndoText("Move Circular Region"), false);
        scheduleChange();
    }
    return QGraphicsItem::itemChange(change, value);
}

void CircularRegionItem::hoverEnterEvent(QGraphicsSceneHoverEvent* event)
{
    QGraphicsItem::hoverEnterEvent(event);
    m_hovered = true;
}

void CircularRegionItem::hoverLeaveEvent(QGraphicsSceneHoverEvent* event)
{
    QGraphicsItem::hoverLeaveEvent(event);
    m_hovered = false;
}

void CircularRegionItem::hoverMoveEvent(QGraphicsSceneHoverEvent* event)
{
    QMutexLocker lock(&m_mutex);
    Commander::instance()->sendMouseHover(m_versionId, event->scenePos());
    if (!m_region) {
        event->ignore();
        return;
    }
    const float x = float(event->pos().x()), y = float(event->pos().y());
    const float d = std::sqrt(x * x + y * y);
    const int a = m_region->rad1(), b = m_region->rad2();
    // Three image pixels either side of a ring resize; inside, a move.
    if ((a - 3 < d && d < a + 3) || (b - 3 < d && d < b + 3)) {
        setCursor(Qt::SizeFDiagCursor);
        event->accept();
    } else if (d < b) {
        setCursor(Qt::OpenHandCursor);
        event->accept();
    } else {
        event->ignore();
    }
}

void CircularRegionItem::setRad1(int n)
{
    QMutexLocker lock(&m_mutex);
    if (!m_region)
        return;
    prepareGeometryChange();
    m_region->setRad1(n);
    update();
}

void CircularRegionItem::setRad2(int n)
{
    QMutexLocker lock(&m_mutex);
    if (!m_region)
        return;
    prepareGeometryChange();
    m_region->setRad2(std::max(n, m_region->rad1() + 2));
    update();
}

void CircularRegionItem::keyPressEvent(QKeyEvent* event)
{
    QMutexLocker lock(&m_mutex);
    if (!m_region)
        return;
    const int key = event->key();
    if (key != Qt::Key_BracketLeft && key != Qt::Key_BracketRight)
        return;
    if (!m_featherKeyed)
        m_rad2BeforeKeys = m_region->rad2();
    setRad2(m_region->rad2() + (key == Qt::Key_BracketLeft ? -1 : 1));
    m_featherKeyed = true;
}

void CircularRegionItem::keyReleaseEvent(QKeyEvent*)
{
    QMutexLocker lock(&m_mutex);
    if (!m_featherKeyed || !m_region)
        return;
    m_featherKeyed = false;
    // A copy of the same kind: a spot's change keeps its source and mode.
    // The preview goes back before the change is posted, so that the
    // step's undo restores the radius the keys started from.
    SettingsRegion* copy = m_region->duplicate();
    prepareGeometryChange();
    m_region->setRad2(m_rad2BeforeKeys);
    post(copy, circleUndoText("Scale Circular Feather"), true);
}

void CircularRegionItem::wheelEvent(QGraphicsSceneWheelEvent* event)
{
    QMutexLocker lock(&m_mutex);
    if (!m_region || event->orientation() != Qt::Vertical)
        return;
    float x = float(event->delta());
    if (!circleWheelUpZoomsIn())
        x = -x;
    x /= (event->modifiers() & Qt::ShiftModifier) ? 64.0f : 16.0f;
    const int rad1 = m_region->rad1(), rad2 = m_region->rad2();
    const double px = event->pos().x(), py = event->pos().y();
    int a = double(rad1) * rad1 >= px * px + py * py ? int(float(rad1) + x) : rad1;
    if (a < 0)
        a = 5;
    int b = int(float(rad2) + x);
    if (b <= a)
        b = a + 2;
    auto* clone = dynamic_cast<ICloneRegion*>(m_region);
    if (clone && clone->compositionMode() == ICloneRegion::kHeal) {
        // Heal spots keep an inner radius of at most 50 and a feather of
        // at most 75.
        if ((a > rad1 && rad1 >= 50) || (b - a > rad2 - rad1 && rad2 - rad1 >= 75)) {
            event->accept();
            return;
        }
        if (2 * a > 100)
            a = 50;
        if (b - a > 75)
            b = a + 75;
    }
    auto* copy = static_cast<CircularSettingsRegion*>(m_region->duplicate());
    copy->setRad1(a);
    copy->setRad2(std::max(b, a + 2));
    // New circles of this kind start with this size.
    copy->savePrefs(0);
    post(copy, circleUndoText("Scale Circular Region"), true);
    event->accept();
}

void CircularRegionItem::contextMenuEvent(QGraphicsSceneContextMenuEvent* event)
{
    QMutexLocker lock(&m_mutex);
    if (!m_contextView)
        m_contextView = RegionContextPopup::create(m_region, m_layerId);
    showContextPopup(m_contextView, event);
}

void CircularRegionItem::myUpdate(SettingsRegion* region, SettingsLayer* layer)
{
    if (auto* circle = dynamic_cast<CircularSettingsRegion*>(region)) {
        prepareGeometryChange();
        m_updating = true;
        setPos(QPointF(circle->centre()));
        m_updating = false;
        scheduleChange();
    }
    SettingsRegionItem::myUpdate(region, layer);
}

// ---- the clone and heal spot ----

CircularCloneItem::CircularCloneItem(const AssetPtr<VersionAsset>& version, const AssetPtr<SettingsAsset>& settings,
                                     CircularCloneRegion* region, int layerId, int layerPos, int regionId,
                                     QGraphicsScene* scene, QGraphicsItem* parent)
    : CircularRegionItem(version, settings, region, layerId, layerPos, regionId, scene, parent)
{
    if (region)
        m_regionType = int(region->type);
    // The circle's part placed the item with the circle's bounds alone.
    prepareGeometryChange();
}

CircularCloneRegion* CircularCloneItem::cloning() const
{
    auto* clone = dynamic_cast<CircularCloneRegion*>(m_region);
    return clone && clone->compositionMode() == ICloneRegion::kClone ? clone : nullptr;
}

QRectF CircularCloneItem::boundingRect() const
{
    QMutexLocker lock(&m_mutex);
    QRectF r = circleRect();
    auto* clone = dynamic_cast<CircularCloneRegion*>(m_region);
    if (clone && clone->enabled())
        r |= r.translated(QPointF(clone->offset()));
    return r;
}

QPainterPath CircularCloneItem::shape() const
{
    QMutexLocker lock(&m_mutex);
    QPainterPath path = CircularRegionItem::shape();
    auto* clone = dynamic_cast<CircularCloneRegion*>(m_region);
    if (clone && clone->enabled()) {
        // Where the source overlaps the spot, both cover it.
        path.setFillRule(Qt::WindingFill);
        path.addPath(path.translated(QPointF(clone->offset())));
    }
    return path;
}

void CircularCloneItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget)
{
    CircularRegionItem::paint(painter, option, widget);
    if (!painter || !inRegionMode())
        return;
    QMutexLocker lock(&m_mutex);
    // A heal spot takes its source where it finds one: none is shown.
    CircularCloneRegion* clone = cloning();
    if (!clone || !clone->enabled())
        return;
    const QPointF source(clone->offset());
    QPen line = circleLinePen(*painter);
    QPen halo = circleLinePen(*painter);
    halo.setColor(QColor(255, 255, 255, 120));
    halo.setWidthF(4.0 / painterZoom(*painter));
    line.setColor(QColor(255, 0, 0, 220));
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setBrush(Qt::NoBrush);
    for (const QPen& pen : {halo, line}) {
        painter->setPen(pen);
        drawRing(*painter, source, clone->rad1());
        painter->drawLine(source, QPointF());
    }
    if (hovered()) {
        halo.setColor(QColor(255, 0, 0, 50));
        line.setColor(QColor(255, 255, 255, 150));
        for (const QPen& pen : {halo, line}) {
            painter->setPen(pen);
            drawRing(*painter, source, clone->rad2());
        }
    }
}

void CircularCloneItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    QMutexLocker lock(&m_mutex);
    if (m_region)
        event->accept();
    CircularCloneRegion* clone = cloning();
    if (clone && event->button() == Qt::LeftButton) {
        const QPointF d = event->pos() - QPointF(clone->offset());
        const double r = clone->rad2();
        if (d.x() * d.x() + d.y() * d.y() <= r * r) {
            m_dragAnchor = event->pos();
            m_offsetAtPress = clone->offset();
            m_dragging = true;
            return;
        }
    }
    QGraphicsItem::mousePressEvent(event);
}

void CircularCloneItem::moveSource(const QGraphicsSceneMouseEvent* event)
{
    CircularCloneRegion* clone = cloning();
    if (!clone)
        return;
    const QPointF d = event->pos() - event->lastPos();
    prepareGeometryChange();
    clone->setOffset(clone->offset() + QPoint(qRound(d.x()), qRound(d.y())));
    update();
}

void CircularCloneItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    QMutexLocker lock(&m_mutex);
    if (m_region)
        event->accept();
    if (!m_dragging || !cloning()) {
        QGraphicsItem::mouseMoveEvent(event);
        return;
    }
    moveSource(event);
}

void CircularCloneItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    QMutexLocker lock(&m_mutex);
    if (m_region)
        event->accept();
    CircularCloneRegion* clone = cloning();
    if (!m_dragging || !clone) {
        m_dragging = false;
        QGraphicsItem::mouseReleaseEvent(event);
        return;
    }
    moveSource(event);
    m_dragging = false;
    m_dragAnchor = QPointF();
    auto* moved = new CircularCloneRegion(clone);
    // The drag showed on the live region only: it goes back first, so that
    // the step's undo restores the offset the drag started from.
    prepareGeometryChange();
    clone->setOffset(m_offsetAtPress);
    postRegionChange(moved, this, circleUndoText("Move Clone"));
}
