// The tone stages' OpenCL twins on PoCL's CPU device against their
// processor stages, each run behind the uncompressed-raw source on the same
// three-plane data.
#include "RawPipeSupport.h"
#include "FilterTestSupport.h"

#include "filters/tone/ExposureFilter.h"
#include "filters/tone/ExposureFilterCL.h"
#include "filters/detail/SharpenFilter.h"
#include "filters/detail/SharpenFilterCL.h"
#include "pipe/engine/CLManager.h"
#include "pipe/engine/StackTile.h"
#include "options/FactoryOptionTable.h"
#include "options/OptionList.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <limits>
#include <memory>

using filtertest::ManagerScope;
using filtertest::RawPipe;
using filtertest::sample;

namespace {

constexpr int kSide = 64;

// The tile after `stage` over three planes side by side of `sensor`, with
// `configure` applied to the version's settings; null when the run failed.
std::unique_ptr<BImage> toneTwinsRender(const std::vector<PipeFilter*>& stages, bool openCL, const QString& camera,
                               const std::function<quint16(int, int)>& sensor,
                               const std::function<void(Settings&)>& configure, int mip = 0)
{
    ManagerScope scope(openCL);
    RawPipe f(1, kSide, kSide, 3 * kSide);
    f.reader.cropRight = kSide - 1;
    f.reader.cropBottom = kSide - 1;
    std::vector<quint16> samples(size_t(3 * kSide) * kSide);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < 3 * kSide; ++x)
            samples[size_t(y * 3 * kSide + x)] = sensor(x, y);
    f.fill(samples);
    for (PipeFilter* stage : stages)
        f.add(stage);
    f.version.camera = camera;
    f.version.configure = configure;
    AssetPtr<StackTile> tile = f.run(mip);
    if (tile->status() != 0 || !tile->image())
        return nullptr;
    return std::unique_ptr<BImage>(BImage::createCopy(tile->image()));
}

// Lifts the 14-bit sensor samples to 16-bit white, as the working-space
// conversion does before the detail stages.
class LiftStage : public PipeFilter
{
public:
    QString name() override { return QStringLiteral("Lift"); }
    bool needsToRun(ProcessingSettings const&, PipeSettings const&) override { return true; }
    quint16 whitePoint(ProcessingSettings const&, PipeSettings const&) override { return 65535; }
    void run(ProcessingSettings const&, PipeSettings const&, StackTile& tile) override
    {
        BImage* image = tile.image();
        for (int k = 0; k < 3; ++k)
            for (int y = -image->padRows; y < image->height + image->padRows; ++y)
                for (int x = -image->padColumns; x < image->width + image->padColumns; ++x) {
                    auto* s = reinterpret_cast<quint16*>(image->origin8 + qint64(y) * image->rowBytes
                                                         + qint64(k) * image->planeBytes + x * 2);
                    *s = quint16(std::min(*s * 4, 65535));
                }
    }
};

struct Comparison
{
    int belowWhite = -1; // largest difference where the processor is below `white`
    int above = -1;      // largest difference elsewhere
};

Comparison compare(const BImage* cpu, const BImage* device, int white)
{
    Comparison c;
    if (!cpu || !device)
        return c;
    c.belowWhite = c.above = 0;
    for (int k = 0; k < 3; ++k)
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                const int a = sample(const_cast<BImage*>(cpu), k, x, y);
                const int d = std::abs(a - int(sample(const_cast<BImage*>(device), k, x, y)));
                int& worst = a < white ? c.belowWhite : c.above;
                worst = std::max(worst, d);
            }
    return c;
}

} // namespace

TEST(ToneTwins, ExposureMatchesTheProcessorBelowWhite)
{
    ManagerScope scope(true);
    ExposureFilterCL twin;
    ExposureFilter cpu;
    auto ramp = [](int x, int y) { return quint16((x * 97 + y * 389) % 16384); };
    // A RAW source: the device holds 14-bit white where the processor goes
    // on above it, which shows that the device path ran.
    for (double ev : {-1.0, 0.5, 1.0}) {
        SCOPED_TRACE(testing::Message() << "ev " << ev);
        auto configure = [ev](Settings& s) {
            s.layerByID(0)->options->setDouble(FactoryOption::exposureval, 0, ev, false);
        };
        std::unique_ptr<BImage> a = toneTwinsRender({&cpu}, false, QStringLiteral("Test"), ramp, configure);
        std::unique_ptr<BImage> b = toneTwinsRender({&twin}, true, QStringLiteral("Test"), ramp, configure);
        const Comparison d = compare(a.get(), b.get(), 16383);
        EXPECT_GE(d.belowWhite, 0);
        EXPECT_LE(d.belowWhite, 1);
        if (ev > 0) {
            EXPECT_GT(d.above, 1);
        }
    }
}

TEST(ToneTwins, ExposureKeepsSixteenBitWhiteForJpegSources)
{
    // After a 16-bit stage a JPEG source's exposure must come back at full
    // scale from the device, not at a quarter of it.
    ManagerScope scope(true);
    ExposureFilterCL twin;
    ExposureFilter cpu;
    LiftStage liftCpu, liftDevice;
    auto ramp = [](int x, int y) { return quint16((x * 61 + y * 173) % 16384); };
    auto configure = [](Settings& s) {
        s.layerByID(0)->options->setDouble(FactoryOption::exposureval, 0, 0.5, false);
    };
    std::unique_ptr<BImage> a = toneTwinsRender({&liftCpu, &cpu}, false, QStringLiteral("GenericJpeg"), ramp, configure);
    std::unique_ptr<BImage> b = toneTwinsRender({&liftDevice, &twin}, true, QStringLiteral("GenericJpeg"), ramp, configure);
    const Comparison d = compare(a.get(), b.get(), 65535);
    EXPECT_GE(d.belowWhite, 0);
    EXPECT_LE(d.belowWhite, 1);
}

TEST(ToneTwins, ExposureStaysOnTheProcessorWhenATableIsNeeded)
{
    ManagerScope scope(true);
    ExposureFilterCL twin;
    ExposureFilter cpu;
    auto ramp = [](int x, int y) { return quint16((x * 53 + y * 211) % 16384); };
    auto configure = [](Settings& s) {
        s.layerByID(0)->options->setDouble(FactoryOption::exposureval, 0, 0.5, false);
        s.layerByID(0)->options->setInt(FactoryOption::cont, 0, 20, false);
    };
    std::unique_ptr<BImage> a = toneTwinsRender({&cpu}, false, QStringLiteral("Other"), ramp, configure);
    std::unique_ptr<BImage> b = toneTwinsRender({&twin}, true, QStringLiteral("Other"), ramp, configure);
    const Comparison d = compare(a.get(), b.get(), 65536);
    EXPECT_EQ(d.belowWhite, 0);
}

TEST(ToneTwins, ExposureChoosesTheDeviceOnlyForTheGainAlone)
{
    ExposureFilterCL twin;
    EXPECT_EQ(twin.name(), QStringLiteral("Exposure"));
    struct Case
    {
        int fileType;
        int contrast;
        bool device;
        quint16 white;
    };
    const Case cases[] = {
        {PipeSettings::eRawFile, 0, true, 16383},
        {PipeSettings::eJpegFile, 0, true, 0},
        {PipeSettings::eTiffFile, 0, true, 0},
        {PipeSettings::eRawFile, 20, false, 16383},
        {PipeSettings::eJpegFile, 20, false, 0},
    };
    for (const Case& c : cases) {
        auto settings = filtertest::developSettings();
        settings->layerByID(0)->options->setDouble(FactoryOption::exposureval, 0, 1.0, false);
        settings->layerByID(0)->options->setInt(FactoryOption::cont, 0, c.contrast, false);
        filtertest::PipeFor p(c.fileType, nullptr);
        EXPECT_EQ(twin.isOpenCL(*settings, p.pipe), c.device) << c.fileType << " " << c.contrast;
        EXPECT_EQ(twin.pixelFormat(*settings, p.pipe), c.device ? StackTile::eOpenCLFormat : StackTile::e16BitFormat);
        EXPECT_EQ(twin.whitePoint(*settings, p.pipe), c.white) << c.fileType;
    }
}

TEST(ToneTwins, SharpenKernelsMatchTheProcessor)
{
    ManagerScope scope(true);
    SharpenFilter cpu;
    LiftStage liftCpu, liftDevice;
    // Ramps (slope 3 after the lift), hard edges and noise.
    auto sensor = [](int x, int y) {
        const int local = x % kSide;
        const int ramp = (local * 3 + y * 5) / 4 + (x / kSide) * 1500;
        const int edge = ((local / 9 + y / 13) % 2) * 6000;
        const int noise = int((quint32(x * 7919 + y * 104729) * 2654435761u) >> 24) % 200;
        return quint16(std::min(ramp + edge + noise + 500, 16383));
    };
    struct Case
    {
        int sensitivity, tolerance;
    };
    for (int variant : {int(SharpenFilterCL::ePlanar), int(SharpenFilterCL::ePlanarLds)})
        for (int mip : {0, 2})
            for (const Case c : {Case{0, 3}, Case{6, 9}}) {
                SCOPED_TRACE(testing::Message() << "variant " << variant << " mip " << mip << " sensitivity "
                                                << c.sensitivity);
                SharpenFilterCL twin(variant);
                ASSERT_EQ(twin.variant(), variant);
                auto configure = [c](Settings& s) {
                    OptionList* options = s.layerByID(0)->options;
                    options->setBool(FactoryOption::sharpenon, 0, true, false);
                    options->setInt(FactoryOption::newsharpen, 0, 100, false);
                    options->setInt(FactoryOption::sharpensense, 0, c.sensitivity, false);
                };
                const QString camera = QStringLiteral("Other");
                std::unique_ptr<BImage> a = toneTwinsRender({&liftCpu, &cpu}, false, camera, sensor, configure, mip);
                std::unique_ptr<BImage> b = toneTwinsRender({&liftDevice, &twin}, true, camera, sensor, configure, mip);
                std::unique_ptr<BImage> plain = toneTwinsRender({&liftCpu}, false, camera, sensor, [](Settings&) {}, mip);
                ASSERT_TRUE(a && b && plain);
                const int side = kSide >> mip;
                long long total = 0;
                int worst = 0, changed = 0;
                for (int k = 0; k < 3; ++k)
                    for (int y = 0; y < side; ++y)
                        for (int x = 0; x < side; ++x) {
                            const int d = std::abs(int(sample(a.get(), k, x, y)) - int(sample(b.get(), k, x, y)));
                            worst = std::max(worst, d);
                            total += d;
                            changed += sample(b.get(), k, x, y) != sample(plain.get(), k, x, y);
                        }
                EXPECT_LE(worst, c.tolerance);
                EXPECT_LE(double(total) / (3 * side * side), 0.5);
                // The device did sharpen.
                EXPECT_GT(changed, side * side);
            }
}

TEST(ToneTwins, SharpenRunsOnTheDeviceOnlyForTheBaseLayerAlone)
{
    EXPECT_EQ(SharpenFilterCL::variantFor(4096, 256), SharpenFilterCL::ePlanarLds);
    EXPECT_EQ(SharpenFilterCL::variantFor(2899, 1024), SharpenFilterCL::ePlanar);
    EXPECT_EQ(SharpenFilterCL::variantFor(65536, 128), SharpenFilterCL::ePlanar);
    {
        // A second, smaller device: the kernel must suit both.
        ManagerScope scope(true);
        std::deque<CommandQueue>& queues = filtertest::openCLManager()->queues();
        quint64 memory = 0;
        size_t group = 0;
        ASSERT_TRUE(RawOpenCL::deviceLimits(memory, group));
        CommandQueue small;
        small.localMemSize = 2048;
        small.maxWorkGroupSize = std::numeric_limits<size_t>::max();
        queues.push_back(small);
        quint64 both = 0;
        size_t bothGroup = 0;
        EXPECT_TRUE(RawOpenCL::deviceLimits(both, bothGroup));
        queues.pop_back();
        EXPECT_EQ(both, std::min<quint64>(memory, 2048));
        EXPECT_EQ(bothGroup, group);
        EXPECT_EQ(SharpenFilterCL::variantFor(both, bothGroup), SharpenFilterCL::ePlanar);
    }
    SharpenFilterCL twin(SharpenFilterCL::ePlanar);
    auto settings = filtertest::developSettings();
    filtertest::PipeFor p(PipeSettings::eJpegFile, nullptr);
    EXPECT_TRUE(twin.isOpenCL(*settings, p.pipe));
    EXPECT_EQ(twin.pixelFormat(*settings, p.pipe), StackTile::eOpenCLFormat);
    auto* region = new SettingsLayer;
    region->layerId = 1;
    region->options = new OptionList(true);
    settings->layers.insert(1, region);
    EXPECT_FALSE(twin.isOpenCL(*settings, p.pipe));
    EXPECT_EQ(twin.pixelFormat(*settings, p.pipe), StackTile::e16BitFormat);
}
