// The colour stages' OpenCL twins on PoCL's CPU device against their
// processor stages, both run through a real tile stack after a source of
// seeded random samples: matrix only within 1, tone tables at an index
// within 1 of the processor's, and the cases that stay on the processor.
#include "filters/color/CameraToWsCL.h"
#include "filters/color/ColorStages.h"
#include "filters/color/LabbyMatrixKernel.h"
#include "filters/color/WorkingToMonitorCL.h"

#include "color/CameraToneCurve.h"
#include "color/ICCManager.h"
#include "color/ICCProfile.h"
#include "color/SLabbyParam.h"
#include "image/TileSize.h"
#include "pipe/engine/CLManager.h"
#include "pipe/engine/ImagePipeline.h"
#include "pipe/engine/PipeStages.h"
#include "pipe/engine/TileStack.h"
#include "tasks/threads/TMRequestor.h"
#include "tasks/memory/MemoryManager.h"

#include "FilterTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QRandomGenerator>

#include <algorithm>

using namespace filtertest;

namespace {

const cmsCIExyYTRIPLE kCameraPrimaries = {{0.68, 0.31, 1.0}, {0.24, 0.70, 1.0}, {0.14, 0.05, 1.0}};
const cmsCIExyYTRIPLE kMonitorPrimaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};

const QSize kSourceSize(200, 120);

// The OpenCL manager of this test process on PoCL's CPU device.
CLManager* deviceManager()
{
    static CLManager* manager = [] {
        MemoryManager::instance();
        CLManager::Preferences p;
        p.enabled = true;
        p.acceptCpuDevices = true;
        p.tileWidth = TileSize::s_width;
        p.pad = TileSize::s_pad;
        return new CLManager(p);
    }();
    CLBufferManager::install(manager);
    return manager;
}

// Fills its tiles with seeded random samples below `max`, pad included.
class RandomSource : public PipeFilter
{
public:
    RandomSource(quint16 white, int max, QSize size) : m_white(white), m_max(max), m_size(size) {}
    QString name() override { return QStringLiteral("Source"); }
    bool needsToRun(ProcessingSettings const&, PipeSettings const&) override { return true; }
    bool isPixelSource(ProcessingSettings const&, PipeSettings const&) override { return true; }
    quint16 whitePoint(ProcessingSettings const&, PipeSettings const&) override { return m_white; }
    QSize size(ProcessingSettings const&, PipeSettings const&, QSize) override { return m_size; }
    void run(ProcessingSettings const&, PipeSettings const& pipe, StackTile& tile) override
    {
        auto* image = new BImage(1, pipe.tileSize.width(), pipe.tileSize.height(), 3, 2, true, pipe.pad);
        QRandomGenerator random(quint32(77 + tile.column() * 31 + tile.row()));
        for (int c = 0; c < 3; ++c)
            for (int y = -pipe.pad; y < image->height + pipe.pad; ++y)
                for (int x = -pipe.pad; x < image->width + pipe.pad; ++x)
                    sample(*image, x, y, c) = quint16(random.bounded(m_max));
        tile.setImage(image, true);
    }

private:
    quint16 m_white;
    int m_max;
    QSize m_size;
};

class TestVersion : public PipeVersion
{
public:
    explicit TestVersion(CameraReader* reader) : m_reader(new ReaderAsset(reader)) {}
    QString cameraName() const override { return QStringLiteral("Test Camera"); }
    BaseAssetPtr cameraReader() const override { return m_reader; }
    ProcessingSettings* processingSettingsAcquire() override { return developSettings().release(); }
    void processingSettingsRelease(ProcessingSettings* settings) override { delete settings; }

private:
    BaseAssetPtr m_reader;
};

// What a tile stack refers to while it lives. Completion notices posted to
// the event loop may keep a stack after its run returns, so these are kept
// for the whole test process.
struct StackInputs
{
    StackInputs(CameraReader* reader, quint16 white, int max, QSize size) : source(white, max, size), version(reader) {}
    RandomSource source;
    TestVersion version;
    ImagePipeline pipeline;
};

// The stage's output for every tile of a source of `size` after the source,
// pad included, in row order; the tiles are asked for together, so worker
// threads run them at once. Empty when a run failed; `status` receives the
// first failure.
std::vector<std::unique_ptr<BImage>> runStageTiles(PipeFilter& stage, CameraReader* reader, quint16 white, int max,
                                                   QSize size, int* status = nullptr)
{
    deviceManager();
    static std::vector<std::unique_ptr<StackInputs>> kept;
    kept.push_back(std::make_unique<StackInputs>(reader, white, max, size));
    StackInputs& in = *kept.back();
    in.pipeline.addFilter(&in.source, ImagePipeline::eEnd, QString());
    in.pipeline.addFilter(&stage, ImagePipeline::eEnd, QString());
    in.pipeline.numberSteps();
    AssetPtr<TileStack> stack(new TileStack(in.pipeline, nullptr, &in.version, 0, false));
    const int tile = TileSize::s_width;
    QList<AssetPtr<StackTile>> tiles;
    for (int row = 0; row * tile < size.height(); ++row)
        for (int column = 0; column * tile < size.width(); ++column)
            tiles << stack->tileAt(column, row);
    TMRequestor together;
    for (const AssetPtr<StackTile>& t : tiles)
        together.addTask(t.get(), 0);
    std::vector<std::unique_ptr<BImage>> images;
    for (const AssetPtr<StackTile>& t : tiles) {
        const int error = filtertest::waitComputed(t);
        if (error != 0 || !t->image()) {
            if (status)
                *status = error;
            return {};
        }
        images.emplace_back(BImage::createCopy(t->image()));
    }
    if (status)
        *status = 0;
    return images;
}

std::unique_ptr<BImage> runStage(PipeFilter& stage, CameraReader* reader, quint16 white, int max,
                                 int* status = nullptr)
{
    std::vector<std::unique_ptr<BImage>> images = runStageTiles(stage, reader, white, max, kSourceSize, status);
    return images.empty() ? nullptr : std::move(images.front());
}

int padded(const BImage& image, int c, int x, int y)
{
    return sample(const_cast<BImage&>(image), x, y, c);
}

// Whether two values are entries of a monotonic 65536-entry table at
// indices at most one apart.
bool entriesWithinOneIndex(const quint16* lut, quint16 a, quint16 b)
{
    const auto rangeA = std::equal_range(lut, lut + 65536, a);
    const auto rangeB = std::equal_range(lut, lut + 65536, b);
    if (rangeA.first == rangeA.second || rangeB.first == rangeB.second)
        return false;
    const long loA = rangeA.first - lut, hiA = rangeA.second - lut - 1;
    const long loB = rangeB.first - lut, hiB = rangeB.second - lut - 1;
    return loB <= hiA + 1 && loA <= hiB + 1;
}

// Compares two stage results over the source's area and the pad around it
// (what the processor stages convert): within `tolerance`, or,
// with tables, table entries at indices within one (channel c reads
// tables + c * 65536 when `perChannel`).
void expectTwins(const BImage& cpu, const BImage& device, int tolerance, const quint16* tables = nullptr,
                 bool perChannel = false, QSize active = kSourceSize)
{
    ASSERT_EQ(cpu.width, device.width);
    ASSERT_EQ(cpu.padRows, device.padRows);
    int failures = 0;
    for (int c = 0; c < 3; ++c)
        for (int y = -cpu.padRows; y < active.height() + cpu.padRows; ++y)
            for (int x = -cpu.padColumns; x < active.width() + cpu.padColumns; ++x) {
                const int a = padded(cpu, c, x, y);
                const int b = padded(device, c, x, y);
                bool ok = std::abs(a - b) <= tolerance;
                if (!ok && tables)
                    ok = entriesWithinOneIndex(tables + (perChannel ? c * 65536 : 0), quint16(a), quint16(b));
                if (!ok && ++failures <= 5)
                    ADD_FAILURE() << "channel " << c << " at " << x << "," << y << ": " << a << " vs " << b;
            }
}

// A twin whose layout keeps it on the processor gives the processor's result.
void expectProcessorOnly(PipeFilter& cpu, PipeFilter& device, CameraReader& reader, quint16 white, int max)
{
    auto settings = developSettings();
    PipeFor p(PipeSettings::eRawFile, &reader);
    EXPECT_FALSE(device.isOpenCL(*settings, p.pipe));
    EXPECT_EQ(device.pixelFormat(*settings, p.pipe), StackTile::e16BitFormat);
    auto expected = runStage(cpu, &reader, white, max);
    auto actual = runStage(device, &reader, white, max);
    ASSERT_TRUE(expected && actual);
    expectTwins(*expected, *actual, 0);
}

class ColorTwins : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!deviceManager()->isEnabled())
            GTEST_SKIP() << "no OpenCL device";
        camera = env.path(QStringLiteral("camera.icc"));
        ASSERT_TRUE(writeMatrixProfile(camera, 1.0, kCameraPrimaries));
        reader.cameraProfile = BString(camera);
    }
    void TearDown() override
    {
        WorkingToMonitor::setDisplayState({});
        LabbyMatrixKernel::setEnqueue(nullptr);
    }

    ColorEnvironment env;
    QString camera;
    FakeReader reader;
};

} // namespace

TEST_F(ColorTwins, CameraToWorkingMatchesProcessor)
{
    CameraRgbToWsFilter cpu(CameraRgbToWsFilter::eRaw);
    CameraToWsCL device(CameraRgbToWsFilter::eRaw);
    struct Case {
        int curve;
        double bias;
    };
    // No table; type 5 with a negative bias; type 8 with a positive one.
    // Samples reach above the raw white (16383), which both clamp to 1.
    for (const Case& c : {Case{3, 0.0}, Case{5, -0.3}, Case{8, 0.5}}) {
        SCOPED_TRACE(c.curve);
        reader.curve = c.curve;
        reader.bias = c.bias;
        auto expected = runStage(cpu, &reader, 16383, 17000);
        auto actual = runStage(device, &reader, 16383, 17000);
        ASSERT_TRUE(expected && actual);
        CameraToneCurve::CurveLut* curve = CameraToneCurve::instance()->curve(c.curve);
        expectTwins(*expected, *actual, 1, curve ? curve->lut() : nullptr);
    }
}

TEST_F(ColorTwins, TilesRunTogetherMatchTheProcessor)
{
    // Several tiles at once share the one kernel (and fall back to the
    // processor when no queue is free): every tile still matches.
    CameraRgbToWsFilter cpu(CameraRgbToWsFilter::eRaw);
    CameraToWsCL device(CameraRgbToWsFilter::eRaw);
    reader.curve = 5;
    reader.bias = -0.5;
    const QSize size(3 * TileSize::s_width - 40, 2 * TileSize::s_height - 12);
    auto expected = runStageTiles(cpu, &reader, 16383, 16500, size);
    auto actual = runStageTiles(device, &reader, 16383, 16500, size);
    ASSERT_EQ(expected.size(), 6u);
    ASSERT_EQ(actual.size(), 6u);
    const quint16* lut = CameraToneCurve::instance()->curve(5)->lut();
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const int column = int(i % 3), row = int(i / 3);
        const QSize active(std::min(TileSize::s_width, size.width() - column * TileSize::s_width),
                           std::min(TileSize::s_height, size.height() - row * TileSize::s_height));
        expectTwins(*expected[i], *actual[i], 1, lut, false, active);
    }
}

TEST_F(ColorTwins, CameraProfilesOffTheDeviceTakeTheProcessorPaths)
{
    // Gamma 1.05: the processor's matrix path accepts it, the device does not.
    const QString nearLinear = env.path(QStringLiteral("near.icc"));
    ASSERT_TRUE(writeMatrixProfile(nearLinear, 1.05, kCameraPrimaries));
    reader.cameraProfile = BString(nearLinear);
    CameraRgbToWsFilter cpu(CameraRgbToWsFilter::eRaw);
    CameraToWsCL device(CameraRgbToWsFilter::eRaw);
    expectProcessorOnly(cpu, device, reader, 16383, 16384);

    auto settings = developSettings();
    PipeFor p(PipeSettings::eRawFile, &reader);
    reader.cameraProfile = BString(camera);
    EXPECT_TRUE(device.isOpenCL(*settings, p.pipe));
    EXPECT_EQ(device.pixelFormat(*settings, p.pipe), StackTile::eOpenCLFormat);
    EXPECT_EQ(device.whitePoint(*settings, p.pipe), 65535);
}

TEST_F(ColorTwins, MonitorMatchesProcessorWithOneAndThreeCurves)
{
    struct Case {
        const char* name;
        double gamma[3];
        int curves;
    };
    const Case cases[] = {{"shared.icc", {2.2, 2.2, 2.2}, 1}, {"three.icc", {1.8, 2.2, 2.6}, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = env.path(QLatin1String(c.name));
        cmsCIExyY white;
        cmsWhitePointFromTemp(&white, 6504);
        cmsToneCurve* trc[3];
        for (int k = 0; k < 3; ++k)
            trc[k] = cmsBuildGamma(nullptr, c.gamma[k]);
        cmsHPROFILE profile = cmsCreateRGBProfile(&white, &kMonitorPrimaries, trc);
        ASSERT_TRUE(cmsSaveProfileToFile(profile, path.toLocal8Bit().constData()));
        cmsCloseProfile(profile);
        for (cmsToneCurve* t : trc)
            cmsFreeToneCurve(t);
        globals->monitorProfile = BString(path);

        BString name;
        SLabbyParam* param = ICCManager::instance()->getMonitorProfile(name, 0)->rgbToXyzParam();
        ASSERT_TRUE(param);
        ASSERT_EQ(param->nNumCurves, c.curves);
        WorkingToMonitor cpu;
        WorkingToMonitorCL device;
        auto expected = runStage(cpu, &reader, 65535, 65536);
        auto actual = runStage(device, &reader, 65535, 65536);
        ASSERT_TRUE(expected && actual);
        expectTwins(*expected, *actual, 1, param->pGammaLut, c.curves == 3);
    }
}

TEST_F(ColorTwins, ClippingWarningAndSoftProofingKeepMonitorOnProcessor)
{
    const QString path = env.path(QStringLiteral("monitor.icc"));
    ASSERT_TRUE(writeMatrixProfile(path, 2.2, kMonitorPrimaries));
    globals->monitorProfile = BString(path);
    WorkingToMonitor cpu;
    WorkingToMonitorCL device;
    auto settings = developSettings();
    PipeFor p(PipeSettings::eRawFile, &reader);
    EXPECT_TRUE(device.isOpenCL(*settings, p.pipe));
    WorkingToMonitor::DisplayState clipping;
    clipping.clippingWarning = true;
    WorkingToMonitor::DisplayState proofing;
    proofing.softProofing = true;
    for (const WorkingToMonitor::DisplayState& state : {clipping, proofing}) {
        WorkingToMonitor::setDisplayState(state);
        expectProcessorOnly(cpu, device, reader, 65535, 65536);
    }
}

TEST_F(ColorTwins, FailedEnqueueFailsTheTileAndTakesTheFatalPath)
{
    int restarts = 0;
    CLManager::Hooks hooks;
    hooks.fatalRestart = [&restarts] { ++restarts; };
    CLManager::setHooks(hooks);
    LabbyMatrixKernel::setEnqueue([](cl_command_queue, cl_kernel, cl_uint, const size_t*, const size_t*,
                                     const size_t*, cl_uint, const cl_event*, cl_event*) -> cl_int {
        return CL_OUT_OF_RESOURCES;
    });
    CameraToWsCL device(CameraRgbToWsFilter::eRaw);
    int status = 0;
    EXPECT_FALSE(runStage(device, &reader, 16383, 16384, &status));
    EXPECT_EQ(status, StackTile::eFailed);
    QCoreApplication::processEvents();
    EXPECT_EQ(restarts, 1);
    CLManager::setHooks({});
}

TEST_F(ColorTwins, PipesGetTwinsOnlyWhereTheyExist)
{
    registerColorStages();
    struct Case {
        const char* stage;
        bool openCL;
        bool twin;
    };
    const Case cases[] = {
        {"CameraRgbToWorkingspace_Raw", true, true},       {"CameraRgbToWorkingspace_Raw", false, false},
        {"CameraRgbToWorkingspace_Rendered", true, false}, {"WorkingToMonitor", true, true},
        {"WorkingToMonitor", false, false},
    };
    for (const Case& c : cases) {
        std::unique_ptr<PipeFilter> filter(PipeStages::global().create(QLatin1String(c.stage), c.openCL));
        ASSERT_TRUE(filter);
        EXPECT_EQ(filter->name(), QLatin1String(c.stage));
        const bool twin = dynamic_cast<CameraToWsCL*>(filter.get()) || dynamic_cast<WorkingToMonitorCL*>(filter.get());
        EXPECT_EQ(twin, c.twin) << c.stage << " " << c.openCL;
    }
}
