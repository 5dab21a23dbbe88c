// The settings history: adding, cutting and restoring steps, merging
// changes into a step, undo and redo in memory and from catalog rows, and a
// random run of edits, undos, redos, writes and reloads.
#include "SettingsAssetFixture.h"

#include <QRegularExpression>

#include <functional>
#include <random>

using namespace librarytest;
using namespace settingstest;

namespace {

class SettingsHistory : public SettingsAssetTest
{
protected:
    // A change of the base layer's keywords, in the merging form.
    static std::unique_ptr<Settings> keywords(const QString& list)
    {
        auto change = std::make_unique<Settings>(false);
        SettingsLayer* layer = changeLayer(0, -1);
        optionsOf(layer).setString(QStringLiteral("keywordlist"), 0, list);
        change->addLayer(layer);
        return change;
    }

    // Sorted: the catalog keeps a list's elements, not their order.
    static QString keywordsOf(const SettingsAsset& asset)
    {
        QStringList words = asset.settings.layerByID(0)->options->getString(QStringLiteral("keywordlist"))
                                .toQString()
                                .split(QLatin1Char(','), Qt::SkipEmptyParts);
        words.sort();
        return words.join(QLatin1Char(','));
    }

    // Steps made straight from changes, for the list operations.
    QList<SettingsHistoryRecord*> makeSteps(SettingsAsset& asset, int count)
    {
        QList<SettingsHistoryRecord*> made;
        for (int i = 0; i < count; ++i) {
            auto change = exposure(i);
            made.append(asset.makeNewSettingsHistoryRecord(change.get(), QString::number(i)));
        }
        return made;
    }

    static QStringList rowTexts(const NewSettingsItemMap& rows)
    {
        QStringList texts;
        for (const NewSettingsItem& row : rows)
            texts.append(QStringLiteral("%1:%2=%3<-%4").arg(row.layer).arg(row.name, row.value, row.oldValue));
        return texts;
    }
};

TEST_F(SettingsHistory, AddPruneRestore)
{
    const AssetPtr<SettingsAsset> asset = start();
    SettingsAsset& a = *asset;
    for (SettingsHistoryRecord* step : makeSteps(a, 4))
        a.addHistory(step);
    EXPECT_EQ(a.stepIndex, 3);

    // Three steps after the current one go; the new one is current.
    a.stepIndex = 0;
    SettingsHistoryRecord* added = makeSteps(a, 1).at(0);
    a.addHistory(added);
    EXPECT_EQ(a.steps.size(), 2);
    EXPECT_EQ(a.stepIndex, 1);
    EXPECT_EQ(a.currentHistoryRecord(), added);

    // With none current every step goes.
    a.stepIndex = -1;
    a.addHistory(makeSteps(a, 1).at(0));
    EXPECT_EQ(a.steps.size(), 1);
    EXPECT_EQ(a.stepIndex, 0);

    // Cutting and putting back gives the same list; with the last step
    // current nothing is cut.
    for (SettingsHistoryRecord* step : makeSteps(a, 2))
        a.addHistory(step);
    const QList<SettingsHistoryRecord*> all = a.steps;
    EXPECT_TRUE(a.pruneHistory().isEmpty());
    a.stepIndex = -1;
    QList<SettingsHistoryRecord*> tail = a.pruneHistory();
    EXPECT_EQ(tail, all);
    EXPECT_TRUE(a.steps.isEmpty());
    EXPECT_EQ(a.stepIndex, -1);
    a.restoreHistory(tail);
    EXPECT_EQ(a.steps, all);

    for (int index : {-1, 3, 4}) {
        a.stepIndex = index;
        EXPECT_EQ(a.currentHistoryRecord(), nullptr) << index;
        EXPECT_EQ(a.historyAt(index), nullptr) << index;
    }
    EXPECT_EQ(a.historyAt(2), all.at(2));
}

TEST_F(SettingsHistory, NumbersRise)
{
    const AssetPtr<SettingsAsset> asset = start();
    const QList<SettingsHistoryRecord*> made = makeSteps(*asset, 3);
    EXPECT_LT(made.at(0)->revision, made.at(1)->revision);
    EXPECT_LT(made.at(1)->revision, made.at(2)->revision);
    qDeleteAll(made);
}

TEST_F(SettingsHistory, MergeIntoTheCurrentStep)
{
    const AssetPtr<SettingsAsset> asset = start();
    SettingsAsset& a = *asset;
    auto first = exposure(1.0);
    command(a, first.get(), "Exposure");
    SettingsHistoryRecord* step = a.currentHistoryRecord();
    auto second = exposure(2.0);
    // Asking only tells: the step keeps its rows.
    const QStringList firstRows = rowTexts(step->items());
    EXPECT_TRUE(a.canMerge(second.get()));
    EXPECT_EQ(rowTexts(step->items()), firstRows);
    EXPECT_EQ(exposureOf(a), 1.0);
    command(a, second.get(), "Exposure 2");
    EXPECT_EQ(a.steps.size(), 1);
    EXPECT_EQ(QString(step->text), "Exposure 2");
    EXPECT_EQ(exposureOf(a), 2.0);
    // The rows keep the value before the step and take the latest after it.
    const NewSettingsItemMap rows = step->items();
    bool found = false;
    for (const NewSettingsItem& row : rows) {
        if (row.name == "exposureval") {
            EXPECT_EQ(row.value, "2");
            EXPECT_EQ(row.oldValue, "0");
            found = true;
        }
    }
    EXPECT_TRUE(found);

    // Not similar, or closed: a new step.
    auto other = keywords("a");
    EXPECT_FALSE(a.canMerge(other.get()));
    EXPECT_FALSE(a.merge(other.get()));
    a.closeCurrentHistory();
    auto third = exposure(3.0);
    EXPECT_FALSE(a.canMerge(third.get()));
    EXPECT_FALSE(a.merge(third.get()));
    EXPECT_EQ(rowTexts(step->items()), rowTexts(rows));
    command(a, third.get(), "Exposure 3");
    EXPECT_EQ(a.steps.size(), 2);

    // Undo goes back past both merged changes at once.
    undo(a);
    undo(a);
    EXPECT_EQ(exposureOf(a), 0.0);
}

// A change wider than the open step merges too: the step then runs from its
// start to the settings after the change, so one undo takes back all of it.
// A change after an undo starts a new step: the steps after the current one
// start from the settings it ends with.
TEST_F(SettingsHistory, WiderChangesMergeWholeAndUndoneStepsTakeNone)
{
    const AssetPtr<SettingsAsset> asset = start();
    SettingsAsset& a = *asset;
    const auto shadowOf = [](const SettingsAsset& s) {
        return s.settings.layerByID(0)->options->getDouble(QStringLiteral("shadowval"));
    };
    const double shadowBefore = shadowOf(a);
    ASSERT_NE(shadowBefore, 0.5);
    auto first = exposure(1.0);
    command(a, first.get(), "Exposure");
    auto wide = exposure(1.5);
    optionsOf(wide->layerByID(0)).setDouble(QStringLiteral("shadowval"), 0, 0.5);
    a.lastChange = *wide;
    command(a, wide.get(), "Exposure and shadows");
    ASSERT_EQ(a.steps.size(), 1);
    const QStringList rows = rowTexts(a.currentHistoryRecord()->items());
    EXPECT_TRUE(rows.contains("0:exposureval=1.5<-0")) << rows.join(' ').toStdString();
    EXPECT_TRUE(rows.contains(QStringLiteral("0:shadowval=0.5<-%1").arg(shadowBefore)))
        << rows.join(' ').toStdString();

    // An open step below an undone one.
    auto keys = keywords("k");
    command(a, keys.get(), "Keywords");
    undo(a);
    a.lastChange = *first;
    auto again = exposure(2.0);
    EXPECT_FALSE(a.merge(again.get()));
    command(a, again.get(), "Exposure 2");
    EXPECT_EQ(a.steps.size(), 2);
    undo(a);
    EXPECT_EQ(exposureOf(a), 1.5);
    EXPECT_EQ(shadowOf(a), 0.5);
    undo(a);
    EXPECT_EQ(exposureOf(a), 0.0);
    EXPECT_EQ(shadowOf(a), shadowBefore);
}

// Changes that Settings::similar pairs but that touch other things merge
// into one step that undoes and redoes all of them, in memory and from the
// catalog: saturation of layer 1 then of layer 2; a base-layer change then a
// region deletion; inversion of one layer's regions, then another's; a
// region moved, then another.
TEST_F(SettingsHistory, MergedStepsUndoAndRedoWhole)
{
    const auto layerChange = [](int layer, const std::function<void(SettingsLayer*)>& edit) {
        auto change = std::make_unique<Settings>(false);
        SettingsLayer* step = changeLayer(layer, -1);
        edit(step);
        // Not addLayer, which would give the layer a position: it stays put.
        change->layers.insert(layer, step);
        return change;
    };
    const auto sat = [&](int layer, int value) {
        return layerChange(layer, [value](SettingsLayer* l) { optionsOf(l).setInt(FactoryOption::sat, 0, value, false); });
    };
    const auto moved = [&](int region, double x) {
        return layerChange(1, [region, x](SettingsLayer* l) {
            l->addRegion(new TestRegion(SettingsRegion::eCircular, region, region - 1, x));
        });
    };
    const struct
    {
        const char* name;
        std::function<std::unique_ptr<Settings>()> first;
        std::function<std::unique_ptr<Settings>()> second;
    } cases[] = {
        {"saturation of two layers", [&] { return sat(1, 10); }, [&] { return sat(2, 20); }},
        {"base layer renamed, then a region deleted",
         [&] { return layerChange(0, [](SettingsLayer* l) { l->name = BString(QStringLiteral("Base")); }); },
         [&] { return layerChange(1, [](SettingsLayer* l) { l->delRegions = {2}; }); }},
        {"regions of layer 1 inverted, then those of layer 2",
         [&] {
             return layerChange(1, [](SettingsLayer* l) {
                 optionsOf(l).setBool(FactoryOption::invertRegions, 0, true, false);
             });
         },
         [&] {
             return layerChange(2, [](SettingsLayer* l) {
                 optionsOf(l).setBool(FactoryOption::invertRegions, 0, true, false);
             });
         }},
        {"one region moved, then another", [&] { return moved(1, 5.0); }, [&] { return moved(2, 7.0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        newVersion();
        Settings stored(true);
        for (int id : {1, 2}) {
            SettingsLayer* layer = newLayer(id, id);
            layer->addRegion(new TestRegion(SettingsRegion::eCircular, 1, 0, 1.0));
            layer->addRegion(new TestRegion(SettingsRegion::eCircular, 2, 1, 2.0));
            stored.addLayer(layer);
        }
        storeRows(stored);
        AssetPtr<SettingsAsset> asset = loaded();
        const QString start = describe(asset->settings);
        auto first = c.first();
        auto second = c.second();
        ASSERT_TRUE(first->similar(second.get()));
        command(*asset, first.get(), "first");
        command(*asset, second.get(), "second");
        ASSERT_EQ(asset->steps.size(), 1);
        const QString end = describe(asset->settings);
        ASSERT_NE(start, end);
        undo(*asset);
        EXPECT_EQ(describe(asset->settings), start);
        redo(*asset);
        EXPECT_EQ(describe(asset->settings), end);
        ASSERT_TRUE(writeLocked(*asset));
        asset = loaded();
        // The current region is not stored.
        const auto stripped = [](QString text) {
            return text.replace(QRegularExpression(QStringLiteral(" cr=-?\\d+")), QString());
        };
        EXPECT_EQ(stripped(describe(asset->settings)), stripped(end));
        undo(*asset);
        EXPECT_EQ(stripped(describe(asset->settings)), stripped(start));
        redo(*asset);
        EXPECT_EQ(stripped(describe(asset->settings)), stripped(end));
    }
}

TEST_F(SettingsHistory, WrittenStepsAreClosed)
{
    const AssetPtr<SettingsAsset> asset = start();
    auto first = exposure(1.0);
    command(*asset, first.get(), "Exposure");
    ASSERT_TRUE(writeLocked(*asset));
    auto second = exposure(2.0);
    command(*asset, second.get(), "Exposure");
    EXPECT_EQ(asset->steps.size(), 2);
}

TEST_F(SettingsHistory, AnExistingRevisionRowStays)
{
    const AssetPtr<SettingsAsset> asset = start();
    auto first = exposure(1.0);
    command(*asset, first.get(), "Exposure");
    const long long revision = asset->currentHistoryRecord()->revision;
    rawSettings(QStringLiteral("INSERT INTO Revision (revision, newValue, remove) VALUES (%1, 'kept', 0)")
                    .arg(revision));
    ASSERT_TRUE(writeLocked(*asset));
    EXPECT_EQ(settingsValue(QStringLiteral("SELECT newValue FROM Revision WHERE revision = %1").arg(revision))
                  .toString(),
              "kept");
    EXPECT_GT(settingsValue("SELECT count(*) FROM History").toInt(), 0);
}

// Steps rebuilt from rows redo from the values and undo from the old
// values; a change of geometry marks only the way back.
TEST_F(SettingsHistory, RebuiltStepsAndGeometry)
{
    const AssetPtr<SettingsAsset> asset = start();
    auto change = exposure(1.0);
    change->geometryChanged = true;
    SettingsHistoryRecord* made = asset->makeNewSettingsHistoryRecord(change.get(), "Crop");
    EXPECT_FALSE(made->redo()->geometryChanged);
    EXPECT_TRUE(made->undo()->geometryChanged);
    SettingsHistoryRecord rebuilt(asset.get(), made->items(), "Crop", made->revision);
    EXPECT_EQ(rebuilt.redo()->layerByID(0)->options->getDouble(QStringLiteral("exposureval")), 1.0);
    EXPECT_EQ(rebuilt.undo()->layerByID(0)->options->getDouble(QStringLiteral("exposureval")), 0.0);
    EXPECT_EQ(rebuilt.redo(), rebuilt.redo());
    SettingsHistoryRecord empty(asset.get(), NewSettingsItemMap(), "", 1);
    EXPECT_EQ(empty.redo(), nullptr);
    EXPECT_EQ(empty.undo(), nullptr);
    EXPECT_FALSE(empty.doRedo());
    delete made;
}

// Keyword edits merge into the list; undo and redo give the lists back
// exactly, in memory and from the catalog.
TEST_F(SettingsHistory, KeywordsComeBackExactly)
{
    const AssetPtr<SettingsAsset> asset = start();
    SettingsAsset& a = *asset;
    for (const char* edit : {"a", "b", "-a,c"}) {
        auto change = keywords(edit);
        command(a, change.get(), edit);
        a.closeCurrentHistory();
    }
    EXPECT_EQ(keywordsOf(a), "b,c");
    undo(a);
    EXPECT_EQ(keywordsOf(a), "a,b");
    undo(a);
    EXPECT_EQ(keywordsOf(a), "a");
    redo(a);
    EXPECT_EQ(keywordsOf(a), "a,b");
    ASSERT_TRUE(writeLocked(a));
    const AssetPtr<SettingsAsset> again = loaded();
    EXPECT_EQ(keywordsOf(*again), "a,b");
    undo(*again);
    undo(*again);
    EXPECT_EQ(keywordsOf(*again), "");
    redo(*again);
    redo(*again);
    redo(*again);
    EXPECT_EQ(keywordsOf(*again), "b,c");
}

// Random edits (some merged into the open step), undos, redos, writes and
// reloads: the settings always equal those that replaying the applied steps
// from the start gives, and a reload finds what was written.
TEST_F(SettingsHistory, RandomRunsKeepHistoryAndCatalogInStep)
{
    for (unsigned seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        newVersion();
        std::mt19937 random(seed);
        AssetPtr<SettingsAsset> asset = start();
        // The expected states after each applied step, index 0 the start.
        QStringList expected{QStringLiteral("0|")};
        const auto state = [](const SettingsAsset& a) {
            return QString::number(exposureOf(a)) + QLatin1Char('|') + keywordsOf(a);
        };
        for (int round = 0; round < 40; ++round) {
            SettingsAsset& a = *asset;
            const int action = int(random() % 10);
            if (action < 5) {
                std::unique_ptr<Settings> change;
                const QString word = QString(QChar('a' + int(random() % 4)));
                if (random() % 2)
                    change = exposure(double(random() % 8) / 4.0);
                else
                    change = keywords(random() % 3 ? word : QStringLiteral("-") + word);
                // A new step always moves the index up.
                const int before = a.stepIndex;
                command(a, change.get(), "edit");
                const bool merging = a.stepIndex == before;
                if (!merging) {
                    while (expected.size() > a.stepIndex + 1)
                        expected.removeLast();
                    expected.append(state(a));
                } else {
                    expected[a.stepIndex + 1] = state(a);
                }
                if (random() % 2)
                    a.closeCurrentHistory();
            } else if (action < 7) {
                undo(a);
            } else if (action < 8) {
                redo(a);
            } else if (action < 9) {
                ASSERT_TRUE(writeLocked(a));
            } else {
                ASSERT_TRUE(writeLocked(a));
                asset = loaded();
            }
            ASSERT_LT(asset->stepIndex + 1, expected.size()) << "round " << round;
            ASSERT_EQ(state(*asset), expected.at(asset->stepIndex + 1)) << "round " << round;
        }
    }
}

} // namespace
