// Settings as the program's XMP struct and as the settings text: what is
// written where, what reads back, and how damaged or foreign packets read.
#include "SettingsTestSupport.h"

#include "options/XmpNamespaces.h"
#include "settings/LegacySidecar.h"
#include "settings/OptionCatalogText.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace settingstest;

namespace {

const QString kPrefix = QStringLiteral("tqx:settings/");

// Regions lose nothing that XMP keeps, but the current region is no part of
// the stored form: compare without it.
QString stored(const Settings& settings)
{
    QString text = describe(settings);
    text.replace(QRegularExpression(QStringLiteral(" cr=-?\\d+")), QString());
    return text;
}

class SettingsXmp : public ::testing::Test
{
protected:
    void SetUp() override { ensureEnvironment(); }

    // Layers 0 and 3 at positions 0 and 1, layer 3 current; the base layer
    // holds a develop option, a crop option and the plug-in's option; layer 3
    // is named, switched off, and holds two regions and a clone.
    static std::unique_ptr<Settings> twoLayers()
    {
        auto settings = std::make_unique<Settings>(false);
        SettingsLayer* base = newLayer(0, 0);
        optionsOf(base).setDouble(QStringLiteral("exposureval"), 0, 0.75);
        optionsOf(base).setDouble(QStringLiteral("cropleft"), 0, 0.125);
        optionsOf(base).setDouble(kPluginAmountId, kPluginOwner, 0.25, false);
        settings->addLayer(base);
        SettingsLayer* top = newLayer(3, 1);
        top->name = BString(QStringLiteral("Sky"));
        top->setEnabled(false);
        optionsOf(top).setDouble(QStringLiteral("exposureval"), 0, -1.5);
        auto* circle = new TestRegion(SettingsRegion::eCircular, 4, 1, 10.5);
        circle->setBlendMode(SettingsRegion::eSubtractive);
        circle->setName(BString(QStringLiteral("Sun")));
        top->addRegion(circle);
        top->addRegion(new TestOutlineRegion(SettingsRegion::ePolygon, 9, 0, -3.0));
        top->addRegion(new TestCloneRegion(SettingsRegion::eCircleClone, 2, 2, 7.0));
        settings->addLayer(top);
        settings->curLayer = 3;
        return settings;
    }

    static TXMPMeta<XQString> exported(const Settings& settings)
    {
        TXMPMeta<XQString> meta;
        registerXMP(meta);
        settings.exportXMP(meta, kPrefix, QString::fromLatin1(kXmpNsTqx));
        return meta;
    }

    static QString property(const TXMPMeta<XQString>& meta, const QString& path)
    {
        XQString value;
        if (!meta.GetProperty(kXmpNsTqx, (kPrefix + path).toUtf8().constData(), &value, nullptr))
            return QStringLiteral("<absent>");
        return value;
    }

    static void set(TXMPMeta<XQString>& meta, const QString& path, const QString& value)
    {
        meta.SetProperty(kXmpNsTqx, (kPrefix + path).toUtf8().constData(), XQString(value));
    }

    static void remove(TXMPMeta<XQString>& meta, const QString& path)
    {
        meta.DeleteProperty(kXmpNsTqx, (kPrefix + path).toUtf8().constData());
    }

    static bool importInto(Settings& settings, TXMPMeta<XQString>& meta)
    {
        return settings.importXMP(meta, kPrefix, QString::fromLatin1(kXmpNsTqx));
    }
};

TEST_F(SettingsXmp, WritesTheStructWhereReadersLook)
{
    const auto settings = twoLayers();
    TXMPMeta<XQString> meta = exported(*settings);
    EXPECT_EQ(property(meta, "jset:settingsVersion"), "66");
    EXPECT_EQ(property(meta, "jset:respectsTransform"), "True");
    EXPECT_EQ(property(meta, "jset:curLayer"), "3");
    EXPECT_EQ(meta.CountArrayItems(kXmpNsTqx, "tqx:settings/jset:layers"), 2);
    EXPECT_EQ(property(meta, "jset:layers[1]/jlay:layerId"), "0");
    EXPECT_EQ(property(meta, "jset:layers[2]/jlay:layerId"), "3");
    EXPECT_EQ(property(meta, "jset:layers[2]/jlay:name"), "Sky");
    EXPECT_EQ(property(meta, "jset:layers[2]/jlay:enabled"), "False");
    EXPECT_EQ(property(meta, "jset:layers[1]/jlay:options/jopt:exposureval"), "0.75");
    EXPECT_EQ(property(meta, "jset:layers[1]/jlay:options/jopt:Tint.amount"), "0.25");
    // Regions in position order.
    EXPECT_EQ(property(meta, "jset:layers[2]/jlay:regions[1]/jreg:regionid"), "9");
    EXPECT_EQ(property(meta, "jset:layers[2]/jlay:regions[1]/jreg:type"), "Polygon");
    EXPECT_EQ(property(meta, "jset:layers[2]/jlay:regions[2]/jreg:name"), "Sun");
    EXPECT_EQ(property(meta, "jset:layers[2]/jlay:regions[2]/jreg:blendMode"), "1");
    EXPECT_EQ(property(meta, "jset:layers[2]/jlay:regions[3]/jreg:regionVersion"), "1");
    EXPECT_EQ(property(meta, "jset:delLayers"), "<absent>");
}

TEST_F(SettingsXmp, ReadsBackWhatItWrote)
{
    const auto settings = twoLayers();
    TXMPMeta<XQString> meta = exported(*settings);
    Settings read(false);
    ASSERT_TRUE(importInto(read, meta));
    EXPECT_EQ(stored(read), stored(*settings));
    EXPECT_EQ(read.curLayer, 3);
    EXPECT_TRUE(read.respectsTransform);
    const SettingsLayer* top = read.layerByID(3);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->regions.value(4)->blendMode(), SettingsRegion::eSubtractive);
    EXPECT_EQ(top->regions.value(4)->name().toQString(), "Sun");
    EXPECT_DOUBLE_EQ(dynamic_cast<TestRegion*>(top->regions.value(4))->radius, 1.0);
}

TEST_F(SettingsXmp, RewritingReplacesLayersAndRegions)
{
    auto settings = twoLayers();
    TXMPMeta<XQString> meta = exported(*settings);
    SettingsLayer* top = settings->layerByID(3);
    for (int id : {4, 9})
        top->removeRegionWithID(id);
    top->reorderRegions(true);
    delete settings->takeLayerByID(0);
    settings->exportXMP(meta, kPrefix, QString::fromLatin1(kXmpNsTqx));
    EXPECT_EQ(meta.CountArrayItems(kXmpNsTqx, "tqx:settings/jset:layers"), 1);
    EXPECT_EQ(meta.CountArrayItems(kXmpNsTqx, "tqx:settings/jset:layers[1]/jlay:regions"), 1);
    EXPECT_EQ(property(meta, "jset:layers[1]/jlay:options/jopt:cropleft"), "<absent>");
}

TEST_F(SettingsXmp, DeletedLayersOfAChangeAreWrittenWhenKnown)
{
    auto settings = twoLayers();
    settings->delLayers = {3, 42};
    TXMPMeta<XQString> meta = exported(*settings);
    EXPECT_EQ(meta.CountArrayItems(kXmpNsTqx, "tqx:settings/jset:delLayers"), 1);
    EXPECT_EQ(property(meta, "jset:delLayers[1]/jlay:layerId"), "3");
}

// What the reader makes of packets that differ from what the writer gives.
TEST_F(SettingsXmp, ReaderCases)
{
    struct Case
    {
        const char* name;
        std::function<void(TXMPMeta<XQString>&)> edit;
        std::function<void(const Settings&)> check;
        bool result;
    };
    const auto layerIds = [](const Settings& s) {
        QList<int> ids;
        for (const SettingsLayer* layer : s.layersByPos)
            ids.append(layer->layerId);
        return ids;
    };
    const QList<Case> cases = {
        {"version 65 and 67 are read",
         [](TXMPMeta<XQString>& m) { set(m, "jset:settingsVersion", "67"); },
         [&](const Settings& s) { EXPECT_EQ(layerIds(s), (QList<int>{0, 3})); }, true},
        {"a missing position goes above the layers before it",
         [](TXMPMeta<XQString>& m) { remove(m, "jset:layers[2]/jlay:layerPos"); },
         [](const Settings& s) { EXPECT_EQ(s.layerByID(3)->layerPos, 1); }, true},
        {"a taken position goes above the layers before it",
         [](TXMPMeta<XQString>& m) { set(m, "jset:layers[2]/jlay:layerPos", "0"); },
         [&](const Settings& s) { EXPECT_EQ(layerIds(s), (QList<int>{0, 3})); }, true},
        {"a layer never displaces another from its place",
         [](TXMPMeta<XQString>& m) {
             set(m, "jset:layers[1]/jlay:layerPos", "1");
             set(m, "jset:layers[2]/jlay:layerPos", "1");
         },
         [&](const Settings& s) {
             EXPECT_EQ(layerIds(s), (QList<int>{0, 3}));
             // Read above the base layer, then renumbered without the gap.
             EXPECT_EQ(s.layerByID(3)->layerPos, 1);
         },
         true},
        {"a missing layer id takes the next free id",
         [](TXMPMeta<XQString>& m) { remove(m, "jset:layers[2]/jlay:layerId"); },
         [&](const Settings& s) {
             EXPECT_EQ(layerIds(s), (QList<int>{0, 1}));
             EXPECT_EQ(s.curLayer, 0);
         },
         true},
        {"a repeated layer id takes the next free id",
         [](TXMPMeta<XQString>& m) { set(m, "jset:layers[2]/jlay:layerId", "0"); },
         [&](const Settings& s) {
             EXPECT_EQ(layerIds(s), (QList<int>{0, 1}));
             EXPECT_EQ(s.layerByID(1)->name.toQString(), "Sky");
         },
         true},
        {"an unknown current layer becomes the lowest id",
         [](TXMPMeta<XQString>& m) { set(m, "jset:curLayer", "7"); },
         [](const Settings& s) { EXPECT_EQ(s.curLayer, 0); }, true},
        {"no current layer stays so",
         [](TXMPMeta<XQString>& m) { set(m, "jset:curLayer", "-1"); },
         [](const Settings& s) { EXPECT_EQ(s.curLayer, -1); }, true},
        {"a layer above the base keeps no whole-image option",
         [](TXMPMeta<XQString>& m) { set(m, "jset:layers[2]/jlay:options/jopt:cropleft", "0.5"); },
         [](const Settings& s) {
             EXPECT_TRUE(s.layerByID(0)->options->contains(QStringLiteral("cropleft"), 0));
             EXPECT_FALSE(s.layerByID(3)->options->contains(QStringLiteral("cropleft"), 0));
             EXPECT_TRUE(s.layerByID(3)->options->contains(QStringLiteral("exposureval"), 0));
         },
         true},
        {"a nameless layer is named after its position",
         [](TXMPMeta<XQString>& m) {
             remove(m, "jset:layers[2]/jlay:name");
             set(m, "jset:layers[2]/jlay:layerPos", "2");
         },
         [](const Settings& s) { EXPECT_EQ(s.layerByID(3)->name.toQString(), "Layer 2"); }, true},
        {"an enabled flag that is no Boolean stops that layer's read",
         [](TXMPMeta<XQString>& m) { set(m, "jset:layers[2]/jlay:enabled", "maybe"); },
         [](const Settings& s) {
             ASSERT_NE(s.layerByID(3), nullptr);
             EXPECT_TRUE(s.layerByID(3)->regions.isEmpty());
         },
         true},
        {"region types ignore case; unknown and positionless regions are dropped",
         [](TXMPMeta<XQString>& m) {
             set(m, "jset:layers[2]/jlay:regions[1]/jreg:type", "Heart");
             set(m, "jset:layers[2]/jlay:regions[2]/jreg:type", "CIRCULAR");
             remove(m, "jset:layers[2]/jlay:regions[3]/jreg:regionpos");
         },
         [](const Settings& s) {
             const SettingsLayer* top = s.layerByID(3);
             EXPECT_EQ(top->regions.keys(), QList<int>{4});
             EXPECT_EQ(top->regions.value(4)->type, SettingsRegion::eCircular);
         },
         true},
        {"a clone region has no blend mode",
         [](TXMPMeta<XQString>& m) { set(m, "jset:layers[2]/jlay:regions[3]/jreg:blendMode", "3"); },
         [](const Settings& s) {
             EXPECT_EQ(s.layerByID(3)->regions.value(2)->blendMode(), SettingsRegion::eAdditive);
         },
         true},
        {"inverted layers invert their regions",
         [](TXMPMeta<XQString>& m) { set(m, "jset:layers[2]/jlay:options/jopt:invertRegions", "true"); },
         [](const Settings& s) { EXPECT_TRUE(s.layerByID(3)->regions.value(9)->invertsAlpha()); }, true},
        {"a current layer that is no integer fails the read",
         [](TXMPMeta<XQString>& m) { set(m, "jset:curLayer", "top"); },
         [](const Settings& s) { EXPECT_TRUE(s.layers.isEmpty()); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto settings = twoLayers();
        TXMPMeta<XQString> meta = exported(*settings);
        c.edit(meta);
        Settings read(false);
        EXPECT_EQ(importInto(read, meta), c.result);
        c.check(read);
    }
}

// The stacking the readers leave: the current layer, then each layer as
// id@position with its regions as id@position, bottom first; broken index
// invariants show as "!index".
QString stacking(const Settings& settings)
{
    QStringList parts{QStringLiteral("cur=%1").arg(settings.curLayer)};
    for (auto it = settings.layersByPos.cbegin(); it != settings.layersByPos.cend(); ++it) {
        QStringList regions;
        for (auto region = it.value()->regionsByPos.cbegin(); region != it.value()->regionsByPos.cend(); ++region)
            regions.append(QStringLiteral("%1@%2").arg(region.value()->regionid).arg(region.key()));
        parts.append(QStringLiteral("%1@%2[%3]").arg(it.value()->layerId).arg(it.key()).arg(regions.join(' ')));
    }
    if (describe(settings).contains(QStringLiteral("!index")))
        parts.append(QStringLiteral("!index"));
    return parts.join(QLatin1Char(' '));
}

// Packets from outside (a sidecar, a preset, the clipboard) are normalised
// by every reader: positions renumbered from 0 with the base layer at the
// bottom, a missing base layer or layer list read as the default base
// layer, and numbers an option cannot hold refused (the option keeps its
// default, and the refusal is logged) while other non-numbers still read as
// 0.
TEST_F(SettingsXmp, OutsideInputIsNormalisedByEveryReader)
{
    const QString normal = QStringLiteral("cur=3 0@0[] 3@1[9@0 4@1 2@2]");
    struct Case
    {
        const char* name;
        std::function<void(TXMPMeta<XQString>&)> edit;
        QString stacking;
        int layer;           // the layer whose option is checked
        const char* option;
        QString value;       // its value as catalog text, or "<absent>"
        bool refusal;        // a refusal is logged
    };
    const QString base = QStringLiteral("jset:layers[1]/");
    const QString top = QStringLiteral("jset:layers[2]/");
    const std::vector<Case> cases = {
        {"as written", [](TXMPMeta<XQString>&) {}, normal, 0, "exposureval", "0.75", false},
        {"base layer at a huge position, the other below 0",
         [&](TXMPMeta<XQString>& m) {
             set(m, base + "jlay:layerPos", "2147483647");
             set(m, top + "jlay:layerPos", "-7");
         },
         normal, 0, "exposureval", "0.75", false},
        {"both layers at one position",
         [&](TXMPMeta<XQString>& m) {
             set(m, base + "jlay:layerPos", "1");
             set(m, top + "jlay:layerPos", "1");
         },
         normal, 0, "exposureval", "0.75", false},
        {"region positions with holes and below 0",
         [&](TXMPMeta<XQString>& m) {
             set(m, top + "jlay:regions[1]/jreg:regionpos", "40");
             set(m, top + "jlay:regions[2]/jreg:regionpos", "-3");
             set(m, top + "jlay:regions[3]/jreg:regionpos", "7");
         },
         "cur=3 0@0[] 3@1[4@0 2@1 9@2]", 3, "exposureval", "-1.5", false},
        {"no base layer: the default one goes below",
         [&](TXMPMeta<XQString>& m) { set(m, base + "jlay:layerId", "5"); },
         "cur=3 0@0[] 5@1[] 3@2[9@0 4@1 2@2]", 0, "exposureval", "0", false},
        {"no base layer: the first layer keeps no whole-image option",
         [&](TXMPMeta<XQString>& m) { set(m, base + "jlay:layerId", "5"); },
         "cur=3 0@0[] 5@1[] 3@2[9@0 4@1 2@2]", 5, "cropleft", "<absent>", false},
        {"no layer list", [](TXMPMeta<XQString>& m) { remove(m, "jset:layers"); }, "cur=0 0@0[]", 0,
         "exposureval", "0", false},
        {"nan", [&](TXMPMeta<XQString>& m) { set(m, base + "jlay:options/jopt:exposureval", "nan"); }, normal, 0,
         "exposureval", "<absent>", true},
        {"overflowing double",
         [&](TXMPMeta<XQString>& m) { set(m, base + "jlay:options/jopt:exposureval", "1e400"); }, normal, 0,
         "exposureval", "<absent>", true},
        {"negative infinity",
         [&](TXMPMeta<XQString>& m) { set(m, top + "jlay:options/jopt:exposureval", "-inf"); }, normal, 3,
         "exposureval", "<absent>", true},
        {"integer beyond its range",
         [&](TXMPMeta<XQString>& m) { set(m, base + "jlay:options/jopt:sat", "99999999999"); }, normal, 0, "sat",
         "<absent>", true},
        {"an integer that is no integer still reads as 0",
         [&](TXMPMeta<XQString>& m) { set(m, base + "jlay:options/jopt:sat", "12.5"); }, normal, 0, "sat", "0",
         false},
        {"a tiny double reads as 0",
         [&](TXMPMeta<XQString>& m) { set(m, base + "jlay:options/jopt:exposureval", "1e-400"); }, normal, 0,
         "exposureval", "0", false},
    };

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    using Reader = std::function<bool(TXMPMeta<XQString>&, Settings&)>;
    const std::vector<std::pair<const char*, Reader>> readers = {
        {"XMP settings", [](TXMPMeta<XQString>& meta, Settings& read) { return importInto(read, meta); }},
        {"settings text",
         [](TXMPMeta<XQString>& meta, Settings& read) {
             XQString text;
             meta.SerializeToBuffer(&text, kXMP_OmitPacketWrapper | kXMP_UseCompactFormat, 0);
             return read.readFromString(text);
         }},
        {"settings file",
         [&dir](TXMPMeta<XQString>& meta, Settings& read) {
             XQString text;
             meta.SerializeToBuffer(&text, kXMP_OmitPacketWrapper, 0);
             const QString path = dir.filePath(QStringLiteral("preset.xmp"));
             QFile file(path);
             if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                 return false;
             file.write(QString(text).toUtf8());
             file.close();
             return tarvel::loadSettings(path, &read);
         }},
    };
    for (const Case& c : cases) {
        for (const auto& reader : readers) {
            SCOPED_TRACE(std::string(c.name) + " / " + reader.first);
            const auto settings = twoLayers();
            TXMPMeta<XQString> meta = exported(*settings);
            c.edit(meta);
            MessageCapture log;
            Settings read(false);
            ASSERT_TRUE(reader.second(meta, read));
            EXPECT_EQ(stacking(read), c.stacking);
            const SettingsLayer* layer = read.layerByID(c.layer);
            ASSERT_NE(layer, nullptr);
            ASSERT_NE(layer->options, nullptr);
            const QString option = QString::fromLatin1(c.option);
            EXPECT_EQ(layer->options->contains(option, 0)
                          ? OptionCatalogText::valueText(*layer->options, layer->options->idFromName(option, 0), 0)
                          : QStringLiteral("<absent>"),
                      c.value);
            const bool refused = log.lines().filter(QStringLiteral("refused the value")).size() == 1;
            EXPECT_EQ(refused, c.refusal) << log.lines().join('\n').toStdString();
        }
    }
}

TEST_F(SettingsXmp, UnknownVersionGivesTheDefaultBaseLayer)
{
    for (const char* version : {"", "64", "68"}) {
        SCOPED_TRACE(version);
        const auto settings = twoLayers();
        TXMPMeta<XQString> meta = exported(*settings);
        if (*version)
            set(meta, "jset:settingsVersion", version);
        else
            remove(meta, "jset:settingsVersion");
        MessageCapture log;
        Settings read(false);
        EXPECT_TRUE(importInto(read, meta));
        EXPECT_EQ(read.layers.keys(), QList<int>{0});
        EXPECT_EQ(read.curLayer, 0);
        const OptionList* options = read.layerByID(0)->options;
        ASSERT_NE(options, nullptr);
        // The develop defaults without any metadata.
        EXPECT_TRUE(options->contains(QStringLiteral("exposureval"), 0));
        EXPECT_EQ(options->getDouble(QStringLiteral("exposureval")), 0.0);
        EXPECT_FALSE(options->contains(QStringLiteral("rating"), 0));
        EXPECT_TRUE(log.lines().contains("Error - Unable to load setting created with a later version of Tarvel."));
    }
}

TEST_F(SettingsXmp, TextOfTheBaseLayerAlone)
{
    Settings settings(true);
    XQString text;
    ASSERT_TRUE(settings.writeToString(text));
    EXPECT_FALSE(text.contains("xpacket"));
    for (const char* part : {"tqx:settings", "jset:settingsVersion=\"66\"", "jset:respectsTransform=\"True\"",
                             "jset:curLayer=\"0\"", "jlay:options"})
        EXPECT_TRUE(text.contains(QLatin1String(part))) << part << "\n" << text.toStdString();
    Settings read(false);
    ASSERT_TRUE(read.readFromString(text));
    ASSERT_EQ(read.layers.keys(), QList<int>{0});
    EXPECT_EQ(read.layerByID(0)->options->count(), 0);
}

TEST_F(SettingsXmp, TextRoundTripsAndIsDeterministic)
{
    const auto settings = twoLayers();
    XQString text;
    ASSERT_TRUE(settings->writeToString(text));
    Settings read(false);
    ASSERT_TRUE(read.readFromString(text));
    EXPECT_EQ(stored(read), stored(*settings));
    XQString again;
    ASSERT_TRUE(read.writeToString(again));
    EXPECT_EQ(again, text);
    // Reading into settings that hold layers replaces them.
    ASSERT_TRUE(read.readFromString(text));
    EXPECT_EQ(stored(read), stored(*settings));
}

TEST_F(SettingsXmp, TextFailures)
{
    XQString text(QStringLiteral("kept"));
    EXPECT_FALSE(Settings(false).writeToString(text));
    EXPECT_EQ(text, "kept");

    MessageCapture log;
    Settings garbage(false);
    XQString notXml(QStringLiteral("<x:xmpmeta><unclosed"));
    EXPECT_FALSE(garbage.readFromString(notXml));
    bool logged = false;
    for (const QString& line : log.lines())
        logged = logged || line.startsWith("Settings::readFromString() XMP error : ");
    EXPECT_TRUE(logged);

    // XMP of another origin reads as the default base layer.
    TXMPMeta<XQString> foreign;
    registerXMP(foreign);
    foreign.SetProperty(kXmpNsDublinCore, "dc:format", "image/jpeg");
    XQString foreignText;
    foreign.SerializeToBuffer(&foreignText, kXMP_OmitPacketWrapper);
    Settings other(false);
    EXPECT_TRUE(other.readFromString(foreignText));
    EXPECT_EQ(other.layers.keys(), QList<int>{0});
}

TEST_F(SettingsXmp, OptionsOfAbsentPluginsAreDroppedFromText)
{
    const auto settings = twoLayers();
    TXMPMeta<XQString> meta = exported(*settings);
    set(meta, "jset:layers[1]/jlay:options/jopt:Gone.amount", "3");
    XQString text;
    meta.SerializeToBuffer(&text, kXMP_OmitPacketWrapper | kXMP_UseCompactFormat);
    Settings read(false);
    ASSERT_TRUE(read.readFromString(text));
    EXPECT_EQ(stored(read), stored(*settings));
    XQString written;
    ASSERT_TRUE(read.writeToString(written));
    EXPECT_FALSE(written.contains("Gone"));
}

// An independent reader finds the values where the text says they are.
TEST_F(SettingsXmp, ExiftoolReadsTheText)
{
    const auto settings = twoLayers();
    XQString text;
    ASSERT_TRUE(settings->writeToString(text));
    QTemporaryDir dir;
    const QString file = dir.filePath("settings.xmp");
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(text.toUtf8());
    out.close();
    QProcess exiftool;
    exiftool.start("exiftool", {"-struct", "-j", "-XMP-tqx:all", file});
    ASSERT_TRUE(exiftool.waitForFinished(30000));
    const QString json = QString::fromUtf8(exiftool.readAllStandardOutput());
    ASSERT_EQ(exiftool.exitCode(), 0) << json.toStdString();
    EXPECT_TRUE(json.contains(QRegularExpression("\"SettingsVersion\": 66"))) << json.toStdString();
    EXPECT_TRUE(json.contains(QRegularExpression("\"Exposureval\": -1.5"))) << json.toStdString();
    EXPECT_TRUE(json.contains(QRegularExpression("\"Name\": \"Sky\""))) << json.toStdString();
}

} // namespace
