// The automatic noise profile, the noise engines and the noise-removal
// stage, run through real tile stacks on the workers.
#include "NoiseRig.h"

#include "core/base/BError.h"
#include "options/FactoryOptionTable.h"
#include "options/OptionList.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "tasks/threads/AutoUser.h"
#include "tasks/requests/BackgroundRequestor.h"
#include "tasks/threads/TMRequestor.h"

#include <gtest/gtest.h>

#include <QMutexLocker>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace noisetest;

namespace {

// What the detector was handed last; it then measures with the kit, or
// fails when told to.
struct Recorder
{
    std::mutex lock;
    int calls = 0;
    int width = 0, height = 0, rowBytes = 0, format = 0, iso = 0;
    bool hasModel = false;
    std::string model;
    std::vector<_PfcNPixel> pixels;
    std::atomic<int> inFlight{0};
    std::atomic<int> maxInFlight{0};
    std::atomic<bool> fail{false};

    void reset()
    {
        std::lock_guard<std::mutex> locker(lock);
        calls = 0;
        pixels.clear();
        maxInFlight = 0;
        fail = false;
    }
};
Recorder g_recorder;

int recordingDetect(PFCNParams* params, unsigned char* pixels, int format, int width, int height, int rowBytes,
                    PFCNProgress progress, void* data, PFCNProfile* profile)
{
    const int now = g_recorder.inFlight.fetch_add(1) + 1;
    int seen = g_recorder.maxInFlight.load();
    while (now > seen && !g_recorder.maxInFlight.compare_exchange_weak(seen, now)) {
    }
    {
        std::lock_guard<std::mutex> locker(g_recorder.lock);
        ++g_recorder.calls;
        g_recorder.width = width;
        g_recorder.height = height;
        g_recorder.rowBytes = rowBytes;
        g_recorder.format = format;
        g_recorder.iso = params->iso;
        g_recorder.hasModel = params->cameraModel != nullptr;
        g_recorder.model = params->cameraModel ? params->cameraModel : "";
        const auto* p = reinterpret_cast<const _PfcNPixel*>(pixels);
        g_recorder.pixels.assign(p, p + size_t(width) * size_t(height));
    }
    // Long enough for a second detection to overlap, were it let in.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const int result = g_recorder.fail ? PFCN_TOO_SMALL
                                       : NoiseDetect(params, pixels, format, width, height, rowBytes, progress, data,
                                                     profile);
    g_recorder.inFlight.fetch_sub(1);
    return result;
}

bool allZero(const PFCNProfile& p)
{
    return std::memcmp(p.data, AutoNoiseProfileAsset::m_InvalidPFCProfile.data, sizeof p.data) == 0;
}

// Mean squared distance from the noise-free gradient.
double errorToClean(const filtertest::Planes& planes)
{
    double sum = 0;
    for (int k = 0; k < 3; ++k)
        for (int y = 0; y < planes.size.height(); ++y)
            for (int x = 0; x < planes.size.width(); ++x) {
                const double d = planes.at(k, x, y) - cleanSample(k, x, y);
                sum += d * d;
            }
    return sum / (3.0 * planes.size.width() * planes.size.height());
}

} // namespace

// The detector sees the whole mip-1 image, whatever the tiles, with the
// camera data of the EXIF list; the profile replaces what the reader held.
TEST(NoiseProfile, AssemblesTheImageAndHandsOverCameraData)
{
    struct Case
    {
        bool exif;
        int iso;
        QString model;
        int wantIso;
        const char* wantModel; // null: no model
    };
    const Case cases[] = {
        {true, 6400, QStringLiteral("  EOS 5D "), 3200, "EOS 5D"},
        {true, 800, QString(), 800, nullptr},
        {true, -1, QStringLiteral("X100"), -1, "X100"},
        {false, 0, QString(), -1, nullptr},
    };
    DetectorScope scope(&recordingDetect);
    filtertest::TileSizeScope tiles(128, 96);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wantIso);
        g_recorder.reset();
        NoiseRig rig(QSize(610, 402));
        if (c.exif)
            rig.setExif(c.iso, c.model);
        const unsigned char junk[960] = {1, 2, 3};
        rig.reader.nnProfile.file(0, junk, 960);
        const AssetPtr<AutoNoiseProfileAsset> profile = rig.profile();
        ASSERT_EQ(settle(profile.get()), 0);
        ASSERT_TRUE(profile->valid());

        std::lock_guard<std::mutex> locker(g_recorder.lock);
        ASSERT_EQ(g_recorder.calls, 1);
        EXPECT_EQ(g_recorder.width, 305);
        EXPECT_EQ(g_recorder.height, 201);
        EXPECT_EQ(g_recorder.rowBytes, 305 * 6);
        EXPECT_EQ(g_recorder.format, 25);
        EXPECT_EQ(g_recorder.iso, c.wantIso);
        EXPECT_EQ(g_recorder.hasModel, c.wantModel != nullptr);
        EXPECT_EQ(g_recorder.model, c.wantModel ? c.wantModel : "");
        int wrong = 0;
        for (int y = 0; y < 201; ++y)
            for (int x = 0; x < 305; ++x) {
                const _PfcNPixel& p = g_recorder.pixels[size_t(y) * 305 + size_t(x)];
                wrong += p.red != noisySample(0, x, y) || p.green != noisySample(1, x, y)
                         || p.blue != noisySample(2, x, y);
            }
        EXPECT_EQ(wrong, 0);

        PFCNProfile kept;
        profile->getPfcProfile(kept);
        EXPECT_FALSE(allZero(kept));
        QMutexLocker readerLock(&rig.reader.nnProfileMutex);
        ASSERT_NE(rig.reader.nnProfile.profiles[0], nullptr);
        EXPECT_EQ(rig.reader.nnProfile.lengths[0], 960);
        EXPECT_EQ(std::memcmp(rig.reader.nnProfile.profiles[0], kept.data, 960), 0);
        EXPECT_TRUE(rig.reader.nnProfile.automatic);
        EXPECT_EQ(profile->profileName(), QStringLiteral("AUTO"));
    }
}

// A failed detection completes with the all-zero profile and files nothing;
// the engine made from it is valid but filters nothing.
TEST(NoiseProfile, FailedDetectionKeepsTheZeroProfile)
{
    DetectorScope scope(&recordingDetect);
    g_recorder.reset();
    g_recorder.fail = true;
    filtertest::TileSizeScope tiles(128, 128);
    NoiseRig rig(QSize(300, 200));
    const AssetPtr<AutoNoiseProfileAsset> profile = rig.profile();
    ASSERT_EQ(settle(profile.get()), 0);
    EXPECT_TRUE(profile->valid());
    PFCNProfile kept;
    profile->getPfcProfile(kept);
    EXPECT_TRUE(allZero(kept));
    for (unsigned char* slot : rig.reader.nnProfile.profiles)
        EXPECT_EQ(slot, nullptr);
    EXPECT_FALSE(rig.reader.nnProfile.automatic);

    const AssetPtr<NoiseEngineAsset> engine(rig.version.noiseEngineAsset(nullptr, 0, 0, 0));
    ASSERT_TRUE(engine);
    ASSERT_EQ(settle(engine.get()), 0);
    EXPECT_FALSE(engine->usable());
    std::vector<_PfcNPixel> block(64 * 32, _PfcNPixel{100, 200, 300});
    PfcNoiseRecord record;
    record.region = QRect(0, 0, 64, 32);
    PFCNParams params;
    EXPECT_EQ(engine->removeNoise(&record, &params, reinterpret_cast<unsigned char*>(block.data())), 4);
    for (const _PfcNPixel& p : block)
        ASSERT_TRUE(p.red == 100 && p.green == 200 && p.blue == 300);

    const filtertest::Planes out = rig.render();
    ASSERT_EQ(out.failedTiles, 0);
    EXPECT_EQ(filtertest::firstDifference(out, noisyPlanes(out.size)), "");
}

TEST(NoiseProfile, FailuresCompleteWithTheirCodes)
{
    struct Case
    {
        const char* what;
        int want;
        bool valid;
    };
    const Case cases[] = {{"library not loaded", 1, false}, {"negative mip", 1, false},
                          {"no version", BError::eNullImage, false}, {"no noise stage", BError::eMissingStatistics, false},
                          {"master fails", 9, false}, {"master cancelled once", 0, true},
                          {"mip without a reader slot", 0, true}};
    filtertest::TileSizeScope tiles(128, 128);
    ImagePipeline bare;
    filtertest::HashedSource hashed(QSize(300, 200), 1);
    bare.addFilter(&hashed, ImagePipeline::eEnd, QString());
    bare.numberSteps();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string what = c.what;
        NoiseRig rig(QSize(300, 200));
        QLibrary* library = pfcNoiseBinding().library;
        int mip = 0;
        if (what == "library not loaded")
            pfcNoiseBinding().library = nullptr;
        if (what == "negative mip")
            mip = -1;
        if (what == "mip without a reader slot")
            mip = 5;
        if (what == "no version")
            rig.master.version = BaseAssetPtr();
        if (what == "no noise stage")
            rig.version.pipeline = &bare;
        if (what == "master fails" || what == "master cancelled once") {
            rig.master.setValid(false);
            rig.master.failures = 1;
            rig.master.failCode = what == "master fails" ? 9 : 4242;
        }
        const AssetPtr<AutoNoiseProfileAsset> profile(new AutoNoiseProfileAsset(BaseAssetPtr(&rig.master), mip, 0));
        EXPECT_EQ(settle(profile.get()), c.want);
        EXPECT_EQ(profile->valid(), c.valid);
        pfcNoiseBinding().library = library;
        // Only a profile measured for a level with a slot is filed.
        const bool filed = c.valid && mip == 0;
        EXPECT_EQ(rig.reader.nnProfile.profiles[0] != nullptr, filed);
        EXPECT_EQ(rig.reader.nnProfile.automatic, filed);
    }
}

TEST(NoiseProfile, OneDetectionAtATime)
{
    DetectorScope scope(&recordingDetect);
    g_recorder.reset();
    filtertest::TileSizeScope tiles(128, 128);
    std::vector<std::unique_ptr<NoiseRig>> rigs;
    QList<AssetPtr<AutoNoiseProfileAsset>> profiles;
    for (int i = 0; i < 4; ++i) {
        rigs.push_back(std::make_unique<NoiseRig>(QSize(256 + 32 * i, 200)));
        profiles.append(rigs.back()->profile());
    }
    TMRequestor requestor;
    requestor.setBasePriority(BackgroundRequestor::kBasePriority);
    for (const auto& profile : profiles) {
        requestor.addTask(profile.get(), 0);
        profile->validate();
    }
    for (const auto& profile : profiles) {
        EXPECT_EQ(settle(profile.get()), 0);
        requestor.removeTask(profile.get(), true);
    }
    EXPECT_EQ(g_recorder.calls, 4);
    EXPECT_EQ(g_recorder.maxInFlight.load(), 1);
}

// Eight tiles asking at once for one key share one engine and one profile;
// the preset makes another engine, the distinguishing value another engine
// over the same profile.
TEST(NoiseEngine, OneKeyGivesOneEngine)
{
    filtertest::TileSizeScope tiles(128, 128);
    NoiseRig rig(QSize(300, 200));
    std::vector<AssetPtr<NoiseEngineAsset>> got(8);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            ready.fetch_add(1);
            while (ready.load() < 8) {
            }
            got[size_t(i)] = AssetPtr<NoiseEngineAsset>(rig.version.noiseEngineAsset(nullptr, 0, 2, 0));
        });
    for (std::thread& t : threads)
        t.join();
    ASSERT_TRUE(got[0]);
    for (const auto& engine : got)
        EXPECT_EQ(engine.get(), got[0].get());
    EXPECT_EQ(rig.master.profilesMade.load(), 1);
    EXPECT_EQ(got[0]->mip(), 0);

    const AssetPtr<NoiseEngineAsset> otherPreset(rig.version.noiseEngineAsset(nullptr, 0, 3, 0));
    const AssetPtr<NoiseEngineAsset> otherExtra(rig.version.noiseEngineAsset(nullptr, 0, 2, 1));
    EXPECT_NE(otherPreset.get(), got[0].get());
    EXPECT_NE(otherExtra.get(), got[0].get());
    EXPECT_EQ(otherExtra->profileAsset().get(), got[0]->profileAsset().get());
    EXPECT_EQ(rig.master.profilesMade.load(), 2);
    ASSERT_EQ(settle(got[0].get()), 0);
    EXPECT_TRUE(got[0]->usable());
}

TEST(NoiseEngine, BadKeysGiveNoEngine)
{
    NoiseRig rig(QSize(64, 64));
    const QString id = QStringLiteral("%1:%2").arg(rig.version.masterId.catalog()).arg(rig.version.masterId.row());
    EXPECT_TRUE(engines()->findAsset(QStringLiteral("auto:%1:0:0:0").arg(id)));
    const QString keys[] = {
        QStringLiteral("auto:%1:0:0").arg(id),      // four fields
        QStringLiteral("auto:%1:0:0:0:0").arg(id),  // six fields
        QStringLiteral("auto:%1:0:a:0").arg(id),    // a letter
        QStringLiteral("manual:%1:0:0:0").arg(id),  // another kind
        QStringLiteral(""),
        QStringLiteral("auto:77:999999999:0:0:0"),  // no such master
    };
    for (const QString& key : keys)
        EXPECT_FALSE(engines()->findAsset(key)) << key.toStdString();
}

TEST(NoiseStage, RunsOnlyForLayersWithNoiseRemovalOn)
{
    NoiseRig rig(QSize(64, 64));
    ProcessingSettings processing;
    PipeSettings pipe(0, true, &rig.version, nullptr);
    QMap<int, SettingsRegion*> regions;
    struct Case
    {
        const char* what;
        int value; // -1: absent
        bool runs;
    };
    for (const Case c : {Case{"absent", -1, false}, Case{"false", 0, false}, Case{"true", 1, true}}) {
        auto* options = new OptionList(true);
        if (c.value >= 0)
            options->setBool(FactoryOption::PCNOn, 0, c.value == 1, false);
        SettingsLayer layer(options, regions);
        EXPECT_EQ(rig.noise.needsToRunLayer(processing, pipe, &layer), c.runs) << c.what;
    }

    try {
        rig.noise.needsToRunLayer(processing, pipe, nullptr);
        ADD_FAILURE() << "null layer";
    } catch (const BError& e) {
        EXPECT_EQ(e.type(), BError::eNullLayer);
    }
    SettingsLayer bare(nullptr, regions);
    try {
        rig.noise.needsToRunLayer(processing, pipe, &bare);
        ADD_FAILURE() << "no option list";
    } catch (const BError& e) {
        EXPECT_EQ(e.type(), BError::eNullOptionList);
    }

    // Without the library the stage is off for every layer, not an error.
    auto* options = new OptionList(true);
    options->setBool(FactoryOption::PCNOn, 0, true, false);
    SettingsLayer on(options, regions);
    QLibrary* library = pfcNoiseBinding().library;
    pfcNoiseBinding().library = nullptr;
    EXPECT_FALSE(rig.noise.needsToRunLayer(processing, pipe, &on));
    EXPECT_FALSE(rig.noise.needsToRunLayer(processing, pipe, nullptr));
    pfcNoiseBinding().library = library;
}

// With noise removal off the image passes as it is; with it on the image
// comes closer to the noise-free gradient.
TEST(NoiseStage, RemovesNoiseOnlyWhenOn)
{
    filtertest::TileSizeScope tiles(128, 128);
    NoiseRig rig(QSize(320, 256));
    rig.version.configure = [](Settings& s) {
        s.layerByID(0)->options->setBool(FactoryOption::PCNOn, 0, false, false);
    };
    const filtertest::Planes off = rig.render();
    ASSERT_EQ(off.failedTiles, 0);
    EXPECT_EQ(filtertest::firstDifference(off, noisyPlanes(off.size)), "");
    rig.version.configure = [](Settings& s) {
        s.layerByID(0)->options->setBool(FactoryOption::PCNOn, 0, true, false);
        s.layerByID(0)->options->setInt(FactoryOption::PCNPreset, 0, 2, false);
    };
    const filtertest::Planes on = rig.render();
    ASSERT_EQ(on.failedTiles, 0);
    EXPECT_LT(errorToClean(on), 0.7 * errorToClean(off)) << errorToClean(on) << " " << errorToClean(off);
    EXPECT_EQ(rig.master.profilesMade.load(), 1) << "only the layer's preset was measured";
}

TEST(NoiseStage, BlockRegions)
{
    struct Case
    {
        QRect tile;
        QSize image;
        QRect want;
    };
    const Case cases[] = {
        // The top-left tile grows only right and down; 272 rows become 288.
        {QRect(0, 0, 256, 256), QSize(2000, 1000), QRect(0, 0, 272, 288)},
        // An inner tile: 16 on every side, 288 rows already a multiple.
        {QRect(256, 256, 256, 256), QSize(2000, 1000), QRect(240, 240, 288, 288)},
        // The last of 1000 rows: 248 rows, 16 more below, rounded to 288.
        {QRect(256, 768, 256, 232), QSize(2000, 1000), QRect(240, 752, 288, 288)},
        // The right edge keeps its width.
        {QRect(1792, 256, 208, 256), QSize(2000, 1000), QRect(1776, 240, 224, 288)},
        // A tile covering the whole image.
        {QRect(0, 0, 2000, 1000), QSize(2000, 1000), QRect(0, 0, 2000, 1024)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PfcNoiseFilter::blockRegion(c.tile, c.image), c.want) << c.tile.x() << "," << c.tile.y();
}

// A region layer starts from the main-layer image and overwrites only the
// tile's own area of the scratch image, with what the base layer gives.
TEST(NoiseStage, AdjustmentLayerWritesOnlyTheTile)
{
    filtertest::TileSizeScope tiles(128, 128);
    NoiseRig rig(QSize(384, 256));
    const filtertest::Planes base = rig.render();
    ASSERT_EQ(base.failedTiles, 0);
    const AssetPtr<TileStack> stack(rig.version.tileStack(0, true));
    for (const AssetPtr<StackTile>& source : stack->tilesIn(QRect(112, 112, 160, 144), 0))
        ASSERT_EQ(settle(source.get()), 0);
    const AssetPtr<NoiseEngineAsset> engine(rig.version.noiseEngineAsset(nullptr, 0, 0, 0));
    ASSERT_EQ(settle(engine.get()), 0);
    AssetPtr<StackTile> tile = stack->tileAt(1, 1, 1);
    ASSERT_TRUE(tile);
    const int pad = stack->pipeSettings().pad;
    BImage zero(1, 128, 128, 3, 2, true, pad);
    zero.clear(0, 0, 0);
    tile->copyIntoMainLayerImage(&zero);
    ProcessingSettings processing;
    auto* options = new OptionList(true);
    options->setBool(FactoryOption::PCNOn, 0, true, false);
    QMap<int, SettingsRegion*> regions;
    SettingsLayer layer(options, regions);
    layer.layerId = 1;
    // The stage's own list, as the pipe hands it over before a run.
    for (const BaseAssetPtr& asset : rig.noise.prerequisites(processing, stack->pipeSettings(), *tile)) {
        ASSERT_EQ(settle(asset.get()), 0);
        tile->addLatePrerequisite(asset);
    }
    rig.noise.runLayer(processing, stack->pipeSettings(), *tile, &layer);
    EXPECT_TRUE(tile->needsBlending());
    BImage* scratch = tile->tempImage();
    int wrongInside = 0, changedOutside = 0;
    for (int k = 0; k < 3; ++k)
        for (int y = -pad; y < 128 + pad; ++y)
            for (int x = -pad; x < 128 + pad; ++x) {
                const quint16 got = filtertest::sample(scratch, k, x, y);
                if (x >= 0 && y >= 0 && x < 128 && y < 128)
                    wrongInside += got != base.at(k, 128 + x, 128 + y);
                else
                    changedOutside += got != 0;
            }
    EXPECT_EQ(wrongInside, 0);
    EXPECT_EQ(changedOutside, 0);
}

// The stage gives the same pixels whatever the tiling: tiles of 256 and
// 512, one tile over the image, and one tile after the other. ctest runs
// this with one, two and eight workers.
TEST(Seamless, NoiseStageIgnoresTiling)
{
    NoiseRig rig(QSize(700, 1000));
    filtertest::Planes first;
    struct Tiling
    {
        int side;
        bool oneByOne;
    };
    for (const Tiling tiling : {Tiling{256, false}, Tiling{512, false}, Tiling{1024, false}, Tiling{256, true}}) {
        SCOPED_TRACE(tiling.side);
        filtertest::TileSizeScope scope(tiling.side, tiling.side);
        const filtertest::Planes got = rig.render(tiling.oneByOne);
        ASSERT_EQ(got.failedTiles, 0);
        if (first.samples.empty()) {
            first = got;
            EXPECT_LT(errorToClean(got), 0.7 * errorToClean(noisyPlanes(got.size)));
            continue;
        }
        EXPECT_EQ(filtertest::firstDifference(got, first), "");
    }
}
