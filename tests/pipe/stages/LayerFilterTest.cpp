#include "TileStackSupport.h"

#include "TaskTestSupport.h"

#include "core/base/BError.h"
#include "options/FactoryOptionTable.h"
#include "options/OptionList.h"
#include "pipe/stages/LayerFilter.h"
#include "pipe/stages/PluginPipeFilter.h"
#include "common/PlainPluginFilter.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "settings/SettingsRegion.h"
#include "tasks/memory/MemoryManager.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

using namespace pipetest;

namespace {

void factoryTables()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (!OptionList::s_table)
            OptionList::buildFactoryDefaults(true);
    });
}

// What the fake regions of one test share with it (regions are copied into
// every settings snapshot).
struct RegionLog
{
    std::atomic<int> inTileCalls{0};
    std::atomic<int> renderCalls{0};
    std::atomic<int> drawn{0};
    int missFirstInTileCalls = 0;   // alphaInTile answers false this often first
    BaseAssetPtr waitFor;           // drawn only once this asset is valid
};

class FakeRegion : public SettingsRegion
{
public:
    explicit FakeRegion(RegionLog* log) : SettingsRegion(RegionType(1)), m_log(log) {}
    int xmpVersion() const override { return 1; }
    QString toString() const override { return QString(); }
    bool fromString(QString) override { return false; }
    bool operator==(const SettingsRegion&) const override { return false; }
    void applyTransform(const QTransform&) override {}
    SettingsRegion* duplicate() const override { return new FakeRegion(*this); }
    bool alphaInTile(StackTile&, SettingsLayer*, const PipeSettings&) override
    {
        return m_log->inTileCalls.fetch_add(1) >= m_log->missFirstInTileCalls;
    }
    bool renderAlpha(StackTile&, BImage* alpha, const PipeSettings&, bool, SettingsLayer*) override
    {
        m_log->renderCalls.fetch_add(1);
        if (Asset* asset = m_log->waitFor.get()) {
            TMWaitList* list = asset->waitRedispatch();
            if (!asset->valid())
                throw TMReturnStatus(TMReturnStatus::Wait, list);
            list->unlock();
        }
        alpha->clear(40000, 40000, 40000);
        m_log->drawn.fetch_add(1);
        return true;
    }

private:
    FakeRegion(const FakeRegion& other) = default;
    RegionLog* m_log;
};

// Adds one to the base layer's image; other layers leave 65535 in the
// temporary image. Records the mask each layer saw.
class FakeLayerStage : public LayerFilter
{
public:
    QString name() override { return QStringLiteral("Layers"); }
    bool needsToRunLayer(ProcessingSettings const&, PipeSettings const&, SettingsLayer*) override { return true; }
    void runLayer(ProcessingSettings const&, PipeSettings const&, StackTile& tile, SettingsLayer* layer) override
    {
        BImage* alpha = tile.alphaImage(layer->layerPos);
        masks.append(layer->layerId == 0 ? -1 : alpha ? int(sampleAt(alpha, 0, 5, 5)) : -2);
        if (layer->layerId == 0) {
            BImage* image = tile.image();
            for (int k = 0; k < 3; ++k)
                for (int y = 0; y < image->height; ++y)
                    for (int x = 0; x < image->width; ++x) {
                        auto* p = reinterpret_cast<quint16*>(image->origin8 + qint64(y) * image->rowBytes
                                                             + qint64(k) * image->planeBytes + qint64(x) * 2);
                        *p = quint16(*p + 1);
                    }
            return;
        }
        tile.tempImage()->clear(65535, 65535, 65535);
        tile.setNeedsBlending(true);
    }
    QList<int> masks; // one run at a time in these tests
};

class TestVersion : public FakeVersion
{
public:
    TestVersion() : FakeVersion(true) {}
    ProcessingSettings* processingSettingsAcquire() override { return new ProcessingSettings(&settings); }
    void processingSettingsRelease(ProcessingSettings* snapshot) override { delete snapshot; }
    Settings settings{true};
};

struct LayerSpec
{
    bool enabled = true;
    bool invert = false;
    double opacity = -1; // absent
    int regions = 0;
};

void addLayer(Settings& settings, const LayerSpec& spec, RegionLog* log)
{
    auto* options = new OptionList(true);
    if (spec.invert)
        options->setBool(FactoryOption::invertRegions, 0, true, false);
    if (spec.opacity >= 0)
        options->setDouble(FactoryOption::layerOpacity, 0, spec.opacity, false);
    QMap<int, SettingsRegion*> regions;
    for (int i = 0; i < spec.regions; ++i) {
        auto* region = new FakeRegion(log);
        region->regionid = i + 1;
        region->regionpos = i;
        regions.insert(i + 1, region);
    }
    auto* layer = new SettingsLayer(options, regions);
    layer->setEnabled(spec.enabled);
    settings.addLayer(layer);
}

// The same work as FakeLayerStage done by a plug-in through its views: the
// host's layer stage wrapper blends its result. Optionally it blends a layer
// itself (clearing the mark) and records what each layer run saw.
class PluginLayers : public PlainPluginLayerFilter
{
public:
    QString name() override { return QStringLiteral("PluginLayers"); }
    bool needsToRun(PluginImageSettings_0 const&, PluginPipeSettings_0 const&, PluginOptionList_0 const&) override
    {
        return true;
    }
    bool run(PluginImageSettings_0 const&, PluginPipeSettings_0 const&, PluginTile_0& tile,
             PluginOptionList_0 const&, int layer) override
    {
        positions.append(layer);
        blendingSeen.append(tile.needsBlending());
        PluginImage_0* image = layer == 0 ? tile.image() : tile.tmpImage();
        for (int y = 0; y < image->height(); ++y)
            for (int k = 0; k < 3; ++k) {
                unsigned short* row = image->scanLine16(y) + k * image->planeWords();
                for (int x = 0; x < image->width(); ++x)
                    row[x * image->nextPixel16()] = layer == 0 ? quint16(row[x * image->nextPixel16()] + 1) : 65535;
            }
        if (layer > 0 && blendsItself)
            tile.setNeedsBlending(false);
        return true;
    }
    bool blendsItself = false;
    QList<int> positions;
    QList<bool> blendingSeen;
};

struct LayerRig
{
    explicit LayerRig(LayerFilter* other = nullptr)
    {
        factoryTables();
        source.sourceSize = QSize(300, 300);
        pipeline.addFilter(&source, ImagePipeline::eEnd, QString());
        pipeline.addFilter(other ? other : &stage, ImagePipeline::eEnd, QString());
        pipeline.numberSteps();
        version = new TestVersion; // outlives the stacks the allocator keeps
        version->settings.layerByID(0)->options = version->settings.layerByID(0)->options
                                                      ? version->settings.layerByID(0)->options
                                                      : new OptionList(true);
    }
    AssetPtr<StackTile> render()
    {
        MemoryManager::instance();
        stack = AssetPtr<TileStack>(new TileStack(pipeline, nullptr, version, 0, false));
        AssetPtr<StackTile> tile = stack->tileAt(0, 0);
        EXPECT_EQ(waitTile(tile), 0);
        return tile;
    }
    FakeFilter source{QStringLiteral("Source"), FakeFilter::eSource};
    FakeLayerStage stage;
    ImagePipeline pipeline;
    TestVersion* version;
    AssetPtr<TileStack> stack;
};

} // namespace

TEST(LayerFilter, MasksPerLayerKind)
{
    struct Case
    {
        const char* what;
        QList<LayerSpec> layers;
        QList<int> masks; // -1 base layer, else the mask sample each running layer saw
        quint16 value;    // the tile's samples afterwards
    };
    const quint16 blendedHalf = quint16((1001u * (65535u - 32767u) + 32767u * 65535u) >> 16);
    const quint16 blendedFull = quint16((1001u * 0u + 65535u * 65535u) >> 16);
    const quint16 blendedRegion = quint16((1001u * (65535u - 40000u) + 40000u * 65535u) >> 16);
    const QList<Case> cases{
        {"base layer only", {}, {-1}, 1001},
        {"no region, opacity 0.5", {LayerSpec{true, false, 0.5, 0}}, {-1, 32767}, blendedHalf},
        {"no region, no opacity", {LayerSpec{}}, {-1, 65535}, blendedFull},
        {"inverted, no region", {LayerSpec{true, true, -1, 0}}, {-1}, 1001},
        {"disabled", {LayerSpec{false, false, -1, 0}}, {-1}, 1001},
        {"one region", {LayerSpec{true, false, -1, 1}}, {-1, 40000}, blendedRegion},
    };
    for (const Case& c : cases) {
        LayerRig rig;
        RegionLog log;
        for (const LayerSpec& spec : c.layers)
            addLayer(rig.version->settings, spec, &log);
        AssetPtr<StackTile> tile = rig.render();
        EXPECT_EQ(rig.stage.masks, c.masks) << c.what;
        EXPECT_TRUE(allSamples(tile->image(), c.value)) << c.what << " " << sampleAt(tile->image(), 0, 5, 5);
    }
}

TEST(LayerFilter, APluginLayerStageSeesTheBlendingMarkAndBlendsThroughTheMaskLikeABuiltInOne)
{
    const quint16 blendedRegion = quint16((1001u * (65535u - 40000u) + 40000u * 65535u) >> 16);
    const quint16 blendedHalf = quint16((1001u * (65535u - 32767u) + 32767u * 65535u) >> 16);
    struct Case
    {
        const char* what;
        QList<LayerSpec> layers;
        bool blendsItself;
        QList<int> positions;
        quint16 value;
    };
    const QList<Case> cases{
        {"base layer only", {}, false, {0}, 1001},
        {"one region", {LayerSpec{true, false, -1, 1}}, false, {0, 1}, blendedRegion},
        {"opacity 0.5", {LayerSpec{true, false, 0.5, 0}}, false, {0, 1}, blendedHalf},
        {"disabled", {LayerSpec{false, false, -1, 1}}, false, {0}, 1001},
        // The plug-in cleared the mark: its layer result is not blended in.
        {"blends itself", {LayerSpec{true, false, -1, 1}}, true, {0, 1}, 1001},
    };
    for (const Case& c : cases) {
        PluginLayers plugin;
        plugin.blendsItself = c.blendsItself;
        PluginPipeLayerFilter stage(plugin);
        EXPECT_EQ(stage.name(), QStringLiteral("PluginLayers"));
        LayerRig rig(&stage);
        RegionLog log;
        for (const LayerSpec& spec : c.layers)
            addLayer(rig.version->settings, spec, &log);
        AssetPtr<StackTile> tile = rig.render();
        EXPECT_EQ(plugin.positions, c.positions) << c.what;
        EXPECT_EQ(plugin.blendingSeen, QVector<bool>(c.positions.size(), true).toList()) << c.what;
        EXPECT_TRUE(allSamples(tile->image(), c.value)) << c.what << " " << sampleAt(tile->image(), 0, 5, 5);

        // The built-in stage gives the same tile wherever the plug-in lets
        // the host blend.
        if (c.blendsItself)
            continue;
        LayerRig builtin;
        RegionLog builtinLog;
        for (const LayerSpec& spec : c.layers)
            addLayer(builtin.version->settings, spec, &builtinLog);
        AssetPtr<StackTile> reference = builtin.render();
        EXPECT_EQ(sampleAt(reference->image(), 1, 7, 9), sampleAt(tile->image(), 1, 7, 9)) << c.what;
    }
}

TEST(LayerFilter, AWaitingRegionResumesAndDrawsOnceAndAMissingMaskRequeues)
{
    {
        LayerRig rig;
        RegionLog log;
        tasktest::Gate ready;
        log.waitFor = BaseAssetPtr(new tasktest::TestAsset([&](tasktest::TestAsset&) {
            ready.wait();
            return 0;
        }));
        addLayer(rig.version->settings, LayerSpec{true, false, -1, 1}, &log);
        std::thread opener([&] {
            tasktest::waitUntil([&] { return log.renderCalls.load() >= 1; });
            ready.open();
        });
        AssetPtr<StackTile> tile = rig.render();
        opener.join();
        EXPECT_EQ(log.drawn.load(), 1);
        EXPECT_GE(log.renderCalls.load(), 1);
        EXPECT_EQ(rig.stage.masks, (QList<int>{-1, 40000}));
        EXPECT_EQ(rig.source.count.load(), 1);
    }
    {
        // The region misses the tile when masks are made, then hits it when
        // it draws: the run goes back to making masks.
        LayerRig rig;
        RegionLog log;
        log.missFirstInTileCalls = 1;
        addLayer(rig.version->settings, LayerSpec{true, false, -1, 1}, &log);
        AssetPtr<StackTile> tile = rig.render();
        EXPECT_EQ(log.drawn.load(), 1);
        EXPECT_EQ(rig.stage.masks, (QList<int>{-1, 40000}));
    }
}

TEST(LayerFilter, BlendingEdgesAndTheSIMDFormAgree)
{
    auto make = [](int channels, bool planar) { return new BImage(1, 37, 5, channels, 2, planar, 4); };
    std::unique_ptr<BImage> image(make(3, true)), result(make(3, true)), alpha(make(1, false));
    image->clear(65535, 65535, 65535);
    result->clear(65535, 65535, 65535);
    alpha->clear(65535, 65535, 65535);
    LayerFilter::doAlphaBlending(image.get(), result.get(), alpha.get());
    EXPECT_TRUE(allSamples(image.get(), 65534));
    image->clear(1234, 1234, 1234);
    result->clear(9, 9, 9);
    alpha->clear(0, 0, 0);
    LayerFilter::blendImagesWithAlpha(image.get(), result.get(), alpha.get());
    EXPECT_TRUE(allSamples(image.get(), 1234));
    EXPECT_THROW(LayerFilter::doAlphaBlending(image.get(), nullptr, alpha.get()), BError);

    std::mt19937 random(7);
    std::unique_ptr<BImage> twin(make(3, true));
    auto fillRandom = [&](BImage* target) {
        const qint64 count = target->totalBytes / 2;
        auto* p = reinterpret_cast<quint16*>(target->data8);
        for (qint64 i = 0; i < count; ++i) {
            const unsigned pick = random() % 8;
            p[i] = pick == 0 ? 0 : pick == 1 ? 65535 : quint16(random());
        }
    };
    fillRandom(image.get());
    fillRandom(result.get());
    fillRandom(alpha.get());
    twin->copy(image.get());
    LayerFilter::doAlphaBlending(image.get(), result.get(), alpha.get());
    LayerFilter::doAlphaBlendingSIMD(twin.get(), result.get(), alpha.get());
    EXPECT_EQ(std::memcmp(image->data8, twin->data8, size_t(image->totalBytes)), 0);
}
