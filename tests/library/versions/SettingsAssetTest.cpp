// Loading a version's settings from a real catalog, mapping old regions,
// and writing settings and history back.
#include "SettingsAssetFixture.h"

#include "catalog/joined/CatalogTables.h"
#include "catalog/tables/HistoryTable.h"
#include "catalog/joined/NewSettingsTable.h"
#include "catalog/joined/SettingsTable.h"
#include "settings/SpatialDistortionHook.h"
#include "tasks/threads/AutoUser.h"
#include "tasks/threads/ResourceManager.h"
#include "tasks/requests/SettingsRequestor.h"
#include "tasks/threads/TMResource.h"

#include <QTransform>

#include <atomic>
#include <optional>
#include <random>
#include <thread>
#include <vector>

using namespace librarytest;
using namespace settingstest;

namespace {

// Layers 0 (base), 1 and the heal/clone layer, each with one region at x 10.
std::unique_ptr<Settings> regionsOnThreeLayers(bool respectsTransform, bool rotation)
{
    auto settings = std::make_unique<Settings>(false);
    for (int id : {0, 1, Settings::kHealCloneLayerId}) {
        SettingsLayer* layer = newLayer(id, settings->layers.size());
        layer->addRegion(new TestRegion(SettingsRegion::eCircular, 5, 0, 10.0));
        settings->addLayer(layer);
    }
    settings->curLayer = 1;
    if (rotation)
        optionsOf(settings->layerByID(0)).setDouble(QStringLiteral("rotateangle"), 0, 30.0);
    settings->respectsTransform = respectsTransform;
    return settings;
}

double regionX(const SettingsAsset& asset, int layer)
{
    return static_cast<const TestRegion*>(asset.settings.layerByID(layer)->regions.value(5))->x;
}

// Moves x by the angle in degrees times the full width (a stand-in the
// test can follow).
class ShiftHook : public SpatialDistortionHook
{
public:
    double rotateAngleRadians(const Settings& settings) const override
    {
        return settings.layerByID(0)->options->getDouble(QStringLiteral("rotateangle"));
    }
    QTransform createTransform(double angle, const QSize& size) const override
    {
        return QTransform::fromTranslate(angle * size.width(), 0.0);
    }
};

class InstalledHook
{
public:
    InstalledHook() { SpatialDistortionHook::install(&m_hook); }
    ~InstalledHook() { SpatialDistortionHook::install(nullptr); }

private:
    ShiftHook m_hook;
};

TEST_F(SettingsAssetTest, LoadsRowsWithoutHistory)
{
    Settings stored(true);
    optionsOf(stored.layerByID(0)).setDouble(QStringLiteral("exposureval"), 0, 0.5);
    storeRows(stored);
    const AssetPtr<SettingsAsset> asset = loaded();
    EXPECT_EQ(asset->settings.layers.keys(), QList<int>{0});
    EXPECT_EQ(asset->settings.layerByID(0)->options->getDouble(QStringLiteral("exposureval")), 0.5);
    EXPECT_TRUE(asset->steps.isEmpty());
    EXPECT_EQ(asset->stepIndex, -1);
    EXPECT_EQ(asset->loadStage, SettingsAsset::kReady);
    EXPECT_FALSE(asset->isModified());
}

TEST_F(SettingsAssetTest, LoadFailures)
{
    {
        MessageCapture log;
        AssetPtr<FakeVersion> nobody(new FakeVersion(DbID(m_catalog, 0)));
        AssetPtr<SettingsAsset> asset(new SettingsAsset(nobody));
        EXPECT_EQ(load(asset), 1);
        EXPECT_FALSE(asset->valid());
        EXPECT_TRUE(log.lines().contains("SettingsAsset::run() - table item has bad ID"));
        AssetPtr<SettingsAsset> orphan(new SettingsAsset(BaseAssetPtr()));
        EXPECT_EQ(load(orphan), 1);
    }
    storeRows(Settings(true));
    rawSettings("ALTER TABLE History RENAME TO Gone");
    MessageCapture log;
    const AssetPtr<SettingsAsset> asset = newAsset();
    EXPECT_EQ(load(asset), 1);
    EXPECT_FALSE(asset->valid());
    EXPECT_EQ(asset->loadStage, SettingsAsset::kLoadRows);
    EXPECT_TRUE(log.lines().contains("SettingsAsset::run() - getHistory returned an error"));
    // Once the table is back a load starts from the beginning.
    rawSettings("ALTER TABLE Gone RENAME TO History");
    EXPECT_EQ(load(asset), 0);
    EXPECT_EQ(asset->settings.layers.keys(), QList<int>{0});
}

TEST_F(SettingsAssetTest, UnreadableRowsFailTheLoad)
{
    storeRows(Settings(true));
    rawSettings("ALTER TABLE NewSettings RENAME TO Gone");
    MessageCapture log;
    const AssetPtr<SettingsAsset> asset = newAsset();
    EXPECT_EQ(load(asset), 1);
    EXPECT_FALSE(asset->valid());
}

// Which regions move: only those of layers above the base and below the
// heal/clone layer, once, when the settings predate regions following the
// rotation and a rotation is set.
TEST_F(SettingsAssetTest, OldRegionsFollowTheRotationOnce)
{
    struct Case
    {
        const char* name;
        bool respects;
        bool rotation;
        double angle;
        bool hook;
        double layer1X;
        bool respectsAfter;
    };
    const QList<Case> cases = {
        {"old settings with a rotation", false, true, 30.0, true, 10.0 - 30.0 * 4000, true},
        {"a rotation of 0", false, true, 0.0, true, 10.0, true},
        {"no rotation option", false, false, 0.0, true, 10.0, true},
        {"already following", true, true, 30.0, true, 10.0, true},
        {"no rotation stage yet", false, true, 30.0, false, 10.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto settings = regionsOnThreeLayers(c.respects, c.rotation);
        if (c.rotation)
            optionsOf(settings->layerByID(0)).setDouble(QStringLiteral("rotateangle"), 0, c.angle);
        storeRows(*settings);
        std::unique_ptr<InstalledHook> hook(c.hook ? new InstalledHook : nullptr);
        const AssetPtr<SettingsAsset> asset = loaded();
        EXPECT_EQ(regionX(*asset, 0), 10.0);
        EXPECT_EQ(regionX(*asset, Settings::kHealCloneLayerId), 10.0);
        EXPECT_EQ(regionX(*asset, 1), c.layer1X);
        EXPECT_EQ(asset->settings.respectsTransform, c.respectsAfter);
    }
    // Only the base layer: nothing to map.
    Settings alone(true);
    optionsOf(alone.layerByID(0)).setDouble(QStringLiteral("rotateangle"), 0, 30.0);
    alone.respectsTransform = false;
    storeRows(alone);
    InstalledHook hook;
    EXPECT_TRUE(loaded()->settings.respectsTransform);
}

// A load that waits for the image master resumes where it stopped: the
// rows, deleted meanwhile, are not read again.
TEST_F(SettingsAssetTest, BlockedLoadResumesWithoutReadingAgain)
{
    storeRows(*regionsOnThreeLayers(false, true));
    InstalledHook hook;
    int masterRuns = 0;
    m_version->onMasterRun = [&] {
        ++masterRuns;
        rawSettings("DELETE FROM NewSettings");
    };
    const AssetPtr<SettingsAsset> asset = loaded();
    EXPECT_EQ(masterRuns, 1);
    EXPECT_EQ(asset->settings.layers.size(), 3);
    EXPECT_EQ(regionX(*asset, 1), 10.0 - 30.0 * 4000);
}

TEST_F(SettingsAssetTest, CleanAssetWritesNothing)
{
    storeRows(Settings(true));
    const AssetPtr<SettingsAsset> asset = loaded();
    rawSettings("ALTER TABLE NewSettings RENAME TO Gone");
    EXPECT_TRUE(writeLocked(*asset));
    rawSettings("ALTER TABLE Gone RENAME TO NewSettings");
}

TEST_F(SettingsAssetTest, WritesRowsStepsAndTheCurrentRevision)
{
    const AssetPtr<SettingsAsset> asset = withExposureSteps({0.5, 1.0, 1.5});
    undo(*asset);
    ASSERT_EQ(asset->stepIndex, 1);
    EXPECT_TRUE(asset->isModified());
    ASSERT_TRUE(writeLocked(*asset));
    EXPECT_FALSE(asset->isModified());
    for (SettingsHistoryRecord* step : asset->steps)
        EXPECT_TRUE(!step->unsaved && step->closed);
    EXPECT_EQ(settingsValue("SELECT count(DISTINCT revision) FROM History").toInt(), 3);
    EXPECT_EQ(settingsValue("SELECT newValue FROM Revision ORDER BY revision DESC").toString(), "Exposure 1.5");
    EXPECT_EQ(settingsValue("SELECT currentHistory FROM Settings").toLongLong(), asset->steps.at(1)->revision);
    EXPECT_FALSE(settingsValue("SELECT modifiedDate FROM Settings").toString().isEmpty());

    // A fresh asset finds the same settings and history.
    const AssetPtr<SettingsAsset> again = loaded();
    EXPECT_EQ(describe(again->settings), describe(asset->settings));
    EXPECT_EQ(again->steps.size(), 3);
    EXPECT_EQ(again->stepIndex, 1);
    EXPECT_EQ(QString(again->steps.at(0)->text), "Exposure 0.5");
    // Redo from the rows read back.
    redo(*again);
    EXPECT_EQ(exposureOf(*again), 1.5);
}

// A load makes its steps from the rows however the catalog hands them
// back: in revision order, each with its stored name (a missing one is
// null), and an edit written by another path shows on the next load.
TEST_F(SettingsAssetTest, StepsComeBackInRevisionOrderWithTheirNames)
{
    const AssetPtr<SettingsAsset> asset = withExposureSteps({0.5, 1.0, 1.5});
    ASSERT_TRUE(writeLocked(*asset));
    const long long middle = asset->steps.at(1)->revision;
    const long long last = asset->steps.at(2)->revision;
    // Rows stored newest first, with no index to sort them on the way out.
    rawSettings("DROP INDEX History_settings_revision_name_Idx");
    rawSettings("CREATE TABLE Reversed AS SELECT * FROM History ORDER BY revision DESC");
    rawSettings("DELETE FROM History");
    rawSettings("INSERT INTO History SELECT * FROM Reversed");
    rawSettings(QStringLiteral("DELETE FROM Revision WHERE revision = %1").arg(middle));
    rawSettings(QStringLiteral("UPDATE Revision SET newValue = 'Belichtung \u00b11,5' WHERE revision = %1").arg(last));
    rawSettings(QStringLiteral("UPDATE History SET newValue = '2.5' WHERE revision = %1 AND newValue = '1.5'").arg(last));

    const AssetPtr<SettingsAsset> again = loaded();
    ASSERT_EQ(again->steps.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(again->steps.at(i)->revision, asset->steps.at(i)->revision) << i;
    EXPECT_EQ(QString(again->steps.at(0)->text), "Exposure 0.5");
    EXPECT_TRUE(QString(again->steps.at(1)->text).isNull());
    EXPECT_EQ(QString(again->steps.at(2)->text), QString::fromUtf8("Belichtung \u00b11,5"));
    EXPECT_EQ(again->stepIndex, 2);
    // Each step undoes to the one before it and redoes what was stored.
    undo(*again);
    EXPECT_EQ(exposureOf(*again), 1.0);
    undo(*again);
    EXPECT_EQ(exposureOf(*again), 0.5);
    redo(*again);
    redo(*again);
    EXPECT_EQ(exposureOf(*again), 2.5);
}

TEST_F(SettingsAssetTest, AllUndoneStoresNoCurrentStep)
{
    const AssetPtr<SettingsAsset> asset = start();
    auto change = exposure(2.0);
    command(*asset, change.get(), QStringLiteral("Exposure"));
    ASSERT_TRUE(writeLocked(*asset));
    // The index moves after the undo's change: a write in between stored
    // the old index and cleared the flag, and the next write still stores
    // the new one.
    asset->currentHistoryRecord()->doUndo();
    ASSERT_TRUE(writeLocked(*asset));
    --asset->stepIndex;
    ASSERT_TRUE(writeLocked(*asset));
    EXPECT_EQ(settingsValue("SELECT currentHistory FROM Settings").toLongLong(), -1);
    const AssetPtr<SettingsAsset> again = loaded();
    EXPECT_EQ(again->stepIndex, -1);
    EXPECT_EQ(again->steps.size(), 1);
    // Undoing again does nothing: no step is current.
    undo(*again);
    EXPECT_EQ(exposureOf(*again), 0.0);
}

// A statement that fails leaves the catalog as it was and the asset dirty
// with its steps unsaved; the next write stores everything.
TEST_F(SettingsAssetTest, FailedWriteChangesNothingAndIsRetried)
{
    const AssetPtr<SettingsAsset> asset = start();
    auto change = exposure(2.0);
    command(*asset, change.get(), QStringLiteral("Exposure"));
    const QString rowsBefore = settingsValue("SELECT group_concat(name || '=' || value) FROM NewSettings").toString();

    for (const char* trigger : {"BEFORE INSERT ON History", "BEFORE INSERT ON Revision",
                                "BEFORE UPDATE ON Settings", "BEFORE INSERT ON NewSettings"}) {
        SCOPED_TRACE(trigger);
        rawSettings(QStringLiteral("CREATE TRIGGER fail %1 BEGIN SELECT RAISE(ABORT, 'injected'); END").arg(trigger));
        MessageCapture log;
        EXPECT_FALSE(writeLocked(*asset));
        rawSettings("DROP TRIGGER fail");
        EXPECT_TRUE(asset->isModified());
        EXPECT_TRUE(asset->steps.at(0)->unsaved);
        EXPECT_EQ(settingsValue("SELECT count(*) FROM History").toInt(), 0);
        EXPECT_EQ(settingsValue("SELECT count(*) FROM Revision").toInt(), 0);
        EXPECT_EQ(settingsValue("SELECT currentHistory FROM Settings").toLongLong(), -1);
        EXPECT_EQ(settingsValue("SELECT group_concat(name || '=' || value) FROM NewSettings").toString(),
                  rowsBefore);
    }
    ASSERT_TRUE(writeLocked(*asset));
    EXPECT_FALSE(asset->isModified());
    EXPECT_GT(settingsValue("SELECT count(*) FROM History").toInt(), 0);
    EXPECT_EQ(describe(loaded()->settings), describe(asset->settings));
}

TEST_F(SettingsAssetTest, ChangeNotifiesMarksAndAsksForAWrite)
{
    storeRows(Settings(true));
    const AssetPtr<SettingsAsset> asset = loaded();
    NoticeRecorder recorder;
    recorder.addAsset(asset, 0);
    int beforeSeenSynchronously = 0;
    recorder.during = [&](bool before) { beforeSeenSynchronously += before ? 1 : 0; };
    const auto change = exposure(1.0);
    for (bool rerender : {true, false}) {
        m_version->rerender = rerender;
        EXPECT_EQ(asset->changeSettings(change.get()), rerender);
    }
    // Each before-change notice was delivered inside its change, while the
    // old values were still there.
    EXPECT_EQ(beforeSeenSynchronously, 2);
    tasktest::drainNotifications();
    ASSERT_EQ(recorder.seen.size(), 4);
    const QString notice = describe(*change);
    EXPECT_EQ(recorder.seen.at(0), "before: " + notice + " now 0");
    EXPECT_EQ(recorder.seen.at(1), "after: " + notice + " now 1");
    EXPECT_EQ(recorder.seen.at(2), "before: " + notice + " now 1");
    EXPECT_EQ(m_version->changes, 2);
    EXPECT_EQ(m_version->sidecarMarks, 2);
    EXPECT_TRUE(asset->isModified());
    EXPECT_TRUE(SettingsRequestor::instance()->pending().contains(m_versionId));
    recorder.removeAsset(asset);
}

// The load runs on an io worker while a writer thread writes; then the GUI
// thread changes, undoes and redoes while the writer keeps writing. What a
// fresh load finds at the end is what the asset holds.
TEST_F(SettingsAssetTest, ChangesAndWritesOverlapSafely)
{
    storeRows(Settings(true));
    const AssetPtr<SettingsAsset> asset = newAsset();
    std::atomic<bool> stop{false};
    std::atomic<int> writes{0};
    std::thread writer([&] {
        while (!stop.load()) {
            if (writeLocked(*asset))
                ++writes;
        }
    });
    ASSERT_EQ(load(asset), 0);
    for (int i = 1; i <= 30; ++i) {
        auto change = baseChange(i % 2 ? QStringLiteral("exposureval") : QStringLiteral("shadowval"), i / 8.0);
        command(*asset, change.get(), QStringLiteral("edit %1").arg(i));
        if (i % 3 == 0)
            asset->closeCurrentHistory();
        if (i % 7 == 0) {
            undo(*asset);
            redo(*asset);
            undo(*asset);
        }
    }
    // On a loaded machine the writer may not have run since the load.
    EXPECT_TRUE(tasktest::waitUntil([&] { return writes.load() > 0; }));
    stop = true;
    writer.join();
    ASSERT_TRUE(writeLocked(*asset));
    const AssetPtr<SettingsAsset> again = loaded();
    EXPECT_EQ(describe(again->settings), describe(asset->settings));
    EXPECT_EQ(again->steps.size(), asset->steps.size());
    EXPECT_EQ(again->stepIndex.load(), asset->stepIndex.load());
}

// A loaded asset as text: its settings, then each step's revision, name and
// rows, the current step marked.
QString loadedState(const SettingsAsset& asset)
{
    QStringList lines{describe(asset.settings)};
    for (int i = 0; i < asset.steps.size(); ++i) {
        const SettingsHistoryRecord* step = asset.steps.at(i);
        QString line = QStringLiteral("%1%2 %3:").arg(i == asset.stepIndex ? "*" : " ").arg(step->revision).arg(QString(step->text));
        for (const NewSettingsItem& row : step->items())
            line += QStringLiteral(" %1/%2=%3<-%4").arg(row.layer).arg(row.name, row.value, row.oldValue);
        lines.append(line);
    }
    return lines.join(QLatin1Char('\n'));
}

// A load reads the current rows and the history at the same time on two
// threads: what it makes equals what the same reads one after the other on
// this thread make, for random current rows and histories (some steps
// undone), with several assets loading at once (so that some find the side
// thread busy), and also made by the waiting thread itself, which reads both
// in turn (some of those loads find the io slot taken and go to a worker).
TEST_F(SettingsAssetTest, LoadsEqualTheReadsInTurn)
{
    CatalogTables& tables = CatalogTables::instance();
    for (unsigned seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE(seed);
        newVersion();
        std::mt19937 random(seed);
        Settings stored(true);
        optionsOf(stored.layerByID(0)).setDouble(QStringLiteral("exposureval"), 0, double(random() % 9) / 4.0);
        const int layers = int(random() % 3);
        for (int id = 1; id <= layers; ++id) {
            SettingsLayer* layer = newLayer(id, stored.layers.size());
            optionsOf(layer).setDouble(QStringLiteral("shadowval"), 0, double(random() % 5));
            stored.addLayer(layer);
        }
        storeRows(stored);
        {
            const AssetPtr<SettingsAsset> writer = loaded();
            const int steps = int(random() % 12);
            for (int i = 0; i < steps; ++i) {
                auto change = baseChange(random() % 2 ? QStringLiteral("exposureval") : QStringLiteral("shadowval"),
                                         double(random() % 16) / 8.0);
                command(*writer, change.get(), QStringLiteral("edit %1 \u00e9").arg(i));
                writer->closeCurrentHistory();
            }
            const int undone = int(random() % (steps + 1));
            for (int i = 0; i < undone; ++i)
                undo(*writer);
            ASSERT_TRUE(writeLocked(*writer));
        }

        // The same reads in turn, here.
        const AssetPtr<SettingsAsset> plain = newAsset();
        {
            SettingsTableItem row;
            row.id = plain->settingsRow.id;
            ASSERT_TRUE(tables.settingsTable().getItem(row));
            NewSettingsItemMap rows;
            ASSERT_TRUE(tables.newSettingsTable().getItems(rows, row.id, -1));
            plain->settings.fromSettingsItems(rows, true, true);
            std::vector<HistoryStepRows> history;
            ASSERT_TRUE(tables.historyTable().getHistorySteps(history, row.id));
            for (HistoryStepRows& read : history) {
                plain->steps.append(new SettingsHistoryRecord(plain.get(), std::move(read.rows), read.name, read.revision));
                if (read.revision == row.currentHistory)
                    plain->stepIndex = plain->steps.size() - 1;
            }
        }
        const QString expected = loadedState(*plain);

        std::vector<AssetPtr<SettingsAsset>> assets{newAsset(), newAsset(), newAsset(), newAsset()};
        std::vector<int> results(assets.size(), -1);
        std::vector<std::thread> loads;
        for (size_t i = 0; i < assets.size(); ++i)
            loads.emplace_back([&, i] {
                AutoUser user;
                results[i] = i % 2 ? assets[i]->waitBlockHere(user) : load(assets[i]);
            });
        for (std::thread& thread : loads)
            thread.join();
        // Alone, with the io slot free, the load is made here.
        const AssetPtr<SettingsAsset> here = newAsset();
        ASSERT_TRUE(tasktest::waitUntil([] { return ResourceManager::io()->runSlots().available() > 0; }));
        {
            AutoUser user;
            ASSERT_EQ(here->runHere(user), std::optional<int>(0));
        }
        assets.push_back(here);
        results.push_back(0);
        for (size_t i = 0; i < assets.size(); ++i) {
            SCOPED_TRACE(i);
            ASSERT_EQ(results[i], 0);
            EXPECT_EQ(loadedState(*assets[i]), expected);
        }
    }
}

} // namespace

