// The image item's click tools over a hot version: the white balance of the
// clicked square at the rotation step, the curves' points from the square
// before the curves, regions added by click with their limits on ordinary
// and clone layers, the brush made on entry, the hovered position, and the
// loupe's copy that takes no clicks.
#include "DngTestWriter.h"
#include "OverlayEvents.h"
#include "TaskTestSupport.h"
#include "UiTestSupport.h"
#include "tools/ToolsFixture.h"

#include "cameras/base/CameraReader.h"
#include "color/CGammaLut.h"
#include "commands/bulk/SettingsChangedCmd.h"
#include "image/BImage.h"
#include "library/versions/CameraReaderAsset.h"
#include "library/versions/ImageMasterAsset.h"
#include "library/versions/SettingsAsset.h"
#include "options/Array2D.h"
#include "pipe/engine/Darodere.h"
#include "pipe/engine/ImagePipeline.h"
#include "pipe/engine/Pipe.h"
#include "pipe/engine/TileStack.h"
#include "regions/BrushRegion.h"
#include "regions/CPolygonRegion.h"
#include "regions/CircularRegions.h"
#include "regions/RegionKinds.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "tasks/threads/AutoUser.h"
#include "tasks/threads/TMMangler.h"
#include "ui/frame/TarvelToolBar.h"
#include "ui/regions/RegionItemKinds.h"
#include "ui/viewer/scene/ImageItem.h"
#include "ui/viewer/scene/ImageViewportItem.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QGraphicsScene>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsView>
#include <QImage>
#include <QMessageBox>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace toolstest;

namespace {

// Grey with a red square: a click near its corner averages a square that
// the red covers in part, so squares of different sides give other means.
QByteArray clickToolsJpeg(QSize size, QRect red)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(128, 128, 128));
    QPainter painter(&image);
    painter.fillRect(red, QColor(200, 60, 50));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 95);
    return bytes;
}

struct ClickToolsMean
{
    double r = 0, g = 0, b = 0;
};

class ImageItemClickToolsTest : public ToolsFixture
{
protected:
    void SetUp() override
    {
        ToolsFixture::SetUp();
        RegionKinds::install();
        RegionItemKinds::install();
    }
    void TearDown() override
    {
        m_view.hide();
        m_item.reset();
        ToolsFixture::TearDown();
    }
    Version start(const QByteArray& bytes, const QString& name = QStringLiteral("click.jpg"))
    {
        const Version v = hotVersion(name, bytes);
        EXPECT_TRUE(v);
        if (!v)
            return v;
        m_item = std::make_unique<ImageItem>();
        m_scene.addItem(m_item.get());
        m_item->setImage(v);
        m_view.setScene(&m_scene);
        m_view.resize(340, 260);
        m_view.show();
        show(v);
        return v;
    }
    static void show(const Version& v)
    {
        for (int i = 0; i < 200 && (i < 3 || v->readyWait.isActive()); ++i) {
            pump();
            QCoreApplication::processEvents();
        }
        tasktest::waitUntil([] { return TMMangler::instance()->busyWorkers() == 0; });
        pump();
    }
    // A press and release of `button` in `mode`; true when the press was
    // taken.
    bool click(const Version& v, int mode, QPointF at, Qt::MouseButton button = Qt::LeftButton)
    {
        m_item->cursorModeChanged(mode);
        const bool taken =
            overlaytest::mouse(m_item.get(), QEvent::GraphicsSceneMousePress, at, at, Qt::NoModifier, button);
        overlaytest::mouse(m_item.get(), QEvent::GraphicsSceneMouseRelease, at, at, Qt::NoModifier, button);
        show(v);
        return taken;
    }
    // The mean of the square of `side` about a shown point at a step of
    // the cropped stack, read here from the tiles.
    static ClickToolsMean mean(const Version& v, QPoint at, int step, int side)
    {
        const AssetPtr<TileStack> stack(v->tileStack(0, true));
        const QPointF p = stack->steps().stepTransforms[step].map(stack->steps().stepTransforms.last().inverted().map(QPointF(at)));
        const QRect square(QPoint(int(std::floor(p.x() + 0.5)), int(std::floor(p.y() + 0.5))) - QPoint(side / 2, side / 2),
                           QSize(side, side));
        double sum[3] = {0, 0, 0};
        int n = 0;
        for (int y = square.top(); y <= square.bottom(); ++y)
            for (int x = square.left(); x <= square.right(); ++x) {
                const AssetPtr<StackTile> tile = stack->tileAtXY(x, y, step);
                if (!tile)
                    continue;
                AutoUser user;
                EXPECT_EQ(tile->waitBlock(user), 0);
                const BImage* image = tile->image();
                if (!image || x - tile->x() >= image->width || y - tile->y() >= image->height)
                    continue;
                for (int k = 0; k < 3; ++k)
                    sum[k] += *reinterpret_cast<const quint16*>(image->origin8 + qint64(y - tile->y()) * image->rowBytes
                                                               + qint64(k) * image->planeBytes
                                                               + qint64(x - tile->x()) * 2 * image->nextPixel);
                ++n;
            }
        EXPECT_GT(n, 0);
        return {sum[0] / n, sum[1] / n, sum[2] / n};
    }
    static int step(const char* name) { return Pipe::instance()->pipeline()->step(QLatin1String(name)); }
    static CameraReader* reader(const Version& v)
    {
        const AssetPtr<ImageMasterAsset> master(v->imageMaster());
        const AssetPtr<CameraReaderAsset> asset(master->cameraReaderAsset());
        return asset ? asset->cameraReader() : nullptr;
    }
    // A layer above the base layer, made current, holding `regions`.
    static void addLayer(const Version& v, int id, bool enabled, QList<SettingsRegion*> regions = {})
    {
        QMap<int, SettingsRegion*> byId;
        int n = 0;
        for (SettingsRegion* region : regions) {
            region->regionid = region->regionpos = ++n;
            byId.insert(n, region);
        }
        auto* layer = new SettingsLayer(new OptionList(true), byId);
        layer->layerId = id;
        layer->layerPos = 1;
        layer->setEnabled(enabled);
        auto* change = new Settings(false);
        change->addLayer(layer);
        change->curLayer = id;
        QList<DbID> ids{v->id()};
        hub().push(new SettingsChangedCmd(ids, change, QStringLiteral("Add Layer"), {}));
        v->settingsAsset()->closeCurrentHistory();
        show(v);
    }
    static const SettingsLayer* layer(const Version& v, int id)
    {
        return v->settingsAsset()->settings.layerByID(id);
    }
    static int2Array array(const Version& v, const char* name)
    {
        SettingsDataLocker locker(v->settingsAsset().get());
        return currentOptions(v).getVariant(QLatin1String(name)).value<int2Array>();
    }

    QGraphicsScene m_scene;
    QGraphicsView m_view;
    std::unique_ptr<ImageItem> m_item;
    uitest::FakeRunner m_runner;
};

} // namespace

// The multipliers a sample asks for and when a click changes nothing.
TEST(ClickWhiteMultipliers, DarkOrColourlessSamplesChangeNothing)
{
    const struct
    {
        double r, g, b;
        float asShot[3];
        bool changes;
        float expected[3];
    } cases[] = {
        {63, 63, 63, {1, 1, 1}, false, {}},
        {64, 64, 64, {1, 1, 1}, true, {1, 1, 1}},
        // Luminance 63.6 rounds up.
        {63.6, 63.6, 63.6, {1, 1, 1}, true, {1, 1, 1}},
        {900, 900, 0, {1, 1, 1}, false, {}},
        {0, 900, 900, {1, 1, 1}, false, {}},
        // As shot (1, 1, 1): (G/R, 1, G/B).
        {2000, 1000, 500, {1, 1, 1}, true, {0.5f, 1, 2}},
        {1000, 1000, 1000, {2.0f, 1.0f, 1.5f}, true, {2.0f, 1.0f, 1.5f}},
        {1000, 3000, 2000, {2.0f, 0.9f, 1.5f}, true, {6.0f, 0.9f, 2.25f}},
    };
    for (const auto& c : cases) {
        float out[3] = {-1, -1, -1};
        EXPECT_EQ(ImageItem::clickWhiteMultipliers(c.r, c.g, c.b, c.asShot, out), c.changes) << c.r << " " << c.g;
        if (c.changes) {
            for (int k = 0; k < 3; ++k)
                EXPECT_FLOAT_EQ(out[k], c.expected[k]) << c.r << " " << c.g << " channel " << k;
        }
    }
}

// The click's square is 17, 13 or 9 pixels by the preference, read at the
// rotation step; its mean gives the temperature the camera reports for the
// balanced multipliers, on the current layer. Clicks in a row are like
// edits: they fold into one step.
TEST_F(ImageItemClickToolsTest, ClickWhiteBalancesTheSquareOfThePreferredSize)
{
    const Version v = start(clickToolsJpeg({240, 160}, QRect(100, 60, 80, 60)));
    ASSERT_TRUE(v);
    CameraReader* camera = reader(v);
    ASSERT_TRUE(camera);
    const QPoint at(98, 58);
    int previous = -1;
    const int before = hub().index();
    const int startKelvin = currentOptions(v).getInt(QStringLiteral("kelvin"));
    for (const auto& [size, side] : {std::pair<int, int>{0, 17}, {1, 13}, {2, 9}}) {
        globals->setClickSize(size);
        EXPECT_TRUE(click(v, TarvelToolBar::ClickWhiteMode, at));
        EXPECT_EQ(hub().index(), before + 1) << size;
        EXPECT_EQ(hub().undoText(), QStringLiteral("Set Click White Balance"));
        const ClickToolsMean m = mean(v, at, step("SpatialDistortion"), side);
        float shot[3] = {1, 1, 1}, balanced[3];
        camera->getWB(shot[0], shot[1], shot[2], 8);
        ASSERT_TRUE(ImageItem::clickWhiteMultipliers(m.r, m.g, m.b, shot, balanced));
        int kelvin = 0, tint = 0;
        ASSERT_TRUE(camera->calcTemp(balanced[0], balanced[1], balanced[2], &kelvin, &tint));
        const OptionList& o = currentOptions(v);
        for (const char* name : {"kelvin", "ckelvin", "lkelvin"})
            EXPECT_EQ(o.getInt(QLatin1String(name)), kelvin) << name << " size " << size;
        for (const char* name : {"tint", "ctint", "ltint"})
            EXPECT_EQ(o.getInt(QLatin1String(name)), tint) << name << " size " << size;
        EXPECT_EQ(o.getInt(QStringLiteral("whitetype")), 6);
        EXPECT_TRUE(o.getBool(QStringLiteral("whiteauto")));
        // Each side sees another share of the red.
        EXPECT_NE(kelvin * 1000 + tint, previous) << size;
        previous = kelvin * 1000 + tint;
    }
    // Undo takes the balance back.
    hub().undo();
    show(v);
    EXPECT_EQ(currentOptions(v).getInt(QStringLiteral("kelvin")), startKelvin);
    EXPECT_NE(startKelvin * 1000 + currentOptions(v).getInt(QStringLiteral("tint")), previous);
}

// A black image is too dark; a disabled current layer takes nothing; other
// buttons and modes pass the click on; a version without its file drops it.
TEST_F(ImageItemClickToolsTest, ClicksThatChangeNothing)
{
    QImage black(120, 80, QImage::Format_RGB32);
    black.fill(Qt::black);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    black.save(&buffer, "JPG", 95);
    const Version dark = start(bytes);
    ASSERT_TRUE(dark);
    const int before = hub().index();
    EXPECT_FALSE(click(dark, TarvelToolBar::ClickWhiteMode, {60, 40}));
    EXPECT_EQ(hub().index(), before);

    m_item.reset();
    const Version v = start(clickToolsJpeg({120, 80}, QRect(0, 0, 10, 10)));
    ASSERT_TRUE(v);
    EXPECT_FALSE(click(v, TarvelToolBar::ClickWhiteMode, {60, 40}, Qt::RightButton));
    EXPECT_FALSE(click(v, TarvelToolBar::PanMode, {60, 40}));
    EXPECT_EQ(hub().index(), before);
    addLayer(v, 1, false);
    const int layered = hub().index();
    EXPECT_FALSE(click(v, TarvelToolBar::ClickWhiteMode, {60, 40}));
    EXPECT_TRUE(click(v, TarvelToolBar::GreyPointMode, {60, 40})) << "a point mode takes its one click";
    EXPECT_FALSE(click(v, TarvelToolBar::CircleRegionMode, {60, 40}));
    EXPECT_EQ(hub().index(), layered);

    // The file went: the click is dropped.
    const AssetPtr<ImageMasterAsset> master(v->imageMaster());
    master->fileExists = false;
    EXPECT_TRUE(click(v, TarvelToolBar::ClickWhiteMode, {60, 40}));
    EXPECT_EQ(hub().index(), layered);
}

// The grey point gives each straight colour curve a middle point that maps
// the channel's sampled value onto the sampled green; a second click moves
// it; a channel of four points and the master curve stay. The white and
// black points take the sampled values.
TEST_F(ImageItemClickToolsTest, CurvePointsTakeTheEncodedSample)
{
    const Version v = start(clickToolsJpeg({240, 160}, QRect(100, 60, 80, 60)));
    ASSERT_TRUE(v);
    const quint16* encode = Darodere::sRgbLut()->encodingTable();
    const auto encoded = [&](QPoint at) {
        const ClickToolsMean m = mean(v, at, step("Curves") - 1, 17);
        return std::array<int, 4>{0, encode[int(m.r)], encode[int(m.g)], encode[int(m.b)]};
    };
    {
        // Red's curve has four points.
        int2Array cx = array(v, "curves_m_cx"), cy = array(v, "curves_m_cy"), cn = array(v, "curves_m_cn");
        ASSERT_EQ(cn.get(0, 1), 2);
        cx.set(1, 1, 20000), cy.set(1, 1, 25000), cx.set(2, 1, 40000), cy.set(2, 1, 42000);
        cx.set(3, 1, 65535), cy.set(3, 1, 65535), cn.set(0, 1, 4);
        Settings change(true);
        OptionList* o = change.layerByID(0)->options;
        o->setVariant(QStringLiteral("curves_m_cx"), 0, QVariant::fromValue(cx));
        o->setVariant(QStringLiteral("curves_m_cy"), 0, QVariant::fromValue(cy));
        o->setVariant(QStringLiteral("curves_m_cn"), 0, QVariant::fromValue(cn));
        v->settingsAsset()->changeSettings(&change);
        show(v);
    }
    const int2Array startX = array(v, "curves_m_cx"), startY = array(v, "curves_m_cy");
    for (const QPoint at : {QPoint(98, 58), QPoint(150, 100)}) {
        EXPECT_TRUE(click(v, TarvelToolBar::GreyPointMode, at));
        EXPECT_EQ(hub().undoText(), QStringLiteral("Set Curves Gray Point"));
        const std::array<int, 4> e = encoded(at);
        const int2Array cx = array(v, "curves_m_cx"), cy = array(v, "curves_m_cy"), cn = array(v, "curves_m_cn");
        for (int ch = 2; ch <= 3; ++ch) {
            EXPECT_EQ(cn.get(0, ch), 3) << ch;
            EXPECT_EQ(cx.get(1, ch), e[size_t(ch)]) << ch;
            EXPECT_EQ(cy.get(1, ch), e[2]) << ch;
            // The white point moved up, the black point stayed.
            EXPECT_EQ(cx.get(2, ch), startX.get(1, ch));
            EXPECT_EQ(cy.get(2, ch), startY.get(1, ch));
            EXPECT_EQ(cx.get(0, ch), startX.get(0, ch));
        }
        for (int s = 0; s < 4; ++s) {
            EXPECT_EQ(cx.get(s, 1), startX.get(s, 1)) << "four points stay";
            EXPECT_EQ(cy.get(s, 1), startY.get(s, 1));
            EXPECT_EQ(cx.get(s, 0), startX.get(s, 0)) << "the master curve stays";
        }
        EXPECT_EQ(cn.get(0, 1), 4);
        EXPECT_TRUE(currentOptions(v).getBool(QStringLiteral("curveson")));
    }
    for (const auto& [mode, name, text] :
         {std::tuple<int, const char*, const char*>{TarvelToolBar::WhitePointMode, "curves_m_ihi", "Set Curves White Point"},
          {TarvelToolBar::BlackPointMode, "curves_m_ilo", "Set Curves Black Point"}}) {
        const int2Array before = array(v, name);
        EXPECT_TRUE(click(v, mode, {98, 58}));
        EXPECT_EQ(hub().undoText(), QLatin1String(text));
        const std::array<int, 4> e = encoded({98, 58});
        const int2Array after = array(v, name);
        EXPECT_EQ(after.get(0, 0), before.get(0, 0)) << name;
        for (int ch = 1; ch <= 3; ++ch)
            EXPECT_EQ(after.get(0, ch), e[size_t(ch)]) << name << " " << ch;
    }
}

// Each shape mode adds its region at the rounded click, named and placed
// above the others, one step each (a brush click also paints: the overlay
// tests have it); the 12th region is refused with the
// message, as is the 41st spot on the clone layer or a shape beside 11
// others there; the clone layer takes no brush; the base layer alone
// takes no region.
TEST_F(ImageItemClickToolsTest, RegionsByClickAndTheirLimits)
{
    const Version v = start(clickToolsJpeg({400, 300}, QRect(0, 0, 10, 10)));
    ASSERT_TRUE(v);
    int before = hub().index();
    EXPECT_FALSE(click(v, TarvelToolBar::CircleRegionMode, {50, 50}));
    EXPECT_EQ(hub().index(), before) << "no layer above the base layer";

    addLayer(v, 1, true);
    before = hub().index();
    const struct
    {
        int mode;
        SettingsRegion::RegionType type;
        const char* text;
    } kinds[] = {
        {TarvelToolBar::CircleRegionMode, SettingsRegion::eCircular, "Add Circular Region"},
        {TarvelToolBar::PolygonRegionMode, SettingsRegion::ePolygon, "Add Polygonal Region"},
        {TarvelToolBar::CurveRegionMode, SettingsRegion::eBezier, "Add Curved Region"},
    };
    for (int i = 0; i < 11; ++i) {
        const auto& kind = kinds[i % 3];
        EXPECT_TRUE(click(v, kind.mode, {120.5, 80.4})) << i;
        EXPECT_EQ(hub().index(), before + i + 1) << "each region is its own step";
        EXPECT_EQ(hub().undoText(), QLatin1String(kind.text));
        const SettingsRegion* region = layer(v, 1)->regions.value(i);
        ASSERT_TRUE(region) << i;
        EXPECT_EQ(region->type, kind.type);
        EXPECT_EQ(region->regionpos, i);
        EXPECT_EQ(region->name().toQString(), region->genericName().toQString() + QStringLiteral(" %1").arg(i + 1));
        if (kind.type == SettingsRegion::eCircular) {
            const auto* circle = static_cast<const CircularSettingsRegion*>(region);
            EXPECT_EQ(circle->centre(), QPoint(121, 80));
            EXPECT_EQ(circle->rad1(), 75);
            EXPECT_EQ(circle->rad2(), 200);
        } else {
            const auto* shape = static_cast<const CShapeRegion*>(region);
            EXPECT_EQ(shape->getPos(), QPoint(121, 80));
            EXPECT_EQ(shape->points(), QList<QPoint>{QPoint(0, 0)});
        }
    }
    QString asked;
    m_runner.onExec = [&](QDialog& dialog) {
        auto* box = qobject_cast<QMessageBox*>(&dialog);
        asked = box ? box->windowTitle() + QLatin1Char('|') + box->text() : QStringLiteral("not a message box");
    };
    EXPECT_FALSE(click(v, TarvelToolBar::PolygonRegionMode, {20, 20}));
    EXPECT_EQ(asked, QStringLiteral("Region Limit|You've reached the maximum number of regions allowed."));
    EXPECT_EQ(layer(v, 1)->regions.size(), 11);

    // The clone layer: 40 spots, then no 41st; a shape beside 11 others is
    // refused however few spots there are.
    const int beforeClone = hub().index();
    QList<SettingsRegion*> spots;
    for (int i = 0; i < 39; ++i)
        spots << new CircularCloneRegion;
    addLayer(v, Settings::kHealCloneLayerId, true, spots);
    asked.clear();
    EXPECT_TRUE(click(v, TarvelToolBar::CircleRegionMode, {200, 150}));
    const auto* spot = dynamic_cast<const CircularCloneRegion*>(layer(v, Settings::kHealCloneLayerId)->regions.value(40));
    ASSERT_TRUE(spot);
    EXPECT_EQ(spot->rad1(), 25);
    EXPECT_EQ(spot->rad2(), 45);
    EXPECT_EQ(spot->offset(), QPoint(50, 50));
    EXPECT_FALSE(click(v, TarvelToolBar::CircleRegionMode, {210, 150}));
    EXPECT_FALSE(asked.isEmpty());
    EXPECT_EQ(layer(v, Settings::kHealCloneLayerId)->regions.size(), 40);
    EXPECT_TRUE(click(v, TarvelToolBar::PolygonRegionMode, {210, 150}));
    asked.clear();
    EXPECT_FALSE(click(v, TarvelToolBar::BrushRegionMode, {210, 150}));
    EXPECT_TRUE(asked.isEmpty()) << "the clone layer takes no brush, silently";

    hub().setIndex(beforeClone);
    show(v);
    QList<SettingsRegion*> shapes;
    for (int i = 0; i < 11; ++i)
        shapes << new CPolygonRegion(QList<QPoint>{{0, 0}, {10, 0}, {0, 10}});
    shapes << new CircularCloneRegion;
    addLayer(v, Settings::kHealCloneLayerId, true, shapes);
    ASSERT_EQ(layer(v, Settings::kHealCloneLayerId)->regions.size(), 12);
    const int full = hub().index();
    EXPECT_FALSE(click(v, TarvelToolBar::CurveRegionMode, {210, 150}));
    EXPECT_EQ(asked, QStringLiteral("Region Limit|You've reached the maximum number of regions allowed."));
    EXPECT_TRUE(click(v, TarvelToolBar::CircleRegionMode, {210, 150}));
    EXPECT_EQ(hub().index(), full + 1);
}

// Entering the image in brush mode adds a brush at once, without a message
// or a step of its own being closed; a layer of 11 regions gets none.
TEST_F(ImageItemClickToolsTest, TheBrushIsThereOnEntry)
{
    const Version v = start(clickToolsJpeg({200, 150}, QRect(0, 0, 10, 10)));
    ASSERT_TRUE(v);
    const auto enter = [&] {
        m_item->cursorModeChanged(TarvelToolBar::BrushRegionMode);
        QGraphicsSceneHoverEvent event(QEvent::GraphicsSceneHoverEnter);
        event.setPos({30, 30});
        event.setScenePos({30, 30});
        m_scene.sendEvent(m_item.get(), &event);
        show(v);
    };
    QList<SettingsRegion*> ten;
    for (int i = 0; i < 10; ++i)
        ten << new CPolygonRegion(QList<QPoint>{{0, 0}, {10, 0}, {0, 10}});
    addLayer(v, 1, true, ten);
    const int before = hub().index();
    enter();
    EXPECT_EQ(hub().index(), before + 1);
    EXPECT_EQ(hub().undoText(), QStringLiteral("Add Brush Region"));
    ASSERT_EQ(layer(v, 1)->regions.size(), 11);
    EXPECT_EQ(layer(v, 1)->regions.last()->type, SettingsRegion::eBrush);
    ASSERT_NE(m_item->getBrushItem(), nullptr);
    // The brush is there: entering again adds nothing.
    enter();
    EXPECT_EQ(hub().index(), before + 1);

    QList<SettingsRegion*> eleven;
    for (int i = 0; i < 11; ++i)
        eleven << new CPolygonRegion(QList<QPoint>{{0, 0}, {10, 0}, {0, 10}});
    addLayer(v, 2, true, eleven);
    ASSERT_EQ(m_item->getBrushItem(), nullptr);
    const int full = hub().index();
    enter();
    EXPECT_EQ(hub().index(), full);
    EXPECT_EQ(m_runner.execs, 0);
}

// Hover reports carry the version and the image position; the loupe's
// ant-killer copy reports none and takes no click.
TEST_F(ImageItemClickToolsTest, HoverIsReportedExceptFromTheLoupe)
{
    const Version v = start(clickToolsJpeg({200, 150}, QRect(40, 40, 60, 60)));
    ASSERT_TRUE(v);
    QList<QPair<DbID, QPointF>> hovers;
    int leaves = 0;
    const QMetaObject::Connection moved =
        QObject::connect(&hub(), &Commander::versionHover, [&](const DbID& id, const QPointF& at) { hovers.append({id, at}); });
    const QMetaObject::Connection left = QObject::connect(&hub(), &Commander::hoverLeave, [&] { ++leaves; });
    const auto hover = [&](QEvent::Type type, QPointF at) {
        QGraphicsSceneHoverEvent event(type);
        event.setPos(at);
        event.setScenePos(at);
        m_scene.sendEvent(m_item.get(), &event);
    };
    hover(QEvent::GraphicsSceneHoverMove, {12.5, 30.25});
    ASSERT_EQ(hovers.size(), 1);
    EXPECT_EQ(hovers.at(0).first, v->id());
    EXPECT_EQ(hovers.at(0).second, QPointF(12.5, 30.25));
    hover(QEvent::GraphicsSceneHoverLeave, {0, 0});
    EXPECT_EQ(leaves, 1);

    ImageViewportItem loupe;
    loupe.setAntKillerMode(true);
    m_item->setImageViewportItem(&loupe);
    hover(QEvent::GraphicsSceneHoverMove, {12.5, 30.25});
    hover(QEvent::GraphicsSceneHoverLeave, {0, 0});
    EXPECT_EQ(hovers.size(), 1);
    EXPECT_EQ(leaves, 1);
    QObject::disconnect(moved);
    QObject::disconnect(left);
    const int before = hub().index();
    EXPECT_FALSE(click(v, TarvelToolBar::ClickWhiteMode, {60, 60}));
    EXPECT_EQ(hub().index(), before);
    m_item->setImageViewportItem(nullptr);
}

// A raw file whose camera says the light was neutral (as-shot multipliers
// 1, 1, 1) is balanced by G/R and G/B alone; a master that no camera
// reader takes has nothing to balance, and the click is dropped.
TEST_F(ImageItemClickToolsTest, RawClicksUseTheAsShotMultipliersAndNoReaderDropsThem)
{
    dngtest::DngOptions options = dngtest::srgbCameraOptions(160, 120);
    options.asShotNeutral = {1.0f, 1.0f, 1.0f};
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x) {
            const int colour = (y % 2) * 2 + (x % 2);
            options.samples[size_t(y) * 160 + size_t(x)] = quint16((colour == 0 ? 0.45 : colour == 3 ? 0.25 : 0.33) * 65535);
        }
    m_item = std::make_unique<ImageItem>();
    const Version raw = hotVersion(QStringLiteral("neutral.dng"), dngtest::dngBytes(options));
    ASSERT_TRUE(raw);
    m_scene.addItem(m_item.get());
    m_item->setImage(raw);
    show(raw);
    CameraReader* camera = reader(raw);
    ASSERT_TRUE(camera);
    float shot[3] = {0, 0, 0};
    camera->getWB(shot[0], shot[1], shot[2], 8);
    // Neutral light: the three multipliers are equal (on the reader's scale).
    EXPECT_GT(shot[1], 0.0f);
    EXPECT_FLOAT_EQ(shot[0], shot[1]);
    EXPECT_FLOAT_EQ(shot[2], shot[1]);
    const int before = hub().index();
    EXPECT_TRUE(click(raw, TarvelToolBar::ClickWhiteMode, {80, 60}));
    EXPECT_EQ(hub().index(), before + 1);
    const ClickToolsMean m = mean(raw, {80, 60}, step("SpatialDistortion"), 17);
    ASSERT_GT(m.r, m.b) << "the sample has a colour to take away";
    int kelvin = 0, tint = 0;
    ASSERT_TRUE(camera->calcTemp(float(shot[0] * m.g / m.r), shot[1], float(shot[2] * m.g / m.b), &kelvin, &tint));
    EXPECT_EQ(currentOptions(raw).getInt(QStringLiteral("kelvin")), kelvin);
    EXPECT_EQ(currentOptions(raw).getInt(QStringLiteral("tint")), tint);

    m_item.reset();
    const Version odd = versionOf(QStringLiteral("odd.xyz"), clickToolsJpeg({120, 80}, QRect(0, 0, 10, 10)));
    ASSERT_TRUE(odd);
    hub().setHotness(odd);
    // Only the first part of showing it: no stack can be built for it, and
    // no view paints it.
    QGraphicsScene alone;
    m_item = std::make_unique<ImageItem>();
    alone.addItem(m_item.get());
    ASSERT_TRUE(m_item->startImage(odd));
    ASSERT_EQ(reader(odd), nullptr);
    const int kept = hub().index();
    m_item->cursorModeChanged(TarvelToolBar::ClickWhiteMode);
    // The press alone: the item goes before the master's notices, which
    // would show the file again.
    EXPECT_TRUE(overlaytest::mouse(m_item.get(), QEvent::GraphicsSceneMousePress, {60, 40}, {60, 40}));
    EXPECT_EQ(hub().index(), kept);
    m_item.reset();
}
