// Tone mapping: the coarse constants, the display mapping at the ends of the
// range, flat and grey pictures, sizes, clarity and cancellation.
#include "../HDRAppTestSupport.h"

#include "app/base/HDRException.h"
#include "app/adjust/ImageOptimizeEngine.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace hdrtest;
using HDREngine::ComposeData;

namespace {

// A radiance map with the given (R, G, B) pixels and its base layer (log10
// of the intensity, unfiltered).
ComposedDataSet dataSet(int width, int height, std::vector<float> const& rgb)
{
    auto* radiance = new ComposeData<float>();
    radiance->create(width, height, 3, true);
    std::copy(rgb.begin(), rgb.end(), radiance->data());
    auto* base = new ComposeData<float>();
    base->create(width, height, 1, true);
    for (int i = 0; i < width * height; ++i)
        base->data()[i] = std::log10(0.299f * rgb[size_t(3 * i)] + 0.587f * rgb[size_t(3 * i + 1)] +
                                     0.114f * rgb[size_t(3 * i + 2)]);
    return ComposedDataSetAccessor::makeDataSet(radiance, base);
}

ComposedDataSet ramp(int width, int height, double decades)
{
    std::vector<float> rgb;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const float v = float(std::pow(10.0, decades * (x + y * width) / (width * height - 1)));
            rgb.insert(rgb.end(), {v, v * 0.8f, v * 0.6f});
        }
    return dataSet(width, height, rgb);
}

template <typename T>
T sample(HDRImage const& image, int x, int y, int c)
{
    return reinterpret_cast<T const*>(image.constScanLine(y))[3 * x + c];
}

} // namespace

TEST(OptimizeEngine, CoarseConstants)
{
    struct
    {
        int contrast, highlight, midtone, shadow;
        float target, white, black, gamma, power;
    } cases[] = {
        {0, 0, 0, 0, 26, 250.0f / 255, 5.0f / 255, 1, 1 / 1.3f},
        {100, 0, 0, 0, 3.5f, 250.0f / 255, 5.0f / 255, 1, 1 / 1.3f},
        {-100, 0, 0, 0, 51, 250.0f / 255, 5.0f / 255, 1, 1 / 1.3f},
        {0, 5, 100, -10, 26, 1, -5.0f / 255, 0.1671f, 0.1589f},
        {0, 0, -100, 0, 26, 250.0f / 255, 5.0f / 255, 3.1926f, 1.6307f},
    };
    for (auto const& c : cases) {
        HDREngine::SVOKHDROptParams p;
        p.coarseContrast = c.contrast, p.coarseHighlight = c.highlight, p.coarseMidtone = c.midtone,
        p.coarseShadow = c.shadow;
        const auto tone = HDREngine::ToneConstants::from(p);
        EXPECT_FLOAT_EQ(tone.targetContrast, c.target);
        EXPECT_FLOAT_EQ(tone.whiteLevel, c.white);
        EXPECT_FLOAT_EQ(tone.blackLevel, c.black);
        EXPECT_NEAR(tone.midtoneGamma, c.gamma, 1e-3);
        EXPECT_NEAR(tone.midtonePower, c.power, 1e-3);
    }
}

TEST(OptimizeEngine, EndsOfTheRangeLandOnBlackAndWhite)
{
    // Grey pixels: intensity = value; one decade fits within log10(26).
    const ComposedDataSet set = dataSet(3, 1, {0.5f, 0.5f, 0.5f, 1.6f, 1.6f, 1.6f, 5.0f, 5.0f, 5.0f});
    ImageOptimizeEngine engine;
    for (int mode : {0, 1}) {
        OptimizationOptions options;
        options.setMode(OptimizationMode(mode));
        options.setStrength(0);
        const HDRImage eight = engine.optimize(set, QSize(3, 1), options);
        const HDRImage sixteen = engine.optimize(set, QSize(3, 1), options, nullptr, true);
        const double white = std::pow(250.0 / 255, 1 / 1.3), black = std::pow(5.0 / 255, 1 / 1.3);
        if (mode == 0) {  // clarity in mode 1 moves the values afterwards
            EXPECT_EQ(sample<unsigned char>(eight, 2, 0, 0), int(255 * white));
            EXPECT_EQ(sample<unsigned char>(eight, 0, 0, 1), int(255 * black));
            // 16 bit: the 8-bit formula's value times 257, then truncated.
            EXPECT_NEAR(sample<unsigned short>(sixteen, 2, 0, 0), 255 * white * 257, 1.5);
            EXPECT_NEAR(sample<unsigned short>(sixteen, 0, 0, 2), 255 * black * 257, 1.5);
            EXPECT_LT(sample<unsigned char>(eight, 0, 0, 0), sample<unsigned char>(eight, 1, 0, 0));
            EXPECT_LT(sample<unsigned char>(eight, 1, 0, 0), sample<unsigned char>(eight, 2, 0, 0));
        } else {
            EXPECT_EQ(eight.width(), 3);
        }
    }
    // Shadows below -5: the darkest pixel is 0 instead of wrapping.
    OptimizationOptions dark;
    dark.setCoarseShadow(-20);
    EXPECT_EQ(sample<unsigned char>(engine.optimize(set, QSize(3, 1), dark), 0, 0, 0), 0);
}

TEST(OptimizeEngine, FlatGreyAndSizes)
{
    ImageOptimizeEngine engine;
    // A flat base layer copies the radiance, clamped and truncated.
    const ComposedDataSet flat = dataSet(2, 1, {3.7f, 300.0f, -2.0f, 3.7f, 300.0f, -2.0f});
    flat.data()->m_base->data()[1] = flat.data()->m_base->data()[0];
    const HDRImage copied = engine.optimize(flat, QSize(2, 1), OptimizationOptions());
    EXPECT_EQ(sample<unsigned char>(copied, 0, 0, 0), 3);
    EXPECT_EQ(sample<unsigned char>(copied, 1, 0, 1), 255);
    EXPECT_EQ(sample<unsigned char>(copied, 1, 0, 2), 0);

    const ComposedDataSet set = ramp(40, 30, 4);
    for (int mode : {0, 1}) {
        OptimizationOptions grey;
        grey.setMode(OptimizationMode(mode));
        grey.setGrayScaledEnable(true);
        const HDRImage image = engine.optimize(set, QSize(40, 30), grey);
        for (int y = 0; y < 30; y += 7)
            for (int x = 0; x < 40; x += 3) {
                ASSERT_EQ(sample<unsigned char>(image, x, y, 0), sample<unsigned char>(image, x, y, 1)) << mode;
                ASSERT_EQ(sample<unsigned char>(image, x, y, 1), sample<unsigned char>(image, x, y, 2)) << mode;
            }
    }
    // Larger: mapped at the source size, enlarged by repetition.
    const HDRImage same = engine.optimize(set, QSize(40, 30), OptimizationOptions());
    const HDRImage twice = engine.optimize(set, QSize(80, 60), OptimizationOptions());
    for (int y = 0; y < 60; y += 5)
        for (int x = 0; x < 80; x += 3)
            ASSERT_EQ(sample<unsigned char>(twice, x, y, 1), sample<unsigned char>(same, x / 2, y / 2, 1));
    // Smaller: reduced (nearest) first, mapped at the target size with the
    // full data's range.
    const HDRImage half = engine.optimize(set, QSize(20, 15), OptimizationOptions());
    for (int y = 0; y < 15; y += 2)
        for (int x = 0; x < 20; x += 3)
            ASSERT_EQ(sample<unsigned char>(half, x, y, 0), sample<unsigned char>(same, 2 * x + 1, 2 * y + 1, 0));
    EXPECT_EQ(half.width(), 20);

    EXPECT_EQ(failureOf([&] { engine.optimize(ComposedDataSet(), QSize(4, 4), OptimizationOptions()); }),
              QStringLiteral("composedDataSet is invalid"));
    OptimizationOptions options;
    EXPECT_EQ(failureOf([&] { options.setMode(OptimizationMode(2)); }), QStringLiteral("unknow optimization option mode"));
    EXPECT_EQ(options.blockSize(), 0);
    options.setBlockSize(0);
    EXPECT_EQ(options.blockSize(), 8);
}

TEST(OptimizeEngine, ClarityAndCancellation)
{
    ImageOptimizeEngine engine;
    const ComposedDataSet set = ramp(64, 48, 4);
    OptimizationOptions natural;
    natural.setMode(NaturalDetail);
    natural.setStrength(20);
    const HDRImage eight = engine.optimize(set, QSize(64, 48), natural);
    const HDRImage sixteen = engine.optimize(set, QSize(64, 48), natural, nullptr, true);
    natural.setStrength(0);
    const HDRImage softer = engine.optimize(set, QSize(64, 48), natural);
    int differs = 0, worst = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            differs += sample<unsigned char>(eight, x, y, 1) != sample<unsigned char>(softer, x, y, 1);
            worst = std::max(worst, std::abs(sample<unsigned short>(sixteen, x, y, 1) / 257 - sample<unsigned char>(eight, x, y, 1)));
        }
    EXPECT_GT(differs, 100);  // the clip factor changes the equalisation
    EXPECT_LE(worst, 8);      // both depths tell the same picture

    struct CancelAt : RecordingDelegate
    {
        void reportProgressAsync(int v, ProgressRange const& r, QString const& t) override
        {
            RecordingDelegate::reportProgressAsync(v, r, t);
            cancelled = v >= 50;
        }
    };
    CancelAt first;
    EXPECT_THROW(engine.optimize(set, QSize(64, 48), OptimizationOptions(), &first), CancellationException);
    CancelAt second;
    const HDRImage finished = engine.optimize(set, QSize(64, 48), natural, &second);  // mode 1 finishes
    EXPECT_EQ(finished.width(), 64);
    RecordingDelegate plain;
    engine.optimize(set, QSize(64, 48), OptimizationOptions(), &plain);
    ASSERT_FALSE(plain.calls.empty());
    EXPECT_EQ(plain.calls.back().kind, 'F');
    EXPECT_EQ(plain.calls.back().value, 100);
    for (size_t i = 1; i < plain.calls.size(); ++i)
        ASSERT_LE(plain.calls[i - 1].value, plain.calls[i].value);
}

TEST(RenderPreview, GlobalCurveAndSizes)
{
    ImageOptimizeEngine engine;
    // Smallest non-zero 0.01, largest 100, a zero, and their geometric mean.
    const ComposedDataSet set = dataSet(2, 2, {0.01f, 0.01f, 0.01f, 100, 100, 100, 1, 1, 1, 0, 1, 1});
    const HDRImage image = engine.render(set, QSize(2, 2));
    EXPECT_EQ(image.format(), unsigned(Format8Bit));
    EXPECT_EQ(sample<unsigned char>(image, 0, 0, 0), 0);
    EXPECT_EQ(sample<unsigned char>(image, 1, 0, 0), 255);
    const int middle = int(128 * (1 - std::pow(1e-4, 2.0 / 9)));
    EXPECT_NEAR(sample<unsigned char>(image, 0, 1, 0), middle, 1);
    EXPECT_EQ(sample<unsigned char>(image, 1, 1, 0), 0);  // zero, not the minimum
    EXPECT_NEAR(sample<unsigned char>(image, 1, 1, 1), middle, 1);
    // One value everywhere: nothing to spread, all black.
    const HDRImage flat = engine.render(dataSet(2, 1, {3, 3, 3, 3, 3, 3}), QSize(2, 1));
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(sample<unsigned char>(flat, 1, 0, c), 0);

    const ComposedDataSet ramped = ramp(40, 30, 4);
    const HDRImage same = engine.render(ramped, QSize(40, 30));
    const HDRImage twice = engine.render(ramped, QSize(80, 60));
    for (int y = 0; y < 60; y += 5)
        for (int x = 0; x < 80; x += 3)
            ASSERT_EQ(sample<unsigned char>(twice, x, y, 1), sample<unsigned char>(same, x / 2, y / 2, 1));
    const HDRImage half = engine.render(ramped, QSize(20, 15));
    for (int y = 0; y < 15; y += 2)
        for (int x = 0; x < 20; x += 3)
            ASSERT_EQ(sample<unsigned char>(half, x, y, 0), sample<unsigned char>(same, 2 * x + 1, 2 * y + 1, 0));
    // Another shape is resampled, not written past the target.
    EXPECT_EQ(engine.render(ramped, QSize(60, 20)).width(), 60);

    EXPECT_EQ(failureOf([&] { engine.render(ComposedDataSet(), QSize(4, 4)); }),
              QStringLiteral("composedDataSet is invalid"));
    struct CancelAt : RecordingDelegate
    {
        void reportProgressAsync(int v, ProgressRange const& r, QString const& t) override
        {
            RecordingDelegate::reportProgressAsync(v, r, t);
            cancelled = v >= 50;
        }
    } cancelling;
    EXPECT_THROW(engine.render(ramped, QSize(40, 30), &cancelling), CancellationException);
}
