// The on-image item of a brush region: with the brush tool it paints
// strokes (Shift: an eraser stroke), each an undoable settings change, and
// shows the stroke being painted dab by dab, the committed strokes (while
// "Show Strokes" is on, Space is held or a stroke is painted) and the brush
// outline under the pointer. Drawing goes through 256-pixel tiles rendered
// at the view's scale, so a stroke is stamped once per zoom, not per paint.
#pragma once

#include "regions/BrushRegion.h"
#include "ui/regions/CShapeRegionItem.h"

#include <QList>
#include <QPoint>
#include <QSize>
#include <QTransform>

class CBrushRegionItem : public CShapeRegionItem
{
    Q_OBJECT
public:
    CBrushRegionItem(const AssetPtr<VersionAsset>& version, const AssetPtr<SettingsAsset>& settings,
                     CShapeRegion* region, int layerId, int layerPos, int regionId, QGraphicsScene* scene,
                     QGraphicsItem* parent);
    ~CBrushRegionItem() override;

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    // The live stroke's tiles go; the committed ones are composed anew.
    virtual void clearTiles();
    virtual void clearStrokeTiles();
    // The committed strokes composed for a tile transform.
    virtual void drawTiledStrokes(const QTransform& tileMatrix);
    // The stroke tiles when they are shown and the transform changed, and
    // the live stroke's segments since the last paint.
    virtual void buildTiledImage(const QTransform& tileMatrix);
    virtual void paintTiles(QPainter& painter);

    // The live region as a brush, null once it is gone.
    CBrushRegion* brush() const;
    const QImageTileMap& liveTiles() const { return m_liveTiles; }
    // The live tiles a dab of `size` centred on `centre` touches, made when
    // missing.
    QList<QImageTile*> tilesAt(QPoint centre, QSize size) { return brushTilesAt(m_liveTiles, centre, size); }
    const QImageTileMap& strokeTiles() const { return m_strokeTiles; }

protected:
    // Painting, with the brush tool only; otherwise the items below get
    // the event.
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    // "[" and "]" change the brush size, Space shows the strokes, the
    // wheel sizes the brush: none of it is an undo step.
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void wheelEvent(QGraphicsSceneWheelEvent* event) override;

private:
    bool brushTool() const;
    // The stroke in progress becomes a stroke of a full copy, posted.
    void commitStroke(CBrushRegion* live);
    bool stroking(const CBrushRegion* live) const;

    QImageTileMap m_liveTiles;
    QImageTileMap m_strokeTiles;
    QTransform m_matrix;
    bool m_matrixValid = false;
    // A wheel's steps below a notch add up (touchpads).
    double m_wheelRest = 0;
};
