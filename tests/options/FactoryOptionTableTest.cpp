#include "options/FactoryOptionTable.h"
#include "options/OptionList.h"
#include "options/XmpNamespaces.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTranslator>

namespace {

// Builds the factory tables in place of whatever tables the process holds
// (other tests build a small table of their own) and restores those after.
class FactoryTables
{
public:
    explicit FactoryTables(bool profilerMode = true)
        : m_savedDefaults(OptionList::s_table), m_savedZeros(OptionList::s_ZeroTable)
    {
        OptionList::s_table = nullptr;
        OptionList::s_ZeroTable = nullptr;
        OptionList::buildFactoryDefaults(profilerMode);
    }
    ~FactoryTables()
    {
        delete OptionList::s_table;
        delete OptionList::s_ZeroTable;
        OptionList::s_table = m_savedDefaults;
        OptionList::s_ZeroTable = m_savedZeros;
    }
    FactoryTables(const FactoryTables&) = delete;
    FactoryTables& operator=(const FactoryTables&) = delete;

private:
    OptionTable* m_savedDefaults;
    OptionTable* m_savedZeros;
};

class FactoryOptionTableTest : public ::testing::Test
{
protected:
    static const OptionTable& defaults() { return *OptionList::s_table; }
    static const OptionTable& zeros() { return *OptionList::s_ZeroTable; }
    static const OptionTable::BaseNode& node(const OptionTable& table, const char* name)
    {
        const int slot = table.lookUp(table.idFromName(name, 0), 0);
        EXPECT_GE(slot, 0) << name;
        return *table.node(slot);
    }

    FactoryTables m_tables;
};

// The registration order: name and id of every built-in option.
QVector<QPair<QString, int>> registrationOrder()
{
    static const char kOrder[] =
        "optionchanged 0 hasSettings 1 metaDirty 341 version 4 colormode 33 workingspace 34 "
        "whiteauto 37 whitetype 38 lwhitetype 39 lmr 40 lmb 41 whitered 43 whitegreen 44 "
        "whiteblue 45 whiteowbr 150 whiteowbb 151 autolevel 30 shadowval 31 highlightval 32 "
        "exposureval 46 highlightrecval 48 highlightrecthresh 49 blackPoint 216 fillamount 53 "
        "fillrange 54 autorotate 62 rotateangle 63 sharpensense 69 newsharpen 71 sharpenon 72 "
        "bnn_enabled 172 bnn_auto 173 bnn_profile 176 bnn_currentprofile 194 bnn_turbo 175 "
        "bnn_coarse 174 bnn_lstrength 177 bnn_lsmooth 179 bnn_lcontrast 178 bnn_cstrength 180 "
        "bnn_csmooth 182 bnn_ccontrast 181 bnn_usmamount 183 bnn_usmradius 184 pcenabled 224 "
        "pctintmeta 225 PCNOn 220 PCNPreset 221 PCNStrength 222 PCNDetail 223 red 84 green 86 "
        "blue 158 sat 80 cont 85 hue 82 vibe 81 useHSL 185 useHSV 186 invertRegions 195 "
        "layerOpacity 210 selective_color 227 curveson 67 curves_m_cn 162 curves_m_cy 161 "
        "curves_m_cx 160 curves_m_imid 167 curves_m_olo 166 curves_m_ilo 164 curves_m_ihi 163 "
        "curves_m_ohi 165 kelvin 87 tint 88 okelvin 89 otint 90 lkelvin 91 ltint 92 ckelvin 93 "
        "ctint 94 cropon 97 croplocked 99 cropstyle 104 cropleft 102 croptop 103 cropheight 101 "
        "cropwidth 100 cropdpi 105 cropstickydpi 240 cropstickyx 241 cropstickyy 242 "
        "cropmenuitem 98 croppercent 106 Date 126 DigitizedDateTime 127 title 128 Priority 129 "
        "Category 130 SupplementalCategory 131 creator 132 AuthorsPosition 133 rights 134 "
        "Credit 135 description 136 CaptionWriter 137 City 138 State 139 Country 140 "
        "CountryCode 141 Headline 142 Instructions 143 TransmissionReference 144 Source 145 "
        "subject 146 IntellectualGenre 228 CiAdrCity 229 CiAdrCtry 230 CiAdrExtadr 231 "
        "CiAdrPcode 232 CiAdrRegion 233 CiEmailWork 334 CiTelWork 335 CiUrlWork 336 "
        "UsageTerms 337 Location 338 SubjectCode 339 Scene 340 tag 2 keywordlist 170 "
        "rating 171 label 226 warpon 107 warpa 197 warpb 198 warpc 199 warpresize 112 "
        "warpfocal 111 warpcaon 200 warpcarc 201 warpcaby 202 vignetteon 203 vignetterad 204 "
        "vignetteamt 205 profilemake 108 profilemodel 109 profilelens 110 lens 207 "
        "GPSVersionID 1100 GPSLatitude 1102 GPSLongitude 1104 GPSAltitudeRef 1105 "
        "GPSAltitude 1106 GPSTimeStamp 1107 GPSSatellites 1108 GPSStatus 1109 "
        "GPSMeasureMode 1110 GPSDateStamp 1129 GPSMapDatum 1118 GPSAreaInformation 1128 "
        "GPSProcessingMethod 1127 bMirrorOn 208 bInvertOn 209 rn_enabled 400 "
        "rn_smooth_enabled 401 rn_threshold 402 rn_limit 403 lc_enabled 410 lc_radius 411 "
        "lc_strength 412 lc_debug 413 enableInputProfile 214 inputProfile 215 "
        "enableRawExposure 212 rawExposure 213 redeyeSize 414 redeyeTrack 415 "
        "redeyeTrackStra 416 redeyeTrackCrop 417 redeyeEnable 418";
    const QStringList words = QString::fromLatin1(kOrder).split(' ');
    QVector<QPair<QString, int>> order;
    for (int i = 0; i + 1 < words.size(); i += 2)
        order.append({words.at(i), words.at(i + 1).toInt()});
    return order;
}

// The metadata options whose description is a tool tip or plain text, not
// an XMP path.
const QSet<QString> kMetadataWithoutPath = {"tag", "keywordlist", "lens", "GPSDateStamp"};

bool hasXmpPath(const OptionTable::BaseNode& option)
{
    return (option.flags & OptMetadata) && !kMetadataWithoutPath.contains(option.name);
}

// The option's default as a comparable text; ok is false when the getter of
// its declared type does not find it in the list.
QString valueText(const BaseOptionList& list, const OptionTable::BaseNode& option, bool& ok)
{
    switch (option.type) {
    case OptionTable::eInt:
        return QString::number(list.getInt(option.id, option.owner, ok));
    case OptionTable::eDouble:
        return QString::number(list.getDouble(option.id, option.owner, ok), 'g', 17);
    case OptionTable::eBool:
        return list.getBool(option.id, option.owner, ok) ? "true" : "false";
    case OptionTable::eString:
        return list.getString(option.id, option.owner, ok).toQString();
    case OptionTable::eVariant:
        return BaseOptionList::myVarToString(list.getVariant(option.id, option.owner, ok));
    }
    ok = false;
    return QString();
}

// The same text of the value a descriptor holds.
QString defaultText(const OptionTable::BaseNode& option)
{
    switch (option.type) {
    case OptionTable::eDouble:
        return QString::number(option.defaultValue.toDouble(), 'g', 17);
    case OptionTable::eBool:
        return option.defaultValue.toBool() ? "true" : "false";
    case OptionTable::eVariant:
        return BaseOptionList::myVarToString(option.defaultValue);
    default:
        return option.defaultValue.toString();
    }
}

} // namespace

TEST_F(FactoryOptionTableTest, RegistersTheBuiltInOptionsInOrderInBothTables)
{
    const QVector<QPair<QString, int>> order = registrationOrder();
    ASSERT_EQ(order.size(), 178);
    ASSERT_EQ(defaults().count(), 178);
    ASSERT_EQ(zeros().count(), 178);
    EXPECT_TRUE(defaults().isFinal());
    EXPECT_TRUE(zeros().isFinal());

    QSet<int> ids;
    QSet<QString> names;
    for (int slot = 0; slot < order.size(); ++slot) {
        const QString& expectedName = order.at(slot).first;
        const std::string name = expectedName.toStdString();
        const int id = order.at(slot).second;
        const OptionTable::BaseNode* option = defaults().node(slot);
        const OptionTable::BaseNode* twin = zeros().node(slot);
        EXPECT_EQ(option->name, expectedName) << "slot " << slot;
        EXPECT_EQ(option->id, id) << name;
        EXPECT_EQ(option->owner, 0) << name;
        EXPECT_TRUE((id >= 0 && id <= 418) || (id >= 1100 && id <= 1129)) << name;
        for (const OptionTable* table : {&defaults(), &zeros()}) {
            EXPECT_EQ(table->idFromName(expectedName, 0), id) << name;
            EXPECT_EQ(table->lookUp(id, 0), slot) << name;
        }
        // The zero table differs from the default table in values only.
        EXPECT_EQ(twin->name, option->name);
        EXPECT_EQ(twin->id, option->id);
        EXPECT_EQ(twin->type, option->type) << name;
        EXPECT_EQ(twin->flags, option->flags) << name;
        EXPECT_EQ(twin->displayName, option->displayName) << name;
        EXPECT_EQ(twin->group, option->group) << name;
        EXPECT_EQ(twin->description, option->description) << name;
        EXPECT_EQ(twin->step, option->step) << name;
        ids.insert(option->id);
        names.insert(option->name);
    }
    EXPECT_EQ(ids.size(), 178);
    EXPECT_EQ(names.size(), 178);

    // The named id constants address the same options.
    EXPECT_EQ(defaults().idFromName("kelvin", 0), FactoryOption::kelvin);
    EXPECT_EQ(defaults().idFromName("GPSMapDatum", 0), FactoryOption::GPSMapDatum);
    EXPECT_EQ(FactoryOption::GPSMapDatum, 1118);
}

TEST_F(FactoryOptionTableTest, GroupSizesTypesFlagsAndZeroValuesAddUp)
{
    QMap<QString, int> groups;
    QMap<int, int> types;
    QMap<unsigned, int> flags;
    QStringList zeroDiffers;
    for (int slot = 0; slot < defaults().count(); ++slot) {
        const OptionTable::BaseNode* option = defaults().node(slot);
        ++groups[option->group];
        ++types[option->type];
        ++flags[option->flags];
        if (defaultText(*option) != defaultText(*zeros().node(slot)))
            zeroDiffers.append(option->name);
    }
    const QMap<QString, int> expectedGroups = {
        {"nogroup", 4},         {"Color Management", 4},
        {"Color Profiling", 2}, {"White Balance", 18},
        {"Exposure", 10},       {"Perfectly Clear", 2},
        {"Color Balance", 8},   {"Layers", 2},
        {"Selective Color", 1}, {"Curves", 9},
        {"Redeye", 5},          {"Sharpening", 3},
        {"Noise Ninja", 14},    {"Perfectly Clear Noise Removal", 4},
        {"RAW Noise", 4},       {"Local Contrast", 4},
        {"Rotation", 2},        {"Crop", 13},
        {"Lens Correction", 15}, {"Mirror", 2},
        {"IPTC", 34},           {"Metadata", 5},
        {"GPS", 13},
    };
    EXPECT_EQ(groups, expectedGroups);
    const QMap<int, int> expectedTypes = {
        {OptionTable::eInt, 42},    {OptionTable::eDouble, 38},  {OptionTable::eBool, 31},
        {OptionTable::eString, 59}, {OptionTable::eVariant, 8},
    };
    EXPECT_EQ(types, expectedTypes);
    const QMap<unsigned, int> expectedFlags = {
        {0x0, 2},      {0xc, 3},      {0x804, 2},    {0x806, 1},    {0x880, 1},
        {0x1000, 35},  {0x1080, 4},   {0x1800, 8},   {0x4004, 2},   {0x4804, 4},
        {0x9080, 14},  {0x9800, 13},  {0x9802, 7},   {0x9880, 5},   {0x12804, 31},
        {0x32804, 2},  {0x52804, 18}, {0x72804, 1},  {0x81000, 3},  {0x81800, 7},
        {0x81808, 2},  {0x84004, 2},  {0x85000, 11},
    };
    EXPECT_EQ(flags, expectedFlags);
    EXPECT_EQ(zeroDiffers, QStringList({"newsharpen", "cropheight", "cropwidth", "croppercent",
                                        "GPSVersionID", "rn_limit", "lc_radius", "lc_strength",
                                        "redeyeSize"}));
}

TEST_F(FactoryOptionTableTest, EveryDefaultIsOfItsDeclaredType)
{
    const QMap<int, int> storedType = {
        {OptionTable::eInt, QMetaType::Int},
        {OptionTable::eDouble, QMetaType::Double},
        {OptionTable::eBool, QMetaType::Bool},
        {OptionTable::eString, QMetaType::QString},
    };
    int variants = 0;
    for (const OptionTable* table : {&defaults(), &zeros()}) {
        const BaseOptionList& list = *table->constDefaultList();
        EXPECT_EQ(list.count(), 178);
        for (int slot = 0; slot < table->count(); ++slot) {
            const OptionTable::BaseNode* option = table->node(slot);
            if (option->type == OptionTable::eVariant) {
                ++variants;
                EXPECT_TRUE(option->defaultValue.userType() == int2Array::s_vtype ||
                            option->defaultValue.userType() == float2Array::s_vtype)
                    << option->name.toStdString();
            } else {
                EXPECT_EQ(option->defaultValue.userType(), storedType.value(option->type, -1))
                    << option->name.toStdString();
            }
            bool ok = false;
            const QString text = valueText(list, *option, ok);
            EXPECT_TRUE(ok) << option->name.toStdString();
            EXPECT_EQ(text, defaultText(*option)) << option->name.toStdString();
        }
    }
    EXPECT_EQ(variants, 2 * 8); // the curves, in both tables

    // Values that the rest of the program depends on, from both tables.
    struct Case
    {
        const char* name;
        QVariant defaultValue;
        QVariant zeroValue;
    };
    const Case cases[] = {
        {"version", 8.19999980926513671875, 8.19999980926513671875},
        {"kelvin", 5000, 5000},
        {"whitetype", 8, 8},
        {"colormode", 1, 1},
        {"workingspace", 2, 2},
        {"whitered", 65384, 65384},
        {"fillrange", 0.25, 0.25},
        {"inputProfile", QString(""), QString("")},
        {"newsharpen", 100, 0},
        {"bnn_turbo", true, true},
        {"rn_enabled", true, true},
        {"rn_limit", 50, 0},
        {"lc_radius", 20, 0},
        {"lc_strength", 30, 0},
        {"cropleft", -1.0, -1.0},
        {"cropwidth", 3.0, 1.0},
        {"cropheight", 2.0, 1.0},
        {"croppercent", 1.0, 0.0},
        {"croplocked", true, true},
        {"redeyeSize", 20, 5},
        {"redeyeEnable", true, true},
        {"profilemake", QString("Manufacturer"), QString("Manufacturer")},
        {"lens", QString("Lens"), QString("Lens")},
        {"GPSVersionID", QString("2.0.0.0"), QString("")},
        {"GPSStatus", QString("A"), QString("A")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(node(defaults(), c.name).defaultValue, c.defaultValue) << c.name;
        EXPECT_EQ(node(zeros(), c.name).defaultValue, c.zeroValue) << c.name;
    }
    // The single-precision 8.2, which a double 8.2 does not equal.
    EXPECT_NE(node(defaults(), "version").defaultValue.toDouble(), 8.2);

    // A list without the options falls back to the defaults.
    const OptionList empty(true);
    bool ok = true;
    EXPECT_EQ(empty.getDouble(FactoryOption::cropwidth, 0, ok), 3.0);
    EXPECT_FALSE(ok);
    EXPECT_EQ(empty.getString(FactoryOption::GPSVersionID, 0, ok).toQString(), "2.0.0.0");
}

TEST_F(FactoryOptionTableTest, CurvesAreIdentityCurvesHeldInTheirOwnArrays)
{
    const QString coordinates = "4,20" + QString(",0,65535" + QString(",0").repeated(18)).repeated(4);
    const struct
    {
        const char* name;
        int type;
        QString text;
    } cases[] = {
        {"curves_m_cn", int2Array::s_vtype, "4,1,2,2,2,2"},
        {"curves_m_cx", int2Array::s_vtype, coordinates},
        {"curves_m_cy", int2Array::s_vtype, coordinates},
        {"curves_m_imid", float2Array::s_vtype, "4,1,1,1,1,1"},
        {"curves_m_olo", int2Array::s_vtype, "4,1,0,0,0,0"},
        {"curves_m_ilo", int2Array::s_vtype, "4,1,0,0,0,0"},
        {"curves_m_ihi", int2Array::s_vtype, "4,1,65535,65535,65535,65535"},
        {"curves_m_ohi", int2Array::s_vtype, "4,1,65535,65535,65535,65535"},
    };
    const OptionList list(true);
    for (const auto& c : cases) {
        for (const OptionTable* table : {&defaults(), &zeros()}) {
            const QVariant value = node(*table, c.name).defaultValue;
            EXPECT_EQ(value.userType(), c.type) << c.name;
            EXPECT_EQ(BaseOptionList::myVarToString(value), c.text) << c.name;
        }
        EXPECT_EQ(BaseOptionList::myVarToString(list.getVariant(c.name)), c.text) << c.name;
    }
    EXPECT_NE(int2Array::s_vtype, float2Array::s_vtype);
    EXPECT_EQ(QMetaType::type("double2Array"), float2Array::s_vtype);
    EXPECT_EQ(QMetaType::type("int2Array"), int2Array::s_vtype);
}

TEST_F(FactoryOptionTableTest, FlagsDecideLayeringMetadataAndBaseLayerValues)
{
    EXPECT_EQ(unsigned(OptFromBaseLayer), 0x80000u);
    EXPECT_EQ(unsigned(OptNotLayered), 0x800u);

    const OptionList list(true);
    EXPECT_TRUE(list.layered(FactoryOption::kelvin, 0));
    EXPECT_TRUE(list.layered(FactoryOption::exposureval, 0));
    EXPECT_FALSE(list.layered(FactoryOption::colormode, 0));
    EXPECT_FALSE(list.layered(FactoryOption::cropon, 0));
    EXPECT_FALSE(list.layered(FactoryOption::title, 0));
    EXPECT_TRUE(list.global(FactoryOption::title, 0));
    EXPECT_TRUE(list.global(FactoryOption::GPSLatitude, 0));
    EXPECT_FALSE(list.global(FactoryOption::kelvin, 0));

    // Adjustment layers show the base layer's white balance; exposure is
    // their own.
    EXPECT_TRUE(node(defaults(), "kelvin").flags & OptFromBaseLayer);
    EXPECT_TRUE(node(defaults(), "lmr").flags & OptFromBaseLayer);
    EXPECT_FALSE(node(defaults(), "exposureval").flags & OptFromBaseLayer);
    // The camera-profiling pair is always registered: base-layer only,
    // internal, taken from the base layer.
    for (const char* name : {"enableRawExposure", "rawExposure"}) {
        const unsigned flags = node(defaults(), name).flags;
        EXPECT_EQ(flags & (OptNotLayered | OptInternal | OptFromBaseLayer),
                  unsigned(OptNotLayered | OptInternal | OptFromBaseLayer))
            << name;
        EXPECT_EQ(node(defaults(), name).step, "Equalizer");
    }
    EXPECT_TRUE(node(defaults(), "autorotate").flags & OptNoDefaults);
    EXPECT_TRUE(node(defaults(), "keywordlist").flags & OptMultiValue);
    EXPECT_TRUE(node(defaults(), "Category").flags & OptMultiValue);
    EXPECT_FALSE(node(defaults(), "subject").flags & OptMultiValue);
    EXPECT_TRUE(node(defaults(), "City").flags & OptBrowsable);

    OptionList metadata(true);
    metadata.setString(FactoryOption::title, 0, "Harbour", false);
    unsigned any = 0;
    unsigned none = 0;
    metadata.flagsPresent(any, none);
    EXPECT_EQ(any, 0x12804u);
    EXPECT_EQ(none, 0x7FFFFFFu & ~0x12804u);
}

TEST_F(FactoryOptionTableTest, StepNamesNameTheStepsToRenderAgain)
{
    const QSet<QString> steps = {
        "CameraRgbToWorkingspace_Rendered", "LabToRgb", "WhiteBalance", "AutoLevel",
        "Exposure", "Highlights", "FillLight", "SpatialDistortion", "Sharpen", "NoiseNinja",
        "PerfectlyClear", "AthentechPFCNoise", "Color", "CloneLayer", "SelectiveColor",
        "Curves", "Crop", "Mirror", "Invert", "RawNoise", "USM", "Equalizer", "Redeye",
        "Positive Vignette",
    };
    QSet<QString> used;
    for (int slot = 0; slot < defaults().count(); ++slot) {
        const OptionTable::BaseNode* option = defaults().node(slot);
        if (option->step.isEmpty())
            continue;
        EXPECT_TRUE(steps.contains(option->step)) << option->name.toStdString();
        EXPECT_FALSE(option->flags & OptMetadata) << option->name.toStdString();
        used.insert(option->step);
    }
    EXPECT_EQ(used, steps);

    const struct
    {
        QVector<int> changed;
        QStringList expected;
    } cases[] = {
        {{FactoryOption::exposureval, FactoryOption::cont, FactoryOption::kelvin},
         {"Exposure", "WhiteBalance"}},
        {{FactoryOption::highlightrecval, FactoryOption::highlightrecthresh},
         {"Exposure", "Highlights"}},
        {{FactoryOption::rawExposure}, {"Equalizer"}},
        {{FactoryOption::vignetteamt, FactoryOption::rotateangle},
         {"Positive Vignette", "SpatialDistortion"}},
        // Metadata, orientation and layer inversion re-render nothing.
        {{FactoryOption::title, FactoryOption::GPSLatitude, FactoryOption::rating,
          FactoryOption::autorotate, FactoryOption::invertRegions},
         {}},
    };
    for (const auto& c : cases) {
        OptionList changes(true);
        for (int id : c.changed)
            changes.add(id, 0);
        EXPECT_EQ(changes.filtersPresent(), c.expected);
    }

    OptionList curves(true);
    curves.add(FactoryOption::curves_m_cx, 0);
    EXPECT_TRUE(curves.groupPresent("Curves", 0));
    EXPECT_FALSE(curves.groupPresent("Crop", 0));
}

TEST_F(FactoryOptionTableTest, MetadataDescriptionsAreXmpPaths)
{
    const QRegularExpression shape("^([A-Za-z][A-Za-z0-9]*):([A-Za-z][A-Za-z0-9]*)"
                                   "(?::([A-Za-z][A-Za-z0-9]*))?$");
    const QSet<QString> prefixes = {"photoshop", "dc", "exif", "Iptc4xmpCore", "xmpRights", "xap"};
    int paths = 0;
    for (int slot = 0; slot < defaults().count(); ++slot) {
        const OptionTable::BaseNode* option = defaults().node(slot);
        const std::string name = option->name.toStdString();
        if (!hasXmpPath(*option)) {
            // Tool tips and plain text never look like a path.
            EXPECT_FALSE(shape.match(option->description).hasMatch()) << name;
            continue;
        }
        ++paths;
        const QRegularExpressionMatch match = shape.match(option->description);
        ASSERT_TRUE(match.hasMatch()) << name << ": " << option->description.toStdString();
        EXPECT_TRUE(prefixes.contains(match.captured(1))) << name;
        if (option->name.contains(QRegularExpression("^Ci[A-Z]"))) {
            // Fields of the creator's contact structure.
            EXPECT_EQ(match.captured(2), "CreatorContactInfo") << name;
            EXPECT_EQ(match.captured(3), option->name);
        } else {
            EXPECT_TRUE(match.captured(3).isEmpty()) << name;
        }
        if (option->group == "GPS") {
            EXPECT_EQ(option->description, "exif:" + option->name);
        }
    }
    EXPECT_EQ(paths, 34 + 2 + 12); // IPTC, rating and label, GPS but its date stamp
    EXPECT_EQ(node(defaults(), "CiAdrCity").description,
              "Iptc4xmpCore:CreatorContactInfo:CiAdrCity");
}

TEST_F(FactoryOptionTableTest, MetadataPathsResolveToRegisteredNamespaces)
{
    ASSERT_TRUE(TXMPMeta<XQString>::Initialize());
    TXMPMeta<XQString> meta;
    ASSERT_TRUE(registerXMP(meta));
    for (int slot = 0; slot < defaults().count(); ++slot) {
        const OptionTable::BaseNode* option = defaults().node(slot);
        if (!hasXmpPath(*option))
            continue;
        const std::string name = option->name.toStdString();
        const QStringList parts = option->description.split(':');
        const QByteArray ns = xmpSchemaForPrefix(parts.at(0)).toUtf8();
        ASSERT_FALSE(ns.isEmpty()) << name;
        // The toolkit may know the namespace under another prefix ("xap" is
        // "xmp"): a reader builds its path with the registered one.
        XQString registered;
        ASSERT_TRUE(TXMPMeta<XQString>::GetNamespacePrefix(ns.constData(), &registered)) << name;
        const QByteArray prefix = QString(registered).toUtf8();
        const QByteArray property = prefix + parts.at(1).toUtf8();
        const QByteArray value = option->name.toUtf8();
        XQString read;
        if (parts.size() == 3) {
            const QByteArray field = prefix + parts.at(2).toUtf8();
            meta.SetStructField(ns.constData(), property.constData(), ns.constData(),
                                field.constData(), value.constData());
            EXPECT_TRUE(meta.GetStructField(ns.constData(), property.constData(), ns.constData(),
                                            field.constData(), &read, nullptr))
                << name;
        } else {
            meta.SetProperty(ns.constData(), property.constData(), value.constData());
            EXPECT_TRUE(meta.GetProperty(ns.constData(), property.constData(), &read, nullptr))
                << name;
        }
        EXPECT_EQ(QString(read), option->name) << name;
    }
}

namespace {

// Marks every text it is asked for in the context the option texts use.
class MarkingTranslator : public QTranslator
{
public:
    static QString mark(const QString& text) { return "<<" + text + ">>"; }

    // Without a loaded file a translator counts as empty and is not installed.
    bool isEmpty() const override { return false; }

    QString translate(const char* context, const char* sourceText, const char*,
                      int) const override
    {
        if (qstrcmp(context, "QObject") != 0 || !sourceText || !*sourceText)
            return QString();
        return mark(QString::fromUtf8(sourceText));
    }
};

struct Texts
{
    QString name, displayName, group, description, step, value;
};

QVector<Texts> tableTexts()
{
    QVector<Texts> texts;
    const OptionTable& table = *OptionList::s_table;
    for (int slot = 0; slot < table.count(); ++slot) {
        const OptionTable::BaseNode* option = table.node(slot);
        bool ok = false;
        texts.append({option->name, option->displayName, option->group, option->description,
                      option->step, valueText(*table.constDefaultList(), *option, ok)});
    }
    return texts;
}

} // namespace

TEST(FactoryOptionTableTranslation, TranslatesLabelsButNotKeysStepsOrPaths)
{
    QVector<Texts> plain;
    QSet<QString> pathOptions;
    {
        FactoryTables tables;
        plain = tableTexts();
        for (int slot = 0; slot < OptionList::s_table->count(); ++slot) {
            if (hasXmpPath(*OptionList::s_table->node(slot)))
                pathOptions.insert(OptionList::s_table->node(slot)->name);
        }
    }
    MarkingTranslator translator;
    ASSERT_TRUE(QCoreApplication::installTranslator(&translator));
    QVector<Texts> translated;
    {
        FactoryTables tables;
        translated = tableTexts();
    }
    QCoreApplication::removeTranslator(&translator);

    // Bookkeeping labels stay as they are in every language.
    const QSet<QString> keptLabels = {"lwhitetype", "lmr",     "lmb",    "whitered",
                                      "whitegreen", "whiteblue", "whiteowbr", "whiteowbb",
                                      "okelvin",    "otint",   "lkelvin", "ltint",
                                      "ckelvin",    "ctint",   "croppercent"};
    ASSERT_EQ(translated.size(), plain.size());
    for (int slot = 0; slot < plain.size(); ++slot) {
        const Texts& before = plain.at(slot);
        const Texts& after = translated.at(slot);
        const std::string name = before.name.toStdString();
        EXPECT_EQ(after.name, before.name);
        EXPECT_EQ(after.step, before.step) << name;
        EXPECT_EQ(after.value, before.value) << name;
        EXPECT_EQ(after.group, MarkingTranslator::mark(before.group)) << name;
        const bool keepLabel = keptLabels.contains(before.name);
        EXPECT_EQ(after.displayName,
                  keepLabel ? before.displayName : MarkingTranslator::mark(before.displayName))
            << name;
        const bool keepDescription = keepLabel || pathOptions.contains(before.name) ||
                                     before.name == "GPSDateStamp" ||
                                     before.description.isEmpty();
        EXPECT_EQ(after.description,
                  keepDescription ? before.description
                                  : MarkingTranslator::mark(before.description))
            << name;
    }
}

namespace {

int s_pluginRegistrations = 0;

void registerAcmeOptions()
{
    ++s_pluginRegistrations;
    // Runs before the tables are frozen, after the built-in options.
    EXPECT_FALSE(OptionList::s_table->isFinal());
    EXPECT_EQ(OptionList::s_table->count(), 178);
    EXPECT_TRUE(OptionList::madd(5, 42, "strength", "Strength", "Acme", "Tip", 7, 0, 0x1000u,
                                 "AcmeFilter"));
    // A plug-in may reuse a built-in name under its own owner id.
    EXPECT_TRUE(OptionList::madd(6, 42, "kelvin", "Kelvin", "Acme", "Tip", 1.5, 0.0, 0u,
                                 QString()));
}

} // namespace

TEST(FactoryOptionTablePlugins, PluginOptionsFollowTheBuiltInOnes)
{
    s_pluginRegistrations = 0;
    PluginOptionsHook::install(registerAcmeOptions);
    {
        FactoryTables tables;
        PluginOptionsHook::install(nullptr);
        EXPECT_EQ(s_pluginRegistrations, 1);
        const OptionTable& table = *OptionList::s_table;
        ASSERT_EQ(table.count(), 180);
        ASSERT_EQ(OptionList::s_ZeroTable->count(), 180);
        EXPECT_EQ(table.node(178)->name, "strength");
        EXPECT_EQ(table.node(178)->owner, 42);
        EXPECT_EQ(table.idFromName("kelvin", 42), 6);
        EXPECT_EQ(table.idFromName("kelvin", 0), FactoryOption::kelvin);

        const OptionList list(false);
        bool ok = false;
        EXPECT_EQ(list.getInt(5, 42, ok), 7);
        EXPECT_TRUE(ok);
        EXPECT_EQ(OptionList::s_ZeroTable->constDefaultList()->getInt(5, 42, ok), 0);
        EXPECT_EQ(list.getInt(FactoryOption::kelvin, 0, ok), 5000);
    }
    // Without a registration only the built-in options are there.
    FactoryTables tables;
    EXPECT_EQ(s_pluginRegistrations, 1);
    EXPECT_EQ(OptionList::s_table->count(), 178);
}

// The camera-profiling options exist only in profiler mode, in both tables.
TEST(FactoryOptionTable, ProfilingOptionsOnlyInProfilerMode)
{
    for (const bool profilerMode : {false, true}) {
        FactoryTables tables(profilerMode);
        for (const char* name : {"enableRawExposure", "rawExposure"}) {
            EXPECT_EQ(OptionList::s_table->idFromName(QString::fromLatin1(name), 0) >= 0, profilerMode) << name;
            EXPECT_EQ(OptionList::s_ZeroTable->idFromName(QString::fromLatin1(name), 0) >= 0, profilerMode) << name;
        }
        EXPECT_GE(OptionList::s_table->idFromName(QStringLiteral("lc_radius"), 0), 0);
        EXPECT_EQ(OptionList::s_table->count(), profilerMode ? 178 : 176);
    }
}

TEST(FactoryOptionTableDeathTest, BuildingTwiceEndsTheProgram)
{
    EXPECT_DEATH(
        {
            FactoryTables tables;
            OptionList::buildFactoryDefaults(true);
        },
        "The factory option tables were built twice");
}
