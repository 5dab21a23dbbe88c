// The image item's region overlays over a catalogued version: items of the
// current layer's regions made, refreshed, replaced and removed from the
// settings notices, shown only in the region tool modes with the brush on
// top, and the debounced live refresh of an edit.
#include "CameraTestSupport.h"
#include "ProgramPipes.h"
#include "RegionTestSupport.h"
#include "TaskTestSupport.h"
#include "VersionFixture.h"

#include "commands/selection/Commander.h"
#include "core/state/Globals.h"
#include "image/BImage.h"
#include "pipe/engine/ImagePipeline.h"
#include "pipe/engine/StackTile.h"
#include "pipe/engine/TileStack.h"
#include "library/versions/SettingsAsset.h"
#include "options/OptionList.h"
#include "regions/CBezierRegion.h"
#include "regions/CPolygonRegion.h"
#include "ui/regions/CShapeRegionItem.h"
#include "regions/CloneRegions.h"
#include "regions/BrushRegion.h"
#include "regions/CircularRegions.h"
#include "regions/RegionKinds.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "tasks/requests/SettingsRequestor.h"
#include "ui/regions/BrushRegionItem.h"
#include "ui/regions/CircularRegionItems.h"
#include "ui/regions/RegionItemKinds.h"
#include "ui/viewer/scene/ImageItem.h"
#include "ui/viewer/scene/RegionSurfaceItem.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QList>
#include <QMouseEvent>
#include <QPointF>
#include <QRectF>
#include <QSignalSpy>
#include <QSize>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

using filtertest::FakeShape;

namespace {

class ImageItemOverlays : public VersionFixture
{
protected:
    void SetUp() override
    {
        tasktest::drainNotifications();
        SettingsRequestor::instance()->timer()->stop();
        VersionFixture::SetUp();
        QStandardPaths::setTestModeEnabled(true);
        m_globals = std::make_unique<Globals>();
        globals = m_globals.get();
        // The regions' items come from the makers the program installs at
        // start-up.
        RegionItemKinds::install();
        m_homes = programpipes::prepare(m_dir.path());
        m_version = catalogued(QStringLiteral("regions.jpg"), cameratest::makeJpeg(400, 300));
        ASSERT_TRUE(m_version);
        m_view.setScene(&m_scene);
        m_view.resize(440, 340);
        m_item = std::make_unique<ImageItem>();
        m_scene.addItem(m_item.get());
        m_item->setImage(m_version);
        m_item->setPos(10, 10);
        m_scene.setSceneRect(0, 0, 420, 320);
        m_view.show();
    }
    void TearDown() override
    {
        m_item.reset();
        tasktest::drainNotifications();
        SettingsRequestor::instance()->timer()->stop();
        programpipes::restore(m_homes);
        globals = nullptr;
        m_globals.reset();
        QStandardPaths::setTestModeEnabled(false);
        VersionFixture::TearDown();
    }

    static FakeShape* square(int id, QPoint pos, SettingsRegion::RegionType type = SettingsRegion::ePolygon,
                             QSize size = QSize(120, 90))
    {
        const int w = size.width();
        const int h = size.height();
        auto* shape = new FakeShape({{0, 0}, {w, 0}, {w, h}, {0, h}}, pos, 5);
        shape->type = type;
        shape->regionid = id;
        shape->regionpos = id;
        return shape;
    }
    // A change of one layer (made when new) holding `regions`, the layer
    // current unless `current` is -1 or another id.
    static Settings* change(int layer, const QList<SettingsRegion*>& regions, int current, bool enabled = true,
                            const QList<int>& removed = {})
    {
        QMap<int, SettingsRegion*> map;
        for (SettingsRegion* region : regions)
            map.insert(region->regionid, region);
        auto* l = new SettingsLayer(new OptionList(true), map);
        l->layerId = layer;
        l->layerPos = layer;
        l->setEnabled(enabled);
        l->delRegions = removed;
        auto* s = new Settings(false);
        s->addLayer(l);
        s->curLayer = current;
        return s;
    }
    // Applies a change as the program does and delivers its notices.
    void apply(Settings* c)
    {
        std::unique_ptr<Settings> owned(c);
        m_version->settingsAsset()->changeSettings(owned.get());
        tasktest::drainNotifications();
        QCoreApplication::processEvents();
    }
    // The version rendered up to the exposure stage: red, green and blue
    // per pixel, 16-bit.
    QVector<QRgba64> exposed()
    {
        const AssetPtr<TileStack> stack(m_version->tileStack(0, true));
        EXPECT_TRUE(stack);
        QVector<QRgba64> pixels(400 * 300);
        if (!stack)
            return pixels;
        const int step = stack->pipeline().step(QStringLiteral("Exposure"));
        for (const AssetPtr<StackTile>& tile : stack->tilesIn(QRect(0, 0, 400, 300), step)) {
            EXPECT_EQ(wait(BaseAssetPtr(tile.get())), 0);
            BImage* image = tile->image();
            if (!image)
                continue;
            for (int y = tile->y(); y < std::min(300, tile->y() + image->height); ++y)
                for (int x = tile->x(); x < std::min(400, tile->x() + image->width); ++x) {
                    quint16 c[3];
                    for (int k = 0; k < 3; ++k)
                        c[k] = *reinterpret_cast<const quint16*>(image->origin8 + qint64(y - tile->y()) * image->rowBytes
                                                                 + qint64(k) * image->planeBytes
                                                                 + qint64(x - tile->x()) * 2 * image->nextPixel);
                    pixels[y * 400 + x] = QRgba64::fromRgba64(c[0], c[1], c[2], 65535);
                }
        }
        return pixels;
    }
    // A render as a picture in the screenshots.
    static void savePicture(const QVector<QRgba64>& pixels, const QString& name)
    {
        QImage picture(400, 300, QImage::Format_RGB32);
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 400; ++x) {
                const QRgba64 p = pixels[y * 400 + x];
                picture.setPixel(x, y, qRgb(p.red8(), p.green8(), p.blue8()));
            }
        QDir().mkpath(QStringLiteral(ZANDREL_SCREENSHOT_DIR));
        EXPECT_TRUE(picture.save(QStringLiteral(ZANDREL_SCREENSHOT_DIR "/") + name));
    }
    CShapeRegionItem* itemOf(int layer, int region) const
    {
        return dynamic_cast<CShapeRegionItem*>(m_item->regionItem(layer, region));
    }

    std::unique_ptr<Globals> m_globals;
    QPair<BString, BString> m_homes;
    Version m_version;
    QGraphicsScene m_scene;
    QGraphicsView m_view;
    std::unique_ptr<ImageItem> m_item;
};

} // namespace

TEST_F(ImageItemOverlays, ItemsFollowTheCurrentLayersChanges)
{
    apply(change(1, {square(3, {40, 30})}, 1));
    CShapeRegionItem* item = itemOf(1, 3);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->parentItem(), m_item->regionSurface());
    EXPECT_EQ(item->host(), static_cast<RegionHost*>(m_item.get()));
    EXPECT_EQ(m_item->regionLayer(), 1);
    EXPECT_EQ(m_item->regionSurface()->boundingRect(), QRectF(0, 0, 400, 300));
    EXPECT_FALSE(item->isVisible()); // pan mode
    m_item->cursorModeChanged(RegionHost::ePolygon);
    EXPECT_TRUE(item->isVisible());

    // No current layer in the change: the items stay and follow.
    apply(change(1, {square(3, {60, 50})}, -1));
    EXPECT_EQ(itemOf(1, 3), item);
    EXPECT_EQ(item->pos(), QPointF(60, 50));

    // A region the live layer does not hold gets no item.
    std::unique_ptr<Settings> stray(change(1, {square(9, {0, 0})}, -1));
    m_item->updateRegions(m_version, m_version->settingsAsset(), stray.get(), false);
    EXPECT_EQ(m_item->regionItem(1, 9), nullptr);

    // A region replaced by one of another kind gets a new item.
    apply(change(1, {square(3, {60, 50}, SettingsRegion::eBezier)}, -1));
    ASSERT_NE(m_item->regionItem(1, 3), nullptr);
    EXPECT_EQ(m_item->regionItem(1, 3)->regionType(), int(SettingsRegion::eBezier));

    // Removed regions go with the notice before the change.
    apply(change(1, {}, -1, true, {3}));
    EXPECT_EQ(m_item->regionItem(1, 3), nullptr);
    EXPECT_TRUE(m_item->regionSurface()->childItems().isEmpty());

    // Another current layer clears the items; its own come with its change.
    apply(change(1, {square(4, {10, 10})}, -1));
    ASSERT_NE(m_item->regionItem(1, 4), nullptr);
    apply(change(2, {square(5, {10, 10})}, 2));
    EXPECT_EQ(m_item->regionItem(1, 4), nullptr);
    EXPECT_NE(m_item->regionItem(2, 5), nullptr);
    EXPECT_EQ(m_item->regionLayer(), 2);
}

// The scene looks an item up by the bounds it was last told of: a shape
// that grows in place is found over all of its new area, and one replaced
// by another kind leaves no trace where it was for a later paint or look-up
// to trip over.
TEST_F(ImageItemOverlays, TheSceneFindsAShapesItemWhereTheShapeIsNow)
{
    apply(change(1, {square(3, {20, 20}, SettingsRegion::ePolygon, QSize(10, 10))}, 1));
    m_item->cursorModeChanged(RegionHost::ePolygon);
    CShapeRegionItem* item = itemOf(1, 3);
    ASSERT_NE(item, nullptr);
    const auto foundAt = [this](QGraphicsItem* wanted, QPointF at) { return m_scene.items(at).contains(wanted); };
    const QPointF near = item->mapToScene(QPointF(5, 5));
    const QPointF far = item->mapToScene(QPointF(280, 200));
    // The first look-up puts the item in the scene's index.
    EXPECT_TRUE(foundAt(item, near));
    EXPECT_FALSE(foundAt(item, far));

    apply(change(1, {square(3, {20, 20}, SettingsRegion::ePolygon, QSize(300, 220))}, -1));
    ASSERT_EQ(itemOf(1, 3), item) << "grown in place, under the same item";
    EXPECT_TRUE(foundAt(item, near));
    EXPECT_TRUE(foundAt(item, far));

    apply(change(1, {square(3, {20, 20}, SettingsRegion::eBezier, QSize(10, 10))}, -1));
    QGraphicsItem* replaced = m_item->regionItem(1, 3);
    ASSERT_NE(replaced, nullptr);
    EXPECT_TRUE(foundAt(replaced, near));
    const QList<QGraphicsItem*> live = m_scene.items();
    for (QGraphicsItem* at : m_scene.items(QRectF(m_scene.sceneRect())))
        EXPECT_TRUE(live.contains(at));
    EXPECT_FALSE(foundAt(replaced, far));
    m_view.viewport()->repaint();
}

TEST_F(ImageItemOverlays, RegionModesShowItemsAndBrushModePutsTheBrushOnTop)
{
    apply(change(1, {square(1, {40, 30}), square(2, {200, 150}, SettingsRegion::eBrush)}, 1));
    QGraphicsItem* brush = m_item->getBrushItem();
    ASSERT_EQ(brush, m_item->regionItem(1, 2));
    QGraphicsItem* polygon = m_item->regionItem(1, 1);

    m_item->cursorModeChanged(RegionHost::eBrush);
    EXPECT_EQ(brush->zValue(), 10000);
    EXPECT_TRUE(brush->isVisible() && polygon->isVisible());
    m_item->cursorModeChanged(RegionHost::eCurve);
    EXPECT_EQ(brush->zValue(), -10000);
    EXPECT_TRUE(brush->isVisible() && polygon->isVisible());
    m_item->cursorModeChanged(RegionHost::ePan);
    EXPECT_FALSE(brush->isVisible() || polygon->isVisible());

    // A disabled current layer keeps its items hidden.
    apply(change(1, {square(1, {40, 30})}, -1, false));
    m_item->cursorModeChanged(RegionHost::ePolygon);
    EXPECT_FALSE(polygon->isVisible());
}

TEST_F(ImageItemOverlays, EditsRefreshTheVersionOnceAfterABurst)
{
    QTimer* timer = m_item->findChild<QTimer*>(QStringLiteral("regionChangeTimer"));
    ASSERT_NE(timer, nullptr);
    QSignalSpy sent(timer, &QTimer::timeout);
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    // No events run during the burst, so a loaded machine that oversleeps
    // cannot let the timer fire in it; the burst outlasts the delay, so a
    // timer started once and not restarted fires at once after it.
    for (int i = 0; i < 10; ++i) {
        m_item->scheduleChange();
        last = clock.elapsed();
        QThread::msleep(10);
    }
    EXPECT_EQ(sent.count(), 0);
    ASSERT_TRUE(sent.wait(1000));
    EXPECT_GE(clock.elapsed() - last, 45);
    QThread::msleep(100);
    QCoreApplication::processEvents();
    EXPECT_EQ(sent.count(), 1);

    // Without a version there is nothing to refresh.
    ImageItem empty;
    empty.sendChange();
}

TEST_F(ImageItemOverlays, ScreenshotsOfAShapeInPolygonAndPanModes)
{
    apply(change(1, {square(1, {40, 30})}, 1));
    m_item->cursorModeChanged(RegionHost::ePolygon);
    // Hover the shape's body.
    const QPoint at = m_view.mapFromScene(QPointF(10 + 100, 10 + 75));
    QMouseEvent move(QEvent::MouseMove, at, m_view.viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(m_view.viewport(), &move);
    EXPECT_TRUE(itemOf(1, 1)->hovered());
    QDir().mkpath(QStringLiteral(ZANDREL_SCREENSHOT_DIR));
    QCoreApplication::processEvents();
    const QImage shown = m_view.grab().toImage();
    EXPECT_TRUE(shown.save(QStringLiteral(ZANDREL_SCREENSHOT_DIR "/image-item-regions-polygon-mode.png")));
    m_item->cursorModeChanged(RegionHost::ePan);
    QCoreApplication::processEvents();
    const QImage hidden = m_view.grab().toImage();
    EXPECT_TRUE(hidden.save(QStringLiteral(ZANDREL_SCREENSHOT_DIR "/image-item-regions-pan-mode.png")));
    EXPECT_NE(shown, hidden);
}

TEST_F(ImageItemOverlays, AnExposureLayerActsInsideItsShapesThroughTheVersionsPipe)
{
    const QVector<QRgba64> before = exposed();
    FakeShape* added = square(1, {40, 30});
    FakeShape* cut = new FakeShape({{0, 0}, {80, 0}, {80, 60}, {0, 60}}, QPoint(120, 90), 5);
    cut->regionid = cut->regionpos = 2;
    cut->setBlendMode(SettingsRegion::eSubtractive);
    Settings* c = change(1, {added, cut}, 1);
    c->layerByID(1)->options->setDouble(QStringLiteral("exposureval"), 0, 1.5);
    apply(c);
    const QVector<QRgba64> after = exposed();
    auto at = [](const QVector<QRgba64>& p, int x, int y) { return p[y * 400 + x]; };
    // The added square (40, 30)-(160, 120) is brighter; where the cut
    // (120, 90)-(200, 150) covers it and outside both, nothing changed.
    for (const QPoint& p : {QPoint(70, 60), QPoint(100, 100), QPoint(140, 50)})
        EXPECT_GT(at(after, p.x(), p.y()).green(), at(before, p.x(), p.y()).green() + 2000) << p.x() << "," << p.y();
    for (const QPoint& p : {QPoint(140, 105), QPoint(185, 140), QPoint(350, 250), QPoint(20, 200)})
        EXPECT_EQ(at(after, p.x(), p.y()), at(before, p.x(), p.y())) << p.x() << "," << p.y();

    savePicture(after, QStringLiteral("regions-exposure-layer-added-and-cut.png"));
}

TEST_F(ImageItemOverlays, PolygonsCurvesAndClonesOnTheImageAndInItsRender)
{
    RegionKinds::install();
    const QVector<QRgba64> before = exposed();
    auto shaped = [](CShapeRegion* shape, int id, QPoint pos, const QList<QPoint>& points, int feather) {
        for (const QPoint& p : points)
            shape->addPoint(p, -1);
        shape->setPos(pos);
        shape->setFeatherRadius(feather);
        shape->setInputMode(CShapeRegion::eEditing);
        shape->regionid = shape->regionpos = id;
        return shape;
    };
    CShapeRegion* polygon = shaped(new CPolygonRegion, 1, {30, 30}, {{0, 0}, {130, 10}, {110, 100}, {10, 80}}, 4);
    CShapeRegion* curve = shaped(new CBezierRegion, 2, {220, 40}, {{0, 0}, {120, 20}, {100, 110}, {10, 90}}, 12);
    Settings* exposure = change(1, {polygon, curve}, 1);
    exposure->layerByID(1)->options->setDouble(QStringLiteral("exposureval"), 0, 1.5);
    apply(exposure);
    m_item->cursorModeChanged(RegionHost::ePolygon);
    ASSERT_NE(itemOf(1, 2), nullptr);
    auto hoverAt = [this](QPointF scene) {
        const QPoint at = m_view.mapFromScene(scene);
        QMouseEvent move(QEvent::MouseMove, at, m_view.viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(m_view.viewport(), &move);
        QCoreApplication::processEvents();
    };
    QDir().mkpath(QStringLiteral(ZANDREL_SCREENSHOT_DIR));
    hoverAt(QPointF(10 + 90, 10 + 70));
    EXPECT_TRUE(itemOf(1, 1)->hovered());
    EXPECT_TRUE(m_view.grab().save(QStringLiteral(ZANDREL_SCREENSHOT_DIR "/image-item-polygon-hovered.png")));
    hoverAt(QPointF(10 + 280, 10 + 90));
    EXPECT_TRUE(itemOf(1, 2)->hovered());
    EXPECT_TRUE(m_view.grab().save(QStringLiteral(ZANDREL_SCREENSHOT_DIR "/image-item-curve-feather.png")));

    // A polygon clone on the heal/clone layer copies (300, 200)-(360, 250)
    // onto (40, 170)-(100, 220) before the exposure stage.
    CShapeRegion* clone = shaped(new PolygonCloneRegion, 1, {40, 170}, {{0, 0}, {60, 0}, {60, 50}, {0, 50}}, 3);
    dynamic_cast<ICloneRegion*>(clone)->setOffset(QPoint(260, 30));
    apply(change(Settings::kHealCloneLayerId, {clone}, Settings::kHealCloneLayerId));
    hoverAt(QPointF(10 + 70, 10 + 195));
    EXPECT_TRUE(m_view.grab().save(QStringLiteral(ZANDREL_SCREENSHOT_DIR "/image-item-polygon-clone.png")));
    const QVector<QRgba64> after = exposed();
    auto at = [](const QVector<QRgba64>& p, int x, int y) { return p[y * 400 + x]; };
    // Full coverage blends in 16.16, a unit below the source at most.
    auto near = [](QRgba64 a, QRgba64 b) {
        return std::abs(a.red() - b.red()) <= 1 && std::abs(a.green() - b.green()) <= 1
               && std::abs(a.blue() - b.blue()) <= 1;
    };
    for (const QPoint& p : {QPoint(55, 185), QPoint(85, 205), QPoint(70, 195)}) {
        EXPECT_TRUE(near(at(after, p.x(), p.y()), at(before, p.x() + 260, p.y() + 30))) << p.x() << "," << p.y();
        EXPECT_FALSE(near(at(after, p.x(), p.y()), at(before, p.x(), p.y()))) << p.x() << "," << p.y();
    }
    // Inside the polygon and the curve the exposure acts, elsewhere not.
    for (const QPoint& p : {QPoint(70, 60), QPoint(280, 100)})
        EXPECT_GT(at(after, p.x(), p.y()).green(), at(before, p.x(), p.y()).green() + 2000) << p.x() << "," << p.y();
    for (const QPoint& p : {QPoint(200, 20), QPoint(380, 280), QPoint(20, 140)})
        EXPECT_EQ(at(after, p.x(), p.y()), at(before, p.x(), p.y())) << p.x() << "," << p.y();

    savePicture(after, QStringLiteral("regions-exposure-polygon-curve-and-clone.png"));
}

TEST_F(ImageItemOverlays, CirclesAndBrushStrokesOnTheImageAndInItsRender)
{
    RegionKinds::install();
    RegionItemKinds::install();
    const QVector<QRgba64> before = exposed();
    auto* circle = new CircularSettingsRegion;
    circle->regionid = circle->regionpos = 1;
    circle->setCentre({100, 100});
    circle->setRad1(30);
    circle->setRad2(60);
    auto* brush = new CBrushRegion;
    brush->regionid = brush->regionpos = 2;
    auto* stroke = new CBrushStroke(40, 1.0, Qt::white, CBrushStroke::eNormal);
    stroke->setPoints(QList<QPoint>{{220, 200}, {360, 200}});
    brush->appendStroke(stroke);
    Settings* exposure = change(1, {circle, brush}, 1);
    exposure->layerByID(1)->options->setDouble(QStringLiteral("exposureval"), 0, 1.5);
    apply(exposure);
    m_item->cursorModeChanged(RegionHost::eCircle);
    EXPECT_NE(dynamic_cast<CircularRegionItem*>(m_item->regionItem(1, 1)), nullptr);
    EXPECT_NE(dynamic_cast<CBrushRegionItem*>(m_item->regionItem(1, 2)), nullptr);
    QDir().mkpath(QStringLiteral(ZANDREL_SCREENSHOT_DIR));
    EXPECT_TRUE(m_view.grab().save(QStringLiteral(ZANDREL_SCREENSHOT_DIR "/image-item-circle.png")));

    const QVector<QRgba64> after = exposed();
    auto at = [](const QVector<QRgba64>& p, int x, int y) { return p[y * 400 + x]; };
    // Full inside the inner circle and along the stroke, less in the
    // falloff, nothing beyond.
    for (const QPoint& p : {QPoint(100, 100), QPoint(120, 90), QPoint(300, 200), QPoint(240, 210)})
        EXPECT_GT(at(after, p.x(), p.y()).green(), at(before, p.x(), p.y()).green() + 2000) << p.x() << "," << p.y();
    const int inner = at(after, 100, 100).green() - at(before, 100, 100).green();
    const int falloff = at(after, 145, 100).green() - at(before, 145, 100).green();
    EXPECT_GT(falloff, 0);
    EXPECT_LT(falloff, inner);
    for (const QPoint& p : {QPoint(161, 100), QPoint(300, 240), QPoint(20, 280)})
        EXPECT_EQ(at(after, p.x(), p.y()), at(before, p.x(), p.y())) << p.x() << "," << p.y();
    savePicture(after, QStringLiteral("regions-exposure-circle-and-brush.png"));
}

TEST_F(ImageItemOverlays, InBrushModeTheShapeItemsInputPaintsIntoTheBrush)
{
    RegionKinds::install();
    RegionItemKinds::install();
    // The polygon reaches past the image's right edge, where no brush item
    // lies however far its image rectangle grows.
    auto* polygon = new CPolygonRegion;
    for (const QPoint& p : {QPoint(0, 0), QPoint(100, 0), QPoint(100, 80), QPoint(0, 80)})
        polygon->addPoint(p, -1);
    polygon->setPos({330, 20});
    polygon->setFeatherRadius(6);
    polygon->setInputMode(CShapeRegion::eEditing);
    polygon->regionid = polygon->regionpos = 1;
    auto* brush = new CBrushRegion;
    brush->regionid = brush->regionpos = 2;
    auto* stroke = new CBrushStroke(40, 1.0, Qt::white, CBrushStroke::eNormal);
    stroke->setPoints(QList<QPoint>{{220, 200}, {360, 200}});
    brush->appendStroke(stroke);
    apply(change(1, {polygon, brush}, 1));
    auto live = [this](int id) { return m_version->settingsAsset()->settings.layerByID(1)->regions.value(id); };
    auto liveBrush = [&] { return dynamic_cast<CBrushRegion*>(live(2)); };
    auto livePolygon = [&] { return dynamic_cast<CShapeRegion*>(live(1)); };
    QGraphicsItem* polygonItem = m_item->regionItem(1, 1);
    ASSERT_NE(polygonItem, nullptr);
    ASSERT_NE(m_item->getBrushItem(), nullptr);

    auto mouse = [this](QEvent::Type type, QPointF image, Qt::MouseButton button, Qt::MouseButtons buttons) {
        const QPoint at = m_view.mapFromScene(image + QPointF(10, 10));
        QMouseEvent event(type, at, m_view.viewport()->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(m_view.viewport(), &event);
    };
    auto drag = [&](QPointF from, QPointF to) {
        mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        mouse(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
        mouse(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
        tasktest::drainNotifications();
        QCoreApplication::processEvents();
    };
    auto sendKey = [this](int key, const QString& text) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(m_view.viewport(), &event);
    };
    auto sendWheel = [this](QPointF image, int delta) {
        const QPoint at = m_view.mapFromScene(image + QPointF(10, 10));
        QWheelEvent event(QPointF(at), QPointF(m_view.viewport()->mapToGlobal(at)), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(m_view.viewport(), &event);
    };

    m_item->cursorModeChanged(RegionHost::eBrush);
    QCoreApplication::processEvents();
    const QPointF onPolygonOnly(410, 60);
    ASSERT_FALSE(m_item->getBrushItem()->sceneBoundingRect().contains(onPolygonOnly + QPointF(10, 10)));
    ASSERT_TRUE(polygonItem->contains(polygonItem->mapFromScene(onPolygonOnly + QPointF(10, 10))));

    // A drag that starts on the polygon paints a stroke in the brush's
    // coordinates and leaves the polygon where it was.
    drag(onPolygonOnly, {390, 80});
    ASSERT_EQ(liveBrush()->strokes().size(), 2);
    EXPECT_EQ(liveBrush()->strokes().last()->points(), (QVector<QPoint>{{410, 60}, {400, 70}, {390, 80}}));
    EXPECT_EQ(livePolygon()->getPos(), QPoint(330, 20));
    EXPECT_EQ(Commander::instance()->undoText(), QStringLiteral("Add brush stroke"));

    // Keys to the focused polygon and the wheel over it size the brush.
    const int size = liveBrush()->brushSize();
    const int feather = livePolygon()->getFeatherRadius();
    m_scene.setFocusItem(polygonItem);
    sendKey(Qt::Key_BracketRight, QStringLiteral("]"));
    EXPECT_EQ(liveBrush()->brushSize(), size + 1);
    sendWheel(onPolygonOnly, 120);
    EXPECT_EQ(liveBrush()->brushSize(), size + 8);
    EXPECT_EQ(livePolygon()->getFeatherRadius(), feather);

    // The polygon tool gives the polygon its own input again.
    m_item->cursorModeChanged(RegionHost::ePolygon);
    drag(onPolygonOnly, {400, 70});
    EXPECT_EQ(liveBrush()->strokes().size(), 2);
    EXPECT_EQ(livePolygon()->getPos(), QPoint(320, 30));
}

// A stroke made at once paints into the brush: right after the pointer
// entered the image (the brush was added, its item not made yet: the
// notices have not been delivered) or with no entry at all (the press adds
// the brush). Either way the layer gets one brush holding the stroke.
TEST_F(ImageItemOverlays, ABrushStrokeAtOnceAfterEntryPaintsIntoTheNewBrush)
{
    RegionKinds::install();
    RegionItemKinds::install();
    auto mouse = [this](QEvent::Type type, QPointF image, Qt::MouseButton button, Qt::MouseButtons buttons) {
        const QPoint at = m_view.mapFromScene(image + QPointF(10, 10));
        QMouseEvent event(type, at, m_view.viewport()->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(m_view.viewport(), &event);
    };
    for (const bool entered : {true, false}) {
        SCOPED_TRACE(entered ? "entered first" : "pressed without entry");
        const int layerId = entered ? 1 : 2;
        apply(change(layerId, {}, layerId));
        m_item->cursorModeChanged(RegionHost::eBrush);
        QCoreApplication::processEvents();
        ASSERT_EQ(m_item->getBrushItem(), nullptr);
        // No event is delivered between the steps, as when a user presses
        // the moment the pointer is on the image.
        if (entered)
            mouse(QEvent::MouseMove, {200, 150}, Qt::NoButton, Qt::NoButton);
        mouse(QEvent::MouseButtonPress, {200, 150}, Qt::LeftButton, Qt::LeftButton);
        mouse(QEvent::MouseMove, {220, 160}, Qt::NoButton, Qt::LeftButton);
        mouse(QEvent::MouseMove, {240, 170}, Qt::NoButton, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, {240, 170}, Qt::LeftButton, Qt::NoButton);
        tasktest::drainNotifications();
        QCoreApplication::processEvents();
        const SettingsLayer* layer = m_version->settingsAsset()->settings.layerByID(layerId);
        ASSERT_NE(layer, nullptr);
        ASSERT_EQ(layer->regions.size(), 1) << "one brush, not one per press";
        const auto* brush = dynamic_cast<const CBrushRegion*>(layer->regions.first());
        ASSERT_NE(brush, nullptr);
        ASSERT_EQ(brush->strokes().size(), 1);
        EXPECT_EQ(brush->strokes().first()->points(), (QVector<QPoint>{{200, 150}, {220, 160}, {240, 170}}));
        EXPECT_EQ(Commander::instance()->undoText(), QStringLiteral("Add brush stroke"));
        EXPECT_NE(m_item->getBrushItem(), nullptr);
    }
}
