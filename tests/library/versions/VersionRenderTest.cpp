// How a version renders: its tile stacks and their renderers, the shared
// settings snapshot, and which settings changes re-render from where.
#include "CameraTestSupport.h"
#include "DngTestWriter.h"
#include "TaskTestSupport.h"
#include "VersionFixture.h"

#include "library/versions/SettingsAsset.h"
#include "options/OptionList.h"
#include "pipe/engine/Pipe.h"
#include "pipe/engine/TileStack.h"
#include "settings/Settings.h"
#include "tasks/assets/AssetRequestor.h"
#include "tasks/assets/ReadyWait.h"
#include "tasks/threads/ResourceManager.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <climits>
#include <random>
#include <thread>
#include <vector>

namespace {

// Lets a version change only when the test says so.
class LateRequestor : public AssetRequestor
{
public:
    ~LateRequestor() override
    {
        for (TmTask* task : tasks())
            removeTask(task, true);
    }
    void assetWantsToChange(const BaseAssetPtr&, ReadyWait* wait) override
    {
        ++asked;
        pending = wait;
        wait->submitState(this, ReadyWait::NotYet);
    }
    void answer()
    {
        ReadyWait* wait = pending;
        pending = nullptr;
        if (wait)
            wait->submitState(this, ReadyWait::ReadyNext);
    }
    ReadyWait* pending = nullptr;
    int asked = 0;
};

int step(const char* name)
{
    return Pipe::instance()->pipeline()->step(QLatin1String(name));
}

std::unique_ptr<Settings> baseChange(const char* option, double value)
{
    auto change = std::make_unique<Settings>(true);
    change->layerByID(0)->options->setDouble(QLatin1String(option), 0, value);
    return change;
}

// A change that turns the curves on.
std::unique_ptr<Settings> curvesOn()
{
    auto change = std::make_unique<Settings>(true);
    change->layerByID(0)->options->setBool(QStringLiteral("curveson"), 0, true);
    return change;
}

class VersionRenderTest : public VersionFixture
{
protected:
    void TearDown() override
    {
        VersionAsset::installHealingRenderer({});
        VersionFixture::TearDown();
    }
    // Stores the camera and size in the master's row, as an import does.
    static void describe(const Version& v)
    {
        const Master m(v->imageMaster());
        ASSERT_EQ(wait(m->cameraReaderAsset()), 0);
        ASSERT_EQ(wait(m->exifAsset()), 0);
        ASSERT_EQ(m->updateProperties(), 0);
    }
    static double exposureOf(const Settings* settings)
    {
        const SettingsLayer* base = settings->layerByID(0);
        return base && base->options ? base->options->getDouble(QStringLiteral("exposureval")) : 0.0;
    }
    // A version, run, with its settings loaded.
    Version ready(const QString& name = QStringLiteral("photo.jpg"))
    {
        const Version v = jpegVersion(name);
        EXPECT_EQ(wait(v), 0);
        describe(v);
        EXPECT_EQ(wait(v->settingsAsset()), 0);
        return v;
    }
};

TEST_F(VersionRenderTest, StacksPerLevelAndKindWithTheirRenderers)
{
    VersionAsset::installHealingRenderer(
        [](const AssetPtr<TileStack>& stack) -> Asset* { return new ReadyChild(stack, tasktest::plainAllocator()); });
    struct Case
    {
        const char* file;
        QByteArray bytes;
        const char* source; // the level-0 source renderer, or none
    } cases[] = {
        {"photo.jpg", cameratest::makeJpeg(96, 64), "JpegRenderer"},
        {"raw.dng", dngtest::dngBytes(dngtest::DngOptions()), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Version v = versionOf(QLatin1String(c.file), c.bytes);
        ASSERT_EQ(wait(v), 0);
        describe(v);
        const AssetPtr<TileStack> cropped(v->tileStack(0, true));
        const AssetPtr<TileStack> uncropped(v->tileStack(0, false));
        ASSERT_TRUE(cropped);
        ASSERT_TRUE(uncropped);
        EXPECT_NE(cropped, uncropped);
        EXPECT_EQ(BaseAssetPtr(v->tileStack(0)), BaseAssetPtr(cropped));
        EXPECT_EQ(v->tileStack(0, false), BaseAssetPtr(uncropped));
        const AssetPtr<TileStack> reduced(v->tileStack(2, true));
        for (const char* source : {"JpegRenderer", "TiffRenderer"}) {
            const bool expected = c.source && qstrcmp(source, c.source) == 0;
            EXPECT_EQ(bool(cropped->childAsset(QLatin1String(source))), expected) << source;
            EXPECT_EQ(bool(uncropped->childAsset(QLatin1String(source))), expected) << source;
            EXPECT_FALSE(reduced->childAsset(QLatin1String(source))) << source;
        }
        for (const AssetPtr<TileStack>& stack : {cropped, uncropped, reduced})
            EXPECT_TRUE(stack->childAsset(QStringLiteral("HealingRenderer")));
    }
}

TEST_F(VersionRenderTest, NestedStackRequestWhileTheGuiWaitsForSettingsIsServed)
{
    const Version v = jpegVersion();
    ASSERT_EQ(wait(v), 0);
    ASSERT_FALSE(v->settingsAsset()->valid());
    BaseAssetPtr nested;
    // Runs inside the nested event loop of the first request's wait.
    QTimer::singleShot(0, [&] { nested = v->tileStack(1, true); });
    const BaseAssetPtr outer = v->tileStack(0, true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(outer);
    EXPECT_TRUE(tasktest::waitUntil([&] {
        QCoreApplication::processEvents();
        return bool(nested);
    }));
}

TEST_F(VersionRenderTest, OneSnapshotUntilAChangeIsApplied)
{
    const Version v = ready();
    ProcessingSettings* first = v->processingSettingsAcquire();
    EXPECT_EQ(v->processingSettingsAcquire(), first);
    EXPECT_EQ(v->snapshotUsers(first), 2);
    v->processingSettingsRelease(first);
    v->processingSettingsRelease(first);
    EXPECT_EQ(v->snapshot, first) << "an unused current snapshot stays";
    v->processingSettingsRelease(nullptr);

    ProcessingSettings* held = v->processingSettingsAcquire();
    auto change = baseChange("exposureval", 1.0);
    // Without requestors the change is applied before the call returns.
    EXPECT_TRUE(v->settingsAsset()->changeSettings(change.get()));
    EXPECT_EQ(v->firstChangedStep, INT_MAX);
    ProcessingSettings* fresh = v->processingSettingsAcquire();
    EXPECT_NE(fresh, held);
    EXPECT_EQ(exposureOf(fresh), 1.0);
    EXPECT_EQ(exposureOf(held), 0.0);
    v->processingSettingsRelease(held);
    v->processingSettingsRelease(fresh);
    EXPECT_EQ(v->snapshot, fresh);

    // Curve tables are marked stale by the first snapshot after a curves
    // change only.
    v->staleCurveTables.insert(3, false);
    auto curves = curvesOn();
    v->settingsAsset()->changeSettings(curves.get());
    v->processingSettingsRelease(v->processingSettingsAcquire());
    EXPECT_TRUE(v->staleCurveTables.value(3));
    v->staleCurveTables[3] = false;
    v->processingSettingsRelease(v->processingSettingsAcquire());
    EXPECT_FALSE(v->staleCurveTables.value(3));
    tasktest::drainNotifications();
}

TEST_F(VersionRenderTest, ChangesAccumulateTheFirstTouchedStepUntilApplied)
{
    const int clone = step("CloneLayer");
    ASSERT_GE(clone, 0);
    struct Case
    {
        const char* what;
        std::function<std::unique_ptr<Settings>()> change;
        int expected; // -1: nothing to do
    };
    const Case cases[] = {
        {"base exposure", [] { return baseChange("exposureval", 0.3); }, step("Exposure")},
        {"empty", [] { return std::make_unique<Settings>(false); }, -1},
        {"an option of layer 1, of a late filter",
         [] {
             auto change = std::make_unique<Settings>(true);
             auto* layer = new SettingsLayer(new OptionList(true), *new QMap<int, SettingsRegion*>());
             layer->layerId = 1;
             layer->options->setDouble(QStringLiteral("exposureval"), 0, 0.1);
             change->addLayer(layer);
             return change;
         },
         clone},
        {"a removed layer",
         [] {
             auto change = std::make_unique<Settings>(false);
             change->delLayers.append(1);
             return change;
         },
         clone},
        {"a reset keeps an earlier base step",
         [] {
             auto change = baseChange("exposureval", 0.0);
             change->fullRefresh = true;
             return change;
         },
         std::min(clone, step("Exposure"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Version v = ready(QString::fromLatin1(c.what).replace(' ', '_') + ".jpg");
        LateRequestor requestor;
        requestor.addAsset(v, 0);
        v->setModified(false);
        auto change = c.change();
        EXPECT_EQ(v->settingsChanged(change.get()), c.expected >= 0);
        EXPECT_EQ(v->isModified(), c.expected >= 0);
        EXPECT_EQ(v->firstChangedStep, c.expected >= 0 ? c.expected : INT_MAX);
        requestor.answer();
        EXPECT_EQ(v->firstChangedStep, INT_MAX);
        requestor.removeAsset(v);
    }
}

TEST_F(VersionRenderTest, ChangesDuringOneWaitAreAppliedOnceWithOneNewSnapshot)
{
    const Version v = ready();
    const AssetPtr<TileStack> stack(v->tileStack(0, true));
    ProcessingSettings* before = v->processingSettingsAcquire();
    LateRequestor requestor;
    requestor.addAsset(v, 0);
    int started = 0;
    for (int i = 1; i <= 100; ++i) {
        auto change = i % 2 ? baseChange("exposureval", i / 100.0) : curvesOn();
        started += v->settingsAsset()->changeSettings(change.get()) ? 1 : 0;
    }
    EXPECT_EQ(started, 1);
    EXPECT_EQ(requestor.asked, 1);
    EXPECT_EQ(v->snapshot, before) << "nothing applied while the requestor holds back";
    requestor.answer();
    // The stack took the new snapshot when it was told to render again.
    ProcessingSettings* after = v->processingSettingsAcquire();
    EXPECT_NE(after, before);
    EXPECT_EQ(v->snapshotUsers(after), 2) << "the stack holds it too";
    EXPECT_EQ(exposureOf(after), 0.99);
    v->processingSettingsRelease(before);
    v->processingSettingsRelease(after);
    requestor.removeAsset(v);
    tasktest::drainNotifications();
}

// Eight threads take and give back snapshots while the GUI thread changes
// the settings: every user holds a snapshot that is not deleted under it,
// and whatever one user holds stays unchanged.
TEST_F(VersionRenderTest, SnapshotsHeldByWorkersSurviveChanges)
{
    const Version v = ready();
    std::atomic<bool> stop{false};
    std::atomic<int> mismatches{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 8; ++t)
        workers.emplace_back([&, t] {
            std::mt19937 random(1000 + t);
            while (!stop.load()) {
                ProcessingSettings* s = v->processingSettingsAcquire();
                const double seen = exposureOf(s);
                std::this_thread::yield();
                if (exposureOf(s) != seen)
                    mismatches.fetch_add(1);
                if (random() % 4 == 0)
                    std::this_thread::yield();
                v->processingSettingsRelease(s);
            }
        });
    for (int i = 0; i < 200; ++i) {
        auto change = baseChange("exposureval", i / 10.0);
        v->settingsAsset()->changeSettings(change.get());
    }
    stop = true;
    for (std::thread& w : workers)
        w.join();
    EXPECT_EQ(mismatches.load(), 0);
    ProcessingSettings* last = v->processingSettingsAcquire();
    EXPECT_EQ(exposureOf(last), 19.9);
    EXPECT_EQ(v->snapshotUsers(last), 1);
    v->processingSettingsRelease(last);
    tasktest::drainNotifications();
}

// Seeded runs of takes, gives back and applied changes, against a model of
// who holds what: replaced snapshots stay whole while held, whatever their
// number (also once more are held than the version counts per lane), and
// every snapshot's user count is the number of holds on it.
TEST_F(VersionRenderTest, HeldSnapshotsKeepTheirSettingsAndCountsAcrossChanges)
{
    const Version v = ready();
    std::mt19937 random(20261218);
    std::vector<std::pair<ProcessingSettings*, double>> held;
    double exposure = 0.0;
    for (int op = 0; op < 400; ++op) {
        const unsigned what = random() % 8;
        if (what < 3) {
            ProcessingSettings* s = v->processingSettingsAcquire();
            ASSERT_EQ(exposureOf(s), exposure);
            held.emplace_back(s, exposure);
        } else if (what < 6 && !held.empty()) {
            const size_t index = random() % held.size();
            v->processingSettingsRelease(held[index].first);
            held.erase(held.begin() + std::ptrdiff_t(index));
        } else if (what == 7) {
            exposure = op / 100.0;
            auto change = baseChange("exposureval", exposure);
            v->settingsAsset()->changeSettings(change.get());
        }
        for (const auto& [s, value] : held) {
            ASSERT_EQ(exposureOf(s), value) << op;
            const auto holds = std::count_if(held.begin(), held.end(), [s = s](const auto& h) { return h.first == s; });
            ASSERT_EQ(v->snapshotUsers(s), int(holds)) << op;
        }
    }
    for (const auto& hold : held)
        v->processingSettingsRelease(hold.first);
    ProcessingSettings* last = v->processingSettingsAcquire();
    EXPECT_EQ(exposureOf(last), exposure);
    EXPECT_EQ(v->snapshotUsers(last), 1);
    v->processingSettingsRelease(last);
    tasktest::drainNotifications();
}

} // namespace

namespace {

// Records what an applied change or a display change did to the children.
class VersionEffectsTest : public VersionRenderTest
{
protected:
    void SetUp() override
    {
        VersionRenderTest::SetUp();
        for (VersionAsset::ChildSlot slot : {VersionAsset::ThumbSlot, VersionAsset::ThumbJpegSlot,
                                             VersionAsset::PreviewSlot, VersionAsset::PerfectlyClearSlot,
                                             VersionAsset::PluginDataSlot})
            VersionAsset::installChild(slot, [this](const AssetPtr<VersionAsset>& v) -> Asset* {
                ++made;
                return new ReadyChild(v, tasktest::plainAllocator());
            });
        VersionAsset::installThumbReset(
            [this](const BaseAssetPtr&, VersionAsset::ThumbChangeType type) { thumbResets.append(type); });
        VersionAsset::installPreviewReset([this](const BaseAssetPtr&) { ++previewResets; });
        VersionAsset::installPluginDataInvalidate([this](const BaseAssetPtr&, int step) { pluginSteps.append(step); });
    }
    void TearDown() override
    {
        for (int slot = 0; slot < VersionAsset::ChildSlotCount; ++slot)
            VersionAsset::installChild(VersionAsset::ChildSlot(slot), {});
        VersionAsset::installThumbReset({});
        VersionAsset::installPreviewReset({});
        VersionAsset::installPluginDataInvalidate({});
        VersionRenderTest::TearDown();
    }
    int made = 0;
    QList<int> thumbResets;
    int previewResets = 0;
    QList<int> pluginSteps;
};

TEST_F(VersionEffectsTest, AppliedChangesDropOnlyWhatTheTouchedStepsDerive)
{
    struct Case
    {
        const char* option;
        const char* stage;
        bool analysisKept;
    } cases[] = {{"exposureval", "Exposure", false}, {"sharpensense", "Sharpen", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        const Version v = ready(QLatin1String(c.option) + QStringLiteral(".jpg"));
        const BaseAssetPtr analysis = v->perfectlyClear();
        v->preview();
        v->pluginData();
        thumbResets.clear();
        pluginSteps.clear();
        previewResets = 0;
        auto change = std::make_unique<Settings>(true);
        OptionList* options = change->layerByID(0)->options;
        if (!options->setDouble(QLatin1String(c.option), 0, 1.0))
            options->setInt(QLatin1String(c.option), 0, 9);
        ASSERT_TRUE(options->contains(QLatin1String(c.option), 0));
        EXPECT_TRUE(v->settingsChanged(change.get()));
        EXPECT_EQ(bool(v->existingChild(VersionAsset::PerfectlyClearSlot)), c.analysisKept);
        EXPECT_EQ(thumbResets, QList<int>({VersionAsset::ThumbRequestorsReady}));
        EXPECT_EQ(previewResets, 1);
        EXPECT_EQ(pluginSteps, QList<int>({step(c.stage)}));
        tasktest::drainNotifications();
    }
}

// Changes that arrive while the requestors hold the version back are applied
// together, from the first step any of them touches; a snapshot built in
// the meantime or afterwards marks the curve tables stale exactly when a
// curves change came since the last snapshot was built.
TEST_F(VersionEffectsTest, ChangesHeldBackByAWaitApplyFromTheirFirstStep)
{
    const char* const names[] = {"exposureval", "sharpensense", "curveson", "rotateangle",
                                 "whitered",    "sat",          "fillamount", "rating"};
    const OptionList defaults(true);
    const OptionTable* table = defaults.constTable();
    const auto nodeOf = [&](const char* name) {
        return table->node(table->lookUp(defaults.idFromName(QLatin1String(name), 0), 0));
    };
    const auto stepOf = [&](const char* name) {
        const QString stage = nodeOf(name)->step;
        const int at = stage.isEmpty() ? -1 : step(stage.toLatin1().constData());
        return at < 0 ? INT_MAX : at;
    };
    const auto changeOf = [](const char* name, int value) {
        auto change = std::make_unique<Settings>(true);
        OptionList* options = change->layerByID(0)->options;
        const QString option = QLatin1String(name);
        if (!options->setDouble(option, 0, value / 10.0) && !options->setInt(option, 0, value))
            options->setBool(option, 0, value % 2 != 0);
        EXPECT_TRUE(options->contains(option, 0)) << name;
        return change;
    };

    const Version v = ready();
    const BaseAssetPtr data = v->pluginData();
    v->staleCurveTables.insert(3, false);
    LateRequestor requestor;
    requestor.addAsset(v, 0);
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    bool curvesSinceBuild = false;
    for (int round = 0; round < 30; ++round) {
        pluginSteps.clear();
        int expected = INT_MAX;
        const int changes = 1 + int(random() % 8);
        for (int i = 0; i < changes; ++i) {
            const char* name = names[random() % (sizeof names / sizeof *names)];
            auto change = changeOf(name, int(random() % 100));
            v->settingsAsset()->changeSettings(change.get());
            expected = std::min(expected, stepOf(name));
            curvesSinceBuild = curvesSinceBuild || nodeOf(name)->group == QObject::tr("Curves");
            if (random() % 4 == 0) {
                // A tile asks for the settings meanwhile.
                const bool builds = v->snapshot == nullptr;
                v->processingSettingsRelease(v->processingSettingsAcquire());
                if (builds) {
                    ASSERT_EQ(v->staleCurveTables.value(3), curvesSinceBuild) << "round " << round;
                    v->staleCurveTables[3] = false;
                    curvesSinceBuild = false;
                }
            }
        }
        requestor.answer();
        ASSERT_EQ(pluginSteps, expected == INT_MAX ? QList<int>() : QList<int>({expected})) << "round " << round;
        ASSERT_EQ(v->firstChangedStep, INT_MAX);
        tasktest::drainNotifications();
    }
    requestor.removeAsset(v);
}

TEST_F(VersionEffectsTest, DisplayChangesAndWrittenThumbnails)
{
    const Version v = ready();
    const AssetPtr<TileStack> stack(v->tileStack(0, true));
    ProcessingSettings* current = v->processingSettingsAcquire();
    const int revision = stack->revision();
    v->doGuiSettingsChanged();
    EXPECT_EQ(stack->revision(), revision + 1);
    EXPECT_EQ(v->snapshot, current) << "a display change keeps the settings snapshot";
    EXPECT_TRUE(thumbResets.isEmpty());
    v->processingSettingsRelease(current);

    // No thumbnail yet: writing one still makes and resets it.
    const BaseAssetPtr oldJpeg = v->thumbJpeg();
    v->invalidateThumb(VersionAsset::ThumbWritten);
    EXPECT_EQ(thumbResets, QList<int>({VersionAsset::ThumbWritten}));
    EXPECT_TRUE(v->existingChild(VersionAsset::ThumbSlot));
    EXPECT_NE(v->thumbJpeg(), oldJpeg) << "the stored JPEG is read again";

    // The allocator's services skip what is not alive and announce to the
    // live ones.
    versions()->doGuiSettingsChanged();
    EXPECT_EQ(stack->revision(), revision + 2);
    v->setModified(false);
    Settings change(true);
    change.layerByID(0)->options->setDouble(QStringLiteral("exposureval"), 0, 2.0);
    versions()->fakeSettingsChange({}, &change);
    versions()->fakeSettingsChange({DbID(m_catalog, 888888)}, &change);
    EXPECT_FALSE(v->isModified());
    EXPECT_FALSE(versions()->isRegistered(DbID(m_catalog, 888888)));
    versions()->fakeSettingsChange({v->id()}, &change);
    EXPECT_TRUE(v->isModified());
    tasktest::drainNotifications();
}

} // namespace
