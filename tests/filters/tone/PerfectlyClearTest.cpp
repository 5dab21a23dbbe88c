// The automatic correction through real tile stacks: the statistics asset
// measuring the image before the stage, and the stage handing tiles to the
// kit. The kit's calls can be replaced to watch or fail them.
#include "FilterTestSupport.h"
#include "../GeometryRig.h"
#include "RawPipeSupport.h"
#include "RegionTestSupport.h"
#include "SceneSupport.h"
#include "TaskTestSupport.h"

#include "core/base/BError.h"
#include "filters/tone/PerfectlyClearAsset.h"
#include "filters/tone/PerfectlyClearFilter.h"
#include "options/FactoryOptionTable.h"
#include "options/OptionList.h"
#include "pipe/stages/TileProcessingRect.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "tasks/threads/AutoUser.h"
#include "tasks/requests/BackgroundRequestor.h"
#include "tasks/memory/MemoryManager.h"
#include "tasks/threads/TMRequestor.h"

#include <gtest/gtest.h>

#include <QMap>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>

using filtertest::Planes;

namespace {

// ---------------------------------------------------------------- rig

// The shared function source, counting its runs; it can fail, and `onRun`
// is called once the pixels are made.
class CountingSource : public filtertest::FunctionSource
{
public:
    using Sample = std::function<quint16(int k, int x, int y)>;
    CountingSource(QSize size, Sample sample)
    {
        full = size;
        value = std::move(sample);
    }
    void run(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile) override
    {
        ++runs;
        if (failing)
            THROW_BERROR(QStringLiteral("no pixels"), BError::eGeneric);
        filtertest::FunctionSource::run(settings, pipe, tile);
        if (onRun)
            onRun();
    }

    std::atomic<int> runs{0};
    std::atomic<bool> failing{false};
    std::function<void()> onRun;
};

class CorrectionVersion : public filtertest::RawVersion
{
public:
    BaseAssetPtr asset() const override { return self; }
    BaseAssetPtr masterAsset() const override { return master; }
    BaseAssetPtr tileStack(int mip, bool crop) override { return stacks[crop].value(mip); }
    BaseAssetPtr perfectlyClear(bool crop) override { return analyses[crop]; }

    BaseAssetPtr self{new filtertest::ReadyAsset};
    BaseAssetPtr master{new filtertest::ReadyAsset};
    QMap<int, BaseAssetPtr> stacks[2];
    BaseAssetPtr analyses[2];
};

// The source, then the stage; the version never goes (stacks kept by their
// allocator may outlive the rig).
struct Rig
{
    Rig(QSize full, CountingSource::Sample sample) : source(full, std::move(sample))
    {
        MemoryManager::instance();
        pipeline.addFilter(&source, ImagePipeline::eEnd, QString());
        pipeline.addFilter(&stage, ImagePipeline::eEnd, QString());
        pipeline.numberSteps();
    }
    ~Rig()
    {
        for (bool crop : {false, true}) {
            version.analyses[crop] = BaseAssetPtr();
            version.stacks[crop].clear();
        }
    }
    // New stacks at every level and a new analysis of the source's output.
    AssetPtr<PerfectlyClearAsset> build(bool crop = true)
    {
        version.analyses[crop] = BaseAssetPtr();
        for (int mip = 0; mip < 5; ++mip)
            version.stacks[crop][mip] = BaseAssetPtr(new TileStack(pipeline, nullptr, &version, mip, crop));
        AssetPtr<PerfectlyClearAsset> analysis(new PerfectlyClearAsset(&version, 0, crop));
        version.analyses[crop] = analysis;
        return analysis;
    }
    AssetPtr<TileStack> stack(int mip, bool crop = true) { return AssetPtr<TileStack>(version.stacks[crop].value(mip)); }
    // Every tile of a level's last step, rendered on the workers.
    Planes render(int mip, bool crop = true)
    {
        const AssetPtr<TileStack> s = stack(mip, crop);
        tiles = s->tilesIn(QRect(QPoint(0, 0), s->size()));
        filtertest::renderTiles(tiles);
        return filtertest::gather(tiles, s->size());
    }
    void enable(int tint = -1)
    {
        version.configure = [tint](Settings& s) {
            OptionList* o = s.layerByID(0)->options;
            o->setBool(FactoryOption::pcenabled, 0, true, false);
            if (tint >= 0)
                o->setInt(FactoryOption::pctintmeta, 0, tint, false);
        };
    }

    CountingSource source;
    PerfectlyClearFilter stage;
    ImagePipeline pipeline;
    CorrectionVersion& version = *new CorrectionVersion;
    QList<AssetPtr<StackTile>> tiles;
};

// Waits for an asset from the test thread; its completion code.
int gather(const BaseAssetPtr& asset)
{
    TMRequestor requestor;
    requestor.setBasePriority(BackgroundRequestor::kBasePriority);
    requestor.addTask(asset.get(), 0);
    int error;
    {
        AutoUser user;
        error = asset->waitBlock(user);
    }
    requestor.removeTask(asset.get(), true);
    return error;
}

// Replaces the kit's calls for its lifetime.
class CallsScope
{
public:
    explicit CallsScope(const PerfectlyClearCalls& calls) { PerfectlyClearCalls::install(calls); }
    ~CallsScope() { PerfectlyClearCalls::install(PerfectlyClearCalls()); }
};

// Debug lines written meanwhile, from any thread.
class LogCapture
{
public:
    LogCapture()
    {
        std::lock_guard<std::mutex> locker(s_lock);
        s_lines = &m_lines;
        m_previous = qInstallMessageHandler(&handler);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        std::lock_guard<std::mutex> locker(s_lock);
        s_lines = nullptr;
    }
    QStringList lines()
    {
        std::lock_guard<std::mutex> locker(s_lock);
        return m_lines;
    }

private:
    static void handler(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        std::lock_guard<std::mutex> locker(s_lock);
        if (s_lines)
            s_lines->append(message);
    }
    static std::mutex s_lock;
    static QStringList* s_lines;
    QStringList m_lines;
    QtMessageHandler m_previous;
};
std::mutex LogCapture::s_lock;
QStringList* LogCapture::s_lines = nullptr;

quint16 hashed(int k, int x, int y)
{
    return filtertest::hashedSample(77, k, x, y);
}

// What the stage handed to the kit, for the calls that record it.
struct Applied
{
    int left, top;
    float statisticsScale, levelScale;
    int tintOn, tintType;
    QRect region;
    PerfectlyClearVariables variables;
};
std::mutex s_appliedLock;
QList<Applied> s_applied;
// The first sample of every blob measured.
QList<int> s_measuredBlue;

int recordingApply(PerfectlyClearImageTransfer* t, void*, void*, int left, int top, float statisticsScale,
                   float levelScale, int tintOn, int tintType, float tintScale, int vibrancyOn, int vibrancyLevel,
                   int autoStrengthOn, int autoStrengthTarget, int autoStrengthCeiling, int* warnings, int contrastOn,
                   float contrastDegree, CONTRASTMODE contrastMode, int blackEnhance, BIASCURVE skinToneBias,
                   float biasScale, int sharpenOn, float sharpenScale, int skinToneOn, SKINTONEVERSION,
                   float skinToneScale, int dcfOn, DCFMODE dcfMode, int diffusion, PCProgress progress,
                   void* callerData)
{
    Applied a;
    a.left = left, a.top = top, a.statisticsScale = statisticsScale, a.levelScale = levelScale;
    a.tintOn = tintOn, a.tintType = tintType;
    a.region = static_cast<PCCallerData_tag*>(callerData)->region;
    PerfectlyClearVariables& v = a.variables;
    v.tintScale = tintScale, v.vibrancyOn = vibrancyOn, v.vibrancyLevel = vibrancyLevel;
    v.autoStrengthOn = autoStrengthOn, v.autoStrengthTarget = autoStrengthTarget;
    v.autoStrengthCeiling = autoStrengthCeiling, v.contrastOn = contrastOn, v.contrastDegree = contrastDegree;
    v.contrastMode = contrastMode, v.blackEnhance = blackEnhance, v.skinToneBias = skinToneBias;
    v.biasScale = biasScale, v.sharpenOn = sharpenOn, v.sharpenScale = sharpenScale, v.skinToneOn = skinToneOn;
    v.skinToneScale = skinToneScale, v.dcfOn = dcfOn, v.dcfMode = dcfMode, v.diffusion = diffusion;
    // The warning slot is zeroed beforehand, and the kit is never asked to stop.
    EXPECT_EQ(*warnings, 0);
    EXPECT_EQ(progress(1, 2, callerData), 0);
    // Inverted, so that a test sees which samples came back.
    for (unsigned char* plane : {t->red, t->green, t->blue})
        for (int i = 0; i < t->height * t->width; ++i)
            reinterpret_cast<quint16*>(plane)[i] = quint16(65535 - reinterpret_cast<quint16*>(plane)[i]);
    std::lock_guard<std::mutex> locker(s_appliedLock);
    s_applied.append(a);
    return 0;
}

QList<Applied> takeApplied()
{
    std::lock_guard<std::mutex> locker(s_appliedLock);
    QList<Applied> applied = s_applied;
    s_applied.clear();
    return applied;
}

PerfectlyClearVariables unusualVariables()
{
    PerfectlyClearVariables v;
    v.tintScale = 0.25f, v.vibrancyOn = false, v.vibrancyLevel = 8, v.autoStrengthOn = false;
    v.autoStrengthTarget = 2, v.autoStrengthCeiling = 40, v.contrastOn = false, v.contrastDegree = 0.5f;
    v.contrastMode = 0, v.blackEnhance = 30, v.skinToneBias = 2, v.biasScale = 0.75f, v.sharpenOn = true;
    v.sharpenScale = 1.25f, v.skinToneOn = true, v.skinToneScale = 0.5f, v.dcfOn = true, v.dcfMode = 1;
    v.diffusion = true;
    return v;
}

quint16 at(BImage* image, int k, int x, int y)
{
    return filtertest::sample(image, k, x, y);
}

} // namespace

// ---------------------------------------------------------------- values

TEST(PerfectlyClearVariables, EveryFieldCountsAndNaNAlwaysDiffers)
{
    const PerfectlyClearVariables base;
    PerfectlyClearVariables copy = base;
    EXPECT_FALSE(copy != base);
    const std::vector<std::function<void(PerfectlyClearVariables&)>> changes = {
        [](auto& v) { v.tintOn = true; },          [](auto& v) { v.tintType = 0; },
        [](auto& v) { v.tintScale = 0.5f; },       [](auto& v) { v.vibrancyOn = false; },
        [](auto& v) { v.vibrancyLevel = 4; },      [](auto& v) { v.autoStrengthOn = false; },
        [](auto& v) { v.autoStrengthTarget = 0; }, [](auto& v) { v.reserved = 1; },
        [](auto& v) { v.autoStrengthCeiling = 64; }, [](auto& v) { v.contrastOn = false; },
        [](auto& v) { v.contrastDegree = 0.9f; },  [](auto& v) { v.contrastMode = 0; },
        [](auto& v) { v.blackEnhance = 11; },      [](auto& v) { v.sharpenOn = true; },
        [](auto& v) { v.sharpenScale = 0.6f; },    [](auto& v) { v.skinToneOn = true; },
        [](auto& v) { v.skinToneScale = 0.7f; },   [](auto& v) { v.skinToneBias = 1; },
        [](auto& v) { v.biasScale = 0.9f; },       [](auto& v) { v.dcfOn = true; },
        [](auto& v) { v.dcfMode = 1; },            [](auto& v) { v.diffusion = true; },
    };
    for (size_t i = 0; i < changes.size(); ++i) {
        PerfectlyClearVariables v;
        changes[i](v);
        EXPECT_TRUE(v != base) << "field " << i + 1;
        PerfectlyClearVariables again = v;
        EXPECT_FALSE(again != v) << "field " << i + 1;
    }
    PerfectlyClearVariables nan;
    nan.contrastDegree = std::numeric_limits<float>::quiet_NaN();
    const PerfectlyClearVariables same = nan;
    EXPECT_TRUE(same != nan);
}

TEST(PerfectlyClearData, TintOptionBecomesTheKitsTintType)
{
    const std::pair<int, int> cases[] = {{0, 0}, {1, 2}, {2, 3}, {3, 3}, {-1, 3}, {100, 3}};
    for (const auto& c : cases)
        EXPECT_EQ(PerfectlyClearData::mapTintOption(c.first), c.second) << c.first;
}

TEST(PerfectlyClearData, ProgressAsksToStopOnlyForASetFlag)
{
    bool flag = false;
    PCCallerData_tag data;
    EXPECT_EQ(perfectlyClearProgress(1, 2, nullptr), 0);
    EXPECT_EQ(perfectlyClearProgress(1, 2, &data), 0);
    data.cancel = &flag;
    EXPECT_EQ(perfectlyClearProgress(1, 2, &data), 0);
    flag = true;
    EXPECT_EQ(perfectlyClearProgress(1, 2, &data), 1);
}

// ---------------------------------------------------------------- statistics

TEST(PerfectlyClearStatistics, MeasuresTheHighestLevelWithHalfAMillionPixels)
{
    struct Case
    {
        QSize full;
        int mip;
        QSize region;
    };
    const Case cases[] = {
        {{6000, 4000}, 2, {1500, 1000}}, // 24 M, 6 M, 1.5 M, 375 k, 93,750
        {{700, 700}, 0, {700, 700}},     // no level qualifies
        {{2000, 1000}, 1, {1000, 500}},  // exactly 500,000 at level 1
        {{1999, 1000}, 0, {1999, 1000}}, // 499,500 at level 1
    };
    for (const Case& c : cases) {
        Rig rig(c.full, hashed);
        const AssetPtr<PerfectlyClearAsset> analysis = rig.build(false);
        EXPECT_EQ(analysis->mip(), c.mip) << c.full.width() << "x" << c.full.height();
        EXPECT_EQ(analysis->region(), QRect(QPoint(0, 0), c.region)) << c.full.width() << "x" << c.full.height();
        EXPECT_FALSE(analysis->crop());
        EXPECT_FALSE(analysis->valid());
        EXPECT_EQ(analysis->statistics(), nullptr);
    }
}

TEST(PerfectlyClearStatistics, StepsOutsideThePipeMeasureItsLastStep)
{
    Rig rig(QSize(64, 64), hashed);
    rig.build();
    const std::pair<int, int> cases[] = {{-1, 1}, {0, 0}, {1, 1}, {2, 1}, {50, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(AssetPtr<PerfectlyClearAsset>(new PerfectlyClearAsset(&rig.version, c.first, true))->step(), c.second)
            << c.first;
}

// The blob holds the region pixel for pixel in blue, green, red order,
// gathered across tiles whose grid does not divide the image.
TEST(PerfectlyClearStatistics, BlobHoldsTheImageAcrossTiles)
{
    filtertest::TileSizeScope scope(96, 64, 3);
    Rig rig(QSize(250, 170), hashed);
    const AssetPtr<PerfectlyClearAsset> analysis = rig.build();
    const AssetPtr<TileStack> stack = rig.stack(0);
    QList<AssetPtr<StackTile>> tiles = stack->tilesIn(QRect(0, 0, 250, 170), 0);
    filtertest::renderTiles(tiles);
    TileProcessingRect rect(tiles, QSize(96, 64), 3);
    PCCallerData_tag data;
    data.tiles = &rect;
    data.region = QRect(0, 0, 250, 170);
    PERFECTLYCLEARIMAGEBLOB blob;
    ASSERT_EQ(PerfectlyClearFilter::copyToPfcImage(&blob, data), 0);
    EXPECT_EQ(blob.format, 1);
    EXPECT_EQ(blob.width, 250);
    EXPECT_EQ(blob.height, 170);
    EXPECT_EQ(blob.rowBytes, 1500);
    const auto* samples = static_cast<const quint16*>(blob.data);
    int wrong = 0;
    for (int y = 0; y < 170; ++y)
        for (int x = 0; x < 250; ++x)
            for (int c = 0; c < 3; ++c)
                wrong += samples[(y * 250 + x) * 3 + c] != hashed(2 - c, x, y);
    std::free(blob.data);
    EXPECT_EQ(wrong, 0);
}

TEST(PerfectlyClearStatistics, GathersOnceAndKeepsStatisticsWhenTheVariablesChange)
{
    Rig rig(QSize(300, 200), hashed);
    const AssetPtr<PerfectlyClearAsset> analysis = rig.build();
    ASSERT_EQ(gather(analysis), 0);
    ASSERT_TRUE(analysis->valid());
    PCIMAGEPARAM* statistics = analysis->statistics();
    ASSERT_NE(statistics, nullptr);
    const int runs = rig.source.runs.load();
    EXPECT_GT(runs, 0);

    const PerfectlyClearVariables v = unusualVariables();
    analysis->setPerfectlyClearVariables(v);
    EXPECT_FALSE(analysis->perfectlyClearVariables() != v);
    EXPECT_TRUE(analysis->valid());
    EXPECT_EQ(analysis->statistics(), statistics);
    EXPECT_EQ(gather(analysis), 0);
    EXPECT_EQ(rig.source.runs.load(), runs); // nothing measured again
}

// Each failure leaves the asset invalid with error 1024 and the statistics
// null, logs why, and a later request measures again.
TEST(PerfectlyClearStatistics, FailuresAreReportedAndALaterRequestMeasuresAgain)
{
    struct Case
    {
        const char* name;
        PerfectlyClearCalls calls;
        const char* log;
    };
    PerfectlyClearCalls none, throwing, noMemory;
    none.calcImageBlobParam = [](void*, PCProgress, void*) -> PCIMAGEPARAM* { return nullptr; };
    throwing.calcImageBlobParam = [](void*, PCProgress, void*) -> PCIMAGEPARAM* { throw std::runtime_error("kit"); };
    noMemory.allocate = [](size_t) -> void* { return nullptr; };
    const Case cases[] = {
        {"no result", none, "PerfectlyClearData::gatherStatistics CalcImageBlobParam returned NULL"},
        {"kit throws", throwing, "PerfectlyClearData::gatherStatistics CalcImageBlobParam error"},
        {"no memory", noMemory, "PerfectlyClearData - Couldn't copyToPfcImage"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(QSize(200, 120), hashed);
        const AssetPtr<PerfectlyClearAsset> analysis = rig.build();
        {
            CallsScope scope(c.calls);
            LogCapture log;
            EXPECT_EQ(gather(analysis), BError::eStatisticsMismatch);
            EXPECT_FALSE(analysis->valid());
            EXPECT_EQ(analysis->statistics(), nullptr);
            EXPECT_TRUE(log.lines().contains(QLatin1String(c.log))) << log.lines().join('|').toStdString();
            EXPECT_TRUE(log.lines().contains(QStringLiteral("Perfectly Clear - statistics gathering failed")));
        }
        EXPECT_EQ(gather(analysis), 0);
        EXPECT_TRUE(analysis->valid());
        EXPECT_NE(analysis->statistics(), nullptr);
    }
}

TEST(PerfectlyClearStatistics, MissingVersionMasterOrPixelsFailTheAsset)
{
    {
        LogCapture log;
        AssetPtr<PerfectlyClearAsset> orphan(new PerfectlyClearAsset(nullptr, 0, true));
        EXPECT_EQ(gather(orphan), BError::eStatisticsMismatch);
        EXPECT_TRUE(log.lines().contains(QStringLiteral("Perfectly Clear statistics can't validate version")));
    }
    {
        Rig rig(QSize(100, 100), hashed);
        const AssetPtr<PerfectlyClearAsset> analysis = rig.build();
        rig.version.master = BaseAssetPtr();
        LogCapture log;
        EXPECT_EQ(gather(analysis), BError::eStatisticsMismatch);
        EXPECT_TRUE(log.lines().contains(QStringLiteral("Perfectly Clear statistics can't validate image master")));
    }
    {
        // A failed tile hands its code on; the tiles are let go.
        Rig rig(QSize(100, 100), hashed);
        const AssetPtr<PerfectlyClearAsset> analysis = rig.build();
        rig.source.failing = true;
        EXPECT_EQ(gather(analysis), int(StackTile::eFailed));
        EXPECT_FALSE(analysis->valid());
        rig.source.failing = false;
        EXPECT_EQ(gather(analysis), 0);
    }
}

// Settings that change while the tiles are rendered make the asset measure
// the image of the new settings, never leave it valid without statistics.
TEST(PerfectlyClearStatistics, SettingsChangeWhileMeasuringMeasuresTheNewImage)
{
    std::atomic<int> generation{1};
    Rig rig(QSize(120, 80), [&generation](int k, int x, int y) {
        return quint16(generation.load() * 10000 + k * 1000 + (x + y) % 100);
    });
    const AssetPtr<PerfectlyClearAsset> analysis = rig.build();
    std::mutex lock;
    std::condition_variable changed;
    bool held = false, released = false;
    rig.source.onRun = [&] {
        std::unique_lock<std::mutex> locker(lock);
        if (held)
            return;
        held = true;
        changed.notify_all();
        changed.wait(locker, [&] { return released; });
    };
    PerfectlyClearCalls watching;
    watching.calcImageBlobParam = [](void* blob, PCProgress progress, void* data) -> PCIMAGEPARAM* {
        std::lock_guard<std::mutex> locker(s_appliedLock);
        s_measuredBlue.append(*static_cast<quint16*>(static_cast<PERFECTLYCLEARIMAGEBLOB*>(blob)->data));
        return CalcImageBlobParam(blob, progress, data);
    };
    CallsScope scope(watching);
    std::thread changer([&] {
        std::unique_lock<std::mutex> locker(lock);
        changed.wait(locker, [&] { return held; });
        generation = 2;
        rig.stack(0)->versionSettingsChanged(0);
        released = true;
        changed.notify_all();
    });
    const int error = gather(analysis);
    changer.join();
    EXPECT_EQ(error, 0);
    EXPECT_TRUE(analysis->valid());
    EXPECT_NE(analysis->statistics(), nullptr);
    std::lock_guard<std::mutex> locker(s_appliedLock);
    // Blue of pixel (0, 0), measured once, from the second generation.
    EXPECT_EQ(s_measuredBlue, QList<int>({22000}));
    s_measuredBlue.clear();
}

// ---------------------------------------------------------------- stage

TEST(PerfectlyClearFilter, RunsOnlyForLayersThatEnableIt)
{
    filtertest::developSettings(); // builds the option table first
    PerfectlyClearFilter stage;
    ProcessingSettings settings;
    PipeSettings pipe(0, true, nullptr, nullptr);
    Settings source(true);
    OptionList* options = source.layerByID(0)->options;
    EXPECT_FALSE(stage.needsToRunLayer(settings, pipe, source.layerByID(0)));
    options->setBool(FactoryOption::pcenabled, 0, false, false);
    EXPECT_FALSE(stage.needsToRunLayer(settings, pipe, source.layerByID(0)));
    options->setBool(FactoryOption::pcenabled, 0, true, true); // stored, not present
    EXPECT_FALSE(stage.needsToRunLayer(settings, pipe, source.layerByID(0)));
    options->setBool(FactoryOption::pcenabled, 0, true, false);
    EXPECT_TRUE(stage.needsToRunLayer(settings, pipe, source.layerByID(0)));

    struct Case
    {
        const char* message;
        int type, line;
        bool noLayer;
    };
    SettingsLayer bare;
    for (const Case& c : {Case{"Current settings layer is NULL", 1001, 50, true},
                          Case{"Current option list is NULL", 1002, 54, false}}) {
        try {
            stage.needsToRunLayer(settings, pipe, c.noLayer ? nullptr : &bare);
            ADD_FAILURE() << c.message;
        } catch (const BError& e) {
            EXPECT_EQ(e.message(), QLatin1String(c.message));
            EXPECT_EQ(int(e.type()), c.type);
            EXPECT_EQ(e.line(), c.line);
            EXPECT_EQ(e.file(), QStringLiteral("src/Pipe/PerfectlyClearFilter"));
        }
    }
    const AssetPtr<StackTile> tile(new StackTile(nullptr, tasktest::plainAllocator(), 0, 0, 0));
    for (const Case& c : {Case{"Settings layer is NULL", 1002, 107, true}, Case{"Option list is NULL", 1002, 111, false}}) {
        try {
            stage.runLayer(settings, pipe, *tile, c.noLayer ? nullptr : &bare);
            ADD_FAILURE() << c.message;
        } catch (const BError& e) {
            EXPECT_EQ(e.message(), QLatin1String(c.message));
            EXPECT_EQ(int(e.type()), c.type);
            EXPECT_EQ(e.line(), c.line);
        }
    }
}

// What the stage hands to the kit: the transfer's place, the scales between
// the tile's level and the statistics', the tint from the layer and the
// asset's variables; and the kit's pixels come back over the padded area.
TEST(PerfectlyClearFilter, HandsTheKitTheTilesPlaceScalesTintAndVariables)
{
    filtertest::TileSizeScope scope(256, 256, 4);
    // Level 2 is the highest with 500,000 pixels (1000 x 500).
    Rig rig(QSize(4000, 2000), hashed);
    PerfectlyClearCalls recording;
    recording.applyImageBlobParam = &recordingApply;
    CallsScope calls(recording);
    takeApplied();
    struct Case
    {
        int mip, tint, tintOn, tintType;
        float statisticsScale, levelScale;
    };
    const Case cases[] = {
        {0, 0, 1, 0, 4.0f, 1.0f},
        {3, 1, 1, 2, 0.5f, 0.125f},
        {2, -1, 0, 3, 1.0f, 0.25f}, // absent: the default 2
        {2, 2, 0, 3, 1.0f, 0.25f},
        {1, 7, 0, 3, 2.0f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mip);
        rig.enable(c.tint);
        const AssetPtr<PerfectlyClearAsset> analysis = rig.build();
        ASSERT_EQ(gather(analysis), 0);
        EXPECT_EQ(analysis->mip(), 2);
        analysis->setPerfectlyClearVariables(unusualVariables());
        const AssetPtr<TileStack> stack = rig.stack(c.mip);
        QList<AssetPtr<StackTile>> tiles = {stack->tileAt(0, 0), stack->tileAt(1, 0)};
        filtertest::renderTiles(tiles);
        QList<Applied> applied = takeApplied();
        ASSERT_EQ(applied.size(), 2);
        std::sort(applied.begin(), applied.end(), [](const Applied& a, const Applied& b) { return a.left < b.left; });
        for (int i = 0; i < 2; ++i) {
            const Applied& a = applied[i];
            const QSize active = stack->activeSize(i, 0, 1);
            EXPECT_EQ(a.left, i * 256 - 4);
            EXPECT_EQ(a.top, -4);
            EXPECT_EQ(a.region, QRect(i * 256, 0, active.width(), active.height()));
            EXPECT_EQ(a.statisticsScale, c.statisticsScale);
            EXPECT_EQ(a.levelScale, c.levelScale);
            EXPECT_EQ(a.tintOn, c.tintOn);
            EXPECT_EQ(a.tintType, c.tintType);
            EXPECT_FALSE(a.variables != unusualVariables());
            // The tile came back inverted, pad included.
            ASSERT_EQ(tiles[i]->status(), 0);
            BImage* image = tiles[i]->image();
            for (int k = 0; k < 3; ++k)
                for (int y = -4; y < active.height() + 4; y += 7)
                    for (int x = -4; x < active.width() + 4; x += 5)
                        ASSERT_EQ(at(image, k, x, y), 65535 - hashed(k, i * 256 + x, y)) << k << " " << x << "," << y;
        }
    }
}

// Every failure of the kit or of memory fails the tile, and every plane and
// blob taken is given back.
TEST(PerfectlyClearFilter, KitFailuresFailTheTileAndFreeEverything)
{
    static std::atomic<int> live{0}, blobs{0}, planeCalls{0};
    struct Case
    {
        const char* name;
        std::function<void(PerfectlyClearCalls&)> set;
        const char* log;
    };
    auto counting = [](PerfectlyClearCalls& calls) {
        calls.allocate = [](size_t bytes) -> void* {
            ++live;
            return std::malloc(bytes);
        };
        calls.release = [](void* p) {
            --live;
            std::free(p);
        };
        calls.allocImageBlob = [](PerfectlyClearImageTransfer* t) -> void* {
            ++blobs;
            return AllocImageBlob(t);
        };
        calls.freeImageBlob = [](void* blob) {
            --blobs;
            FreeImageBlob(blob);
        };
    };
    const Case cases[] = {
        {"kit refuses",
         [](PerfectlyClearCalls& c) {
             c.applyImageBlobParam = [](PerfectlyClearImageTransfer*, void*, void*, int, int, float, float, int, int,
                                        float, int, int, int, int, int, int*, int, float, CONTRASTMODE, int, BIASCURVE,
                                        float, int, float, int, SKINTONEVERSION, float, int, DCFMODE, int, PCProgress,
                                        void*) { return 5; };
         },
         "Failed to apply Perfectly Clear"},
        {"kit throws",
         [](PerfectlyClearCalls& c) {
             c.applyImageBlobParam = [](PerfectlyClearImageTransfer*, void*, void*, int, int, float, float, int, int,
                                        float, int, int, int, int, int, int*, int, float, CONTRASTMODE, int, BIASCURVE,
                                        float, int, float, int, SKINTONEVERSION, float, int, DCFMODE, int, PCProgress,
                                        void*) -> int { throw std::runtime_error("kit"); };
         },
         "PerfectlyClearFilter::runLayer ApplyImageBlobParam error"},
        {"no blob",
         [](PerfectlyClearCalls& c) {
             c.allocImageBlob = [](PerfectlyClearImageTransfer*) -> void* { return nullptr; };
         },
         "Failed to create image blob for Perfectly Clear"},
        {"third plane refused",
         [](PerfectlyClearCalls& c) {
             c.allocate = [](size_t bytes) -> void* {
                 if (++planeCalls % 3 == 0)
                     return nullptr;
                 ++live;
                 return std::malloc(bytes);
             };
         },
         "Memory allocation failed in PerfectlyClear"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(QSize(200, 150), hashed);
        rig.enable();
        const AssetPtr<PerfectlyClearAsset> analysis = rig.build();
        ASSERT_EQ(gather(analysis), 0);
        PerfectlyClearCalls calls;
        counting(calls);
        c.set(calls);
        live = 0, blobs = 0, planeCalls = 0;
        LogCapture log;
        {
            CallsScope scope(calls);
            const Planes out = rig.render(0);
            EXPECT_EQ(out.failedTiles, rig.tiles.size());
        }
        EXPECT_EQ(live.load(), 0);
        EXPECT_EQ(blobs.load(), 0);
        bool logged = false;
        for (const QString& line : log.lines())
            logged = logged || line.contains(QLatin1String(c.log));
        EXPECT_TRUE(logged) << log.lines().join('|').toStdString();
    }
}

// An adjustment layer corrects the step's input into the scratch image,
// whole padded area, and leaves the tile and its input copy alone.
TEST(PerfectlyClearFilter, AdjustmentLayerWritesOnlyTheScratchImage)
{
    filtertest::TileSizeScope scope(64, 64, 4);
    Rig rig(QSize(100, 90), hashed);
    rig.enable();
    PerfectlyClearCalls recording;
    recording.applyImageBlobParam = &recordingApply;
    CallsScope calls(recording);
    const AssetPtr<PerfectlyClearAsset> analysis = rig.build();
    ASSERT_EQ(gather(analysis), 0);
    const AssetPtr<TileStack> stack = rig.stack(0);
    const AssetPtr<StackTile> tile = stack->tileAt(1, 1, 0);
    filtertest::renderTiles({tile});
    ASSERT_EQ(tile->status(), 0);
    std::unique_ptr<BImage> input(BImage::createCopy(tile->image()));
    for (int k = 0; k < 3; ++k)
        for (int y = -4; y < 68; ++y)
            for (int x = -4; x < 68; ++x)
                filtertest::sample(*input, x, y, k) = quint16(k * 7000 + x * 13 + y * 101 + 1000);
    tile->copyIntoMainLayerImage(input.get());
    std::unique_ptr<BImage> before(BImage::createCopy(tile->image()));

    Settings source(true);
    source.layerByID(0)->options->setBool(FactoryOption::pcenabled, 0, true, false);
    QMap<int, SettingsRegion*> noRegions;
    SettingsLayer layer(new OptionList(*source.layerByID(0)->options), noRegions);
    layer.layerId = 3;
    ProcessingSettings settings(&source);
    tile->setNeedsBlending(false);
    takeApplied();
    rig.stage.runLayer(settings, stack->pipeSettings(), *tile, &layer);
    EXPECT_TRUE(tile->needsBlending());
    ASSERT_EQ(takeApplied().size(), 1);
    const QSize active = tile->activeSize();
    EXPECT_EQ(active, QSize(36, 26));
    BImage* scratch = tile->tempImage();
    for (int k = 0; k < 3; ++k)
        for (int y = -4; y < active.height() + 4; ++y)
            for (int x = -4; x < active.width() + 4; ++x) {
                ASSERT_EQ(at(scratch, k, x, y), 65535 - at(input.get(), k, x, y)) << k << " " << x << "," << y;
                ASSERT_EQ(at(tile->mainLayerImage(), k, x, y), at(input.get(), k, x, y));
                ASSERT_EQ(at(tile->image(), k, x, y), at(before.get(), k, x, y));
            }
}

// Variables replaced on one thread while the workers (eight on this machine)
// correct tiles: every tile gets one whole set, never a mix of two.
TEST(PerfectlyClearFilter, VariablesReplacedWhileWorkersReadArriveWhole)
{
    filtertest::TileSizeScope scope(32, 32, 2);
    Rig rig(QSize(320, 256), hashed);
    rig.enable();
    PerfectlyClearCalls recording;
    recording.applyImageBlobParam = &recordingApply;
    CallsScope calls(recording);
    const PerfectlyClearVariables sets[2] = {PerfectlyClearVariables(), unusualVariables()};
    std::mt19937 random(2024);
    for (int round = 0; round < 4; ++round) {
        const AssetPtr<PerfectlyClearAsset> analysis = rig.build();
        ASSERT_EQ(gather(analysis), 0);
        takeApplied();
        std::atomic<bool> stop{false};
        std::thread changer([&] {
            std::mt19937 local(random());
            while (!stop.load())
                analysis->setPerfectlyClearVariables(sets[local() % 2]);
        });
        const Planes out = rig.render(0);
        stop = true;
        changer.join();
        EXPECT_EQ(out.failedTiles, 0);
        const QList<Applied> applied = takeApplied();
        EXPECT_EQ(applied.size(), 80);
        int mixed = 0;
        for (const Applied& a : applied)
            mixed += a.variables != sets[0] && a.variables != sets[1];
        EXPECT_EQ(mixed, 0) << "round " << round;
    }
}

// The transfer copies carry the padded area of the active size exactly.
TEST(PerfectlyClearFilter, TransferCopiesThePaddedAreaBothWays)
{
    std::mt19937 random(31);
    for (int round = 0; round < 6; ++round) {
        const int pad = int(random() % 5), w = 8 + int(random() % 40), h = 8 + int(random() % 40);
        const QSize active(w - int(random() % 8), h - int(random() % 8));
        std::unique_ptr<BImage> image(new BImage(1, w, h, 3, 2, true, pad));
        image->clear(1, 2, 3);
        for (int k = 0; k < 3; ++k)
            for (int y = -pad; y < h + pad; ++y)
                for (int x = -pad; x < w + pad; ++x)
                    filtertest::sample(*image, x, y, k) = quint16(random());
        PerfectlyClearImageTransfer t{0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr};
        ASSERT_EQ(PerfectlyClearFilter::copyToPfcImage(&t, image.get(), active, pad), 0);
        EXPECT_EQ(t.width, active.width() + 2 * pad);
        EXPECT_EQ(t.height, active.height() + 2 * pad);
        EXPECT_EQ(t.rowBytes, 2 * t.width);
        EXPECT_EQ(t.bytesPerSample, 2);
        EXPECT_EQ(t.flag, 1);
        unsigned char* planes[3] = {t.red, t.green, t.blue};
        int wrong = 0;
        for (int k = 0; k < 3; ++k)
            for (int y = 0; y < t.height; ++y)
                for (int x = 0; x < t.width; ++x)
                    wrong += reinterpret_cast<quint16*>(planes[k] + y * t.rowBytes)[x]
                             != at(image.get(), k, x - pad, y - pad);
        EXPECT_EQ(wrong, 0) << "round " << round;
        std::unique_ptr<BImage> back(new BImage(1, w, h, 3, 2, true, pad));
        back->clear(7, 7, 7);
        PerfectlyClearFilter::copyFromPfcImage(&t, back.get());
        for (int k = 0; k < 3; ++k)
            for (int y = -pad; y < h + pad; ++y)
                for (int x = -pad; x < w + pad; ++x) {
                    const bool inside = x < active.width() + pad && y < active.height() + pad;
                    wrong += at(back.get(), k, x, y) != (inside ? at(image.get(), k, x, y) : 7);
                }
        EXPECT_EQ(wrong, 0) << "round " << round;
        PerfectlyClearFilter::freePlanes(&t);
        EXPECT_EQ(t.red, nullptr);
    }
}

// ---------------------------------------------------------------- quality

namespace {

// A scene exposed as a photograph would be: log-average luminance 0.18.
scenes::Linear exposedScene(int size, unsigned seed)
{
    scenes::Linear s = scenes::makeScene(size, size, seed);
    double logSum = 0;
    for (const auto& p : s.px)
        logSum += std::log(1e-4 + 0.2126 * p.r + 0.7152 * p.g + 0.0722 * p.b);
    const float k = float(0.18 / std::exp(logSum / double(s.px.size())));
    for (auto& p : s.px)
        p = {std::min(p.r * k, 1.0f), std::min(p.g * k, 1.0f), std::min(p.b * k, 1.0f)};
    return s;
}

float halfContrast(float v)
{
    const float e = std::pow(v, 1.0f / 2.2f);
    return std::pow(0.5f + (e - 0.5f) * 0.5f, 2.2f);
}

// The scene's linear samples, mirrored beyond its edges.
CountingSource::Sample sceneSource(const scenes::Linear& scene)
{
    auto samples = std::make_shared<scenes::Image16>(scenes::toSamples(scene));
    return [samples](int k, int x, int y) {
        const int w = samples->width, h = samples->height;
        x = std::clamp(x < 0 ? -x : x >= w ? 2 * w - 2 - x : x, 0, w - 1);
        y = std::clamp(y < 0 ? -y : y >= h ? 2 * h - 2 - y : y, 0, h - 1);
        return samples->samples[(size_t(y) * w + x) * 3 + k];
    };
}

scenes::Linear toScene(const Planes& planes)
{
    scenes::Image16 s{planes.size.width(), planes.size.height(), {}};
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            for (int k = 0; k < 3; ++k)
                s.samples.push_back(planes.at(k, x, y));
    return scenes::fromSamples(s);
}

} // namespace

// Degraded scenes (those the kit itself is judged on) corrected through the
// stage come back closer to their originals; an undegraded one barely moves.
TEST(PerfectlyClearQuality, UndoesDegradationsThroughTheStage)
{
    filtertest::TileSizeScope scope(128, 128, 4);
    struct Case
    {
        const char* name;
        std::function<scenes::Rgb(const scenes::Rgb&)> degrade;
        int tint;
    };
    const std::vector<Case> cases = {
        {"-1 EV", [](const scenes::Rgb& p) { return scenes::Rgb{p.r * 0.5f, p.g * 0.5f, p.b * 0.5f}; }, -1},
        {"+0.7 EV",
         [](const scenes::Rgb& p) {
             const float k = std::exp2(0.7f);
             return scenes::Rgb{p.r * k, p.g * k, p.b * k};
         },
         -1},
        {"cast", [](const scenes::Rgb& p) { return scenes::Rgb{p.r * 1.15f, p.g, p.b * 0.85f}; }, 0},
        {"half contrast",
         [](const scenes::Rgb& p) { return scenes::Rgb{halfContrast(p.r), halfContrast(p.g), halfContrast(p.b)}; },
         -1},
    };
    for (unsigned seed : {3u, 4u}) {
        const scenes::Linear original = exposedScene(192, seed);
        for (const Case& c : cases) {
            scenes::Linear degraded = original;
            for (auto& p : degraded.px) {
                p = c.degrade(p);
                p = {std::clamp(p.r, 0.0f, 1.0f), std::clamp(p.g, 0.0f, 1.0f), std::clamp(p.b, 0.0f, 1.0f)};
            }
            Rig rig(QSize(192, 192), sceneSource(degraded));
            rig.enable(c.tint);
            rig.build();
            const Planes out = rig.render(0);
            ASSERT_EQ(out.failedTiles, 0);
            const double before = scenes::meanDeltaE2000(original, degraded);
            const double after = scenes::meanDeltaE2000(original, toScene(out));
            EXPECT_LE(after, 0.6 * before) << c.name << " seed " << seed << ": " << before << " -> " << after;
        }
        Rig rig(QSize(192, 192), sceneSource(original));
        rig.enable(0);
        rig.build();
        const Planes out = rig.render(0);
        ASSERT_EQ(out.failedTiles, 0);
        EXPECT_LE(scenes::meanDeltaE2000(original, toScene(out)), 3.0) << "undegraded, seed " << seed;
    }
}

// ---------------------------------------------------------------- tiling

// Statistics and correction give the same pixels whatever the tiling, with
// every correction on, sharpening and diffusion included. ctest runs this
// again with one, two and eight workers.
TEST(Seamless, CorrectionIgnoresTiling)
{
    struct Tiling
    {
        int side;
        bool oneByOne;
    };
    const Tiling tilings[] = {{256, false}, {512, false}, {1024, false}, {256, true}};
    const CountingSource::Sample input = sceneSource(exposedScene(1000, 6));
    Planes first;
    for (const Tiling& tiling : tilings) {
        SCOPED_TRACE(tiling.side);
        filtertest::TileSizeScope scope(tiling.side, tiling.side, 4);
        Rig rig(QSize(1000, 700), input);
        rig.enable(0);
        const AssetPtr<PerfectlyClearAsset> analysis = rig.build();
        PerfectlyClearVariables v = unusualVariables();
        v.contrastOn = true;
        v.autoStrengthOn = true;
        analysis->setPerfectlyClearVariables(v);
        Planes got;
        if (tiling.oneByOne) {
            const AssetPtr<TileStack> stack = rig.stack(0);
            rig.tiles = stack->tilesIn(QRect(QPoint(0, 0), stack->size()));
            for (const AssetPtr<StackTile>& tile : rig.tiles)
                filtertest::renderTiles({tile});
            got = filtertest::gather(rig.tiles, stack->size());
        } else {
            got = rig.render(0);
        }
        ASSERT_EQ(got.failedTiles, 0);
        if (first.samples.empty()) {
            first = got;
            // The correction did something.
            int changed = 0;
            for (int y = 0; y < 700; y += 10)
                for (int x = 0; x < 1000; x += 10)
                    changed += got.at(1, x, y) != input(1, x, y);
            EXPECT_GT(changed, 3500);
        }
        EXPECT_EQ(filtertest::firstDifference(got, first), "")
            << "tiles of " << tiling.side << (tiling.oneByOne ? " one by one" : "");
    }
}
