#include "ui/regions/BrushRegionItem.h"

#include "core/files/ImageUtils.h"
#include "core/state/Globals.h"
#include "regions/RegionHost.h"

#include <QCoreApplication>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSceneWheelEvent>
#include <QKeyEvent>
#include <QMutexLocker>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QStyleOptionGraphicsItem>

#include <algorithm>
#include <cmath>

namespace {

bool brushItemWheelUpZoomsIn()
{
    return globals ? globals->settings.value(QStringLiteral("/Preferences/wheelUpZoomsIn"), true).toBool() : true;
}

double brushItemScale(const QTransform& t)
{
    return std::sqrt(t.m11() * t.m11() + t.m12() * t.m12());
}

QTransform brushItemRounded(const QTransform& t)
{
    return QTransform(t.m11(), t.m12(), t.m21(), t.m22(), qRound(t.dx()), qRound(t.dy()));
}

} // namespace

CBrushRegionItem::CBrushRegionItem(const AssetPtr<VersionAsset>& version, const AssetPtr<SettingsAsset>& settings,
                                   CShapeRegion* region, int layerId, int layerPos, int regionId,
                                   QGraphicsScene* scene, QGraphicsItem* parent)
    : CShapeRegionItem(version, settings, region, layerId, layerPos, regionId, scene, parent)
{
}

CBrushRegionItem::~CBrushRegionItem()
{
    brushDeleteTiles(m_liveTiles);
    m_matrixValid = false;
    brushDeleteTiles(m_strokeTiles);
}

CBrushRegion* CBrushRegionItem::brush() const
{
    return dynamic_cast<CBrushRegion*>(liveShape());
}

bool CBrushRegionItem::brushTool() const
{
    RegionHost* image = host();
    return image && image->cursorMode() == RegionHost::eBrush;
}

bool CBrushRegionItem::stroking(const CBrushRegion* live) const
{
    return live && (!live->points().isEmpty() || live->doesShowStrokes() || live->spaceHeld());
}

QRectF CBrushRegionItem::boundingRect() const
{
    return CShapeRegionItem::boundingRect();
}

QPainterPath CBrushRegionItem::shape() const
{
    QPainterPath path;
    path.addRect(boundingRect());
    return path;
}

void CBrushRegionItem::clearTiles()
{
    brushDeleteTiles(m_liveTiles);
    m_matrixValid = false;
}

void CBrushRegionItem::clearStrokeTiles()
{
    brushDeleteTiles(m_strokeTiles);
}

void CBrushRegionItem::drawTiledStrokes(const QTransform& tileMatrix)
{
    clearStrokeTiles();
    CBrushRegion* live = brush();
    if (!live)
        return;
    const QRect limit = tileMatrix.mapRect(live->boundingRect()).toAlignedRect();
    for (CBrushStroke* stroke : live->strokes()) {
        const QImageTileMap& tiles = stroke->tiledImage(tileMatrix, limit);
        for (auto it = tiles.cbegin(); it != tiles.cend(); ++it) {
            QImageTile*& mine = m_strokeTiles[it.key()];
            if (!mine)
                mine = QImageTile::createTile(it.key());
            mine->painter->save();
            mine->painter->setCompositionMode(stroke->paintMode() == CBrushStroke::eEraser
                                                  ? QPainter::CompositionMode_DestinationOut
                                                  : QPainter::CompositionMode_SourceOver);
            mine->painter->drawImage(it.value()->rect.topLeft(), *it.value()->image);
            mine->painter->restore();
        }
    }
}

void CBrushRegionItem::buildTiledImage(const QTransform& tileMatrix)
{
    CBrushRegion* live = brush();
    if (!live)
        return;
    if (stroking(live) && (!m_matrixValid || tileMatrix != m_matrix)) {
        drawTiledStrokes(tileMatrix);
        m_matrix = tileMatrix;
        m_matrixValid = true;
    }
    const QList<QPoint> points = live->points();
    if (points.isEmpty())
        return;
    const int first = std::min(live->lastDrawnPoint(), int(points.size()) - 1);
    QVector<QPointF> mapped;
    for (int i = first; i < points.size(); ++i)
        mapped.append(tileMatrix.map(QPointF(points.at(i))));
    if (mapped.size() > 1) {
        const QImage dab = CBrushRegion::createBrushImage(live->brushSize(), live->brushColor(), live->intensity(),
                                                          brushItemScale(tileMatrix));
        const QRect limit = tileMatrix.mapRect(live->boundingRect()).toAlignedRect();
        CBrushRegion::stampPath(mapped, dab.size(), limit, [&](QPoint centre) {
            const QPoint corner = centre - QPoint(int((dab.width() + 0.5) * 0.5), int((dab.height() + 0.5) * 0.5));
            for (QImageTile* tile : tilesAt(centre, dab.size()))
                tile->painter->drawImage(corner, dab);
        });
    }
    live->setLastDrawnPoint(int(points.size()) - 1);
}

void CBrushRegionItem::paintTiles(QPainter& painter)
{
    const QPainter::RenderHints hints = painter.renderHints();
    const QRect shown(0, 0, QImageTile::kEdge, QImageTile::kEdge);
    if (stroking(brush()))
        for (const QImageTile* tile : qAsConst(m_strokeTiles))
            painter.drawImage(tile->rect.topLeft(), *tile->image, shown);
    for (const QImageTile* tile : qAsConst(m_liveTiles))
        painter.drawImage(tile->rect.topLeft(), *tile->image, shown);
    painter.setRenderHints(hints, true);
}

void CBrushRegionItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*)
{
    RegionHost* image = host();
    if (!painter || !image || !RegionHost::isRegionTool(image->cursorMode()))
        return;
    QMutexLocker lock(&m_mutex);
    CBrushRegion* live = brush();
    if (!live || !live->enabled())
        return;
    // Whole device pixels, so that the tiles meet without seams.
    painter->setWorldTransform(brushItemRounded(painter->worldTransform()));
    // The image the strokes lie on follows the image item.
    if (QGraphicsItem* surface = parentItem()) {
        const QRectF bounds = surface->boundingRect();
        if (bounds != QRectF(live->imageRect()) && bounds.toRect() != live->imageRect()) {
            live->setImageRect(bounds.toRect());
            refreshBounds();
            update();
        }
    }
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter->setClipRect(boundingRect(), Qt::ReplaceClip);
    painter->save();
    painter->setOpacity(0.8);
    const QTransform m = painter->worldTransform();
    const QPointF corner = m.mapRect(live->boundingRect()).topLeft();
    // Region coordinates to device pixels from that corner.
    const QTransform g = m * QTransform::fromTranslate(-corner.x(), -corner.y());
    const QRect exposed = g.mapRect(option ? option->exposedRect : boundingRect()).toRect();
    if (exposed.width() <= 0 || exposed.height() <= 0) {
        painter->restore();
        return;
    }
    QTransform tiles;
    if (brushItemScale(m) <= 1) {
        // At 100 % or smaller the tiles are in device pixels.
        tiles = g;
        painter->setWorldTransform(QTransform::fromTranslate(qRound(corner.x()), qRound(corner.y())));
    }
    buildTiledImage(brushItemRounded(tiles));
    paintTiles(*painter);
    painter->restore();
    if (hovered() && brushTool()) {
        const double z = painterZoom(*painter);
        const int r = int((live->brushSize() + 0.5) * 0.5);
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(QColor(255, 255, 255, 120), 4 / z));
        painter->drawEllipse(lastPos(), r, r);
        painter->setPen(QPen(Qt::black, 2 / z));
        painter->drawEllipse(lastPos(), r, r);
    }
}

void CBrushRegionItem::commitStroke(CBrushRegion* live)
{
    auto* stroke = new CBrushStroke(live->brushSize(), live->intensity(), live->brushColor(),
                                    live->eraserThisStroke() ? CBrushStroke::eEraser : live->paintMode());
    live->setEraserThisStroke(false);
    auto* copy = static_cast<CBrushRegion*>(live->createMipShape(0));
    stroke->setPoints(live->points());
    clearTiles();
    live->clearPoints();
    copy->appendStroke(stroke);
    copy->clearPoints();
    live->postShapeChange(copy, this, QCoreApplication::translate("CBrushRegion", "Add brush stroke"), false);
    scheduleChange();
}

void CBrushRegionItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    if (!brushTool() || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    QMutexLocker lock(&m_mutex);
    setLastPos(event->pos());
    event->accept();
    CBrushRegion* live = brush();
    if (!live)
        return;
    setPressed(true);
    if (event->modifiers() & Qt::ShiftModifier)
        live->setEraserThisStroke(true);
    live->addPoint(QPoint(qRound(event->pos().x()), qRound(event->pos().y())), -1);
    update();
}

void CBrushRegionItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    if (!brushTool() || !(event->buttons() & Qt::LeftButton)) {
        event->ignore();
        return;
    }
    QMutexLocker lock(&m_mutex);
    setLastPos(event->pos());
    event->accept();
    CBrushRegion* live = brush();
    if (!live)
        return;
    const QPoint p(qRound(event->pos().x()), qRound(event->pos().y()));
    // A stroke as long as a stored one may be goes on as a new one, so that
    // nothing painted is refused when read back.
    if (live->points().size() >= CShapeRegion::kMaxPoints) {
        const bool eraser = live->eraserThisStroke();
        const QPoint last = live->points().last();
        commitStroke(live);
        if (!(live = brush()))
            return;
        live->setEraserThisStroke(eraser);
        live->addPoint(last, -1);
    }
    live->addPoint(p, -1);
    update();
}

void CBrushRegionItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    if (!brushTool() || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    QMutexLocker lock(&m_mutex);
    setLastPos(event->pos());
    event->accept();
    setPressed(false);
    CBrushRegion* live = brush();
    if (live && !live->points().isEmpty())
        commitStroke(live);
    update();
}

void CBrushRegionItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event)
{
    if (!brushTool()) {
        event->ignore();
        return;
    }
    QMutexLocker lock(&m_mutex);
    event->accept();
    if (CBrushRegion* live = brush()) {
        live->setInputMode(CShapeRegion::eEditing);
        scheduleChange();
    }
}

void CBrushRegionItem::keyPressEvent(QKeyEvent* event)
{
    QMutexLocker lock(&m_mutex);
    CBrushRegion* live = brush();
    if (!live)
        return;
    if (event->key() == Qt::Key_BracketLeft || event->key() == Qt::Key_BracketRight) {
        live->setBrushSize(live->brushSize() + (event->key() == Qt::Key_BracketLeft ? -1 : 1));
        update();
    }
    const bool held = event->key() == Qt::Key_Space;
    if (held != live->spaceHeld()) {
        live->setSpaceHeld(held);
        update();
    }
}

void CBrushRegionItem::keyReleaseEvent(QKeyEvent* event)
{
    QMutexLocker lock(&m_mutex);
    CBrushRegion* live = brush();
    if (live && event->key() == Qt::Key_Space && !event->isAutoRepeat() && live->spaceHeld()) {
        live->setSpaceHeld(false);
        update();
    }
}

void CBrushRegionItem::wheelEvent(QGraphicsSceneWheelEvent* event)
{
    QMutexLocker lock(&m_mutex);
    CBrushRegion* live = brush();
    if (!live || event->orientation() != Qt::Vertical)
        return;
    double d = event->delta();
    if (!brushItemWheelUpZoomsIn())
        d = -d;
    const double step = (event->modifiers() & Qt::ShiftModifier) ? 64.0 : 16.0;
    // Whole notches give their sizes as such; smaller steps add up.
    double target = live->brushSize() + d / step;
    if (std::abs(d) < 120) {
        target += m_wheelRest;
        m_wheelRest = target - std::trunc(target);
    } else {
        m_wheelRest = 0;
    }
    live->setBrushSize(std::max(2, int(target)));
    event->accept();
    update();
}
