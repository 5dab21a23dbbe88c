// Painted regions: the dab's falloff, the display tiles' keys and boxes,
// the mask the strokes draw into a layer's alpha through a real tile stack
// (against the stroke images, in every tiling, with erasers, other regions
// and opacity), the stored form of strokes and what is not sound in it.
#include "LayerAlphaPipe.h"
#include "RegionTestSetup.h"
#include "RegionTestSupport.h"
#include "RawPipeSupport.h"

#include "options/OptionList.h"
#include "options/XmpNamespaces.h"
#include "regions/BrushRegion.h"
#include "regions/CircularRegions.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "settings/SettingsText.h"

#include <gtest/gtest.h>

#include <QTransform>

#include <memory>
#include <random>

namespace {

CBrushStroke* brushStroke(const QList<QPoint>& points, int size, double intensity,
                          CBrushStroke::PaintMode mode = CBrushStroke::eNormal)
{
    auto* stroke = new CBrushStroke(size, intensity, Qt::red, mode);
    stroke->setPoints(points);
    return stroke;
}

CBrushRegion* brushWith(int id, const QList<CBrushStroke*>& strokes)
{
    auto* brush = new CBrushRegion;
    brush->regionid = brush->regionpos = id;
    for (CBrushStroke* stroke : strokes)
        brush->appendStroke(stroke);
    return brush;
}

struct BrushLayer
{
    QList<SettingsRegion*> regions; // owned
    bool inverted = false;
    double opacity = -1;
    ~BrushLayer() { qDeleteAll(regions); }
};

void addBrushLayer(Settings& s, const BrushLayer& layerCase)
{
    regionstest::addRegionLayer(s, layerCase.regions, layerCase.inverted, layerCase.opacity);
}

// The layer's alpha over the whole level, from the tiles.
QVector<quint16> brushAlpha(const QList<AssetPtr<StackTile>>& tiles, QSize size)
{
    QVector<quint16> all(size.width() * size.height(), 0);
    for (const AssetPtr<StackTile>& tile : tiles) {
        const QSize a = tile->activeSize();
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                all[(tile->y() + y) * size.width() + tile->x() + x] = filtertest::sample(tile->image(), 0, x, y);
    }
    return all;
}

class BrushRegion : public ::testing::Test
{
protected:
    void SetUp() override { regionstest::ensureRegionKinds(); }

    static QVector<quint16> render(const BrushLayer& layer, QSize full, int mip, int tileEdge, bool turned = false,
                                   QSize* levelSize = nullptr)
    {
        regionstest::LayerAlphaPipe pipe(full);
        if (turned)
            pipe.probe.turn = QTransform().translate(full.width() / 2, full.height() / 2).rotate(3).translate(
                -full.width() / 2, -full.height() / 2);
        const QList<AssetPtr<StackTile>> tiles =
            pipe.render([&layer](Settings& s) { addBrushLayer(s, layer); }, mip, tileEdge);
        const QSize size = pipe.stack->size();
        if (levelSize)
            *levelSize = size;
        return brushAlpha(tiles, size);
    }
};

} // namespace

TEST_F(BrushRegion, SizesTheDabAndTheDisplayTiles)
{
    CBrushRegion brush;
    EXPECT_EQ(brush.brushSize(), 80);
    brush.setBrushSize(1);
    EXPECT_EQ(brush.brushSize(), 2);
    brush.setBrushSize(500);
    EXPECT_EQ(brush.brushSize(), 400);
    brush.setFeatherRadius(40);
    EXPECT_EQ(brush.getFeatherRadius(), 40);

    // Size 80: 82 pixels, centre (41, 41), radius 40.
    const QImage hard = CBrushRegion::createBrushImage(80, Qt::white, 1.0, 1);
    ASSERT_EQ(hard.size(), QSize(82, 82));
    auto alphaAt = [](const QImage& dab, int dx) { return qAlpha(dab.pixel(41 + dx, 41)); };
    EXPECT_EQ(alphaAt(hard, 0), 255);
    EXPECT_EQ(alphaAt(hard, 35), 255); // full out to 36 pixels
    EXPECT_GT(alphaAt(hard, 38), 0);
    EXPECT_LT(alphaAt(hard, 38), 200);
    EXPECT_EQ(alphaAt(hard, 40), 0);
    const QImage soft = CBrushRegion::createBrushImage(80, Qt::white, 0.5, 1);
    EXPECT_EQ(alphaAt(soft, 0), 127);
    EXPECT_EQ(alphaAt(soft, 17), 127); // to 18 pixels
    EXPECT_GT(alphaAt(soft, 30), 0);
    EXPECT_LT(alphaAt(soft, 30), 120);
    EXPECT_EQ(CBrushRegion::createBrushImage(80, Qt::white, 1.0, 0.5).width(), 41);

    const int key = QImageTile::keyForXY(-1, 2);
    EXPECT_EQ(quint32(key) >> 16, 0xFFFFu);
    EXPECT_EQ(key & 0xFFFF, 2);
    std::unique_ptr<QImageTile> tile(QImageTile::createTile(key));
    EXPECT_EQ(tile->rect, QRect(QPoint(-256, 512), QPoint(-1, 767)));
    EXPECT_EQ(tile->image->size(), QSize(257, 257));

    // A dab box 82 wide from x = -256 lies in column -1; from -257 it
    // reaches column -2 too.
    for (const auto& c : {qMakePair(-256 + 41, QList<int>{-1}), qMakePair(-257 + 41, QList<int>{-2, -1})}) {
        QImageTileMap tiles;
        QList<int> columns;
        for (QImageTile* t : brushTilesAt(tiles, QPoint(c.first, 100), QSize(82, 82)))
            columns << t->column;
        EXPECT_EQ(columns, c.second);
        brushDeleteTiles(tiles);
    }
}

TEST_F(BrushRegion, TheMaskIsTheStrokesCoverage)
{
    const QSize full(600, 400);
    // One stroke, additive, level 0: each sample is the stroke image's
    // alpha, widened.
    {
        BrushLayer layer;
        layer.regions << brushWith(0, {brushStroke({{100, 100}, {400, 250}, {450, 120}}, 60, 0.8)});
        const QVector<quint16> alpha = render(layer, full, 0, 256);
        auto* brush = static_cast<CBrushRegion*>(layer.regions[0]);
        CBrushStroke* stroke = brush->strokes().first();
        const QImage& image = stroke->image();
        const QRect at = stroke->imageRect();
        int differences = 0, covered = 0;
        for (int y = 0; y < full.height(); ++y)
            for (int x = 0; x < full.width(); ++x) {
                const int a = at.contains(x, y) ? qAlpha(image.pixel(x - at.left(), y - at.top())) : 0;
                covered += a == 255;
                differences += alpha[y * full.width() + x] != quint16(a * 256);
            }
        EXPECT_EQ(differences, 0);
        EXPECT_GT(covered, 1000);
        EXPECT_EQ(alpha[250 * full.width() + 400], 0xFF00); // full cover is 0xFF00
    }
    // An eraser removes what its region painted, never another region's
    // cover; opacity 0.5 caps a full cover at 0x7F80.
    {
        BrushLayer layer;
        layer.regions << brushWith(0, {brushStroke({{50, 200}, {550, 200}}, 80, 1.0),
                                       brushStroke({{300, 50}, {300, 350}}, 40, 1.0, CBrushStroke::eEraser)});
        auto* circle = new CircularSettingsRegion;
        circle->regionid = circle->regionpos = 1;
        circle->setCentre({480, 200});
        circle->setRad1(30);
        circle->setRad2(40);
        layer.regions << circle;
        const QVector<quint16> alpha = render(layer, full, 0, 256);
        auto at = [&](int x, int y) { return alpha[y * full.width() + x]; };
        EXPECT_EQ(at(200, 200), 0xFF00);
        EXPECT_EQ(at(300, 200), 0);     // erased
        EXPECT_EQ(at(300, 100), 0);     // the eraser adds nothing
        EXPECT_EQ(at(480, 200), 65535); // the circle's cover stays
        layer.opacity = 0.5;
        const QVector<quint16> half = render(layer, full, 0, 256);
        EXPECT_EQ(half[200 * full.width() + 200], 0x7F80);
    }
}

TEST_F(BrushRegion, RandomBrushesMatchTheWholeRenderInEveryTiling)
{
    const QSize full(640, 480);
    std::mt19937 random(20261232);
    qint64 partial = 0;
    for (int round = 0; round < 6; ++round) {
        BrushLayer layer;
        const int regions = 1 + int(random() % 3);
        for (int r = 0; r < regions; ++r) {
            QList<CBrushStroke*> strokes;
            const int count = 1 + int(random() % 20);
            for (int i = 0; i < count; ++i) {
                QList<QPoint> points;
                const int n = 1 + int(random() % 8);
                for (int k = 0; k < n; ++k)
                    points << QPoint(std::uniform_int_distribution<int>(-100, full.width() + 100)(random),
                                     std::uniform_int_distribution<int>(-100, full.height() + 100)(random));
                strokes << brushStroke(points, 2 + int(random() % 150), 0.05 + (random() % 96) / 100.0,
                                       random() % 4 == 0 ? CBrushStroke::eEraser : CBrushStroke::eNormal);
            }
            CBrushRegion* brush = brushWith(r, strokes);
            brush->setBlendMode(random() % 3 == 0 ? SettingsRegion::eSubtractive : SettingsRegion::eAdditive);
            layer.regions << brush;
        }
        layer.inverted = random() % 3 == 0;
        layer.opacity = random() % 2 ? 0.3 + (random() % 70) / 100.0 : -1;
        const int mip = int(random() % 4);
        const bool turned = random() % 2 == 0;
        SCOPED_TRACE(testing::Message() << "round " << round << ", level " << mip << (turned ? ", turned" : "")
                                        << (layer.inverted ? ", inverted" : ""));
        QSize size;
        const QVector<quint16> whole = render(layer, full, mip, 2048, turned, &size);
        for (quint16 v : whole)
            partial += v > 0 && v < 0xFF00;
        for (int tileEdge : {256, 512}) {
            const QVector<quint16> tiled = render(layer, full, mip, tileEdge, turned);
            int first = -1;
            for (int i = 0; i < whole.size() && first < 0; ++i)
                if (tiled[i] != whole[i])
                    first = i;
            EXPECT_EQ(first, -1) << "tiles of " << tileEdge << " differ at (" << first % size.width() << ", "
                                 << first / size.width() << ")";
        }
    }
    // The cases reach soft edges, not only empty or full cover.
    EXPECT_GT(partial, 1000);
}

TEST_F(BrushRegion, AFarStrokeCostsWhatTheImageCosts)
{
    BrushLayer layer;
    layer.regions << brushWith(0, {brushStroke({{-900000, -900000}, {900000, 900000}}, 40, 1.0)});
    const QSize full(400, 300);
    const QVector<quint16> alpha = render(layer, full, 0, 256);
    EXPECT_EQ(alpha[150 * full.width() + 150], 0xFF00); // on the diagonal
    EXPECT_EQ(alpha[20 * full.width() + 300], 0);
    // The stroke's image of a copy covers the image and the pad, not the
    // stroke.
    auto* brush = static_cast<CBrushRegion*>(layer.regions[0]);
    const QImage& image = brush->strokes().first()->image(QRect(-40, -40, 480, 380));
    EXPECT_LE(image.width(), 480);
    EXPECT_LE(image.height(), 380);
}

TEST_F(BrushRegion, StrokesAreStoredAndReadBack)
{
    std::unique_ptr<CBrushRegion> brush(brushWith(4, {brushStroke({{10, 20}, {30, 40}}, 60, 0.5),
                                                      brushStroke({{5, 5}, {9, 9}, {12, 3}}, 33, 0.125,
                                                                  CBrushStroke::eEraser)}));
    brush->regionpos = 0;
    brush->setBrushSize(120);
    brush->setIntensity(0.35);
    brush->setBrushColor(QColor(10, 200, 30));
    const QString text = brush->toString();
    EXPECT_EQ(regionstest::storedField(text, "type"), QStringLiteral("Brush"));
    EXPECT_EQ(regionstest::storedField(text, "brushSize"), QStringLiteral("120"));
    EXPECT_EQ(regionstest::storedField(text, "intensity"), QStringLiteral("35"));
    EXPECT_EQ(regionstest::storedField(text, "color"), QStringLiteral("#0ac81e"));
    EXPECT_EQ(regionstest::storedField(text, "stroke_list[2]/jreg:mode"), QStringLiteral("eraser"));
    EXPECT_EQ(regionstest::storedField(text, "stroke_list[2]/jreg:intensity"), QStringLiteral("12.5"));
    EXPECT_EQ(regionstest::storedField(text, "stroke_list[1]/jreg:point_list"), QStringLiteral("10 20; 30 40"));
    EXPECT_EQ(regionstest::storedField(text, "point_list"), QStringLiteral("<absent>"));

    CBrushRegion back;
    ASSERT_TRUE(back.fromString(text));
    EXPECT_EQ(back.brushSize(), 120);
    EXPECT_DOUBLE_EQ(back.intensity(), 0.35);
    EXPECT_EQ(back.brushColor(), QColor(10, 200, 30));
    ASSERT_EQ(back.strokes().size(), 2);
    EXPECT_EQ(back.strokes()[1]->paintMode(), CBrushStroke::eEraser);
    EXPECT_DOUBLE_EQ(back.strokes()[1]->intensity(), 0.125); // a fraction of a percent is kept
    EXPECT_EQ(back.strokes()[1]->points(), (QVector<QPoint>{{5, 5}, {9, 9}, {12, 3}}));
    EXPECT_EQ(back.toString(), text);
    EXPECT_FALSE(back == *brush); // brushes never compare equal

    // Settings texts carry brushes the short way too, as the toolkit does.
    Settings settings(true);
    QMap<int, SettingsRegion*> regions{{4, brush->duplicate()}};
    auto* layer = new SettingsLayer(new OptionList(true), regions);
    layer->layerId = 1;
    layer->layerPos = 1;
    settings.addLayer(layer);
    XQString shortWay, toolkit;
    ASSERT_TRUE(SettingsText::write(settings, shortWay));
    ASSERT_TRUE(SettingsText::writeThroughToolkit(settings, toolkit));
    EXPECT_EQ(QString(shortWay), QString(toolkit));
    Settings read(false);
    XQString packet(shortWay);
    ASSERT_TRUE(read.readFromString(packet));
    auto* readBrush = dynamic_cast<CBrushRegion*>(read.layerByID(1) ? read.layerByID(1)->regions.value(4) : nullptr);
    ASSERT_NE(readBrush, nullptr);
    EXPECT_EQ(readBrush->strokes().size(), 2);

    // Copies are deep; a level's copy has its strokes scaled.
    std::unique_ptr<CShapeRegion> half(brush->createMipShape(1));
    auto* halved = static_cast<CBrushRegion*>(half.get());
    ASSERT_EQ(halved->strokes().size(), 2);
    EXPECT_NE(halved->strokes()[0], brush->strokes()[0]);
    EXPECT_EQ(halved->strokes()[0]->points(), (QVector<QPoint>{{5, 10}, {15, 20}}));
    EXPECT_EQ(halved->strokes()[0]->brushSize(), 30);
}

TEST_F(BrushRegion, StoredBrushesThatAreNotSoundLoseOnlyWhatIsBad)
{
    const QString good = std::unique_ptr<CBrushRegion>(
                             brushWith(4, {brushStroke({{10, 20}, {30, 40}}, 60, 0.5),
                                           brushStroke({{1, 2}, {3, 4}}, 20, 0.5),
                                           brushStroke({{7, 8}, {9, 10}}, 30, 0.5)}))
                             ->toString();
    const struct
    {
        const char* what;
        QList<QPair<QString, QString>> edits;
        int strokes;
        int size;
        double intensity;
        int firstSize;
    } cases[] = {
        // The region's brush fields missing: defaults, the strokes stay.
        {"no region fields", {{"jreg:brushSize=\"80\"", ""}, {"jreg:intensity=\"50\"", ""}, {"jreg:color=\"#ffffff\"", ""}},
         3, 80, 0.5, 60},
        {"huge size", {{"jreg:brushSize=\"60\"", "jreg:brushSize=\"100000\""}}, 3, 80, 0.5, 400},
        {"negative size", {{"jreg:brushSize=\"60\"", "jreg:brushSize=\"-5\""}}, 3, 80, 0.5, 2},
        {"intensity 900", {{"jreg:intensity=\"50\"", "jreg:intensity=\"900\""}}, 3, 80, 1.0, 60},
        // A bad stroke goes alone: the ones after it stay.
        {"bad point", {{"\"10 20; 30 40\"", "\"10 20; x 40\""}}, 2, 80, 0.5, 20},
        {"far point", {{"\"10 20; 30 40\"", "\"10 20; 30 4000000\""}}, 2, 80, 0.5, 20},
        {"fractional size", {{"jreg:brushSize=\"60\"", "jreg:brushSize=\"60.5\""}}, 2, 80, 0.5, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QString text = good;
        for (const auto& edit : c.edits) {
            ASSERT_TRUE(text.contains(edit.first)) << edit.first.toStdString() << "\n" << text.toStdString();
            text.replace(text.indexOf(edit.first), edit.first.size(), edit.second);
        }
        CBrushRegion back;
        ASSERT_TRUE(back.fromString(text));
        ASSERT_EQ(back.strokes().size(), c.strokes);
        EXPECT_EQ(back.brushSize(), c.size);
        EXPECT_DOUBLE_EQ(back.intensity(), c.intensity);
        EXPECT_EQ(back.strokes().first()->brushSize(), c.firstSize);
    }
    // A stroke past the point limit goes alone too.
    QStringList many;
    for (int i = 0; i <= CShapeRegion::kMaxPoints; ++i)
        many << QStringLiteral("%1 %2").arg(i % 500).arg(i / 500);
    QString text = good;
    text.replace(QStringLiteral("\"10 20; 30 40\""), QLatin1Char('"') + many.join(QStringLiteral("; ")) + QLatin1Char('"'));
    CBrushRegion back;
    ASSERT_TRUE(back.fromString(text));
    EXPECT_EQ(back.strokes().size(), 2);
}

TEST_F(BrushRegion, ExiftoolReadsTheStrokesInASidecar)
{
    Settings settings(true);
    CBrushRegion* brush = brushWith(4, {brushStroke({{10, 20}, {30, 40}}, 60, 0.5),
                                        brushStroke({{5, 5}, {9, 9}}, 33, 0.25, CBrushStroke::eEraser)});
    brush->regionpos = 0;
    QMap<int, SettingsRegion*> regions{{4, brush}};
    auto* layer = new SettingsLayer(new OptionList(true), regions);
    layer->layerId = 1;
    layer->layerPos = 1;
    settings.addLayer(layer);
    sidecartest::SidecarItem item;
    item.name = QStringLiteral("photo.jpg");
    item.settings = settings;
    const sidecartest::ToolRun run = regionstest::exiftoolOfSidecar(item);
    for (const char* value : {">Brush<", ">10 20; 30 40<", ">eraser<", ">25<", ">33<"})
        EXPECT_TRUE(run.output.contains(QLatin1String(value))) << value << "\n" << run.output.toStdString();
}

TEST_F(BrushRegion, OlderStrokesAndTooManyOfThem)
{
    TXMPMeta<XQString> meta;
    registerXMP(meta);
    const char* ns = kXmpNsTqx;
    meta.SetProperty(ns, "settings/jreg:regionid", XQString(QStringLiteral("2")));
    meta.SetProperty(ns, "settings/jreg:regionpos", XQString(QStringLiteral("0")));
    // Without "jreg:strokeVersion" the points are an array of "x y" items.
    meta.AppendArrayItem(ns, "settings/jreg:stroke_list", kXMP_PropArrayIsOrdered, nullptr, kXMP_PropValueIsStruct);
    for (const char* p : {"1 2", "3 4", "5 7"})
        meta.AppendArrayItem(ns, "settings/jreg:stroke_list[1]/jreg:point_list", kXMP_PropArrayIsOrdered,
                             XQString(QString::fromLatin1(p)), 0);
    CBrushRegion brush;
    ASSERT_TRUE(brush.loadXMP(meta, QStringLiteral("tqx:settings/"), QString::fromLatin1(ns)));
    ASSERT_EQ(brush.strokes().size(), 1);
    EXPECT_EQ(brush.strokes()[0]->points(), (QVector<QPoint>{{1, 2}, {3, 4}, {5, 7}}));
    EXPECT_EQ(brush.strokes()[0]->brushSize(), 80);
    EXPECT_DOUBLE_EQ(brush.strokes()[0]->intensity(), 0.75);

    // Past the stroke limit the rest are skipped.
    TXMPMeta<XQString> many;
    registerXMP(many);
    many.SetProperty(ns, "settings/jreg:regionid", XQString(QStringLiteral("2")));
    many.SetProperty(ns, "settings/jreg:regionpos", XQString(QStringLiteral("0")));
    for (int i = 1; i <= CBrushRegion::kMaxStrokes + 5; ++i) {
        many.AppendArrayItem(ns, "settings/jreg:stroke_list", kXMP_PropArrayIsOrdered, nullptr, kXMP_PropValueIsStruct);
        const QByteArray item = QByteArray("settings/jreg:stroke_list[") + QByteArray::number(i) + "]/jreg:";
        many.SetProperty(ns, (item + "strokeVersion").constData(), XQString(QStringLiteral("1")));
        many.SetProperty(ns, (item + "point_list").constData(), XQString(QStringLiteral("1 1; 2 2")));
    }
    CBrushRegion crowded;
    ASSERT_TRUE(crowded.loadXMP(many, QStringLiteral("tqx:settings/"), QString::fromLatin1(ns)));
    EXPECT_EQ(crowded.strokes().size(), CBrushRegion::kMaxStrokes);
}
