#include "autocorrect/PfcNoise.h"

#include "SceneSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

using namespace scenes;

namespace {

PFCNParams defaults(int preset = 0)
{
    PFCNParams p;
    p.iso = 800;
    PrefillParams(&p, preset);
    p.strength = 60;
    p.detail = 10;
    return p;
}

int detect(Image16& img, PFCNProfile& profile, PFCNParams p = defaults())
{
    return NoiseDetect(&p, img.bytes(), PFCN_FORMAT_RGB16, img.width, img.height, img.rowBytes(),
                       nullptr, nullptr, &profile);
}

int filter(Image16& img, PFCNProfile& profile, PFCNParams p = defaults())
{
    return NoiseFilter(&p, 0, img.bytes(), PFCN_FORMAT_RGB16, img.width, img.height,
                       img.width * img.height * 3 / 1e6, img.rowBytes(), nullptr, nullptr, &profile);
}

// 10 to 90 % rise width of a vertical edge, from the column means.
double riseWidth(const Image16& img)
{
    const auto y = luma(img);
    std::vector<double> cols(static_cast<size_t>(img.width));
    for (int r = 0; r < img.height; ++r)
        for (int c = 0; c < img.width; ++c)
            cols[c] += y[static_cast<size_t>(r) * img.width + c] / img.height;
    const double lo = cols.front(), hi = cols.back();
    auto crossing = [&](double f) {
        const double level = lo + f * (hi - lo);
        for (int c = 1; c < img.width; ++c)
            if (cols[c] >= level)
                return c - 1 + (level - cols[c - 1]) / (cols[c] - cols[c - 1]);
        return double(img.width);
    };
    return crossing(0.9) - crossing(0.1);
}

} // namespace

TEST(NoiseKit, PresetsKeepOneEngineAndDiffer)
{
    float previous = -1;
    for (int preset = 0; preset <= 4; ++preset) {
        PFCNParams p;
        p.engine = 7;
        PrefillParams(&p, preset);
        EXPECT_EQ(p.engine, 0) << preset;
        EXPECT_GT(p.threshold, 0.0f) << preset;
        EXPECT_GE(p.colourFactor, 1.0f) << preset;
        EXPECT_NE(p.threshold, previous) << preset;
        previous = p.threshold;
    }
}

TEST(NoiseKit, RefusesUnusableInput)
{
    PFCNProfile profile;
    Image16 flat = toSamples(Linear{64, 64, std::vector<Rgb>(64 * 64, Rgb{0.3f, 0.3f, 0.3f})});
    EXPECT_NE(detect(flat, profile), 0) << "flat";

    Image16 small = encode(addNoise(makeScene(24, 24, 1), 0.02f, 1));
    EXPECT_NE(detect(small, profile), 0) << "too small";

    Image16 noisy = encode(addNoise(makeScene(96, 96, 2), 0.02f, 2));
    PFCNParams p = defaults();
    EXPECT_NE(NoiseDetect(&p, noisy.bytes(), 24, 96, 96, noisy.rowBytes(), nullptr, nullptr, &profile), 0);
    EXPECT_NE(NoiseDetect(&p, noisy.bytes(), 25, 96, 96, 96 * 5, nullptr, nullptr, &profile), 0);
    EXPECT_NE(NoiseDetect(nullptr, noisy.bytes(), 25, 96, 96, noisy.rowBytes(), nullptr, nullptr, &profile), 0);

    // The all-zero profile that callers keep for a failed detection filters nothing.
    PFCNProfile zero;
    std::memset(zero.data, 0, sizeof zero.data);
    const auto before = noisy.samples;
    EXPECT_EQ(filter(noisy, zero), PFCN_BAD_PROFILE);
    EXPECT_EQ(noisy.samples, before);
}

// Noise removal on generated scenes: the gain in PSNR and SSIM of luminance
// at three noise levels, with the profile measured on the noisy image.
TEST(NoiseKit, RemovesNoiseAtEveryLevel)
{
    struct Case
    {
        float sigma;
        double minGain;
    };
    for (const Case c : {Case{0.01f, 1.0}, Case{0.02f, 3.0}, Case{0.04f, 3.0}}) {
        for (unsigned seed : {11u, 12u}) {
            const Linear clean = makeScene(256, 256, seed);
            const auto reference = luma(encode(clean));
            Image16 img = encode(addNoise(clean, c.sigma, seed * 7));
            const auto noisy = luma(img);
            PFCNProfile profile;
            ASSERT_EQ(detect(img, profile), 0) << c.sigma;
            ASSERT_EQ(filter(img, profile), 0);
            const auto out = luma(img);
            const double before = psnr(reference, noisy), after = psnr(reference, out);
            EXPECT_GE(after - before, c.minGain) << "sigma " << c.sigma << " seed " << seed << ": "
                                                 << before << " -> " << after;
            EXPECT_GT(ssim(reference, out, 256, 256), ssim(reference, noisy, 256, 256)) << c.sigma;
        }
    }
}

TEST(NoiseKit, SparesCleanDetailAndEdges)
{
    // A profile from the lightly noisy scene applied to the clean one.
    const Linear clean = makeScene(256, 256, 21);
    Image16 noisy = encode(addNoise(clean, 0.01f, 5));
    PFCNProfile profile;
    ASSERT_EQ(detect(noisy, profile), 0);
    Image16 img = encode(clean);
    const auto reference = luma(img);
    ASSERT_EQ(filter(img, profile), 0);
    EXPECT_GT(psnr(reference, luma(img)), 45.0);

    // A step edge under 2 % noise keeps its width within one pixel.
    const Linear step = makeStep(128, 128, 0.05f, 0.6f);
    const double width = riseWidth(encode(step));
    Image16 edge = encode(addNoise(step, 0.02f, 9));
    ASSERT_EQ(detect(edge, profile), 0);
    ASSERT_EQ(filter(edge, profile), 0);
    EXPECT_LE(riseWidth(edge) - width, 1.0);
}

// An output pixel depends only on the block pixels within 14 pixels of it:
// filtering a sub-block at any place gives the same interior bits.
TEST(NoiseKit, OutputDoesNotDependOnPlaceInBlock)
{
    const int size = 160;
    Image16 whole = encode(addNoise(makeScene(size, size, 31), 0.03f, 31));
    PFCNProfile profile;
    ASSERT_EQ(detect(whole, profile), 0);

    std::mt19937 rng(4711);
    for (int round = 0; round < 12; ++round) {
        const int w = std::uniform_int_distribution<int>(32, 90)(rng);
        const int h = std::uniform_int_distribution<int>(32, 90)(rng);
        const int x0 = std::uniform_int_distribution<int>(0, size - w)(rng);
        const int y0 = std::uniform_int_distribution<int>(0, size - h)(rng);
        PFCNParams p = defaults(static_cast<int>(rng() % 5));
        p.strength = static_cast<int>(rng() % 101);
        p.detail = static_cast<int>(rng() % 101);
        Image16 again = whole;
        ASSERT_EQ(filter(again, profile, p), 0);
        Image16 block{w, h, std::vector<uint16_t>(static_cast<size_t>(w) * h * 3)};
        for (int y = 0; y < h; ++y)
            std::memcpy(&block.samples[static_cast<size_t>(y) * w * 3],
                        &whole.samples[(static_cast<size_t>(y0 + y) * size + x0) * 3], static_cast<size_t>(w) * 6);
        ASSERT_EQ(filter(block, profile, p), 0);
        int differing = 0;
        for (int y = 14; y < h - 14; ++y)
            for (int x = 14; x < w - 14; ++x)
                for (int c = 0; c < 3; ++c)
                    differing += block.samples[(static_cast<size_t>(y) * w + x) * 3 + c]
                                 != again.samples[(static_cast<size_t>(y0 + y) * size + x0 + x) * 3 + c];
        EXPECT_EQ(differing, 0) << "block " << w << "x" << h << " at " << x0 << "," << y0;
    }
}
