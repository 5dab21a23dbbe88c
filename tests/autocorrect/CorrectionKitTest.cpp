#include "autocorrect/CorrectionPixels.h"
#include "autocorrect/PerfectlyClearKit.h"
#include "autocorrect/PerfectlyClearVariables.h"

#include "SceneSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>

using namespace scenes;

namespace {

struct Statistics
{
    std::unique_ptr<PCIMAGEPARAM, void (*)(void*)> p{nullptr, FreeImageParam};
};

Statistics gather(const Linear& img)
{
    std::vector<uint16_t> bgr;
    bgr.reserve(img.px.size() * 3);
    const Image16 s = toSamples(img);
    for (size_t i = 0; i < img.px.size(); ++i)
        for (int c : {2, 1, 0})
            bgr.push_back(s.samples[i * 3 + c]);
    PERFECTLYCLEARIMAGEBLOB blob{bgr.data(), 1, img.height, img.width, img.width * 6};
    Statistics st;
    st.p.reset(CalcImageBlobParam(&blob, nullptr, nullptr));
    return st;
}

// A planar copy of an image, as the correction takes it.
struct Planes
{
    int width, height;
    std::vector<uint16_t> r, g, b;
    PerfectlyClearImageTransfer transfer;

    explicit Planes(const Linear& img) : width(img.width), height(img.height)
    {
        const Image16 s = toSamples(img);
        for (size_t i = 0; i < img.px.size(); ++i) {
            r.push_back(s.samples[i * 3]);
            g.push_back(s.samples[i * 3 + 1]);
            b.push_back(s.samples[i * 3 + 2]);
        }
        transfer.width = width;
        transfer.height = height;
        transfer.rowBytes = width * 2;
        transfer.red = reinterpret_cast<unsigned char*>(r.data());
        transfer.green = reinterpret_cast<unsigned char*>(g.data());
        transfer.blue = reinterpret_cast<unsigned char*>(b.data());
    }
    Linear image() const
    {
        Image16 s{width, height, {}};
        for (size_t i = 0; i < r.size(); ++i)
            s.samples.insert(s.samples.end(), {r[i], g[i], b[i]});
        return fromSamples(s);
    }
};

int apply(Planes& planes, PCIMAGEPARAM* stats, const PerfectlyClearVariables& v, int tintType = 3)
{
    void* blob = AllocImageBlob(&planes.transfer);
    if (!blob)
        return -1;
    int warnings = 7;
    const int result = ApplyImageBlobParam(
        &planes.transfer, blob, stats, 0, 0, 1.0f, 1.0f, tintType == 0 || tintType == 2, tintType, v.tintScale,
        v.vibrancyOn, v.vibrancyLevel, v.autoStrengthOn, v.autoStrengthTarget, v.autoStrengthCeiling, &warnings,
        v.contrastOn, v.contrastDegree, CONTRASTMODE(v.contrastMode), v.blackEnhance, BIASCURVE(v.skinToneBias),
        v.biasScale, v.sharpenOn, v.sharpenScale, v.skinToneOn, SKINTONE_STANDARD, v.skinToneScale, v.dcfOn,
        DCFMODE(v.dcfMode), v.diffusion, nullptr, nullptr);
    FreeImageBlob(blob);
    if (result == 0) {
        EXPECT_EQ(warnings, 0);
    }
    return result;
}

Linear map(const Linear& in, const std::function<Rgb(const Rgb&)>& f)
{
    Linear out = in;
    for (auto& p : out.px) {
        p = f(p);
        p = {std::clamp(p.r, 0.0f, 1.0f), std::clamp(p.g, 0.0f, 1.0f), std::clamp(p.b, 0.0f, 1.0f)};
    }
    return out;
}

// A scene exposed as a photograph would be: log-average luminance 0.18.
Linear exposedScene(int size, unsigned seed)
{
    const Linear s = makeScene(size, size, seed);
    double logSum = 0;
    for (const auto& p : s.px)
        logSum += std::log(1e-4 + 0.2126 * p.r + 0.7152 * p.g + 0.0722 * p.b);
    const float k = float(0.18 / std::exp(logSum / double(s.px.size())));
    return map(s, [k](const Rgb& p) { return Rgb{p.r * k, p.g * k, p.b * k}; });
}

float halfContrast(float v)
{
    const float e = std::pow(v, 1.0f / 2.2f);
    return std::pow(0.5f + (e - 0.5f) * 0.5f, 2.2f);
}

} // namespace

// Degraded scenes come back closer to their originals; an undegraded one
// barely moves.
TEST(CorrectionKit, UndoesDegradations)
{
    struct Case
    {
        const char* name;
        std::function<Rgb(const Rgb&)> degrade;
        int tintType;
    };
    const std::vector<Case> cases = {
        {"-1 EV", [](const Rgb& p) { return Rgb{p.r * 0.5f, p.g * 0.5f, p.b * 0.5f}; }, 3},
        {"+0.7 EV", [](const Rgb& p) { const float k = std::exp2(0.7f); return Rgb{p.r * k, p.g * k, p.b * k}; }, 3},
        {"cast", [](const Rgb& p) { return Rgb{p.r * 1.15f, p.g, p.b * 0.85f}; }, 0},
        {"half contrast", [](const Rgb& p) { return Rgb{halfContrast(p.r), halfContrast(p.g), halfContrast(p.b)}; }, 3},
    };
    const PerfectlyClearVariables defaults;
    for (unsigned seed : {3u, 4u}) {
        const Linear original = exposedScene(192, seed);
        for (const auto& c : cases) {
            const Linear degraded = map(original, c.degrade);
            Statistics st = gather(degraded);
            ASSERT_TRUE(st.p);
            Planes planes(degraded);
            ASSERT_EQ(apply(planes, st.p.get(), defaults, c.tintType), 0);
            const double before = meanDeltaE2000(original, degraded);
            const double after = meanDeltaE2000(original, planes.image());
            EXPECT_LE(after, 0.6 * before) << c.name << " seed " << seed << ": " << before << " -> " << after;
        }
        Statistics st = gather(original);
        Planes planes(original);
        ASSERT_EQ(apply(planes, st.p.get(), defaults, 0), 0);
        EXPECT_LE(meanDeltaE2000(original, planes.image()), 3.0) << "undegraded, seed " << seed;
    }
}

TEST(CorrectionKit, RefusesUnusableInput)
{
    const Linear img = makeScene(64, 64, 5);
    Statistics st = gather(img);
    ASSERT_TRUE(st.p);
    Planes planes(img);
    const auto before = planes.r;
    const PerfectlyClearVariables v;

    EXPECT_NE(apply(planes, nullptr, v), 0);
    PerfectlyClearImageTransfer other = planes.transfer;
    void* foreign = AllocImageBlob(&other);
    int warnings = 0;
    EXPECT_NE(ApplyImageBlobParam(&planes.transfer, foreign, st.p.get(), 0, 0, 1, 1, 0, 3, 1, 1, 5, 1, 1, 65,
                                  &warnings, 1, 0.95f, CONTRAST_PERCEPTUAL, 12, BIAS_NEUTRAL, 1, 0, 0.5f, 0,
                                  SKINTONE_STANDARD, 0.75f, 0, DCF_GENTLE, 0, nullptr, nullptr),
              0);
    FreeImageBlob(foreign);
    EXPECT_EQ(planes.r, before);

    PerfectlyClearImageTransfer noPlanes;
    noPlanes.width = noPlanes.height = 4;
    noPlanes.rowBytes = 8;
    EXPECT_EQ(AllocImageBlob(&noPlanes), nullptr);

    PERFECTLYCLEARIMAGEBLOB bad{nullptr, 1, 4, 4, 24};
    EXPECT_EQ(CalcImageBlobParam(&bad, nullptr, nullptr), nullptr);
    std::vector<uint16_t> data(4 * 4 * 3);
    PERFECTLYCLEARIMAGEBLOB narrow{data.data(), 1, 4, 4, 12};
    EXPECT_EQ(CalcImageBlobParam(&narrow, nullptr, nullptr), nullptr);
    PERFECTLYCLEARIMAGEBLOB fine{data.data(), 1, 4, 4, 24};
    auto stop = [](int, int, void*) { return 1; };
    EXPECT_EQ(CalcImageBlobParam(&fine, stop, nullptr), nullptr);
}

// With every correction on, including sharpening and diffusion, an output
// pixel depends only on pixels within 2 of it: a crop corrected alone
// matches the whole image's correction away from its edges.
TEST(CorrectionKit, KernelsStayInsideThePad)
{
    const Linear whole = makeScene(128, 128, 8);
    Statistics st = gather(whole);
    ASSERT_TRUE(st.p);
    std::mt19937 rng(99);
    for (int round = 0; round < 8; ++round) {
        PerfectlyClearVariables v;
        v.sharpenOn = true;
        v.sharpenScale = std::uniform_real_distribution<float>(0.1f, 1.5f)(rng);
        v.diffusion = rng() % 2;
        v.skinToneOn = rng() % 2;
        v.dcfOn = rng() % 2;
        v.contrastMode = static_cast<int>(rng() % 2);
        const int tint = static_cast<int>(rng() % 4);
        Planes all(whole);
        ASSERT_EQ(apply(all, st.p.get(), v, tint), 0);
        const int w = std::uniform_int_distribution<int>(8, 60)(rng), h = std::uniform_int_distribution<int>(8, 60)(rng);
        const int x0 = std::uniform_int_distribution<int>(0, 128 - w)(rng);
        const int y0 = std::uniform_int_distribution<int>(0, 128 - h)(rng);
        Linear crop{w, h, {}};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                crop.px.push_back(whole.at(x0 + x, y0 + y));
        Planes part(crop);
        ASSERT_EQ(apply(part, st.p.get(), v, tint), 0);
        int differing = 0;
        for (int y = 2; y < h - 2; ++y)
            for (int x = 2; x < w - 2; ++x) {
                const size_t i = static_cast<size_t>(y) * w + x, j = static_cast<size_t>(y0 + y) * 128 + x0 + x;
                differing += part.r[i] != all.r[j] || part.g[i] != all.g[j] || part.b[i] != all.b[j];
            }
        EXPECT_EQ(differing, 0) << "round " << round;
    }
}

// Rows go through wide lanes and their last pixels through a scalar twin;
// every lane set must give each pixel exactly what the twin gives it, or
// tiles of different sizes would disagree. The tables reach past the
// luminance scale's end and hold a NaN and an infinity, the samples include
// black, white and skin colours, and every correction is on.
TEST(CorrectionKit, EveryLaneSetMatchesThePixelByPixelResult)
{
    std::vector<float> channel[3];
    const float gains[3] = {5.0f, 4.6f, 4.3f};
    for (int c = 0; c < 3; ++c)
        for (int s = 0; s < 65536; ++s)
            channel[c].push_back(gains[c] * std::pow(s / 65535.0f, 1.0f + 0.02f * c));
    // Entries no real table holds: the lanes must neither read outside the
    // scale nor part from the twin.
    const uint16_t odd[2] = {12345, 23456};
    channel[0][odd[0]] = std::numeric_limits<float>::quiet_NaN();
    channel[1][odd[1]] = std::numeric_limits<float>::infinity();
    std::vector<float> scale(kit::kScaleEntries + 1);
    for (size_t i = 0; i < scale.size(); ++i)
        scale[i] = 0.6f + 0.5f * std::sin(float(i) * 0.0007f);
    std::vector<kit::ScaleEntry> entries;
    for (int i = 0; i < kit::kScaleEntries; ++i)
        entries.push_back({scale[i], scale[i + 1] - scale[i]});
    kit::PixelCorrection c;
    for (int k = 0; k < 3; ++k)
        c.channel[k] = channel[k].data();
    c.scale = entries.data();
    c.vibrancy = 0.06f;
    c.skin = true;
    c.skinPull = 0.2f;
    c.skinRatio = 1.4f;
    c.skinGain[0] = 1.05f;
    c.skinGain[1] = 1.03f;
    c.skinGain[2] = 1.01f;

    const int n = 4099;
    std::mt19937 rng(17);
    std::vector<uint16_t> input[3];
    for (int x = 0; x < n; ++x) {
        uint16_t rgb[3];
        switch (x % 5) {
        case 0: // anything, up to white
            for (uint16_t& v : rgb)
                v = uint16_t(rng() % 65536);
            break;
        case 1: // black and near black
            for (uint16_t& v : rgb)
                v = uint16_t(rng() % 3);
            break;
        default: { // skin: red above green above blue
            const float g = std::uniform_real_distribution<float>(0.02f, 0.2f)(rng);
            const float r = g * std::uniform_real_distribution<float>(1.2f, 2.0f)(rng);
            const float b = g * std::uniform_real_distribution<float>(0.5f, 0.9f)(rng);
            rgb[0] = uint16_t(r * 65535.0f);
            rgb[1] = uint16_t(g * 65535.0f);
            rgb[2] = uint16_t(b * 65535.0f);
        }
        }
        if (x % 97 == 0)
            rgb[x % 2] = odd[x % 2];
        for (int k = 0; k < 3; ++k)
            input[k].push_back(rgb[k]);
    }

    // The twin, pixel by pixel.
    std::vector<uint16_t> expected[3] = {input[0], input[1], input[2]};
    std::vector<float> expectedFloat[3] = {std::vector<float>(n), std::vector<float>(n), std::vector<float>(n)};
    int skinPixels = 0;
    for (int x = 0; x < n; ++x) {
        kit::correctPixel(c, input[0][x], input[1][x], input[2][x], &expected[0][x], &expected[1][x],
                          &expected[2][x]);
        kit::correctPixel(c, input[0][x], input[1][x], input[2][x], &expectedFloat[0][x], &expectedFloat[1][x],
                          &expectedFloat[2][x]);
        skinPixels += kit::skinLike(expectedFloat[0][x], expectedFloat[1][x], expectedFloat[2][x]);
    }
    ASSERT_GT(skinPixels, n / 4); // the skin step is exercised

    std::vector<kit::LaneSet> sets = {kit::LaneSet::Sse2};
    if (kit::widestLanes() == kit::LaneSet::Avx2)
        sets.push_back(kit::LaneSet::Avx2);
    for (kit::LaneSet set : sets) {
        SCOPED_TRACE(int(set));
        std::vector<uint16_t> got[3] = {input[0], input[1], input[2]};
        kit::correctRow(c, got[0].data(), got[1].data(), got[2].data(), n, set);
        std::vector<float> gotFloat[3] = {std::vector<float>(n), std::vector<float>(n), std::vector<float>(n)};
        kit::correctRow(c, input[0].data(), input[1].data(), input[2].data(), gotFloat[0].data(),
                        gotFloat[1].data(), gotFloat[2].data(), n, set);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(got[k], expected[k]) << "channel " << k;
            EXPECT_EQ(0, std::memcmp(gotFloat[k].data(), expectedFloat[k].data(), n * sizeof(float)))
                << "channel " << k;
        }
    }
}
