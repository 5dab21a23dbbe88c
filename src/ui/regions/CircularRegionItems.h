// The on-image items of circles and of circle clone and heal spots: the
// circle drawn while a region tool is chosen, its outer ring while hovered;
// a drag moves it, the bracket keys widen or narrow its feather, the wheel
// scales it, each as an undoable settings change. The clone item also draws
// the spot's source and lets the source be dragged alone.
#pragma once

#include "ui/frame/SettingsRegionItem.h"

#include <QObject>
#include <QPointF>
#include <QRecursiveMutex>

class CircularCloneRegion;
class CircularSettingsRegion;
class QWidget;

class CircularRegionItem : public QObject, public SettingsRegionItem
{
    Q_OBJECT
    Q_INTERFACES(QGraphicsItem)
public:
    CircularRegionItem(const AssetPtr<VersionAsset>& version, const AssetPtr<SettingsAsset>& settings,
                       CircularSettingsRegion* region, int layerId, int layerPos, int regionId,
                       QGraphicsScene* scene, QGraphicsItem* parent);
    ~CircularRegionItem() override;

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    void myUpdate(SettingsRegion* region, SettingsLayer* layer) override;
    // The live radii, at once (the editors post the change): rad2 stays at
    // least rad1 + 2.
    virtual void setRad1(int n);
    virtual void setRad2(int n);
    // Posts `region` (an edited copy, which the change takes) for the
    // version, layer and region of `item`, named `text`.
    virtual void postRegionChange(SettingsRegion* region, SettingsRegionItem* item, const QString& text);

    // The live region, null once it is gone.
    CircularSettingsRegion* liveRegion() const { return m_region; }
    bool hovered() const { return m_hovered; }
    bool featherKeyed() const { return m_featherKeyed; }
    QWidget* contextView() const { return m_contextView; }

public slots:
    void shapeDeleted();

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    void wheelEvent(QGraphicsSceneWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void contextMenuEvent(QGraphicsSceneContextMenuEvent* event) override;

    // Whether the image tool bar's mode draws regions.
    bool inRegionMode() const;
    // The square of the outer circle about the item's origin; empty
    // without a live, enabled region.
    QRectF circleRect() const;
    // The ring of radius `radius` about `centre` in the two pens.
    static void drawRing(QPainter& painter, const QPointF& centre, int radius);

    CircularSettingsRegion* m_region = nullptr;
    mutable QRecursiveMutex m_mutex;

private:
    // A change of one region in a one-layer settings change; with
    // `emptyOptions` the layer carries an option list with no option set.
    void post(SettingsRegion* copy, const QString& text, bool emptyOptions);

    QWidget* m_contextView = nullptr;
    bool m_hovered = false;
    bool m_featherKeyed = false;
    // The outer radius before the bracket keys began to preview a new one.
    int m_rad2BeforeKeys = 0;
};

class CircularCloneItem : public CircularRegionItem
{
    Q_OBJECT
public:
    CircularCloneItem(const AssetPtr<VersionAsset>& version, const AssetPtr<SettingsAsset>& settings,
                      CircularCloneRegion* region, int layerId, int layerPos, int regionId, QGraphicsScene* scene,
                      QGraphicsItem* parent);

    // The spot and, for a clone, its source.
    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    bool sourceDragged() const { return m_dragging; }

protected:
    // A press in a clone's source circle drags the source alone, as one
    // undoable step at release; elsewhere the whole spot is dragged.
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

private:
    // The live region as a clone in clone (not heal) mode, or null.
    CircularCloneRegion* cloning() const;
    void moveSource(const QGraphicsSceneMouseEvent* event);

    QPointF m_dragAnchor;
    QPoint m_offsetAtPress;
    bool m_dragging = false;
};
