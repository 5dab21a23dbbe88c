// Settings as catalog rows and back, and option values as catalog text.
#include "SettingsTestSupport.h"

#include "options/OptionListXmp.h"
#include "settings/OptionCatalogText.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace settingstest;

namespace {

class SettingsRows : public ::testing::Test
{
protected:
    void SetUp() override { ensureEnvironment(); }

    static NewSettingsItem row(int layer, const QString& name, const QString& value,
                               const QString& oldValue = QString())
    {
        NewSettingsItem item;
        item.layer = layer;
        item.name = name;
        item.value = value;
        item.oldValue = oldValue;
        return item;
    }

    static NewSettingsItemMap rowsOf(std::initializer_list<NewSettingsItem> items)
    {
        NewSettingsItemMap rows;
        for (const NewSettingsItem& item : items)
            rows.insert(item.layer, item);
        return rows;
    }

    static QStringList names(const NewSettingsItemMap& rows, int layer)
    {
        QStringList list;
        for (const NewSettingsItem& item : rows.values(layer))
            list.append(item.name);
        return list;
    }

    static const NewSettingsItem* find(const NewSettingsItemMap& rows, int layer,
                                       const QString& name)
    {
        for (auto it = rows.find(layer); it != rows.end() && it.key() == layer; ++it) {
            if (it.value().name == name)
                return &it.value();
        }
        return nullptr;
    }

    static QString text(const Settings& settings, int layer, const char* option)
    {
        const SettingsLayer* found = settings.layers.value(layer);
        if (!found || !found->options)
            return QStringLiteral("<none>");
        int id = -1;
        int owner = 0;
        OptionCatalogText::resolve(*found->options, QString::fromLatin1(option), id, owner);
        if (!found->options->contains(id, owner))
            return QStringLiteral("<absent>");
        return OptionCatalogText::valueText(*found->options, id, owner);
    }
};

TEST_F(SettingsRows, CompleteSettingsRoundTrip)
{
    Settings settings(true);
    OptionList& base = optionsOf(settings.layers.value(0));
    base.setDouble(FactoryOption::exposureval, 0, 0.1234567, false);
    base.setString(FactoryOption::keywordlist, 0, QStringLiteral("sky,sea"), false);
    base.setString(FactoryOption::City, 0, QStringLiteral("Oslo"), false);
    base.setDouble(kPluginAmountId, kPluginOwner, 0.3, false);
    SettingsLayer* layer = newLayer(3, 1);
    layer->name = BString("Sky");
    layer->setEnabled(false);
    optionsOf(layer).setInt(FactoryOption::sat, 0, -20, false);
    layer->addRegion(new TestRegion(SettingsRegion::eCircular, 0, 0, 1.5));
    layer->addRegion(new TestOutlineRegion(SettingsRegion::eBrush, 1, 1, 2.5));
    layer->curRegion = 0; // not stored: a loaded layer has region 0 current
    settings.addLayer(layer);
    settings.curLayer = 3;
    settings.respectsTransform = false;
    settings.settingsVersion = 60;

    NewSettingsItemMap rows;
    settings.toSettingsItems(rows, DbID(1, 42), true, nullptr);
    for (const NewSettingsItem& item : rows)
        EXPECT_EQ(item.settingsID, 42u) << qPrintable(item.name);
    const NewSettingsItem* exposure = find(rows, 0, QStringLiteral("exposureval"));
    ASSERT_NE(exposure, nullptr);
    EXPECT_EQ(exposure->value, QStringLiteral("0.123457"));
    EXPECT_FALSE(exposure->meta || exposure->isMulti);
    const NewSettingsItem* city = find(rows, 0, QStringLiteral("City"));
    ASSERT_NE(city, nullptr);
    EXPECT_TRUE(city->meta);
    EXPECT_EQ(city->metaName, QStringLiteral("Root of All Meta;IPTC;Image;City"));
    EXPECT_EQ(names(rows, 0).count(QStringLiteral("keywordlist")), 2);
    EXPECT_TRUE(find(rows, 0, QStringLiteral("keywordlist"))->isMulti);
    EXPECT_NE(find(rows, 0, QStringLiteral("Tint.amount")), nullptr);
    const NewSettingsItem* brush = find(rows, 3, QStringLiteral("-region-1-Brush"));
    ASSERT_NE(brush, nullptr);
    EXPECT_EQ(brush->value, layer->regions.value(1)->toString());
    EXPECT_EQ(find(rows, -1, QStringLiteral("-settingsVersion"))->value, QStringLiteral("66"));
    EXPECT_EQ(find(rows, -1, QStringLiteral("-respectsTransform"))->value, QStringLiteral("false"));
    EXPECT_EQ(find(rows, -1, QStringLiteral("-curLayer"))->value, QStringLiteral("3"));

    Settings rebuilt(false);
    rebuilt.fromSettingsItems(rows, true, true);
    EXPECT_EQ(describeLayer(*rebuilt.layers.value(3)), describeLayer(*layer));
    EXPECT_EQ(rebuilt.curLayer, 3);
    EXPECT_EQ(rebuilt.settingsVersion, 66);
    EXPECT_FALSE(rebuilt.respectsTransform);
    EXPECT_EQ(text(rebuilt, 0, "exposureval"), QStringLiteral("0.123457"));
    EXPECT_EQ(text(rebuilt, 0, "City"), QStringLiteral("Oslo"));
    EXPECT_EQ(text(rebuilt, 0, "Tint.amount"), QStringLiteral("0.3"));
    // A key's rows are read most recent first, so the elements come back reversed.
    EXPECT_EQ(text(rebuilt, 0, "keywordlist"), QStringLiteral("sea,sky"));
    // The base layer is rebuilt from the defaults: it now holds every option.
    EXPECT_EQ(text(rebuilt, 0, "sat"), QStringLiteral("0"));
    EXPECT_EQ(text(rebuilt, 3, "exposureval"), QStringLiteral("<absent>"));

    NewSettingsItemMap again;
    rebuilt.toSettingsItems(again, DbID(1, 42), true, nullptr);
    int optionRows = 0;
    for (const NewSettingsItem& item : again.values(0))
        optionRows += item.name.startsWith(QLatin1Char('-')) ? 0 : 1;
    const int keywordElements = 2;
    EXPECT_EQ(optionRows, OptionList::s_table->count() - 1 + keywordElements);
}

TEST_F(SettingsRows, AgainstAnEqualReferenceOnlyTheSettingsRowsRemain)
{
    Settings settings(true);
    optionsOf(settings.layers.value(0)).setInt(FactoryOption::sat, 0, 4, false);
    settings.layers.value(0)->addRegion(new TestRegion(SettingsRegion::eCircular, 0, 0, 1.0));
    settings.addLayer(newLayer(2, 1));
    Settings copy(&settings);

    NewSettingsItemMap rows;
    copy.toSettingsItems(rows, DbID(1, 42), true, &settings);
    EXPECT_EQ(names(rows, -1), QStringList({QStringLiteral("-respectsTransform"),
                                            QStringLiteral("-settingsVersion")}));
    EXPECT_EQ(rows.size(), 2);

    // An option absent from a change layer is left as it is: no row.
    copy.layers.value(0)->options->clear(FactoryOption::sat, 0);
    NewSettingsItemMap absent;
    copy.toSettingsItems(absent, DbID(1, 42), true, &settings);
    EXPECT_EQ(absent.size(), 2);
}

TEST_F(SettingsRows, DoublesAreComparedByValueAndStoredWithSixDigits)
{
    Settings reference(true);
    optionsOf(reference.layers.value(0)).setDouble(FactoryOption::exposureval, 0, 0.1234568, false);
    Settings change(&reference);
    change.layers.value(0)->options->setDouble(FactoryOption::exposureval, 0, 0.1234567, false);
    NewSettingsItemMap rows;
    change.toSettingsItems(rows, DbID(1, 42), true, &reference);
    const NewSettingsItem* exposure = find(rows, 0, QStringLiteral("exposureval"));
    ASSERT_NE(exposure, nullptr);
    EXPECT_EQ(exposure->value, QStringLiteral("0.123457"));
    EXPECT_EQ(exposure->oldValue, QStringLiteral("0.123457"));
}

TEST_F(SettingsRows, CurrentLayerRowAndSettingsWideRows)
{
    Settings empty(false);
    NewSettingsItemMap forced;
    empty.toSettingsItems(forced, DbID(1, 42), true, nullptr);
    ASSERT_NE(find(forced, -1, QStringLiteral("-curLayer")), nullptr);
    EXPECT_EQ(find(forced, -1, QStringLiteral("-curLayer"))->value, QStringLiteral("-1"));
    EXPECT_TRUE(find(forced, -1, QStringLiteral("-curLayer"))->oldValue.isEmpty());
    EXPECT_EQ(forced.size(), 3);
    NewSettingsItemMap unforced;
    empty.toSettingsItems(unforced, DbID(1, 42), false, nullptr);
    EXPECT_EQ(unforced.size(), 2);

    const struct
    {
        NewSettingsItemMap rows;
        int version;
        bool respects;
    } cases[] = {
        {rowsOf({row(-1, QStringLiteral("-settingsVersion"), QStringLiteral("65"))}), 65, false},
        {rowsOf({row(-1, QStringLiteral("-respectsTransform"), QStringLiteral("TRUE"))}), 66, true},
        {rowsOf({row(-1, QStringLiteral("-respectsTransform"), QStringLiteral("1"))}), 66, true},
        {rowsOf({row(-1, QStringLiteral("-respectsTransform"), QStringLiteral("yes"))}), 66, false},
    };
    for (const auto& c : cases) {
        Settings rebuilt(false);
        rebuilt.fromSettingsItems(c.rows, true, true);
        EXPECT_EQ(rebuilt.settingsVersion, c.version);
        EXPECT_EQ(rebuilt.respectsTransform, c.respects);
    }
}

TEST_F(SettingsRows, MultiValuedElementsKeepEmptyOnesInCompleteRows)
{
    Settings settings(true);
    optionsOf(settings.layers.value(0)).setString(FactoryOption::keywordlist, 0, QStringLiteral("a,,b"), false);
    NewSettingsItemMap rows;
    settings.toSettingsItems(rows, DbID(1, 42), true, nullptr);
    QStringList elements;
    for (const NewSettingsItem& item : rows.values(0)) {
        if (item.name == QLatin1String("keywordlist"))
            elements.prepend(item.value);
    }
    EXPECT_EQ(elements, QStringList({QStringLiteral("a"), QString(), QStringLiteral("b")}));
    Settings rebuilt(false);
    rebuilt.fromSettingsItems(rows, true, true);
    EXPECT_EQ(text(rebuilt, 0, "keywordlist"), QStringLiteral("b,,a"));
}

TEST_F(SettingsRows, RefreshingAMapOnlyUpdatesValuesOfRowsThere)
{
    Settings settings(true);
    optionsOf(settings.layers.value(0)).setInt(FactoryOption::sat, 0, 1, false);
    NewSettingsItemMap rows;
    settings.toSettingsItems(rows, DbID(1, 42), true, nullptr);
    const int count = rows.size();
    settings.layers.value(0)->options->setInt(FactoryOption::sat, 0, 7, false);
    settings.layers.value(0)->options->setInt(FactoryOption::hue, 0, 3, false);
    settings.toSettingsItems(rows, DbID(1, 42), true, nullptr);
    EXPECT_EQ(rows.size(), count);
    EXPECT_EQ(find(rows, 0, QStringLiteral("sat"))->value, QStringLiteral("7"));
    EXPECT_EQ(find(rows, 0, QStringLiteral("hue")), nullptr);
}

TEST_F(SettingsRows, RebuildingLayers)
{
    const NewSettingsItemMap rows = rowsOf({
        row(0, QStringLiteral("-layerPos"), QStringLiteral("0")),
        row(0, QStringLiteral("-enabled"), QStringLiteral("false")),
        row(2, QStringLiteral("-layerPos"), QStringLiteral("2")),
        row(4, QStringLiteral("-layerID"), QStringLiteral("2")),
        row(4, QStringLiteral("-layerPos"), QStringLiteral("1")),
        row(4, QStringLiteral("-name"), QString()),
        row(4, QStringLiteral("-region-1-Circular"), QStringLiteral("1|0|r|1|0|3|1")),
        row(4, QStringLiteral("-region-2-Heart"), QStringLiteral("2|1|r|1|0|3|1")),
        row(4, QStringLiteral("-region-3-Circular"), QStringLiteral("not a region")),
        row(-1, QStringLiteral("-curLayer"), QStringLiteral("9"), QStringLiteral("9")),
    });
    Settings complete(false);
    complete.fromSettingsItems(rows, true, true);
    ASSERT_EQ(complete.layers.size(), 3);
    EXPECT_FALSE(complete.layers.value(0)->enabled()) << "read directly, even on the base layer";
    EXPECT_TRUE(complete.layers.value(0)->name.isEmpty());
    EXPECT_EQ(complete.layers.value(2)->name.toQString(), QStringLiteral("Layer 2"));
    // The second layer claiming id 2 gets a free one instead of replacing it.
    const SettingsLayer* renumbered = complete.layers.value(3);
    ASSERT_NE(renumbered, nullptr);
    EXPECT_TRUE(renumbered->name.isEmpty());
    EXPECT_EQ(renumbered->regions.keys(), QList<int>({1}));
    EXPECT_EQ(complete.curLayer, 0) << "a missing current layer falls back to the smallest id";

    Settings step(false);
    step.fromSettingsItems(rows, false, true);
    EXPECT_TRUE(step.layers.value(2)->name.isEmpty()) << "a step does not rename layers";
    EXPECT_EQ(step.curLayer, 9) << "a step may select a layer it does not touch";
}

// Complete settings always come back with a base layer that reads the
// defaults: from no rows at all (a version saved from default settings),
// from the rows of default settings, and under layers without one.
TEST_F(SettingsRows, CompleteSettingsWithoutABaseLayerReadAsTheDefaults)
{
    NewSettingsItemMap ofDefaults;
    Settings(true).toSettingsItems(ofDefaults, DbID(), true, nullptr);
    const NewSettingsItemMap upperOnly = rowsOf({
        row(3, QStringLiteral("-layerID"), QStringLiteral("3")),
        row(3, QStringLiteral("-layerPos"), QStringLiteral("0")),
        row(-1, QStringLiteral("-curLayer"), QStringLiteral("3"), QStringLiteral("3")),
    });
    struct Case {
        const char* name;
        NewSettingsItemMap rows;
        int layers;
        int current;
    };
    const Case cases[] = {
        {"no rows", NewSettingsItemMap(), 1, 0},
        {"rows of default settings", ofDefaults, 1, 0},
        {"an upper layer only", upperOnly, 2, 3},
    };
    const Settings defaults(true);
    bool ok = false;
    const OptionList* defaultOptions = defaults.layerByID(0)->options;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings read(false);
        read.fromSettingsItems(c.rows, true, true);
        ASSERT_EQ(read.layers.size(), c.layers);
        const SettingsLayer* base = read.layerByID(0);
        ASSERT_NE(base, nullptr);
        ASSERT_NE(base->options, nullptr);
        EXPECT_EQ(read.curLayer, c.current);
        EXPECT_EQ(read.layersByPos.first(), base) << "the base layer is the lowest";
        for (int id : {int(FactoryOption::rn_enabled), int(FactoryOption::exposureval), int(FactoryOption::pcenabled)})
            EXPECT_EQ(base->options->getVariant(id, 0, ok), defaultOptions->getVariant(id, 0, ok)) << id;
    }
    // A history step is a change: no layer is made up for it.
    Settings step(false);
    step.fromSettingsItems(NewSettingsItemMap(), false, true);
    EXPECT_TRUE(step.layers.isEmpty());
}

TEST_F(SettingsRows, NewLayerRowsDeleteTheLayerOnUndo)
{
    const NewSettingsItemMap rows = rowsOf({
        row(5, QStringLiteral("-layerID"), QStringLiteral("5"), QStringLiteral("5")),
        row(5, QStringLiteral("-layerPos"), QStringLiteral("1"), QStringLiteral("1")),
        row(5, QStringLiteral("-newLayer"), QStringLiteral("5"), QStringLiteral("-1")),
    });
    Settings undo(false);
    undo.fromSettingsItems(rows, false, false);
    EXPECT_TRUE(undo.layers.isEmpty());
    EXPECT_EQ(undo.delLayers, QList<int>({5}));
    Settings redo(false);
    redo.fromSettingsItems(rows, false, true);
    EXPECT_TRUE(redo.layers.contains(5));
    EXPECT_TRUE(redo.delLayers.isEmpty());
}

// Step rows keep a region without a position unplaced (it stays where it
// is), two added layers at one position, and, from a damaged catalog, one
// region of an id named twice.
TEST_F(SettingsRows, StepRowsKeepPositionsAsGiven)
{
    TestRegion unplaced(SettingsRegion::eCircular, 1, -1, 2.0);
    TestRegion first(SettingsRegion::eCircular, 2, 0, 3.0);
    TestOutlineRegion second(SettingsRegion::ePolygon, 2, 1, 4.0);
    const NewSettingsItemMap rows = rowsOf({
        row(0, QStringLiteral("-region-1-Circular"), unplaced.toString()),
        row(0, QStringLiteral("-region-2-Circular"), first.toString()),
        row(0, QStringLiteral("-region-2-Polygon"), second.toString()),
        row(5, QStringLiteral("-layerID"), QStringLiteral("5"), QStringLiteral("5")),
        row(5, QStringLiteral("-layerPos"), QStringLiteral("1"), QStringLiteral("1")),
        row(6, QStringLiteral("-layerID"), QStringLiteral("6"), QStringLiteral("6")),
        row(6, QStringLiteral("-layerPos"), QStringLiteral("1"), QStringLiteral("1")),
    });
    Settings step(false);
    step.fromSettingsItems(rows, false, true);
    const SettingsLayer* base = step.layers.value(0);
    ASSERT_EQ(base->regions.size(), 2);
    EXPECT_EQ(base->regions.value(1)->regionpos, -1);
    EXPECT_EQ(base->regions.value(2)->type, SettingsRegion::ePolygon);
    EXPECT_EQ(step.layers.value(5)->layerPos, 1);
    EXPECT_EQ(step.layers.value(6)->layerPos, 1);

    Settings copy(&step);
    EXPECT_EQ(copy.layers.value(0)->regions.value(1)->regionpos, -1);
    EXPECT_EQ(describeLayer(*copy.layers.value(0)), describeLayer(*base));
}

// The stored form of removals in a history step; catalogs keep these rows.
TEST_F(SettingsRows, HistoryRowsRecordRemovals)
{
    Settings before(true);
    SettingsLayer* base = before.layers.value(0);
    optionsOf(base).setInt(FactoryOption::sat, 0, 5, false);
    optionsOf(base).setString(FactoryOption::keywordlist, 0, QStringLiteral("a,b"), false);
    base->addRegion(new TestRegion(SettingsRegion::eCircular, 1, 0, 1.0));
    before.addLayer(newLayer(3, 1));

    Settings change(false);
    SettingsLayer* step = changeLayer(0, -1);
    step->delRegions = {1};
    step->removedOptions = new OptionList(true);
    step->removedOptions->add(FactoryOption::sat, 0);
    optionsOf(step).setString(FactoryOption::keywordlist, 0, QStringLiteral("-a"), false);
    change.layers.insert(0, step);
    change.delLayers = {3};

    NewSettingsItemMap rows;
    change.toSettingsItems(rows, DbID(1, 42), true, &before);
    auto pair = [&rows](int layer, const char* name) {
        const NewSettingsItem* item = find(rows, layer, QString::fromLatin1(name));
        return item ? item->value + QLatin1Char('/') + item->oldValue : QStringLiteral("<none>");
    };
    EXPECT_EQ(pair(3, "-delLayer"), QStringLiteral("-1/3"));
    EXPECT_EQ(pair(3, "-layerID"), QStringLiteral("/3"));
    EXPECT_EQ(pair(3, "-newLayer"), QStringLiteral("<none>"));
    EXPECT_EQ(pair(0, "-region-1-Circular"), QStringLiteral("/") + base->regions.value(1)->toString());
    EXPECT_EQ(pair(0, "-present-sat"), QStringLiteral("false/true"));
    EXPECT_EQ(pair(0, "sat"), QStringLiteral("/5"));
    QStringList keywordRows;
    for (const NewSettingsItem& item : rows.values(0)) {
        if (item.name == QLatin1String("keywordlist"))
            keywordRows.prepend(item.value + QLatin1Char('/') + item.oldValue);
    }
    EXPECT_EQ(keywordRows, QStringList({"-a/", "/a", "/b"}));
}

TEST_F(SettingsRows, OptionsOfPluginsWithoutAGroupNameAreNotStored)
{
    Settings settings(true);
    optionsOf(settings.layers.value(0)).setDouble(kPluginAmountId, kPluginOwner, 0.9, false);
    const PluginGroupNames* installed = PluginGroupNames::installed();
    PluginGroupNames::install(nullptr);
    NewSettingsItemMap rows;
    settings.toSettingsItems(rows, DbID(1, 42), true, nullptr);
    PluginGroupNames::install(installed);
    for (const NewSettingsItem& item : rows)
        EXPECT_FALSE(item.name.contains(QLatin1String("amount"))) << qPrintable(item.name);
}

TEST_F(SettingsRows, OptionTextsAreReadByType)
{
    const struct
    {
        const char* name;
        const char* text;
        const char* stored;
    } cases[] = {
        {"bnn_enabled", "1", "1"},       {"bnn_enabled", "true", "1"}, {"bnn_enabled", "TRUE", "1"},
        {"bnn_enabled", "0", "0"},       {"bnn_enabled", "false", "0"}, {"bnn_enabled", "2", "0"},
        {"bnn_enabled", "yes", "0"},     {"bnn_enabled", "", "0"},     {"sat", "12abc", "0"},
        {"sat", "-7", "-7"},             {"exposureval", "1e+06", "1e+06"},
        {"exposureval", "0.1234567", "0.123457"}, {"Tint.amount", "0.25", "0.25"},
        {"curves_m_cn", "4,1,3,3,3,3", "4,1,3,3,3,3"},
    };
    for (const auto& c : cases) {
        OptionList list(true);
        EXPECT_TRUE(OptionCatalogText::setOption(list, QString::fromLatin1(c.name),
                                                 QString::fromLatin1(c.text)))
            << c.name;
        int id = -1;
        int owner = 0;
        ASSERT_TRUE(OptionCatalogText::resolve(list, QString::fromLatin1(c.name), id, owner));
        EXPECT_EQ(OptionCatalogText::valueText(list, id, owner), QString::fromLatin1(c.stored))
            << c.name << " " << c.text;
    }

    OptionList list(true);
    EXPECT_TRUE(OptionCatalogText::setOption(list, QStringLiteral("City"),
                                             QStringLiteral("Oslo") + QChar(0) + QStringLiteral("x")));
    EXPECT_EQ(list.getString(QStringLiteral("City")).toQString(), QStringLiteral("Oslo"));
    EXPECT_FALSE(OptionCatalogText::setOption(list, QStringLiteral("Nope.amount"), QStringLiteral("1")));
    EXPECT_FALSE(OptionCatalogText::setOption(list, QStringLiteral("nosuchoption"), QStringLiteral("1")));

    EXPECT_TRUE(OptionCatalogText::setOption(list, QStringLiteral("curves_m_cn"), QStringLiteral("4,1,5,5,5,5")));
    {
        MessageCapture capture;
        OptionCatalogText::setOption(list, QStringLiteral("curves_m_cn"), QStringLiteral("x"));
        ASSERT_EQ(capture.lines().size(), 1);
        EXPECT_TRUE(capture.lines().first().startsWith(
            QLatin1String("int2Array::setString FAILED in importXMP for int2Array::s_vtype value")));
    }
    EXPECT_EQ(OptionCatalogText::valueText(list, FactoryOption::curves_m_cn, 0),
              QStringLiteral("4,1,5,5,5,5"));
}

TEST_F(SettingsRows, MultiValuedRowsJoinInListOrder)
{
    const struct
    {
        QStringList texts;
        bool skipEmpty;
        const char* joined;
    } cases[] = {
        {{QStringLiteral("red"), QStringLiteral("green"), QStringLiteral("blue")}, false,
         "red,green,blue"},
        {{QStringLiteral("red"), QString(), QStringLiteral("blue")}, false, "red,,blue"},
        {{QStringLiteral("red"), QString(), QStringLiteral("blue")}, true, "red,blue"},
        {{QString()}, true, ""},
    };
    for (const auto& c : cases) {
        QList<NewSettingsItem> rows;
        for (const QString& text : c.texts)
            rows.append(row(0, QStringLiteral("keywordlist"), text));
        rows.append(row(0, QStringLiteral("-keywordlist"), QStringLiteral("ignored")));
        rows.append(row(0, QStringLiteral("Nope.keywordlist"), QStringLiteral("ignored")));
        OptionList list(true);
        OptionCatalogText::fromSettingsItems(list, rows, true, c.skipEmpty);
        EXPECT_TRUE(list.contains(FactoryOption::keywordlist, 0));
        EXPECT_EQ(list.getString(QStringLiteral("keywordlist")).toQString(),
                  QString::fromLatin1(c.joined));
    }
}

// Stored rows are outside input too: complete rows are normalised like the
// XMP readers' input (positions from 0 with the base layer at the bottom, a
// missing base layer read as the default one, numbers an option cannot hold
// refused and logged); rows without any layer stay without layers.
TEST_F(SettingsRows, CompleteRowsAreNormalised)
{
    // Base layer, layer 3 (regions 9 and 4) and layer 5, stacked in that order.
    const auto stored = [] {
        Settings settings(true);
        optionsOf(settings.layers.value(0)).setDouble(FactoryOption::exposureval, 0, 0.75, false);
        SettingsLayer* three = newLayer(3, 1);
        optionsOf(three).setInt(FactoryOption::sat, 0, 20, false);
        optionsOf(three).setDouble(FactoryOption::exposureval, 0, -1.5, false);
        three->addRegion(new TestRegion(SettingsRegion::eCircular, 9, 0, 1.0));
        three->addRegion(new TestRegion(SettingsRegion::eCircular, 4, 1, 2.0));
        settings.addLayer(three);
        settings.addLayer(newLayer(5, 2));
        settings.curLayer = 3;
        NewSettingsItemMap rows;
        settings.toSettingsItems(rows, DbID(1, 42), true, nullptr);
        return rows;
    };
    const auto setRow = [](NewSettingsItemMap& rows, int layer, const QString& name, const QString& value) {
        for (auto it = rows.find(layer); it != rows.end() && it.key() == layer; ++it) {
            if (it->name == name)
                it->value = value;
        }
    };
    // A region's text carries its position second.
    const auto setRegionPos = [&setRow](NewSettingsItemMap& rows, int id, int pos) {
        TestRegion region(SettingsRegion::eCircular, id, pos, id == 9 ? 1.0 : 2.0);
        setRow(rows, 3, QStringLiteral("-region-%1-Circular").arg(id), region.toString());
    };
    const QString normal = QStringLiteral("0@0 3@1[9@0 4@1] 5@2");
    struct Case
    {
        const char* name;
        std::function<void(NewSettingsItemMap&)> edit;
        QString stacking; // id@pos per layer, regions of layer 3 in brackets
        int layer;
        const char* option;
        QString value;
        bool refusal;
    };
    const std::vector<Case> cases = {
        {"as stored", [](NewSettingsItemMap&) {}, normal, 3, "exposureval", "-1.5", false},
        {"huge and negative layer positions",
         [&](NewSettingsItemMap& r) {
             setRow(r, 0, "-layerPos", "2147483647");
             setRow(r, 3, "-layerPos", "-7");
             setRow(r, 5, "-layerPos", "2147483647");
         },
         normal, 0, "exposureval", "0.75", false},
        {"a layer below the base layer, another at its position",
         [&](NewSettingsItemMap& r) {
             setRow(r, 3, "-layerPos", "-7");
             setRow(r, 5, "-layerPos", "0");
         },
         "0@0 3@1[9@0 4@1] 5@2", 0, "exposureval", "0.75", false},
        {"layers far apart", [&](NewSettingsItemMap& r) { setRow(r, 5, "-layerPos", "900"); }, normal, 0,
         "exposureval", "0.75", false},
        {"region positions with a hole and below 0",
         [&](NewSettingsItemMap& r) {
             setRegionPos(r, 9, 40);
             setRegionPos(r, 4, -3);
         },
         "0@0 3@1[4@0 9@1] 5@2", 3, "exposureval", "-1.5", false},
        {"no base layer: the default one goes below",
         [](NewSettingsItemMap& r) { r.remove(0); }, normal, 0, "exposureval", "0", false},
        {"no layer at all: the default base layer alone", [](NewSettingsItemMap& r) {
             for (int key : r.uniqueKeys()) {
                 if (key >= 0)
                     r.remove(key);
             }
         },
         "0@0", -1, "", "", false},
        {"nan", [&](NewSettingsItemMap& r) { setRow(r, 3, "exposureval", "nan"); }, normal, 3, "exposureval",
         "<absent>", true},
        {"nan on the base layer keeps its default",
         [&](NewSettingsItemMap& r) { setRow(r, 0, "exposureval", "NaN"); }, normal, 0, "exposureval", "0", true},
        {"overflowing double", [&](NewSettingsItemMap& r) { setRow(r, 3, "exposureval", "-1e400"); }, normal, 3,
         "exposureval", "<absent>", true},
        {"integer beyond its range", [&](NewSettingsItemMap& r) { setRow(r, 3, "sat", "-2147483649"); }, normal,
         3, "sat", "<absent>", true},
        {"an integer that is no integer still reads as 0",
         [&](NewSettingsItemMap& r) { setRow(r, 3, "sat", "12.5"); }, normal, 3, "sat", "0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewSettingsItemMap rows = stored();
        c.edit(rows);
        MessageCapture log;
        Settings read(false);
        read.fromSettingsItems(rows, true, true);
        QStringList stacking;
        for (auto it = read.layersByPos.cbegin(); it != read.layersByPos.cend(); ++it) {
            QString layer = QStringLiteral("%1@%2").arg(it.value()->layerId).arg(it.key());
            if (it.value()->layerId == 3) {
                QStringList regions;
                for (auto region = it.value()->regionsByPos.cbegin(); region != it.value()->regionsByPos.cend();
                     ++region)
                    regions.append(QStringLiteral("%1@%2").arg(region.value()->regionid).arg(region.key()));
                layer += QLatin1Char('[') + regions.join(QLatin1Char(' ')) + QLatin1Char(']');
            }
            stacking.append(layer);
        }
        EXPECT_EQ(stacking.join(QLatin1Char(' ')), c.stacking);
        EXPECT_FALSE(describe(read).contains(QStringLiteral("!index")));
        if (c.layer >= 0) {
            EXPECT_EQ(read.curLayer, 3);
            EXPECT_EQ(text(read, c.layer, c.option), c.value);
        } else {
            EXPECT_EQ(read.layers.keys(), QList<int>{0});
            EXPECT_EQ(read.curLayer, 0);
            EXPECT_EQ(text(read, 0, "exposureval"), QStringLiteral("0"));
        }
        const bool refused = log.lines().filter(QStringLiteral("refused the value")).size() == 1;
        EXPECT_EQ(refused, c.refusal) << log.lines().join(QLatin1Char('\n')).toStdString();
    }
}

} // namespace
