// The noise removal and local tone mapping engines through the engine frame:
// depth and size kept, the source untouched, null delegates, cancellation,
// null images, pictures too small or thin for the noise measurement, block
// counts out of range, and the shared noise removal options.
#include "../HDRAppTestSupport.h"

#include "app/base/HDRException.h"
#include "app/adjust/ImageLocalToneMappingEngine.h"
#include "app/adjust/ImageNoiseRemovalEngine.h"
#include "app/options/LocalToneMappingOptions.h"
#include "app/options/NoiseRemovalOptions.h"

#include <gtest/gtest.h>

#include <QVariant>

#include <cmath>
#include <random>
#include <vector>

using namespace hdrtest;

namespace {

// A noisy ramp with a bright square, 8 or 16 bits.
HDRImage noiseToneTestImage(int w, int h, bool sixteen, unsigned seed = 5)
{
    HDRImage image(w, h, sixteen ? Format16Bit : Format8Bit);
    std::mt19937 random(seed);
    std::normal_distribution<double> normal(0, 6);
    for (int y = 0; y < h; ++y)
        for (int i = 0; i < 3 * w; ++i) {
            const int x = i / 3;
            const bool square = x > w / 3 && x < w / 2 && y > h / 3 && y < h / 2;
            const double v = std::clamp(40 + 150.0 * x / std::max(1, w) + (square ? 60 : 0) + normal(random) +
                                            (i % 3) * 10,
                                        0.0, 255.0);
            if (sixteen)
                reinterpret_cast<unsigned short*>(image.scanLine(y))[i] = static_cast<unsigned short>(v * 257);
            else
                image.scanLine(y)[i] = static_cast<unsigned char>(v);
        }
    return image;
}

} // namespace

TEST(NoiseToneEngines, NewPictureOfTheSameDepthAndSizeSourceUntouched)
{
    for (bool sixteen : {false, true}) {
        const HDRImage source = noiseToneTestImage(97, 71, sixteen);
        const std::vector<int> before = pictureSamples(source);
        RecordingDelegate delegate;
        const HDRImage denoised = ImageNoiseRemovalEngine().adjust(source, NoiseRemovalOptions(), &delegate);
        EXPECT_EQ(delegate.kinds(), QStringLiteral("SF"));
        const HDRImage mapped =
            ImageLocalToneMappingEngine().adjust(source, LocalToneMappingOptions(50, 4), nullptr);
        for (HDRImage const* result : {&denoised, &mapped}) {
            EXPECT_EQ(result->width(), 97);
            EXPECT_EQ(result->height(), 71);
            EXPECT_EQ(result->isHDRImage(), sixteen);
            EXPECT_NE(pictureSamples(*result), before);
        }
        EXPECT_EQ(pictureSamples(source), before);
        // The noise removal lowers the local spread of the flat ramp.
        auto roughness = [](std::vector<int> const& s, int w) {
            double sum = 0;
            for (std::size_t i = 3; i + 3 * std::size_t(w) < s.size(); ++i)
                sum += std::abs(s[i] - s[i - 3]);
            return sum;
        };
        EXPECT_LT(roughness(pictureSamples(denoised), 97), 0.7 * roughness(before, 97));
        // Default tone mapping options are a copy.
        EXPECT_EQ(pictureSamples(ImageLocalToneMappingEngine().adjust(source, LocalToneMappingOptions(), nullptr)),
                  before);
    }
}

TEST(NoiseToneEngines, CancellationAndRefusals)
{
    const HDRImage source = noiseToneTestImage(40, 40, false);
    const std::vector<int> before = pictureSamples(source);
    RecordingDelegate cancelled;
    cancelled.cancelled = true;
    EXPECT_THROW(ImageNoiseRemovalEngine().adjust(source, NoiseRemovalOptions(), &cancelled), CancellationException);
    EXPECT_THROW(ImageLocalToneMappingEngine().adjust(source, LocalToneMappingOptions(10, 2), &cancelled),
                 CancellationException);
    EXPECT_TRUE(cancelled.calls.empty());
    EXPECT_EQ(pictureSamples(source), before);
    // Cancelled while running: the run completes and is then discarded.
    struct CancelOnStart : RecordingDelegate
    {
        void reportStartedAsync(int v, ProgressRange const& r, QString const& t) override
        {
            RecordingDelegate::reportStartedAsync(v, r, t);
            cancelled = true;
        }
    } midway;
    EXPECT_THROW(ImageNoiseRemovalEngine().adjust(source, NoiseRemovalOptions(), &midway), CancellationException);
    EXPECT_EQ(failureOf([] { ImageNoiseRemovalEngine().adjust(HDRImage(), NoiseRemovalOptions(), nullptr); }),
              QStringLiteral("image is invalid"));
    EXPECT_EQ(failureOf([] {
                  ImageLocalToneMappingEngine().adjust(HDRImage(), LocalToneMappingOptions(50, 8), nullptr);
              }),
              QStringLiteral("image is invalid"));
}

TEST(NoiseToneEngines, PicturesTooSmallOrThinForTheMeasurementStayAsTheyAre)
{
    struct Case
    {
        int w, h;
        bool filtered;
    };
    // The window is 33 up to 200,000 pixels and grows with the area: a
    // picture needs two window centres per side.
    const Case cases[] = {{33, 33, false}, {34, 34, true}, {1, 60, false}, {60, 1, false}, {20000, 40, false},
                          {34, 200, true}};
    for (Case const& c : cases) {
        for (bool sixteen : {false, true}) {
            const HDRImage source = noiseToneTestImage(c.w, c.h, sixteen);
            const HDRImage result = ImageNoiseRemovalEngine().adjust(source, NoiseRemovalOptions(), nullptr);
            const std::vector<int> in = pictureSamples(source), out = pictureSamples(result);
            ASSERT_EQ(out.size(), in.size());
            EXPECT_EQ(out != in, c.filtered) << c.w << "x" << c.h << (sixteen ? " 16-bit" : " 8-bit");
        }
    }
}

TEST(NoiseToneEngines, BlockCountsOutOfRangeAreKeptWithinThePicture)
{
    const HDRImage source = noiseToneTestImage(300, 20, false);
    ImageLocalToneMappingEngine engine;
    // 0 blocks work as one; more blocks than rows as one per row; more than
    // 256 across as 256.
    EXPECT_EQ(pictureSamples(engine.adjust(source, LocalToneMappingOptions(30, 0), nullptr)),
              pictureSamples(engine.adjust(source, LocalToneMappingOptions(30, 1), nullptr)));
    const HDRImage many = engine.adjust(source, LocalToneMappingOptions(30, 400), nullptr);
    EXPECT_EQ(many.width(), 300);
    EXPECT_NE(pictureSamples(many), pictureSamples(source));
    const HDRImage tiny = noiseToneTestImage(3, 2, true);
    EXPECT_EQ(engine.adjust(tiny, LocalToneMappingOptions(100, 50), nullptr).width(), 3);
}

TEST(NoiseToneEngines, NoiseRemovalOptionsShareAndDetach)
{
    const NoiseRemovalOptions defaults;
    EXPECT_EQ(defaults.data(), nullptr);
    EXPECT_EQ(defaults.detail(), 50.0);
    EXPECT_EQ(defaults.blending(), 70.0);
    EXPECT_EQ(defaults.sharpening(), 0.0);
    NoiseRemovalOptions a;
    a.setDetail(20).setBlending(35).setSharpening(12.5);
    for (int level = 0; level < 3; ++level)
        EXPECT_EQ(a.detail(level), 20.0);
    NoiseRemovalOptions b = a;
    EXPECT_EQ(b.data(), a.data());
    b.setDetail(80);
    EXPECT_NE(b.data(), a.data());
    EXPECT_EQ(a.detail(), 20.0);
    EXPECT_EQ(b.detail(2), 80.0);
    EXPECT_EQ(b.blending(), 35.0);
    b = b;
    EXPECT_EQ(b.detail(), 80.0);
    // The options reach the command: detail 0 against detail 100 differ.
    const HDRImage source = noiseToneTestImage(80, 60, false);
    NoiseRemovalOptions keep, smooth;
    keep.setDetail(100);
    smooth.setDetail(0);
    EXPECT_NE(pictureSamples(ImageNoiseRemovalEngine().adjust(source, keep, nullptr)),
              pictureSamples(ImageNoiseRemovalEngine().adjust(source, smooth, nullptr)));
    // Options travel in variants (the fine-tune panel's signals).
    const QVariant carried = QVariant::fromValue(a);
    EXPECT_EQ(carried.value<NoiseRemovalOptions>().detail(), 20.0);
    EXPECT_EQ(QVariant::fromValue(LocalToneMappingOptions(12.5, 9)).value<LocalToneMappingOptions>().blockSize(), 9);
}
