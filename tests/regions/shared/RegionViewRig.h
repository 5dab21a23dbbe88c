// A live version of a JPEG master in a real catalog, an offscreen view of a
// stand-in image item with its region surface, and input sent to the view's
// viewport as a user's would be. Region items are made on the surface for
// the regions a layer change brings.
#pragma once

#include "BulkFixture.h"

#include "regions/RegionHost.h"

#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPointF>

#include <memory>

class SettingsRegion;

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

class RegionViewRig : public commandstest::BulkFixture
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

protected:
    void SetUp() override;
    void TearDown() override;

    // Brings `region` (its ids set) in a layer, as the program makes one:
    // one change, its history step closed.
    void addLayerWith(SettingsRegion* region, int layerId, int layerPos);
    // The live region of the version's settings.
    SettingsRegion* liveRegion(int layerId, int regionId) const;

    // Saved under the build folder's screenshots.
    void screenshot(const QString& name);

public:
    Version m_version;
    QGraphicsScene m_scene;
    std::unique_ptr<QGraphicsView> m_view;
    HostItem* m_host = nullptr;
    QGraphicsRectItem* m_surface = nullptr;
};

} // namespace regionstest
