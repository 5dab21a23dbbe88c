// Applying, undoing, computing and storing changes. Every case of the table
// is checked four ways: the change applied gives the expected state; its
// inverse applied with merging off gives the state before back; the diff of
// the two states replays the change; and the change stored as history rows
// and rebuilt from them redoes and undoes it the same way.
#include "SettingsChangeCases.h"
#include "SettingsTestSupport.h"

#include "settings/SettingsRegion.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace settingstest;

namespace settingstest {

void PrintTo(const ChangeCase& c, std::ostream* out)
{
    *out << c.name;
}

} // namespace settingstest

namespace {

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

INSTANTIATE_TEST_SUITE_P(Cases, SettingsChange, ::testing::ValuesIn(changeCases()),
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
