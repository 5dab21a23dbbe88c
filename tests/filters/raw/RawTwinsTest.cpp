// The OpenCL twins of the raw stages against their processor stages, each
// run behind the uncompressed-raw source on the same sensor data: the
// processor stage without an OpenCL manager, the twin on PoCL's CPU device.
// Each fixture also has a case where the twins differ by design, which shows
// that the device path ran.
#include "RawPipeSupport.h"

#include "color/ColorMath.h"
#include "filters/raw/DemosaicCLFilter.h"
#include "filters/raw/DemosaicFilter.h"
#include "filters/raw/HighlightFilter.h"
#include "filters/raw/HighlightFilterCL.h"
#include "filters/raw/RawNoiseCLFilter.h"
#include "filters/raw/RawNoiseFilter.h"
#include "options/FactoryOptionTable.h"
#include "options/OptionList.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>

using filtertest::ManagerScope;
using filtertest::RawPipe;
using filtertest::sample;

namespace {

constexpr int kRawTwinsSide = 64;

// Sensor data and how the stages see it.
struct RawTwinsScene
{
    int dataFormat = 0;
    int grx = 0, gry = 0;
    int iso = -1;
    QString camera = QStringLiteral("Other");
    // Sample at sensor (x, y); for three-value data x runs over the three
    // planes side by side.
    std::function<quint16(int x, int y)> sensor;
    std::function<void(Settings&)> configure;
};

// The tile after `stages`; null when the run failed.
std::unique_ptr<BImage> rawTwinsRender(const RawTwinsScene& scene, std::initializer_list<PipeFilter*> stages, bool openCL)
{
    ManagerScope scope(openCL);
    const int run = scene.dataFormat ? 3 * kRawTwinsSide : kRawTwinsSide;
    RawPipe f(scene.dataFormat, kRawTwinsSide, kRawTwinsSide, run);
    f.reader.cropRight = kRawTwinsSide - 1;
    f.reader.cropBottom = kRawTwinsSide - 1;
    f.reader.grx = scene.grx;
    f.reader.gry = scene.gry;
    std::vector<quint16> samples(size_t(run) * kRawTwinsSide);
    for (int y = 0; y < kRawTwinsSide; ++y)
        for (int x = 0; x < run; ++x)
            samples[size_t(y * run + x)] = scene.sensor(x, y);
    f.fill(samples);
    for (PipeFilter* stage : stages)
        f.add(stage);
    f.iso = scene.iso;
    f.version.camera = scene.camera;
    f.version.configure = scene.configure;
    AssetPtr<StackTile> tile = f.run(0);
    if (tile->status() != 0 || !tile->image())
        return nullptr;
    return std::unique_ptr<BImage>(BImage::createCopy(tile->image()));
}

// The largest difference over the image area less `margin` on each side,
// in every channel; -1 when either run failed or the forms differ.
int difference(const BImage* a, const BImage* b, int margin = 0)
{
    if (!a || !b || a->numChannels != b->numChannels)
        return -1;
    int worst = 0;
    for (int k = 0; k < a->numChannels; ++k)
        for (int y = margin; y < kRawTwinsSide - margin; ++y)
            for (int x = margin; x < kRawTwinsSide - margin; ++x)
                worst = std::max(worst, std::abs(int(sample(const_cast<BImage*>(a), k, x, y))
                                                 - int(sample(const_cast<BImage*>(b), k, x, y))));
    return worst;
}

int twinDifference(const RawTwinsScene& scene, PipeFilter& cpu, PipeFilter& twin, int margin = 0)
{
    std::unique_ptr<BImage> a = rawTwinsRender(scene, {&cpu}, false);
    std::unique_ptr<BImage> b = rawTwinsRender(scene, {&twin}, true);
    return difference(a.get(), b.get(), margin);
}

void rawNoiseOptions(Settings& settings, bool smooth)
{
    OptionList* options = settings.layerByID(0)->options;
    options->setBool(FactoryOption::rn_enabled, 0, true, false);
    options->setBool(FactoryOption::rn_smooth_enabled, 0, smooth, false);
}

// Random values `spread` wide above 3000 (greens) or 2000 (the others).
quint16 noisyField(int x, int y, int spread)
{
    std::minstd_rand random(quint32(y * 977 + x * 131 + 7));
    const int base = ((x + y) & 1) ? 2000 : 3000;
    return quint16(base + int(random() % quint32(spread + 1)));
}

// A smooth field rising faster and faster to the right and down: every
// photosite lies inside its neighbours' range (the impulse pass leaves it)
// while its median differs from it; the nine samples span at most
// `scale` x 72. With spikes, isolated hot and dead photosites.
quint16 smoothField(int x, int y, int scale, bool spikes)
{
    if (spikes && x % 11 == 5 && y % 13 == 6)
        return (x / 11 + y / 13) & 1 ? 16000 : 0;
    const int base = ((x + y) & 1) ? 2000 : 3000;
    return quint16(base + scale * (x * x / 12 + y * y / 24));
}

} // namespace

TEST(RawTwins, RawNoiseMatchesTheProcessorInEveryVariant)
{
    for (int variant : {RawNoiseCLFilter::ePerPixel, RawNoiseCLFilter::eGroup8, RawNoiseCLFilter::eGroup16}) {
        SCOPED_TRACE(testing::Message() << "variant " << variant);
        ManagerScope scope(true);
        RawNoiseCLFilter twin(variant);
        RawNoiseFilter cpu;
        RawTwinsScene scene;
        scene.iso = 1600; // T = 800, L = 400: the device smooths ranges below about 200
        scene.grx = variant & 1;
        // Smoothing off: only the spikes change.
        scene.configure = [](Settings& s) { rawNoiseOptions(s, false); };
        scene.sensor = [](int x, int y) { return smoothField(x, y, 3, true); };
        EXPECT_LE(twinDifference(scene, cpu, twin), 1);
        // Smoothing on with ranges under both thresholds (and under L / 4,
        // where both give the centre the weight L / T).
        scene.configure = [](Settings& s) { rawNoiseOptions(s, true); };
        scene.sensor = [](int x, int y) { return smoothField(x, y, 1, false); };
        EXPECT_LE(twinDifference(scene, cpu, twin), 1);
        // Ranges between the two thresholds: only the processor smooths.
        scene.sensor = [](int x, int y) { return noisyField(x, y, 500); };
        EXPECT_GT(twinDifference(scene, cpu, twin), 1);
    }
}

namespace {

// Linear ramps per colour, the photosite's colour chosen by the phase.
quint16 rampMosaic(int x, int y, int grx, int gry, int slopeX, int slopeY)
{
    const int colour = ((x + y + grx + gry) & 1) == 0 ? 1 : ((y & 1) == gry ? 0 : 2);
    return quint16(1000 + 1500 * colour + slopeX * x + slopeY * y);
}

} // namespace

TEST(RawTwins, DemosaicMatchesOnFlatFieldsAndRamps)
{
    for (int variant : {DemosaicCLFilter::eGroup8, DemosaicCLFilter::eGroup16}) {
        ManagerScope scope(true);
        DemosaicCLFilter twin(variant);
        ASSERT_TRUE(twin.isOpenCL(ProcessingSettings(static_cast<Settings*>(nullptr)),
                                  PipeSettings(0, false, nullptr, nullptr)));
        DemosaicFilter cpu;
        struct Case
        {
            int grx, gry, slopeX, slopeY;
        } cases[] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {1, 1, 0, 0},
                     {0, 1, 40, 0}, {1, 0, 0, 40}, {1, 1, 25, 15}};
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "variant " << variant << " phase " << c.grx << c.gry << " slopes "
                                            << c.slopeX << "," << c.slopeY);
            RawTwinsScene scene;
            scene.grx = c.grx;
            scene.gry = c.gry;
            // The reader's phase names the sensor's first photosite. The
            // frame's mirrored edge bends a ramp: the twins' corrections
            // differ there by design, so three pixels along it are left out.
            scene.sensor = [c](int x, int y) { return rampMosaic(x, y, c.grx, c.gry, c.slopeX, c.slopeY); };
            EXPECT_LE(twinDifference(scene, cpu, twin, 3), 2);
        }
        // With a device step behind it the demosaic hands on float samples.
        RawTwinsScene chained;
        chained.camera = QStringLiteral("Test");
        chained.sensor = [](int x, int y) { return rampMosaic(x, y, 1, 0, 30, 20); };
        chained.grx = 1;
        HighlightFilter cpuNext;
        HighlightFilterCL twinNext;
        std::unique_ptr<BImage> a = rawTwinsRender(chained, {&cpu, &cpuNext}, false);
        std::unique_ptr<BImage> b = rawTwinsRender(chained, {&twin, &twinNext}, true);
        EXPECT_LE(difference(a.get(), b.get(), 3), 2) << "variant " << variant;
        // Random texture: the gradient rules differ by design.
        RawTwinsScene texture;
        texture.sensor = [](int x, int y) { return noisyField(x, y, 6000); };
        EXPECT_GT(twinDifference(texture, cpu, twin), 2) << "variant " << variant;
    }
}

// A one-pixel line and a single dot land on the same output pixels on both
// paths, in every channel.
TEST(RawTwins, DemosaicPlacesLinesAndDotsLikeTheProcessor)
{
    ManagerScope scope(true);
    DemosaicCLFilter twin;
    DemosaicFilter cpu;
    struct Case
    {
        int grx, gry;
        bool line;
        int at;
    } cases[] = {{0, 0, true, 21}, {1, 0, true, 30}, {0, 1, false, 27}, {1, 1, false, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "phase " << c.grx << c.gry << (c.line ? " line" : " dot") << " at " << c.at);
        RawTwinsScene scene;
        scene.grx = c.grx;
        scene.gry = c.gry;
        scene.sensor = [c](int x, int y) {
            const bool lit = c.line ? x == c.at : (x == c.at && y == c.at);
            return quint16(lit ? 12000 : 500);
        };
        std::unique_ptr<BImage> a = rawTwinsRender(scene, {&cpu}, false);
        std::unique_ptr<BImage> b = rawTwinsRender(scene, {&twin}, true);
        ASSERT_TRUE(a && b);
        // The lit photosite's own colour is the sensor value there. Around a
        // dot the other colours come from corrections the twins compute
        // differently by design; along a line every channel the processor
        // does not leave flat peaks at the line on both.
        const int own = ((c.at + c.at + c.grx + c.gry) & 1) ? ((c.at & 1) == c.gry ? 0 : 2) : 1;
        EXPECT_EQ(sample(b.get(), own, c.at, c.at), 12000);
        int compared = 0;
        for (int k = 0; k < 3; ++k) {
            int brightest[2] = {-1, -1};
            int lowest = 65535, highest = 0;
            for (int i = 0; i < 2; ++i) {
                BImage* image = i ? b.get() : a.get();
                int best = -1;
                for (int x = 0; x < kRawTwinsSide; ++x) {
                    const int v = sample(image, k, x, c.at);
                    if (!i) {
                        lowest = std::min(lowest, v);
                        highest = std::max(highest, v);
                    }
                    if (v > best) {
                        best = v;
                        brightest[i] = x;
                    }
                }
            }
            if (highest == lowest || (!c.line && k != own))
                continue;
            ++compared;
            EXPECT_EQ(brightest[1], brightest[0]) << "channel " << k;
        }
        EXPECT_GE(compared, 1);
    }
}

namespace {

// The device's rebuilt pixel in double: value from the largest channel, no
// fade-in, no limit.
void deviceHighlight(const double in[3], double k, double out[3])
{
    if (in[0] <= 1.0 && in[1] <= 1.0 && in[2] <= 1.0) {
        std::copy(in, in + 3, out);
        return;
    }
    const double lift = k * (std::max({in[0], in[1], in[2]}) - 1.0);
    const double v = lift * lift + 1.0;
    const double r = std::min(in[0], 1.0), g = std::min(in[1], 1.0), b = std::min(in[2], 1.0);
    const double max = std::max({r, g, b}), min = std::min({r, g, b});
    double h = 0.0, s = 0.0;
    if (max > 0.001 && std::fabs(max - min) > 0.001) {
        s = (max - min) / max;
        h = r == max ? 60.0 * ((g - b) / (max - min) + 6.0)
                     : (g == max ? 60.0 * ((b - r) / (max - min) + 2.0) : 60.0 * ((r - g) / (max - min) + 4.0));
        h = std::fmod(h, 360.0);
    }
    HSVtoRGB(&out[0], &out[1], &out[2], h, s, v);
}

} // namespace

TEST(RawTwins, HighlightsMatchBelowWhiteAndFollowTheDeviceFormulaAbove)
{
    ManagerScope scope(true);
    HighlightFilterCL twin;
    HighlightFilter cpu;
    for (int strength : {0, 40, 100}) {
        SCOPED_TRACE(testing::Message() << "strength " << strength);
        RawTwinsScene scene;
        scene.dataFormat = 1;
        scene.camera = QStringLiteral("Test"); // a RAW source
        scene.configure = [strength](Settings& s) {
            s.layerByID(0)->options->setInt(FactoryOption::highlightrecval, 0, strength, false);
        };
        // Three planes side by side; at or below white first.
        scene.sensor = [](int x, int y) { return quint16((x * 97 + y * 389) % 16384); };
        EXPECT_LE(twinDifference(scene, cpu, twin), 1);

        // Above white in the right half, channels up to 1.6 x white.
        scene.sensor = [](int x, int y) {
            const int plane = x / kRawTwinsSide, column = x % kRawTwinsSide;
            return quint16(column < kRawTwinsSide / 2 ? 8000 + 100 * plane : 14000 + (column * 211 + y * 53 + plane * 1777) % 12000);
        };
        std::unique_ptr<BImage> device = rawTwinsRender(scene, {&twin}, true);
        std::unique_ptr<BImage> processor = rawTwinsRender(scene, {&cpu}, false);
        ASSERT_TRUE(device && processor);
        const double k = HighlightFilter::strength(strength);
        double worst = 0.0;
        int differing = 0;
        for (int y = 0; y < kRawTwinsSide; ++y)
            for (int x = 0; x < kRawTwinsSide; ++x) {
                double in[3], out[3];
                for (int c = 0; c < 3; ++c)
                    in[c] = scene.sensor(c * kRawTwinsSide + x, y) / 16383.0;
                deviceHighlight(in, k, out);
                for (int c = 0; c < 3; ++c) {
                    // The tile comes back as 16-bit samples (truncated).
                    const double got = sample(device.get(), c, x, y) / 16383.0;
                    worst = std::max(worst, std::fabs(got - std::min(out[c], 65535.0 / 16383.0)));
                    differing += sample(device.get(), c, x, y) != sample(processor.get(), c, x, y);
                }
            }
        EXPECT_LT(worst, 1e-4 + 1.0 / 16383.0);
        EXPECT_GT(differing, 0); // no fade-in and the largest channel: the twins differ above white
    }
}

TEST(RawTwins, VariantsFollowTheDeviceLimits)
{
    struct Case
    {
        quint64 local;
        size_t group;
        int rawNoise, demosaic;
    } cases[] = {
        {20736, 256, RawNoiseCLFilter::eGroup16, DemosaicCLFilter::eGroup16},
        {20735, 256, RawNoiseCLFilter::eGroup16, DemosaicCLFilter::eGroup8},
        {20736, 255, RawNoiseCLFilter::eGroup8, DemosaicCLFilter::eGroup8},
        {6400, 64, RawNoiseCLFilter::eGroup8, DemosaicCLFilter::eGroup8},
        {6399, 64, RawNoiseCLFilter::eGroup8, DemosaicCLFilter::eNone},
        {5184, 256, RawNoiseCLFilter::eGroup16, DemosaicCLFilter::eNone},
        {5183, 256, RawNoiseCLFilter::eGroup8, DemosaicCLFilter::eNone},
        {1600, 64, RawNoiseCLFilter::eGroup8, DemosaicCLFilter::eNone},
        {1599, 64, RawNoiseCLFilter::ePerPixel, DemosaicCLFilter::eNone},
        {65536, 63, RawNoiseCLFilter::ePerPixel, DemosaicCLFilter::eNone},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RawNoiseCLFilter::variantFor(c.local, c.group), c.rawNoise) << c.local << " " << c.group;
        EXPECT_EQ(DemosaicCLFilter::variantFor(c.local, c.group), c.demosaic) << c.local << " " << c.group;
    }
}

// A device too small for either demosaic kernel: the stage stays on the
// processor and gives its result exactly.
TEST(RawTwins, DemosaicWithoutAKernelRunsTheProcessorPath)
{
    ManagerScope scope(true);
    DemosaicCLFilter twin(DemosaicCLFilter::eNone);
    DemosaicFilter cpu;
    EXPECT_FALSE(twin.isOpenCL(ProcessingSettings(static_cast<Settings*>(nullptr)),
                               PipeSettings(0, false, nullptr, nullptr)));
    RawTwinsScene scene;
    scene.sensor = [](int x, int y) { return noisyField(x, y, 6000); };
    EXPECT_EQ(twinDifference(scene, cpu, twin), 0);
}

namespace {

QStringList s_log;
void keepMessage(QtMsgType, const QMessageLogContext&, const QString& text)
{
    s_log << text;
}

// A device stage whose kernel arguments are refused, so its enqueue fails.
class RefusedStage : public PipeFilter
{
public:
    RefusedStage()
    {
        kernel.build(QStringLiteral(":/HighlightKernels.cl"), QStringLiteral(" "), "highlights_Planar",
                     QStringLiteral("built"), QStringLiteral("not built"));
    }
    QString name() override { return QStringLiteral("Refused"); }
    bool needsToRun(ProcessingSettings const&, PipeSettings const&) override { return true; }
    bool isOpenCL(ProcessingSettings const&, PipeSettings const&) override { return true; }
    StackTile::PixelFormat pixelFormat(ProcessingSettings const&, PipeSettings const&) override
    {
        return StackTile::eOpenCLFormat;
    }
    void run(ProcessingSettings const&, PipeSettings const&, StackTile& tile) override
    {
        ran = tile.commandQueue() != nullptr;
        const size_t global[2] = {8, 8};
        kernel.enqueue(
            tile, 2, global, nullptr,
            [](cl_kernel k) {
                const cl_uint value = 0;
                return clSetKernelArg(k, 99, sizeof(value), &value);
            },
            QStringLiteral("refused kernel failure"), QStringLiteral("test"));
    }
    RawOpenCL::SharedKernel kernel;
    bool ran = false;
};

} // namespace

TEST(RawTwins, FailedEnqueueGoesToTheFatalHandlerAndFailsTheTile)
{
    ManagerScope scope(true);
    RefusedStage stage;
    ASSERT_TRUE(stage.kernel.valid());
    s_log.clear();
    QtMessageHandler previous = qInstallMessageHandler(keepMessage);
    RawPipe f(0, kRawTwinsSide, kRawTwinsSide, kRawTwinsSide);
    f.reader.cropRight = kRawTwinsSide - 1;
    f.reader.cropBottom = kRawTwinsSide - 1;
    f.add(&stage);
    AssetPtr<StackTile> tile = f.run(0);
    qInstallMessageHandler(previous);
    EXPECT_TRUE(stage.ran);
    EXPECT_EQ(tile->status(), StackTile::eFailed);
    EXPECT_TRUE(s_log.filter(QStringLiteral("clFatal")).join(QString()).contains(QStringLiteral("refused kernel failure")))
        << s_log.join(QLatin1Char('\n')).toStdString();
}

// Many tiles at once share each twin's kernel: every tile of a larger
// image matches the processor stage, whichever worker ran it.
TEST(RawTwins, TilesRunningTogetherShareTheKernels)
{
    const int side = 900; // several tiles
    auto rawTwinsRender = [side](PipeFilter& noise, PipeFilter& demosaic, bool openCL) {
        ManagerScope scope(openCL);
        RawPipe f(0, side, side, side);
        f.reader.cropRight = side - 1;
        f.reader.cropBottom = side - 1;
        f.reader.grx = 1;
        f.reader.gry = 0;
        std::vector<quint16> samples(size_t(side) * side);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                samples[size_t(y) * side + x] =
                    (x % 11 == 5 && y % 13 == 6) ? quint16(16000) : rampMosaic(x, y, 1, 0, 6, 5);
        f.fill(samples);
        f.add(&noise);
        f.add(&demosaic);
        f.version.configure = [](Settings& s) { rawNoiseOptions(s, false); };
        std::vector<std::unique_ptr<BImage>> images;
        for (const AssetPtr<StackTile>& tile : f.runAll(0))
            images.emplace_back(tile->status() == 0 && tile->image() ? BImage::createCopy(tile->image()) : nullptr);
        return images;
    };
    ManagerScope scope(true);
    RawNoiseCLFilter noiseTwin;
    DemosaicCLFilter demosaicTwin;
    RawNoiseFilter noise;
    DemosaicFilter demosaic;
    const auto cpu = rawTwinsRender(noise, demosaic, false);
    const auto device = rawTwinsRender(noiseTwin, demosaicTwin, true);
    ASSERT_GT(cpu.size(), 1u);
    ASSERT_EQ(device.size(), cpu.size());
    for (size_t i = 0; i < cpu.size(); ++i)
        EXPECT_LE(difference(cpu[i].get(), device[i].get(), 3), 2) << "tile " << i;
}
