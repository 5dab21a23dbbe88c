// Circles and circle clone spots: their linear falloff drawn into a layer's
// alpha through a real tile stack (hand-computed samples, and a direct
// evaluation of the falloff rule for random layers in every tiling, level
// and step transform), the circle-rectangle test, their stored forms
// (settings texts, catalog rows, sidecars read by exiftool), stored values
// that are not sound, and the sizes remembered in the preferences.
#include "LayerAlphaPipe.h"
#include "OwnSidecarSupport.h"
#include "RegionTestSetup.h"
#include "RegionTestSupport.h"
#include "RawPipeSupport.h"

#include "core/state/Globals.h"
#include "options/OptionList.h"
#include "options/XmpNamespaces.h"
#include "regions/CircularRegions.h"
#include "settings/NewSettingsItem.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "settings/SettingsText.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QStandardPaths>
#include <QTransform>

#include <cmath>
#include <memory>
#include <random>

namespace {

struct CircleLayer
{
    QList<CircularSettingsRegion*> circles; // owned
    bool inverted = false;
    double opacity = -1; // unset
    ~CircleLayer() { qDeleteAll(circles); }
};

CircularSettingsRegion* circleAt(int id, QPoint centre, int rad1, int rad2, bool subtractive = false,
                                 bool clone = false)
{
    CircularSettingsRegion* c = clone ? new CircularCloneRegion : new CircularSettingsRegion;
    c->regionid = c->regionpos = id;
    c->setCentre(centre);
    c->setRad1(rad1);
    c->setRad2(rad2);
    c->setBlendMode(subtractive ? SettingsRegion::eSubtractive : SettingsRegion::eAdditive);
    return c;
}

void addCircleLayer(Settings& s, const CircleLayer& layerCase)
{
    const QList<SettingsRegion*> regions(layerCase.circles.begin(), layerCase.circles.end());
    regionstest::addRegionLayer(s, regions, layerCase.inverted, layerCase.opacity);
}

// The falloff rule at pixel (x, y) of a level: each circle in position
// order raises (additive) or lowers the sample from the layer's start
// (full when inverted, else none).
quint16 circleRule(const CircleLayer& layerCase, int mip, const QTransform& step, int x, int y)
{
    const double o = layerCase.opacity >= 0 ? std::min(1.0, layerCase.opacity) : 1.0;
    float s = layerCase.inverted ? float(int(o * 65535)) : 0.0f;
    const QTransform inverse = step.inverted();
    for (CircularSettingsRegion* c : layerCase.circles) {
        const int k = 1 << mip;
        const int R = c->rad2() / k, r = c->rad1() / k;
        const QPoint P(c->centre().x() / k, c->centre().y() / k);
        qint64 dx, dy;
        if (step.type() <= QTransform::TxTranslate) {
            const QPoint Q = step.map(P);
            dx = x - Q.x();
            dy = y - Q.y();
        } else {
            int u = 0, v = 0;
            inverse.map(x, y, &u, &v);
            dx = u - P.x();
            dy = v - P.y();
        }
        // Exact below 4096 pixels from the centre, as every case here.
        const int d = int(std::floor(std::sqrt(double(dx * dx + dy * dy))));
        if (d >= R)
            continue;
        const float a = (d <= r || R == r) ? 65535.0f : std::min(65535.0f, float(R - d) / float(R - r) * 65535.0f);
        const bool add = (c->blendMode() == SettingsRegion::eAdditive) != layerCase.inverted;
        const float v = float(double(add ? a : 65535.0f - a) * o);
        s = add ? std::max(s, float(int(v))) : std::min(s, float(int(v)));
    }
    return quint16(s);
}

class CircleRegion : public ::testing::Test
{
protected:
    void SetUp() override { regionstest::ensureRegionKinds(); }

    static quint16 at(const QList<AssetPtr<StackTile>>& tiles, int x, int y)
    {
        for (const AssetPtr<StackTile>& tile : tiles) {
            const QSize a = tile->activeSize();
            if (x >= tile->x() && y >= tile->y() && x < tile->x() + a.width() && y < tile->y() + a.height())
                return filtertest::sample(tile->image(), 0, x - tile->x(), y - tile->y());
        }
        ADD_FAILURE() << "no tile holds " << x << ", " << y;
        return 0;
    }

    static QString field(const QString& text, const char* name) { return regionstest::storedField(text, name); }

    static Settings withLayer(const QList<SettingsRegion*>& regions, int layerId = 1)
    {
        Settings settings(true);
        QMap<int, SettingsRegion*> map;
        for (SettingsRegion* r : regions)
            map.insert(r->regionid, r);
        auto* layer = new SettingsLayer(new OptionList(true), map);
        layer->layerId = layerId;
        layer->layerPos = 1;
        settings.addLayer(layer);
        return settings;
    }
};

} // namespace

TEST_F(CircleRegion, HandComputedSamples)
{
    const struct
    {
        const char* what;
        int mip;
        double opacity;
        bool inverted;
        QList<CircularSettingsRegion*> circles;
        QList<QPair<QPoint, int>> samples; // at the level
    } cases[] = {
        // Level 2: r = 75 / 4 = 18, R = 200 / 4 = 50, centre (100, 100).
        {"level 2", 2, -1, false, {circleAt(0, {400, 400}, 75, 200)},
         {{{100, 100}, 65535}, {{118, 100}, 65535}, {{119, 100}, 63487}, {{149, 100}, 2047}, {{150, 100}, 0},
          {{100, 150}, 0}, {{136, 136}, 0}}},
        // d = 38 at (130, 124): (50 - 38) / 32.
        {"level 2 diagonal", 2, -1, false, {circleAt(0, {400, 400}, 75, 200)}, {{{130, 124}, 24575}}},
        {"opacity 0.5", 0, 0.5, false, {circleAt(0, {200, 150}, 30, 80)}, {{{200, 150}, 32767}, {{280, 150}, 0}}},
        // Over full cover: inside r nothing is left, between the radii the
        // inverse of the falloff.
        {"subtractive", 0, -1, false, {circleAt(0, {200, 150}, 1000, 2000), circleAt(1, {200, 150}, 20, 60, true)},
         {{{200, 150}, 0}, {{220, 150}, 0}, {{240, 150}, 32767}, {{260, 150}, 65535}}},
        // An inverted layer: the additive circle cuts a hole.
        {"inverted", 0, -1, true, {circleAt(0, {200, 150}, 20, 60)},
         {{{200, 150}, 0}, {{240, 150}, 32767}, {{260, 150}, 65535}, {{10, 10}, 65535}}},
        // rad1 >= rad2 gives a hard edge at the outer radius.
        {"hard edge", 0, -1, false, {circleAt(0, {200, 150}, 50, 40)},
         {{{200, 150}, 65535}, {{239, 150}, 65535}, {{240, 150}, 0}}},
        // 49,504 pixels from a far centre: the squares leave 32 bits.
        {"far centre", 0, -1, false, {circleAt(0, {304 - 49504, 100}, 49000, 50008)},
         {{{304, 100}, 32767}, {{0, 100}, 52532}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CircleLayer layer;
        layer.circles = c.circles;
        layer.inverted = c.inverted;
        layer.opacity = c.opacity;
        regionstest::LayerAlphaPipe pipe(QSize(1600, 1600));
        const QList<AssetPtr<StackTile>> tiles =
            pipe.render([&layer](Settings& s) { addCircleLayer(s, layer); }, c.mip, 256);
        for (const auto& s : c.samples)
            EXPECT_EQ(at(tiles, s.first.x(), s.first.y()), s.second) << s.first.x() << ", " << s.first.y();
    }
}

TEST_F(CircleRegion, ACircleReachingOnlyTheTilesPadDrawsNothingThere)
{
    CircleLayer layer;
    // Tiles of 256: the circle ends 2 pixels left of column 256.
    layer.circles << circleAt(0, {200, 100}, 20, 55);
    regionstest::LayerAlphaPipe pipe(QSize(600, 300));
    const QList<AssetPtr<StackTile>> tiles = pipe.render([&layer](Settings& s) { addCircleLayer(s, layer); }, 0, 256);
    const int pad = pipe.stack->pipeSettings().pad;
    ASSERT_GT(pad, 2);
    for (const AssetPtr<StackTile>& tile : tiles) {
        if (tile->x() != 256 || tile->y() != 0)
            continue;
        // The tile's pad column 254 would be inside the circle.
        EXPECT_EQ(filtertest::sample(tile->image(), 0, -2, 100), 0);
        return;
    }
    ADD_FAILURE() << "no tile at (256, 0)";
}

TEST_F(CircleRegion, RandomLayersMatchTheRuleInEveryTilingLevelAndTransform)
{
    const QSize full(640, 480);
    std::mt19937 random(20261231);
    qint64 partial = 0, compared = 0;
    for (int round = 0; round < 10; ++round) {
        CircleLayer layer;
        const int count = 1 + int(random() % 11);
        for (int i = 0; i < count; ++i) {
            const int rad1 = std::uniform_int_distribution<int>(0, 150)(random);
            // Some with rad1 >= rad2, as a hand-edited sidecar may hold.
            const int rad2 = random() % 6 == 0 ? std::max(0, rad1 - int(random() % 20))
                                               : rad1 + 2 + int(random() % 200);
            const QPoint centre(std::uniform_int_distribution<int>(-200, full.width() + 200)(random),
                                std::uniform_int_distribution<int>(-200, full.height() + 200)(random));
            layer.circles << circleAt(i, centre, rad1, rad2, random() % 3 == 0, random() % 2 == 0);
        }
        layer.inverted = random() % 3 == 0;
        layer.opacity = random() % 2 ? std::uniform_real_distribution<double>(0.2, 1.0)(random) : -1;
        const int mip = int(random() % 4);
        const bool turned = random() % 2 == 0;
        for (int tileEdge : {256, 512, 2048}) {
            SCOPED_TRACE(QStringLiteral("round %1, %2 circles, level %3, %4, tiles of %5%6")
                             .arg(round)
                             .arg(count)
                             .arg(mip)
                             .arg(turned ? "turned" : "straight")
                             .arg(tileEdge)
                             .arg(layer.inverted ? ", inverted" : "")
                             .toStdString());
            regionstest::LayerAlphaPipe pipe(full);
            if (turned)
                pipe.probe.turn = QTransform().translate(320, 240).rotate(3).translate(-320, -240);
            const QList<AssetPtr<StackTile>> tiles =
                pipe.render([&layer](Settings& s) { addCircleLayer(s, layer); }, mip, tileEdge);
            const QTransform step = pipe.stepTransform();
            QString difference;
            for (const AssetPtr<StackTile>& tile : tiles) {
                const QSize active = tile->activeSize();
                for (int y = 0; y < active.height() && difference.isEmpty(); ++y)
                    for (int x = 0; x < active.width(); ++x) {
                        const quint16 got = filtertest::sample(tile->image(), 0, x, y);
                        const quint16 want = circleRule(layer, mip, step, tile->x() + x, tile->y() + y);
                        partial += got > 0 && got < 65535;
                        if (got != want) {
                            difference = QStringLiteral("(%1, %2): %3, want %4")
                                             .arg(tile->x() + x)
                                             .arg(tile->y() + y)
                                             .arg(got)
                                             .arg(want);
                            break;
                        }
                    }
                compared += qint64(active.width()) * active.height();
            }
            EXPECT_EQ(difference, QString());
        }
    }
    // The cases reach the falloff, not only empty or full layers.
    EXPECT_GT(partial, compared / 20);
}

TEST_F(CircleRegion, TileTestsFollowTheOuterCircle)
{
    // A rectangle's nearest corner (10, -30) is about 31.6 from the centre.
    const struct
    {
        QRect rect;
        QPoint centre;
        int radius;
        bool meets;
    } cases[] = {
        {QRect(QPoint(10, -40), QPoint(20, -30)), {0, 0}, 12, false},
        {QRect(QPoint(10, -40), QPoint(20, -30)), {0, 0}, 32, true},
        {QRect(QPoint(10, -5), QPoint(20, 5)), {0, 0}, 10, false}, // beside: 10 is not < 10
        {QRect(QPoint(10, -5), QPoint(20, 5)), {0, 0}, 11, true},
        {QRect(QPoint(-5, -5), QPoint(5, 5)), {0, 0}, 1, true},     // the centre inside
        {QRect(QPoint(-50, 20), QPoint(50, 30)), {0, 0}, 20, false}, // below
        {QRect(QPoint(-30, -30), QPoint(-20, -20)), {0, 0}, 29, true},
    };
    for (const auto& c : cases) {
        QRect rect = c.rect;
        QPoint centre = c.centre;
        EXPECT_EQ(CircularSettingsRegion::checkIntersect(&rect, &centre, c.radius), c.meets)
            << c.rect.left() << "," << c.rect.top() << " r " << c.radius;
    }
}

TEST_F(CircleRegion, CopiesComparisonAndSwap)
{
    std::unique_ptr<CircularCloneRegion> spot(static_cast<CircularCloneRegion*>(circleAt(3, {100, 100}, 25, 45, false, true)));
    spot->setOffset({50, -20});
    spot->setName(BString(QStringLiteral("Spot")));
    std::unique_ptr<SettingsRegion> copy(spot->duplicate());
    auto* clone = dynamic_cast<CircularCloneRegion*>(copy.get());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->offset(), QPoint(50, -20));
    EXPECT_EQ(clone->name().toQString(), QStringLiteral("Spot"));
    EXPECT_TRUE(*clone == *spot);
    clone->setOffset({1, 1}); // the offset is not compared
    EXPECT_TRUE(*clone == *spot);
    clone->setRad2(46);
    EXPECT_FALSE(*clone == *spot);

    // A plain circle of the clone's type updates a spot's circle alone.
    CircularSettingsRegion plain(spot.get());
    plain.setRad1(30);
    EXPECT_EQ(plain.type, SettingsRegion::eCircleClone);
    clone->update(plain);
    EXPECT_EQ(clone->rad1(), 30);
    EXPECT_EQ(clone->offset(), QPoint(1, 1));
    static_cast<SettingsRegion&>(*clone) = *spot;
    EXPECT_EQ(clone->offset(), QPoint(50, -20));
    EXPECT_EQ(clone->rad1(), 25);

    spot->swapOffset();
    EXPECT_EQ(spot->centre(), QPoint(150, 80));
    EXPECT_EQ(spot->offset(), QPoint(-50, 20));
    spot->setCompositionMode(ICloneRegion::kHeal);
    spot->swapOffset();
    EXPECT_EQ(spot->centre(), QPoint(150, 80));

    spot->applyTransform(QTransform::fromTranslate(0.6, -10.4));
    EXPECT_EQ(spot->centre(), QPoint(151, 70));
    EXPECT_EQ(spot->rad2(), 45);

    // The outline the program's overview draws.
    QImage image(300, 200, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    ASSERT_TRUE(spot->paintRegion(&painter, nullptr, 0, 0));
    painter.end();
    // The inner ring (radius 25 about (151, 70)), nothing at the centre.
    int red = 0;
    for (int x = 173; x <= 178; ++x)
        red += image.pixelColor(x, 70) == QColor(Qt::red);
    EXPECT_GT(red, 0);
    EXPECT_EQ(image.pixelColor(151, 70).alpha(), 0);
    EXPECT_EQ(image.pixelColor(151 + 40, 70).alpha(), 0);
}

TEST_F(CircleRegion, TextFormsHoldTheFieldsAndReadBack)
{
    std::unique_ptr<CircularSettingsRegion> circle(circleAt(4, {120, -35}, 75, 200, true));
    circle->setName(BString(QStringLiteral("Face")));
    const QString text = circle->toString();
    EXPECT_EQ(field(text, "type"), QStringLiteral("Circular"));
    EXPECT_EQ(field(text, "location[1]"), QStringLiteral("120"));
    EXPECT_EQ(field(text, "location[2]"), QStringLiteral("-35"));
    EXPECT_EQ(field(text, "rad1"), QStringLiteral("75"));
    EXPECT_EQ(field(text, "rad2"), QStringLiteral("200"));
    EXPECT_EQ(field(text, "blendMode"), QStringLiteral("1"));
    EXPECT_EQ(field(text, "regionVersion"), QStringLiteral("1"));
    EXPECT_FALSE(text.contains(QStringLiteral("xpacket")));

    CircularSettingsRegion back;
    ASSERT_TRUE(back.fromString(text));
    EXPECT_TRUE(back == *circle);
    EXPECT_EQ(back.regionid, 4);
    EXPECT_EQ(back.name().toQString(), QStringLiteral("Face"));
    EXPECT_EQ(back.blendMode(), SettingsRegion::eSubtractive);
    EXPECT_EQ(back.toString(), text);
    // An empty text changes nothing.
    EXPECT_TRUE(back.fromString(QString()));
    EXPECT_TRUE(back == *circle);

    // A heal spot stays a heal spot; its clone fields ride along.
    std::unique_ptr<CircularCloneRegion> spot(static_cast<CircularCloneRegion*>(circleAt(2, {10, 20}, 25, 45, false, true)));
    spot->setOffset({-31, 17});
    spot->setCompositionMode(ICloneRegion::kHeal);
    const QString spotText = spot->toString();
    EXPECT_EQ(field(spotText, "type"), QStringLiteral("CircleClone"));
    EXPECT_EQ(field(spotText, "cloneOffset"), QStringLiteral("-31 17"));
    EXPECT_EQ(field(spotText, "compositionMode"), QStringLiteral("1"));
    CircularCloneRegion spotBack;
    ASSERT_TRUE(spotBack.fromString(spotText));
    EXPECT_EQ(spotBack.offset(), QPoint(-31, 17));
    EXPECT_EQ(spotBack.compositionMode(), ICloneRegion::kHeal);
    EXPECT_EQ(spotBack.rad2(), 45);
}

TEST_F(CircleRegion, SettingsTextsRowsAndSidecarsCarryCircles)
{
    std::unique_ptr<CircularSettingsRegion> circle(circleAt(4, {120, 35}, 75, 200));
    circle->regionpos = 0;
    auto* spot = static_cast<CircularCloneRegion*>(circleAt(1, {300, 200}, 25, 45, false, true));
    spot->regionpos = 0;
    spot->setOffset({-31, 17});
    Settings settings = withLayer({circle->duplicate()});
    QMap<int, SettingsRegion*> clones{{1, spot}};
    auto* cloneLayer = new SettingsLayer(new OptionList(true), clones);
    cloneLayer->layerId = Settings::kHealCloneLayerId;
    cloneLayer->layerPos = 2;
    settings.addLayer(cloneLayer);

    // The short way of writing settings texts gives the toolkit's text.
    XQString shortWay, toolkit;
    ASSERT_TRUE(SettingsText::write(settings, shortWay));
    ASSERT_TRUE(SettingsText::writeThroughToolkit(settings, toolkit));
    EXPECT_EQ(QString(shortWay), QString(toolkit));
    Settings back(false);
    XQString packet(shortWay);
    ASSERT_TRUE(back.readFromString(packet));
    auto* read = dynamic_cast<CircularSettingsRegion*>(back.layerByID(1) ? back.layerByID(1)->regions.value(4) : nullptr);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->toString(), circle->toString());
    SettingsLayer* readClones = back.layerByID(Settings::kHealCloneLayerId);
    auto* readSpot = dynamic_cast<CircularCloneRegion*>(readClones ? readClones->regions.value(1) : nullptr);
    ASSERT_NE(readSpot, nullptr);
    EXPECT_EQ(readSpot->offset(), QPoint(-31, 17));

    // Catalog rows hold the text form, named by the type word.
    NewSettingsItemMap rows;
    settings.toSettingsItems(rows, DbID(1, 7), true, nullptr);
    QStringList names;
    for (const NewSettingsItem& row : rows)
        if (row.name.startsWith(QLatin1String("-region-")))
            names << row.name;
    EXPECT_TRUE(names.contains(QStringLiteral("-region-4-Circular"))) << names.join(' ').toStdString();
    EXPECT_TRUE(names.contains(QStringLiteral("-region-1-CircleClone"))) << names.join(' ').toStdString();
    Settings rebuilt(false);
    rebuilt.fromSettingsItems(rows, true, true);
    auto* fromRows = dynamic_cast<CircularSettingsRegion*>(rebuilt.layerByID(1) ? rebuilt.layerByID(1)->regions.value(4) : nullptr);
    ASSERT_NE(fromRows, nullptr);
    EXPECT_EQ(fromRows->toString(), circle->toString());

    // exiftool reads the sidecar without a warning.
    sidecartest::SidecarItem item;
    item.name = QStringLiteral("photo.jpg");
    item.settings = withLayer({circle->duplicate()});
    const sidecartest::ToolRun run = regionstest::exiftoolOfSidecar(item);
    const std::string output = run.output.toStdString();
    for (const char* value : {">Circular<", ">120<", ">35<", ">75<", ">200<"})
        EXPECT_TRUE(run.output.contains(QLatin1String(value))) << value << "\n" << output;
}

TEST_F(CircleRegion, StoredCirclesThatAreNotSoundAreRefused)
{
    const QString good = std::unique_ptr<CircularSettingsRegion>(circleAt(4, {120, 35}, 75, 200))->toString();
    const struct
    {
        const char* from;
        const char* to;
    } cases[] = {
        {"<rdf:li>120</rdf:li>", "<rdf:li>99999999999</rdf:li>"},
        {"<rdf:li>120</rdf:li>", "<rdf:li>1000001</rdf:li>"},
        {"<rdf:li>35</rdf:li>", "<rdf:li>3.5</rdf:li>"},
        {"rad2=\"200\"", "rad2=\"1e12\""},
        {"rad2=\"200\"", "rad2=\"100001\""},
        {"rad1=\"75\"", "rad1=\"-5\""},
        {"rad1=\"75\"", "rad1=\"x\""},
    };
    for (const auto& c : cases) {
        QString text = good;
        ASSERT_TRUE(text.contains(QLatin1String(c.from))) << text.toStdString();
        text.replace(QLatin1String(c.from), QLatin1String(c.to));
        CircularSettingsRegion back;
        EXPECT_FALSE(back.fromString(text)) << c.to;
    }
    // The largest sound values load.
    QString edge = good;
    edge.replace(QStringLiteral("rad2=\"200\""), QStringLiteral("rad2=\"100000\""));
    edge.replace(QStringLiteral("<rdf:li>120</rdf:li>"), QStringLiteral("<rdf:li>-1000000</rdf:li>"));
    CircularSettingsRegion back;
    ASSERT_TRUE(back.fromString(edge));
    EXPECT_EQ(back.rad2(), 100000);
    EXPECT_EQ(back.centre().x(), -1000000);
    // Text that is not XMP fails without a throw.
    EXPECT_FALSE(back.fromString(QStringLiteral("<x:xmpmeta")));
}

TEST_F(CircleRegion, LastSizesAreRememberedPerKind)
{
    QStandardPaths::setTestModeEnabled(true);
    std::unique_ptr<Globals> own;
    if (!globals) {
        own = std::make_unique<Globals>();
        globals = own.get();
    }
    globals->settings.remove(QStringLiteral("regions"));

    CircularSettingsRegion circle;
    CircularCloneRegion spot;
    circle.loadPrefs();
    spot.setCompositionMode(ICloneRegion::kHeal);
    spot.loadPrefs();
    EXPECT_EQ(QPoint(circle.rad1(), circle.rad2()), QPoint(75, 200));
    EXPECT_EQ(QPoint(spot.rad1(), spot.rad2()), QPoint(25, 45));
    EXPECT_EQ(spot.compositionMode(), ICloneRegion::kClone);

    circle.setRad1(40);
    circle.setRad2(90);
    circle.savePrefs(0);
    circle.savePrefs(1); // writes nothing
    spot.setRad1(12);
    spot.setRad2(30);
    spot.setCompositionMode(ICloneRegion::kHeal);
    spot.savePrefs(1); // the mode alone
    EXPECT_EQ(globals->settings.value(QStringLiteral("regions/Circular/rad1")).toInt(), 40);
    EXPECT_EQ(globals->settings.value(QStringLiteral("regions/Circular/rad2")).toInt(), 90);
    EXPECT_FALSE(globals->settings.contains(QStringLiteral("regions/CircleClone/rad1")));
    EXPECT_EQ(globals->settings.value(QStringLiteral("regions/CircleClone/compositionMode")).toInt(), 1);
    spot.savePrefs(0);
    EXPECT_EQ(globals->settings.value(QStringLiteral("regions/CircleClone/rad2")).toInt(), 30);

    CircularSettingsRegion next;
    CircularCloneRegion nextSpot;
    next.loadPrefs();
    nextSpot.loadPrefs();
    EXPECT_EQ(QPoint(next.rad1(), next.rad2()), QPoint(40, 90));
    EXPECT_EQ(QPoint(nextSpot.rad1(), nextSpot.rad2()), QPoint(12, 30));
    EXPECT_EQ(nextSpot.compositionMode(), ICloneRegion::kHeal);

    globals->settings.remove(QStringLiteral("regions"));
    if (own) {
        globals = nullptr;
        own.reset();
    }
    QStandardPaths::setTestModeEnabled(false);
}
