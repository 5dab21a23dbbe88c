// A live version of a JPEG master in a real catalog with one adjustment
// layer holding a stand-in shape, its region item in an offscreen view,
// and input sent to the view's viewport as a user's would be.
#pragma once

#include "BulkFixture.h"

#include "regions/RegionHost.h"

#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPointF>

#include <memory>

class CShapeRegion;
class CShapeRegionItem;

namespace regionstest {

// Stands in for the image item: the region surface's parent.
class HostItem : public QGraphicsItem, public RegionHost
{
public:
    QRectF boundingRect() const override { return QRectF(0, 0, 400, 300); }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override;
    void scheduleChange() override { ++changes; }
    int cursorMode() const override { return mode; }

    int mode = RegionHost::ePolygon;
    int changes = 0;
};

class RegionItemRig : public commandstest::BulkFixture
{
public:
    // Input as a user's, in scene coordinates.
    void press(QPointF scenePos, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
               Qt::MouseButton button = Qt::LeftButton);
    void move(QPointF scenePos, Qt::MouseButtons buttons = Qt::LeftButton,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void release(QPointF scenePos, Qt::MouseButton button = Qt::LeftButton);
    void hover(QPointF scenePos, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void wheel(QPointF scenePos, int delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void key(int key, bool press = true, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // The live shape of the version's settings.
    CShapeRegion* live() const;

protected:
    static constexpr int kLayer = 1;
    static constexpr int kRegion = 3;

    void SetUp() override;
    void TearDown() override;
    // The shape the layer arrives with (a stand-in by default); the rig
    // sets its ids.
    virtual CShapeRegion* makeShape();

    // A new item for the live shape under the surface.
    void makeItem();

    // Saved under the build folder's screenshots.
    void screenshot(const QString& name);

public:
    Version m_version;
    QGraphicsScene m_scene;
    std::unique_ptr<QGraphicsView> m_view;
    HostItem* m_host = nullptr;
    QGraphicsRectItem* m_surface = nullptr;
    CShapeRegionItem* m_item = nullptr;
};

} // namespace regionstest
