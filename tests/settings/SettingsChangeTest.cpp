// Applying, undoing, computing and storing changes. Every case of the table
// is checked four ways: the change applied gives the expected state; its
// inverse applied with merging off gives the state before back; the diff of
// the two states replays the change; and the change stored as history rows
// and rebuilt from them redoes and undoes it the same way.
#include "SettingsTestSupport.h"

#include "settings/SettingsRegion.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace settingstest;

namespace {

using Builder = std::function<Settings*()>;

struct ChangeCase
{
    const char* name;
    Builder before;
    Builder change;
    bool merge;
    const char* after;
};

// Base layer plus layers with the given ids at positions 1, 2, ... named
// after their id.
Settings* stack(std::initializer_list<int> ids)
{
    auto* settings = new Settings(true);
    int pos = 1;
    for (int id : ids) {
        SettingsLayer* layer = newLayer(id, pos++);
        layer->name = BString(QStringLiteral("L%1").arg(id));
        settings->addLayer(layer);
    }
    return settings;
}

SettingsLayer* base(Settings* settings)
{
    return settings->layers.value(0);
}

Settings* baseWithRegions(int count, int current = -1)
{
    Settings* settings = stack({});
    for (int i = 1; i <= count; ++i)
        base(settings)->addRegion(new TestRegion(SettingsRegion::eCircular, i, i - 1, i));
    base(settings)->curRegion = current;
    return settings;
}

// Entered as a command or a reader builds a change: addLayer would give a
// layer without a position one on top, which moves it.
Settings* changeOf(std::initializer_list<SettingsLayer*> layers)
{
    auto* change = new Settings(false);
    for (SettingsLayer* layer : layers) {
        change->layers.insert(layer->layerId, layer);
        if (layer->layerPos >= 0)
            change->layersByPos.insert(layer->layerPos, layer);
    }
    return change;
}

SettingsLayer* withRegion(SettingsLayer* layer, SettingsRegion::RegionType type, int id, int pos,
                          double x)
{
    layer->addRegion(type == SettingsRegion::eCircular
                         ? new TestRegion(type, id, pos, x)
                         : new TestOutlineRegion(type, id, pos, x));
    return layer;
}

const ChangeCase kCases[] = {
    {"NewLayerGoesInAtItsPosition", [] { return stack({2}); },
     [] {
         SettingsLayer* layer = changeLayer(3, 1);
         layer->name = BString("New");
         optionsOf(layer).setDouble(FactoryOption::exposureval, 0, 1.5, false);
         optionsOf(layer).setDouble(kPluginAmountId, kPluginOwner, 0.25, false);
         return changeOf({layer});
     },
     true,
     "cur=0 | @0 0 '' on cr=-1 {} [] | @1 3 'New' on cr=-1 {exposureval=1.5,Tint.amount=0.25} [] "
     "| @2 2 'L2' on cr=-1 {} []"},

    {"DeletedLayersGoAndPositionsCloseUp",
     [] {
         Settings* settings = stack({3, 5, 7});
         optionsOf(base(settings)).setDouble(FactoryOption::exposureval, 0, 1.0, false);
         SettingsLayer* five = settings->layers.value(5);
         optionsOf(five).setInt(FactoryOption::sat, 0, 10, false);
         optionsOf(five).setString(FactoryOption::keywordlist, 0, QStringLiteral("x"), false);
         withRegion(five, SettingsRegion::eBrush, 0, 0, 4.0);
         five->setEnabled(false);
         settings->curLayer = 7;
         return settings;
     },
     [] {
         auto* change = new Settings(false);
         change->delLayers = {3, 5};
         return change;
     },
     true, "cur=7 | @0 0 '' on cr=-1 {exposureval=1} [] | @1 7 'L7' on cr=-1 {} []"},

    {"CurrentLayerIsSetEvenWithoutSuchLayer", [] { return stack({2}); },
     [] {
         auto* change = new Settings(false);
         change->curLayer = 4;
         return change;
     },
     true, "cur=4 | @0 0 '' on cr=-1 {} [] | @1 2 'L2' on cr=-1 {} []"},

    {"CurrentRegionCleared", [] { return baseWithRegions(2, 1); },
     [] {
         SettingsLayer* layer = changeLayer(0, -1);
         layer->curRegion = -2;
         return changeOf({layer});
     },
     true, "cur=0 | @0 0 '' on cr=-1 {} [1@0:Circular:x1 2@1:Circular:x2]"},

    {"CurrentRegionSet", [] { return baseWithRegions(2, 1); },
     [] {
         SettingsLayer* layer = changeLayer(0, -1);
         layer->curRegion = 2;
         return changeOf({layer});
     },
     true, "cur=0 | @0 0 '' on cr=2 {} [1@0:Circular:x1 2@1:Circular:x2]"},

    {"EmptyNameKeepsNameAndLayerIsDisabled", [] { return stack({2}); },
     [] {
         SettingsLayer* layer = changeLayer(2, -1);
         layer->setEnabled(false);
         return changeOf({layer});
     },
     true, "cur=0 | @0 0 '' on cr=-1 {} [] | @1 2 'L2' off cr=-1 {} []"},

    {"RegionOfAnotherKindReplacesTheOld", [] { return baseWithRegions(2); },
     [] { return changeOf({withRegion(changeLayer(0, -1), SettingsRegion::ePolygon, 1, 0, 9)}); },
     true, "cur=0 | @0 0 '' on cr=-1 {} [1@0:Polygon:x9 2@1:Circular:x2]"},

    {"NewRegionAtTheBottomPushesOthersUp", [] { return baseWithRegions(2); },
     [] { return changeOf({withRegion(changeLayer(0, -1), SettingsRegion::eCircular, 3, 0, 3)}); },
     true, "cur=0 | @0 0 '' on cr=-1 {} [3@0:Circular:x3 1@1:Circular:x1 2@2:Circular:x2]"},

    {"MovedRegionMakesRoom", [] { return baseWithRegions(3); },
     [] { return changeOf({withRegion(changeLayer(0, -1), SettingsRegion::eCircular, 1, 2, 1)}); },
     true, "cur=0 | @0 0 '' on cr=-1 {} [2@0:Circular:x2 3@1:Circular:x3 1@2:Circular:x1]"},

    {"DeletedRegion", [] { return baseWithRegions(2); },
     [] {
         SettingsLayer* layer = changeLayer(0, -1);
         layer->delRegions = {1};
         return changeOf({layer});
     },
     true, "cur=0 | @0 0 '' on cr=-1 {} [2@0:Circular:x2]"},

    {"RegionsOfAnInvertedLayerStayInverted",
     [] {
         Settings* settings = stack({2});
         SettingsLayer* layer = settings->layers.value(2);
         optionsOf(layer).setBool(FactoryOption::invertRegions, 0, true, false);
         withRegion(layer, SettingsRegion::eCircular, 1, 0, 1)->regions.value(1)->setInvertsAlpha(
             true);
         return settings;
     },
     [] {
         SettingsLayer* layer = changeLayer(2, -1);
         optionsOf(layer).setDouble(FactoryOption::exposureval, 0, 0.5, false);
         return changeOf({withRegion(layer, SettingsRegion::eCircular, 1, 0, 5)});
     },
     true,
     "cur=0 | @0 0 '' on cr=-1 {} [] "
     "| @1 2 'L2' on cr=-1 {exposureval=0.5,invertRegions=1} [1@0:Circular:x5:inv]"},

    {"MovedLayerMakesRoom", [] { return stack({2, 3, 4}); },
     [] { return changeOf({changeLayer(2, 3)}); }, true,
     "cur=0 | @0 0 '' on cr=-1 {} [] | @1 3 'L3' on cr=-1 {} [] | @2 4 'L4' on cr=-1 {} [] "
     "| @3 2 'L2' on cr=-1 {} []"},

    {"UnmovedLayersStayInPlace", [] { return stack({2, 3}); },
     [] {
         SettingsLayer* two = changeLayer(2, -1);
         optionsOf(two).setInt(FactoryOption::sat, 0, 1, false);
         SettingsLayer* three = changeLayer(3, -1);
         optionsOf(three).setInt(FactoryOption::sat, 0, 2, false);
         return changeOf({two, three});
     },
     true,
     "cur=0 | @0 0 '' on cr=-1 {} [] | @1 2 'L2' on cr=-1 {sat=1} [] | @2 3 'L3' on cr=-1 {sat=2} []"},

    {"NewLayerWithoutPositionGoesOnTop", [] { return stack({2}); },
     [] {
         SettingsLayer* layer = changeLayer(5, -1);
         layer->name = BString("Top");
         return changeOf({layer});
     },
     true, "cur=0 | @0 0 '' on cr=-1 {} [] | @1 2 'L2' on cr=-1 {} [] | @2 5 'Top' on cr=-1 {} []"},

    {"AddedOption", [] { return stack({}); },
     [] {
         SettingsLayer* layer = changeLayer(0, -1);
         optionsOf(layer).setDouble(FactoryOption::exposureval, 0, 2.0, false);
         return changeOf({layer});
     },
     true, "cur=0 | @0 0 '' on cr=-1 {exposureval=2} []"},

    {"RemovedOptions",
     [] {
         Settings* settings = stack({});
         OptionList& options = optionsOf(base(settings));
         options.setDouble(FactoryOption::exposureval, 0, 1.0, false);
         options.setInt(FactoryOption::sat, 0, 5, false);
         options.setDouble(kPluginAmountId, kPluginOwner, 0.75, false);
         return settings;
     },
     [] {
         SettingsLayer* layer = changeLayer(0, -1);
         layer->removedOptions = new OptionList(true);
         layer->removedOptions->add(FactoryOption::exposureval, 0);
         layer->removedOptions->add(kPluginAmountId, kPluginOwner);
         return changeOf({layer});
     },
     true, "cur=0 | @0 0 '' on cr=-1 {sat=5} []"},

    {"KeywordsMergeIntoTheList",
     [] {
         Settings* settings = stack({});
         optionsOf(base(settings)).setString(FactoryOption::keywordlist, 0, QStringLiteral("a"), false);
         return settings;
     },
     [] {
         SettingsLayer* layer = changeLayer(0, -1);
         optionsOf(layer).setString(FactoryOption::keywordlist, 0, QStringLiteral("b"), false);
         return changeOf({layer});
     },
     true, "cur=0 | @0 0 '' on cr=-1 {keywordlist=a,b} []"},

    {"KeywordsReplaceTheListWithoutMerging",
     [] {
         Settings* settings = stack({});
         optionsOf(base(settings)).setString(FactoryOption::keywordlist, 0, QStringLiteral("a"), false);
         return settings;
     },
     [] {
         SettingsLayer* layer = changeLayer(0, -1);
         optionsOf(layer).setString(FactoryOption::keywordlist, 0, QStringLiteral("b"), false);
         return changeOf({layer});
     },
     false, "cur=0 | @0 0 '' on cr=-1 {keywordlist=b} []"},

    // Compound changes: one change that adds, deletes or moves layers or
    // regions together with edits elsewhere.
    {"AddedLayerWithAnEditOfAnotherLayer", [] { return stack({1, 2}); },
     [] {
         SettingsLayer* two = changeLayer(2, -1);
         optionsOf(two).setInt(FactoryOption::sat, 0, 10, false);
         return changeOf({changeLayer(4, 1), two});
     },
     true,
     "cur=0 | @0 0 '' on cr=-1 {} [] | @1 4 '' on cr=-1 {} [] | @2 1 'L1' on cr=-1 {} [] "
     "| @3 2 'L2' on cr=-1 {sat=10} []"},

    {"TwoLayersAddedAtOnePosition", [] { return stack({2}); },
     [] {
         SettingsLayer* five = changeLayer(5, 1);
         five->name = BString("Five");
         SettingsLayer* six = changeLayer(6, 1);
         six->name = BString("Six");
         return changeOf({five, six});
     },
     true,
     "cur=0 | @0 0 '' on cr=-1 {} [] | @1 6 'Six' on cr=-1 {} [] | @2 5 'Five' on cr=-1 {} [] "
     "| @3 2 'L2' on cr=-1 {} []"},

    {"UnnamedLayerRenamed",
     [] {
         Settings* settings = stack({2});
         settings->layers.value(2)->name = BString();
         return settings;
     },
     [] {
         SettingsLayer* layer = changeLayer(2, -1);
         layer->name = BString("Sky");
         return changeOf({layer});
     },
     true, "cur=0 | @0 0 '' on cr=-1 {} [] | @1 2 'Sky' on cr=-1 {} []"},

    {"LayersAddedDeletedAndMovedWithEdits",
     [] {
         Settings* settings = stack({1, 2, 3, 4});
         optionsOf(settings->layers.value(2)).setInt(FactoryOption::sat, 0, 7, false);
         settings->curLayer = 2;
         return settings;
     },
     [] {
         SettingsLayer* one = changeLayer(1, -1);
         one->name = BString("One");
         SettingsLayer* three = changeLayer(3, -1);
         optionsOf(three).setInt(FactoryOption::sat, 0, 5, false);
         SettingsLayer* added = changeLayer(7, 3);
         added->name = BString("L7");
         Settings* change = changeOf({one, three, changeLayer(4, 1), added});
         change->delLayers = {2};
         change->curLayer = 7;
         return change;
     },
     true,
     "cur=7 | @0 0 '' on cr=-1 {} [] | @1 4 'L4' on cr=-1 {} [] | @2 1 'One' on cr=-1 {} [] "
     "| @3 7 'L7' on cr=-1 {} [] | @4 3 'L3' on cr=-1 {sat=5} []"},

    {"RegionsAddedDeletedAndMovedWithAnEdit", [] { return baseWithRegions(3, 2); },
     [] {
         SettingsLayer* layer = changeLayer(0, -1);
         layer->delRegions = {2};
         withRegion(layer, SettingsRegion::eCircular, 1, 1, 1);
         withRegion(layer, SettingsRegion::eCircular, 4, 0, 4);
         layer->regions.insert(3, new TestRegion(SettingsRegion::eCircular, 3, -1, 9));
         layer->curRegion = 4;
         return changeOf({layer});
     },
     true, "cur=0 | @0 0 '' on cr=4 {} [4@0:Circular:x4 1@1:Circular:x1 3@2:Circular:x9]"},

    {"KeywordsRemovedAndAddedByMerging",
     [] {
         Settings* settings = stack({});
         optionsOf(base(settings)).setString(FactoryOption::keywordlist, 0, QStringLiteral("a,b,c"), false);
         return settings;
     },
     [] {
         SettingsLayer* layer = changeLayer(0, -1);
         optionsOf(layer).setString(FactoryOption::keywordlist, 0, QStringLiteral("-b,d"), false);
         return changeOf({layer});
     },
     true, "cur=0 | @0 0 '' on cr=-1 {keywordlist=a,c,d} []"},
};

void PrintTo(const ChangeCase& c, std::ostream* out)
{
    *out << c.name;
}

class SettingsChange : public ::testing::TestWithParam<ChangeCase>
{
protected:
    void SetUp() override { ensureEnvironment(); }
};

TEST_P(SettingsChange, AppliesUndoesDiffsAndStoresAsRows)
{
    const ChangeCase& c = GetParam();
    const std::unique_ptr<Settings> before(c.before());
    const std::unique_ptr<Settings> change(c.change());
    QString after;
    const QStringList failures = checkChange(*before, *change, c.merge, &after);
    EXPECT_EQ(after, QString::fromUtf8(c.after));
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsChange, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ChangeCase>& info) {
                             return std::string(info.param.name);
                         });

class SettingsChanges : public ::testing::Test
{
protected:
    void SetUp() override { ensureEnvironment(); }
};

TEST_F(SettingsChanges, UndoWithMergingWouldKeepAnAddedKeyword)
{
    Settings settings(true);
    optionsOf(settings.layers.value(0)).setString(FactoryOption::keywordlist, 0, QStringLiteral("a"), false);
    Settings change(false);
    SettingsLayer* layer = changeLayer(0, -1);
    optionsOf(layer).setString(FactoryOption::keywordlist, 0, QStringLiteral("b"), false);
    change.addLayer(layer);

    Settings undo(false);
    undo.inverse(&settings, &change);
    settings.update(&change, true);
    Settings mergedBack(&settings);
    mergedBack.update(&undo, true);
    settings.update(&undo, false);

    EXPECT_EQ(mergedBack.layers.value(0)->options->getString(QStringLiteral("keywordlist")).toQString(),
              QStringLiteral("a,b"));
    EXPECT_EQ(settings.layers.value(0)->options->getString(QStringLiteral("keywordlist")).toQString(),
              QStringLiteral("a"));
}

// A history step keeps its change in full-value form, so that redo, like
// undo, applies it with merging off, and a similar change merged into the
// step (replacing its change) still redoes everything the step did.
TEST_F(SettingsChanges, HistoryStepsRedoKeywordsWithoutMerging)
{
    auto keywords = [](const Settings& settings) {
        return settings.layers.value(0)->options->getString(QStringLiteral("keywordlist")).toQString();
    };
    auto adding = [](const char* words) {
        auto change = std::make_unique<Settings>(false);
        SettingsLayer* layer = changeLayer(0, -1);
        optionsOf(layer).setString(FactoryOption::keywordlist, 0, QString::fromLatin1(words), false);
        change->addLayer(layer);
        return change;
    };
    Settings start(true);
    optionsOf(start.layers.value(0)).setString(FactoryOption::keywordlist, 0, QStringLiteral("a"), false);

    const auto first = adding("b");
    Settings redo(false);
    redo.forward(&start, first.get(), true);
    Settings undo(false);
    undo.inverse(&start, first.get());
    Settings current(&start);
    current.update(first.get(), true);
    ASSERT_EQ(keywords(current), QStringLiteral("a,b"));

    Settings asGiven(&start);
    asGiven.update(first.get(), false);
    EXPECT_EQ(keywords(asGiven), QStringLiteral("b")) << "the change alone loses \"a\"";

    current.update(&undo, false);
    EXPECT_EQ(keywords(current), QStringLiteral("a"));
    current.update(&redo, false);
    EXPECT_EQ(keywords(current), QStringLiteral("a,b"));

    // A second, similar edit merged into the step: its full-value form
    // against the settings after the step replaces the step's change.
    const auto second = adding("c,-a");
    ASSERT_TRUE(first->similar(second.get()));
    Settings merged(false);
    merged.forward(&current, second.get(), true);
    Settings replayed(&start);
    replayed.update(&merged, false);
    EXPECT_EQ(keywords(replayed), QStringLiteral("b,c"));

    NewSettingsItemMap rows;
    merged.toSettingsItems(rows, DbID(1, 42), true, &start);
    Settings redoRows(false);
    redoRows.fromSettingsItems(rows, false, true);
    Settings fromRows(&start);
    fromRows.update(&redoRows, false);
    EXPECT_EQ(keywords(fromRows), QStringLiteral("b,c"));
}

TEST_F(SettingsChanges, CurrentLayerMinusOneLeavesItAndNullChangeDoesNothing)
{
    std::unique_ptr<Settings> settings(stack({2}));
    settings->curLayer = 2;
    Settings change(false);
    settings->update(&change, true);
    settings->update(nullptr, true);
    EXPECT_EQ(settings->curLayer, 2);
}

TEST_F(SettingsChanges, InverseOfDeletingAMissingLayerRestoresNothing)
{
    std::unique_ptr<Settings> settings(stack({2}));
    Settings change(false);
    change.delLayers = {9};
    Settings undo(false);
    undo.inverse(settings.get(), &change);
    EXPECT_TRUE(undo.layers.isEmpty());
    EXPECT_TRUE(undo.delLayers.isEmpty());
}

TEST_F(SettingsChanges, InverseCarriesTheFullRefreshRequest)
{
    std::unique_ptr<Settings> settings(stack({}));
    Settings change(false);
    change.fullRefresh = true;
    Settings undo(false);
    undo.inverse(settings.get(), &change);
    EXPECT_TRUE(undo.fullRefresh);
}

TEST_F(SettingsChanges, DiffReplacesAllRegionsAndCarriesEveryOption)
{
    std::unique_ptr<Settings> older(baseWithRegions(2));
    OptionList& options = optionsOf(older->layers.value(0));
    options.setDouble(FactoryOption::exposureval, 0, 1.0, false);
    options.setInt(FactoryOption::sat, 0, 3, false);
    options.setInt(FactoryOption::hue, 0, 4, false);
    Settings newer(older.get());
    newer.layers.value(0)->options->clear(FactoryOption::hue, 0);

    Settings same(false);
    same.diff(older.get(), older.get());
    const SettingsLayer* step = same.layers.value(0);
    EXPECT_EQ(step->options->count(), 3);
    EXPECT_EQ(step->regions.size(), 2);
    EXPECT_EQ(step->delRegions, QList<int>({1, 2}));
    EXPECT_EQ(step->removedOptions, nullptr);

    Settings removing(false);
    removing.diff(older.get(), &newer);
    ASSERT_NE(removing.layers.value(0)->removedOptions, nullptr);
    EXPECT_TRUE(removing.layers.value(0)->removedOptions->contains(FactoryOption::hue, 0));
    EXPECT_EQ(removing.layers.value(0)->removedOptions->count(), 1);
}

TEST_F(SettingsChanges, SimilarComparesShapeNotValues)
{
    // A base change layer setting saturation, plus whatever `extra` adds.
    auto changeWith = [](int value, const std::function<void(Settings&)>& extra) {
        auto change = std::make_unique<Settings>(false);
        SettingsLayer* layer = changeLayer(0, -1);
        optionsOf(layer).setInt(FactoryOption::sat, 0, value, false);
        change->addLayer(layer);
        extra(*change);
        return change;
    };
    const auto nothing = [](Settings&) {};
    const auto secondLayer = [](bool enabled, int option) {
        return [enabled, option](Settings& s) {
            SettingsLayer* layer = changeLayer(2, -1);
            optionsOf(layer).setInt(option, 0, 1, false);
            layer->setEnabled(enabled);
            s.addLayer(layer);
        };
    };
    const auto plain = changeWith(10, nothing);
    const auto removing = changeWith(10, [](Settings& s) {
        s.layers.value(0)->removedOptions = new OptionList(true);
        s.layers.value(0)->removedOptions->add(FactoryOption::hue, 0);
    });
    const auto secondSat = changeWith(10, secondLayer(true, FactoryOption::sat));

    EXPECT_TRUE(plain->similar(changeWith(20, nothing).get()));
    EXPECT_FALSE(plain->similar(removing.get()));
    EXPECT_FALSE(plain->similar(secondSat.get()));
    EXPECT_TRUE(secondSat->similar(changeWith(30, secondLayer(true, FactoryOption::sat)).get()));
    EXPECT_FALSE(secondSat->similar(changeWith(10, secondLayer(true, FactoryOption::hue)).get()));
    EXPECT_FALSE(secondSat->similar(changeWith(10, secondLayer(false, FactoryOption::sat)).get()));
    EXPECT_FALSE(plain->similar(changeWith(10, [](Settings& s) { s.delLayers = {3}; }).get()));
    Settings empty(false);
    Settings otherEmpty(false);
    EXPECT_TRUE(empty.similar(&otherEmpty));
}

TEST_F(SettingsChanges, MergeWithDefaultsFillsOnlyWhatMayBeFilled)
{
    Settings settings(true);
    OptionList& options = optionsOf(settings.layers.value(0));
    options.setDouble(FactoryOption::exposureval, 0, 2.0, false);
    settings.mergeWithDefaults();
    EXPECT_DOUBLE_EQ(options.getDouble(QStringLiteral("exposureval")), 2.0);
    EXPECT_FALSE(options.contains(FactoryOption::warpa, 0)) << "never filled from defaults";
    EXPECT_FALSE(options.contains(FactoryOption::City, 0)) << "metadata is not a default";
    EXPECT_TRUE(options.contains(FactoryOption::sat, 0));
    EXPECT_TRUE(options.contains(FactoryOption::curves_m_cx, 0));

    Settings keeping(true);
    optionsOf(keeping.layers.value(0)).setDouble(FactoryOption::warpa, 0, 0.25, false);
    keeping.mergeWithDefaults();
    bool ok = false;
    EXPECT_DOUBLE_EQ(keeping.layers.value(0)->options->getDouble(FactoryOption::warpa, 0, ok), 0.25);
}

} // namespace

namespace {

TEST_F(SettingsChanges, DebugDumpNamesLayersRegionsAndDeletions)
{
    std::unique_ptr<Settings> settings(baseWithRegions(1));
    SettingsLayer* bare = changeLayer(4, 1);
    bare->delRegions = {7};
    settings->addLayer(bare);
    settings->delLayers = {9};
    MessageCapture capture;
    settings->print();
    const QString dump = capture.lines().join(QLatin1Char('\n'));
    EXPECT_TRUE(dump.startsWith(QLatin1String("vv------- Settings")));
    EXPECT_TRUE(dump.contains(QLatin1String("Layer ID:  4 , pos:  1 , enabled:  true")));
    EXPECT_TRUE(dump.contains(QLatin1String("-- Region:  0 , ID:  1 , Type:  2")));
    EXPECT_TRUE(dump.contains(QLatin1String("RegionID =  7")));
    EXPECT_TRUE(dump.contains(QLatin1String("----- Deleting Layers 1")));
}

} // namespace
