// The on-image item of a point-based shape: finds the live shape in the
// version's settings, draws it while a region tool is chosen, hands input
// to the shape's editing, turns a drag of the whole item into a move of the
// shape and opens the shape's context popup.
#pragma once

#include "ui/frame/SettingsRegionItem.h"

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QRecursiveMutex>


class CShapeRegion;
class QWidget;

class CShapeRegionItem : public QObject, public SettingsRegionItem
{
    Q_OBJECT
    Q_INTERFACES(QGraphicsItem)
public:
    CShapeRegionItem(const AssetPtr<VersionAsset>& version, const AssetPtr<SettingsAsset>& settings,
                     CShapeRegion* region, int layerId, int layerPos, int regionId, QGraphicsScene* scene,
                     QGraphicsItem* parent);
    ~CShapeRegionItem() override;

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    QPainterPath shape() const override;
    void myUpdate(SettingsRegion* region, SettingsLayer* layer) override;

    // The live shape, null once it is gone.
    CShapeRegion* liveShape() const { return m_shape; }
    bool hovered() const override { return m_hovered; }
    bool pressed() const { return m_pressed; }
    // Where the last mouse or hover event was, in item coordinates.
    QPointF lastPos() const { return m_lastPos; }
    QWidget* contextView() const { return m_contextView; }

public slots:
    void shapeDeleted();

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    void wheelEvent(QGraphicsSceneWheelEvent* event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void contextMenuEvent(QGraphicsSceneContextMenuEvent* event) override;

protected:
    void setLastPos(const QPointF& p) { m_lastPos = p; }
    void setPressed(bool pressed) { m_pressed = pressed; }
    // Takes the live shape's bounds as the item's, telling the scene first:
    // it finds the item in its index by the bounds it last had, so bounds
    // that changed unannounced would leave the item where it no longer is,
    // and, once it is deleted, a dangling entry there. Only on the item's
    // own thread, where the scene reads them.
    void refreshBounds();
    mutable QRecursiveMutex m_mutex;

private:
    void postMove(const QPointF& position);
    // Press and release: the shape's handler, then the item's.
    void buttonEvent(QGraphicsSceneMouseEvent* event, bool press);

    CShapeRegion* m_shape = nullptr;
    // The bounds the scene was last told of (the live shape changes under
    // the item: in place with each settings change, and with edits).
    QRectF m_bounds;
    QWidget* m_contextView = nullptr;
    QPointF m_lastPos;
    bool m_hovered = false;
    bool m_pressed = false;
};
