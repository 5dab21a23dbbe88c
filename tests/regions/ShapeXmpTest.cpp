// A shape's stored forms: its fields in the program's XMP (settings texts,
// sidecars read by exiftool), its own text form in the catalog row, the
// older array form of its points, and stored shapes that are not sound.
#include "OwnSidecarSupport.h"
#include "RegionTestSetup.h"
#include "RegionTestSupport.h"
#include "SettingsTestSupport.h"

#include "common/ChildProcess.h"
#include "options/OptionList.h"
#include "options/XmpNamespaces.h"
#include "regions/CBezierRegion.h"
#include "regions/CPolygonRegion.h"
#include "regions/CloneRegions.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "settings/SettingsText.h"

#include <gtest/gtest.h>


using filtertest::FakeShape;

namespace {

class ShapeXmp : public ::testing::Test
{
protected:
    void SetUp() override { regionstest::ensureRegionKinds(); }

    static std::unique_ptr<FakeShape> polygon()
    {
        std::unique_ptr<FakeShape> shape(new FakeShape({{10, 20}, {30, 40}, {50, 60}}, QPoint(100, 200), 8));
        shape->regionid = 4;
        shape->regionpos = 0;
        shape->setName(BString(QStringLiteral("Sky")));
        shape->setBlendMode(SettingsRegion::eSubtractive);
        return shape;
    }

    static QString field(const QString& text, const char* name) { return regionstest::storedField(text, name); }

    // Settings with one adjustment layer holding `region`.
    static Settings withLayer(SettingsRegion* region, bool inverted = false)
    {
        Settings settings(true);
        QMap<int, SettingsRegion*> regions{{region->regionid, region}};
        auto* options = new OptionList(true);
        options->setBool(QStringLiteral("invertRegions"), 0, inverted);
        auto* layer = new SettingsLayer(options, regions);
        layer->layerId = 1;
        layer->layerPos = 1;
        settings.addLayer(layer);
        return settings;
    }
};

} // namespace

TEST_F(ShapeXmp, TextFormHoldsTheFieldsAndReadsBack)
{
    const std::unique_ptr<FakeShape> shape = polygon();
    const QString text = shape->toString();
    EXPECT_EQ(field(text, "point_list"), QStringLiteral("10 20; 30 40; 50 60"));
    EXPECT_EQ(field(text, "location"), QStringLiteral("100 200"));
    EXPECT_EQ(field(text, "feather"), QStringLiteral("8"));
    EXPECT_EQ(field(text, "type"), QStringLiteral("Polygon"));
    EXPECT_EQ(field(text, "regionVersion"), QStringLiteral("1"));
    EXPECT_EQ(field(text, "blendMode"), QStringLiteral("1"));
    EXPECT_FALSE(text.contains(QStringLiteral("xpacket")));

    FakeShape back(QList<QPoint>(), QPoint(), 2);
    back.setInputMode(CShapeRegion::eCreating);
    ASSERT_TRUE(back.fromString(text));
    EXPECT_TRUE(back == *shape);
    EXPECT_EQ(back.regionid, 4);
    EXPECT_EQ(back.name().toQString(), QStringLiteral("Sky"));
    EXPECT_EQ(back.blendMode(), SettingsRegion::eSubtractive);
    EXPECT_EQ(back.inputMode(), CShapeRegion::eEditing);
    EXPECT_TRUE(back.isDirty());
    EXPECT_EQ(back.toString(), text);

    // An empty text changes nothing.
    EXPECT_TRUE(back.fromString(QString()));
    EXPECT_TRUE(back == *shape);
}

TEST_F(ShapeXmp, PointListsOfOneAndNoPoints)
{
    FakeShape one({{10, 20}}, QPoint(), 3);
    one.regionid = one.regionpos = 0;
    EXPECT_EQ(field(one.toString(), "point_list"), QStringLiteral("10 20"));

    FakeShape none(QList<QPoint>(), QPoint(), 3);
    none.regionid = none.regionpos = 0;
    const QString text = none.toString();
    EXPECT_EQ(field(text, "point_list"), QString());
    FakeShape back(QList<QPoint>(), QPoint(), 2);
    EXPECT_FALSE(back.fromString(text));
}

TEST_F(ShapeXmp, OlderArrayFormLoadsAndIsReplacedOnSave)
{
    TXMPMeta<XQString> meta;
    registerXMP(meta);
    const char* ns = kXmpNsTqx;
    meta.SetProperty(ns, "settings/jreg:regionVersion", XQString(QStringLiteral("0")));
    meta.SetProperty(ns, "settings/jreg:regionid", XQString(QStringLiteral("2")));
    meta.SetProperty(ns, "settings/jreg:regionpos", XQString(QStringLiteral("1")));
    meta.SetProperty(ns, "settings/jreg:location", XQString(QStringLiteral("5 6")));
    meta.SetProperty(ns, "settings/jreg:feather", XQString(QStringLiteral("4")));
    for (const char* p : {"1 2", "3 4", "5 7"})
        meta.AppendArrayItem(ns, "settings/jreg:point_list", kXMP_PropArrayIsOrdered, XQString(QString::fromLatin1(p)), 0);

    FakeShape shape(QList<QPoint>(), QPoint(), 2);
    ASSERT_TRUE(shape.loadXMP(meta, QStringLiteral("tqx:settings/"), QString::fromLatin1(ns)));
    EXPECT_EQ(shape.points(), (QList<QPoint>{{1, 2}, {3, 4}, {5, 7}}));
    EXPECT_EQ(shape.getPos(), QPoint(5, 6));
    EXPECT_EQ(shape.name().toQString(), QStringLiteral("SettingsRegion 1"));

    ASSERT_TRUE(shape.saveXMP(meta, QStringLiteral("tqx:settings/"), QString::fromLatin1(ns)));
    XQString value;
    XMP_OptionBits bits = 0;
    ASSERT_TRUE(meta.GetProperty(ns, "settings/jreg:point_list", &value, &bits));
    EXPECT_FALSE(bits & kXMP_PropValueIsArray);
    EXPECT_EQ(QString(value), QStringLiteral("1 2; 3 4; 5 7"));
    ASSERT_TRUE(meta.GetProperty(ns, "settings/jreg:regionVersion", &value, nullptr));
    EXPECT_EQ(QString(value), QStringLiteral("1"));
}

TEST_F(ShapeXmp, StoredShapesThatAreNotSoundAreRefused)
{
    QString many;
    for (int i = 0; i < 1000000; ++i)
        many += i ? QStringLiteral("; 1 2") : QStringLiteral("1 2");
    struct Case
    {
        const char* name;
        const char* field;
        QString value;
        bool loads;
        int feather;
    };
    const Case cases[] = {
        {"feather 1e9", "feather", QStringLiteral("1e9"), false, 0},
        {"feather -5", "feather", QStringLiteral("-5"), true, 2},
        {"feather 50000", "feather", QStringLiteral("50000"), true, CShapeRegion::kMaxFeather},
        {"feather x", "feather", QStringLiteral("x"), false, 0},
        {"far location", "location", QStringLiteral("99999999999 1"), false, 0},
        {"location of three", "location", QStringLiteral("1 2 3"), false, 0},
        {"point list 1 2; x", "point_list", QStringLiteral("1 2; x"), false, 0},
        {"a million points", "point_list", many, false, 0},
        {"later format", "regionVersion", QStringLiteral("2"), false, 0},
    };
    const std::unique_ptr<FakeShape> sound = polygon();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString text = sound->toString();
        const QByteArray bytes = text.toUtf8();
        TXMPMeta<XQString> meta;
        registerXMP(meta);
        meta.ParseFromBuffer(bytes.constData(), XMP_StringLen(bytes.size()));
        meta.SetProperty(kXmpNsTqx, (QByteArray("settings/jreg:") + c.field).constData(), XQString(c.value));
        XQString changed;
        meta.SerializeToBuffer(&changed, kXMP_OmitPacketWrapper | kXMP_UseCompactFormat, 0);
        FakeShape shape(QList<QPoint>(), QPoint(), 2);
        EXPECT_EQ(shape.fromString(changed), c.loads);
        if (c.loads) {
            EXPECT_EQ(shape.getFeatherRadius(), c.feather);
        }
    }
}

TEST_F(ShapeXmp, SettingsTextsCarryShapesTheShortWay)
{
    Settings settings = withLayer(polygon().release(), true);
    XQString shortWay, toolkit;
    ASSERT_TRUE(SettingsText::write(settings, shortWay));
    ASSERT_TRUE(SettingsText::writeThroughToolkit(settings, toolkit));
    EXPECT_EQ(QString(shortWay), QString(toolkit));
    EXPECT_TRUE(QString(shortWay).contains(QStringLiteral("10 20; 30 40; 50 60")));

    // The type word is read whatever its case; regions read back inverted
    // from their layer.
    QString upper = shortWay;
    upper.replace(QStringLiteral(">Polygon<"), QStringLiteral(">POLYGON<"));
    upper.replace(QStringLiteral("\"Polygon\""), QStringLiteral("\"POLYGON\""));
    for (const QString& text : {QString(shortWay), upper}) {
        Settings back(false);
        XQString packet(text);
        ASSERT_TRUE(back.readFromString(packet));
        SettingsLayer* layer = back.layerByID(1);
        ASSERT_NE(layer, nullptr);
        // The program's polygon kind reads it.
        auto* shape = dynamic_cast<CPolygonRegion*>(layer->regions.value(4));
        ASSERT_NE(shape, nullptr) << text.toStdString();
        EXPECT_EQ(shape->toString(), polygon()->toString());
        EXPECT_TRUE(shape->invertsAlpha());
    }
}

TEST_F(ShapeXmp, CatalogRowsHoldTheTextForm)
{
    Settings settings = withLayer(polygon().release());
    NewSettingsItemMap rows;
    settings.toSettingsItems(rows, DbID(1, 7), true, nullptr);
    QString value;
    for (const NewSettingsItem& row : rows)
        if (row.name == QLatin1String("-region-4-Polygon"))
            value = row.value;
    EXPECT_EQ(value, polygon()->toString());

    Settings rebuilt(false);
    rebuilt.fromSettingsItems(rows, true, true);
    auto* shape = dynamic_cast<CPolygonRegion*>(rebuilt.layerByID(1) ? rebuilt.layerByID(1)->regions.value(4) : nullptr);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->toString(), polygon()->toString());
}

TEST_F(ShapeXmp, ExiftoolReadsTheShapeInASidecar)
{
    sidecartest::SidecarItem item;
    item.name = QStringLiteral("photo.jpg");
    item.settings = withLayer(polygon().release());
    const sidecartest::ToolRun run = regionstest::exiftoolOfSidecar(item);
    const std::string output = run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral(">10 20; 30 40; 50 60<"))) << output;
    EXPECT_TRUE(run.output.contains(QStringLiteral(">100 200<"))) << output;
    EXPECT_TRUE(run.output.contains(QStringLiteral(">Polygon<"))) << output;
}

TEST_F(ShapeXmp, ExiftoolReadsCurveAndCloneFieldsInASidecar)
{
    auto* curve = new CBezierRegion;
    for (const QPoint& p : {QPoint(0, 0), QPoint(100, 0), QPoint(50, 80)})
        curve->addPoint(p, -1);
    curve->regionid = 4;
    curve->regionpos = 0;
    auto* clone = new BezierCloneRegion;
    for (const QPoint& p : {QPoint(0, 0), QPoint(40, 0), QPoint(20, 30)})
        clone->addPoint(p, -1);
    clone->setOffset(QPoint(-31, 17));
    clone->regionid = 1;
    clone->regionpos = 0;
    sidecartest::SidecarItem item;
    item.name = QStringLiteral("photo.jpg");
    item.settings = withLayer(curve);
    QMap<int, SettingsRegion*> clones{{1, clone}};
    auto* cloneLayer = new SettingsLayer(new OptionList(true), clones);
    cloneLayer->layerId = Settings::kHealCloneLayerId;
    cloneLayer->layerPos = 2;
    item.settings.addLayer(cloneLayer);
    const sidecartest::ToolRun run = regionstest::exiftoolOfSidecar(item);
    const std::string output = run.output.toStdString();
    // The settings hold their own copy: the curve made here went with the
    // settings it was first put in.
    const auto* held = dynamic_cast<const CBezierRegion*>(item.settings.layerByID(1)->regions.value(4));
    ASSERT_NE(held, nullptr);
    const QString pairs = CBezierRegion::controlPointListToString(held->controlPoints());
    for (const QString& value : {QStringLiteral(">Bezier<"), QStringLiteral(">BezierClone<"), QStringLiteral(">-31 17<"),
                                 QStringLiteral(">") + pairs + QStringLiteral("<")})
        EXPECT_TRUE(run.output.contains(value)) << value.toStdString() << "\n" << output;
    EXPECT_TRUE(run.output.contains(QStringLiteral("CloneVersion>1<"))) << output;
    EXPECT_TRUE(run.output.contains(QStringLiteral("CompositionMode>0<"))) << output;
}

TEST_F(ShapeXmp, AHostileLayerOfManyRegionsReadsAThousandInBoundedMemory)
{
    // 5,000 regions, written the way the program writes them: in the text
    // under two ids (each read would look for a free one), as rows each
    // under its own.
    auto manyRegions = [](bool twoIds) {
        Settings settings = withLayer(polygon().release());
        SettingsLayer* layer = settings.layerByID(1);
        for (int i = 1; i < 5000; ++i) {
            auto* shape = new FakeShape({{i % 50, 0}, {40, 40}, {0, 40}}, QPoint(i, i), 3);
            shape->regionid = twoIds ? i % 2 : 10000 + i;
            shape->regionpos = i;
            layer->regions.insert(10000 + i, shape);
            layer->regionsByPos.insert(i, shape);
        }
        return settings;
    };
    XQString text;
    ASSERT_TRUE(manyRegions(true).writeToString(text));
    NewSettingsItemMap rows;
    manyRegions(false).toSettingsItems(rows, DbID(1, 7), true, nullptr);

    const childprocess::Result result = childprocess::run(
        [&] {
            Settings fromText(false);
            XQString packet(text);
            if (!fromText.readFromString(packet) || !fromText.layerByID(1))
                return QByteArray("unread");
            Settings fromRows(false);
            fromRows.fromSettingsItems(rows, true, true);
            if (!fromRows.layerByID(1))
                return QByteArray("no rows");
            return QByteArray::number(fromText.layerByID(1)->regions.size()) + ' '
                   + QByteArray::number(fromRows.layerByID(1)->regions.size());
        },
        qint64(256) << 20);
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.output, QByteArray("1000 1000"));
}
