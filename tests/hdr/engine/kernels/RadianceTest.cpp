// Radiance recovery from brackets made from a known radiance map, the exposure
// history that predicts ghosted exposures, and the recovery's refusals.
#include "engine/kernels/ExposureHistory.h"
#include "engine/kernels/RecoverHDRI.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

using namespace HDREngine;

namespace {

constexpr double Gamma = 2.2;

// Writes a curve file g(z) = ln(((z + 0.5) / 256)^2.2) for all channels and
// loads it.
void loadGammaCurve(CwRecoverHDRI& recover)
{
    std::vector<unsigned char> bytes(3592, 0);
    for (int c = 0; c < 3; ++c)
        for (int z = 0; z < 256; ++z) {
            const float g = float(Gamma * std::log((z + 0.5) / 256.0));
            unsigned bits;
            std::memcpy(&bits, &g, 4);
            for (int b = 0; b < 4; ++b)
                bytes[size_t(520 + 1024 * c + 4 * z + b)] = static_cast<unsigned char>(bits >> (8 * b));
        }
    char const* dir = std::getenv("TMPDIR");
    const std::string path = std::string(dir && *dir ? dir : "/tmp") + "/gamma" + std::to_string(getpid()) + ".CCF";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
    const std::wstring wide(path.begin(), path.end());
    ASSERT_TRUE(recover.readCameraCurveW(wide.c_str()));
    std::remove(path.c_str());
}

// A log ramp over five decades from left to right with a texture, the same in
// all channels but scaled per channel.
struct RadianceRamp
{
    int width = 480;
    int height = 160;
    std::vector<double> radiance;  // 3 per pixel

    RadianceRamp()
    {
        radiance.resize(size_t(width * height * 3));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const double decade = -5.0 + 5.0 * x / (width - 1);
                const double texture = 1.0 + 0.15 * std::sin(x * 0.7) * std::cos(y * 0.9);
                for (int c = 0; c < 3; ++c)
                    radiance[size_t((y * width + x) * 3 + c)] = std::pow(10.0, decade) * texture * (1.0 - 0.1 * c);
            }
    }
    double at(int x, int y, int c) const { return radiance[size_t((y * width + x) * 3 + c)]; }
};

template <typename T>
std::unique_ptr<ComposeData<T>> expose(RadianceRamp const& scene, double time, std::mt19937& random, bool noise)
{
    auto image = std::make_unique<ComposeData<T>>();
    image->create(scene.width, scene.height, 3, true);
    image->m_exposureTime = float(time);
    std::uniform_int_distribution<int> code(-1, 1);
    const double top = sizeof(T) == 1 ? 255.0 : 65535.0;
    for (int y = 0; y < scene.height; ++y)
        for (int x = 0; x < scene.width; ++x)
            for (int c = 0; c < 3; ++c) {
                const double e = std::min(1.0, scene.at(x, y, c) * time);
                double v = sizeof(T) == 1 ? 256.0 * std::pow(e, 1 / Gamma) - 0.5
                                          : 65536.0 * std::pow(e, 1 / Gamma) - 128.0;
                v = std::round(v) + (noise ? code(random) * (sizeof(T) == 1 ? 1 : 256) : 0);
                image->data()[y * image->stride() + x * 3 + c] = static_cast<T>(std::clamp(v, 0.0, top));
            }
    return image;
}

// The worst median of recovered / true radiance over half-decade bands,
// after one global scale (the median over all pixels), counting only samples
// that some exposure shows unclipped (noise-free 8-bit level 16 ... 250).
double worstBand(RadianceRamp const& scene, BaseData<float> const& result, std::vector<double> const& times)
{
    std::map<int, std::vector<double>> bands;
    std::vector<double> all;
    for (int y = 0; y < scene.height; ++y)
        for (int x = 0; x < scene.width; ++x)
            for (int c = 0; c < 3; ++c) {
                bool seen = false;
                for (double t : times) {
                    const double level = 256.0 * std::pow(std::min(1.0, scene.at(x, y, c) * t), 1 / Gamma) - 0.5;
                    seen = seen || (level >= 16 && level <= 250);
                }
                if (!seen)
                    continue;
                const double ratio = result.data()[y * result.stride() + x * 3 + c] / scene.at(x, y, c);
                bands[int(std::floor(2 * std::log10(scene.at(x, y, c))))].push_back(ratio);
                all.push_back(ratio);
            }
    auto median = [](std::vector<double>& v) {
        std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    const double scale = median(all);
    double worst = 0;
    for (auto& band : bands)
        worst = std::max(worst, std::abs(median(band.second) / scale - 1.0));
    return worst;
}

template <typename T>
double recoverBracket(std::vector<double> const& evs, double timeScale)
{
    RadianceRamp scene;
    std::mt19937 random(17);
    std::vector<std::unique_ptr<ComposeData<T>>> owned;
    std::vector<ComposeData<T>*> sources;
    std::vector<double> times;
    for (double ev : evs) {
        times.push_back(std::pow(2.0, ev) * 0.3);
        // 10^4.5 brings the brightest pixel to white in the middle exposure.
        owned.push_back(expose<T>(scene, std::pow(2.0, ev) * 0.3, random, true));
        owned.back()->m_exposureTime = float(owned.back()->m_exposureTime * timeScale);
        sources.push_back(owned.back().get());
    }
    CwRecoverHDRI recover;
    loadGammaCurve(recover);
    BaseData<float> result;
    result.create(scene.width, scene.height, 3, true);
    EXPECT_TRUE(recover.constructHDRI(&result, sources, nullptr, nullptr, nullptr));
    return worstBand(scene, result, times);
}

} // namespace

TEST(Radiance, BracketsRecoverTheRadianceMapInEveryBand)
{
    struct Case
    {
        char const* name;
        std::vector<double> evs;
        bool sixteen;
    } cases[] = {{"3 x 8 bit", {-2, 0, 2}, false},
                 {"5 x 8 bit", {-4, -2, 0, 2, 4}, false},
                 {"3 x 16 bit", {-2, 0, 2}, true},
                 {"5 x 16 bit", {-4, -2, 0, 2, 4}, true}};
    for (auto const& c : cases) {
        const double worst = c.sixteen ? recoverBracket<unsigned short>(c.evs, 1) : recoverBracket<unsigned char>(c.evs, 1);
        EXPECT_LT(worst, 0.05) << c.name;
        std::printf("[ worst band ] %s: %.4f\n", c.name, worst);
    }
}

TEST(Radiance, ScaledTimesScaleTheRadiance)
{
    RadianceRamp scene;
    std::mt19937 random(5);
    auto a = expose<unsigned char>(scene, 0.05, random, false);
    auto b = expose<unsigned char>(scene, 0.3, random, false);
    CwRecoverHDRI recover;
    loadGammaCurve(recover);
    BaseData<float> plain, scaled;
    plain.create(scene.width, scene.height, 3, true);
    scaled.create(scene.width, scene.height, 3, true);
    std::vector<ComposeData<unsigned char>*> sources{a.get(), b.get()};
    ASSERT_TRUE(recover.constructHDRI(&plain, sources, nullptr, nullptr, nullptr));
    a->m_exposureTime *= 1e4f;
    b->m_exposureTime *= 1e4f;
    ASSERT_TRUE(recover.constructHDRI(&scaled, sources, nullptr, nullptr, nullptr));
    for (int i = 0; i < plain.size(); i += 97)
        ASSERT_NEAR(scaled.data()[i] / plain.data()[i], 1e-4, 1e-8) << i;
}

TEST(Radiance, OneSourceUsesItsValueWhateverItIs)
{
    CwRecoverHDRI recover;
    loadGammaCurve(recover);
    ComposeData<unsigned char> source;
    source.create(4, 1, 3, true);
    const unsigned char values[12] = {0, 1, 2, 100, 128, 200, 240, 250, 255, 255, 255, 255};
    std::memcpy(source.data(), values, 12);
    source.m_exposureTime = 0.5f;
    BaseData<float> result;
    result.create(4, 1, 3, true);
    std::vector<ComposeData<unsigned char>*> sources{&source};
    ASSERT_TRUE(recover.constructHDRI(&result, sources, nullptr, nullptr, nullptr));
    for (int i = 0; i < 12; ++i)
        EXPECT_FLOAT_EQ(result.data()[i], std::exp(recover.curves()[256 * (i % 3) + values[i]] - std::log(0.5f)))
            << i;
    // A log radiance above 70 is capped.
    source.m_exposureTime = 1e-35f;
    ASSERT_TRUE(recover.constructHDRI(&result, sources, nullptr, nullptr, nullptr));
    EXPECT_FLOAT_EQ(result.data()[11], std::exp(70.0f));
}

TEST(Radiance, SaturatedExposuresEndTheSum)
{
    CwRecoverHDRI recover;
    loadGammaCurve(recover);
    float const* g = recover.curves();
    float const* g16 = recover.curves16();
    auto mean = [](std::vector<std::pair<float, float>> const& terms) {  // (response - ln t, weight)
        float s = 0, w = 0;
        for (auto const& t : terms) {
            s += t.first * t.second;
            w += t.second;
        }
        return std::exp(s / w);
    };
    const float t0 = 0.25f, t1 = 1, t2 = 4;
    {
        // 255 in the first exposure is used with weight 0.0001; 240 next is
        // not used; without saturation the levels all count.
        ComposeData<unsigned char> a, b, c;
        for (auto* s : {&a, &b, &c})
            s->create(2, 1, 3, true);
        a.m_exposureTime = t0, b.m_exposureTime = t1, c.m_exposureTime = t2;
        const unsigned char pa[6] = {255, 255, 255, 20, 20, 20};
        const unsigned char pb[6] = {240, 240, 240, 60, 60, 60};
        const unsigned char pc[6] = {250, 250, 250, 250, 250, 250};
        std::memcpy(a.data(), pa, 6), std::memcpy(b.data(), pb, 6), std::memcpy(c.data(), pc, 6);
        BaseData<float> result;
        result.create(2, 1, 3, true);
        std::vector<ComposeData<unsigned char>*> sources{&a, &b, &c};
        ASSERT_TRUE(recover.constructHDRI(&result, sources, nullptr, nullptr, nullptr));
        EXPECT_FLOAT_EQ(result.data()[0], std::exp(g[255] - std::log(t0)));
        // 20, 60, then 250 (brighter than 60, so it counts with weight 5).
        EXPECT_FLOAT_EQ(result.data()[3], mean({{g[20] - std::log(t0), recover.weight(20)},
                                                {g[60] - std::log(t1), recover.weight(60)},
                                                {g[250] - std::log(t2), recover.weight(250)}}));
    }
    {
        // 16 bit: 0xF100 after a high byte of 0xF1 ends the sum, 0xF0FF after
        // it does not (high byte 240).
        ComposeData<unsigned short> a, b, c;
        for (auto* s : {&a, &b, &c})
            s->create(2, 1, 3, true);
        a.m_exposureTime = t0, b.m_exposureTime = t1, c.m_exposureTime = t2;
        const unsigned short pa[6] = {0x2000, 0x2000, 0x2000, 0x2000, 0x2000, 0x2000};
        const unsigned short pb[6] = {0xF100, 0xF100, 0xF100, 0xF100, 0xF100, 0xF100};
        const unsigned short pc[6] = {0xF100, 0xF100, 0xF100, 0xF0FF, 0xF0FF, 0xF0FF};
        std::memcpy(a.data(), pa, 12), std::memcpy(b.data(), pb, 12), std::memcpy(c.data(), pc, 12);
        BaseData<float> result;
        result.create(2, 1, 3, true);
        std::vector<ComposeData<unsigned short>*> sources{&a, &b, &c};
        ASSERT_TRUE(recover.constructHDRI(&result, sources, nullptr, nullptr, nullptr));
        const std::pair<float, float> first{g16[0x2000] - std::log(t0), recover.weight16(0x2000)};
        const std::pair<float, float> second{g16[0xF100] - std::log(t1), recover.weight16(0xF100)};
        EXPECT_FLOAT_EQ(result.data()[0], mean({first, second}));
        EXPECT_FLOAT_EQ(result.data()[3], mean({first, second, {g16[0xF0FF] - std::log(t2), recover.weight16(0xF0FF)}}));
        // Green and blue use the red response in 16 bits.
        EXPECT_FLOAT_EQ(result.data()[4], result.data()[3]);
    }
}

TEST(Radiance, RefusesWithoutTouchingTheResult)
{
    CwRecoverHDRI recover;
    ComposeData<unsigned char> source;
    source.create(2, 2, 3, true);
    source.m_exposureTime = 1;
    BaseData<float> result;
    result.create(2, 2, 3, true);
    result.data()[0] = 42;
    CExposureHistograms<unsigned char> histograms;
    BaseData<unsigned char> mask;
    mask.create(2, 2, 1, true);
    std::vector<BaseData<unsigned char>*> oneMask{&mask};
    std::vector<BaseData<unsigned char>*> twoMasks{&mask, &mask};
    std::vector<ComposeData<unsigned char>*> none;
    std::vector<ComposeData<unsigned char>*> one{&source};
    EXPECT_FALSE(recover.constructHDRI(&result, none, nullptr, nullptr, nullptr));
    EXPECT_FALSE(recover.constructHDRI(&result, one, nullptr, &histograms, &oneMask));
    EXPECT_FALSE(recover.constructHDRI(&result, one, nullptr, nullptr, &twoMasks));
    EXPECT_EQ(result.data()[0], 42);
}

TEST(ExposureHistory, RecordsPredictAndRefuse)
{
    CExposureHistory history(3);
    const unsigned falling[3] = {10, 5, 20};
    history.SetPixel_I(3, 0, falling);
    EXPECT_EQ(history.record(0, 0, 10)[0], 0u);  // not non-decreasing: nothing
    const unsigned tuple[3] = {10, 40, 90};
    history.SetPixel_I(3, 0, tuple);
    unsigned const* r = history.record(0, 1, 40);
    EXPECT_EQ(std::vector<unsigned>(r, r + 3), (std::vector<unsigned>{1, 10, 90}));
    const unsigned other[3] = {10, 41, 91};
    history.SetPixel_I(3, 0, other);
    r = history.record(0, 0, 10);
    EXPECT_EQ(std::vector<unsigned>(r, r + 3), (std::vector<unsigned>{1, 40, 90}));  // filled once
    EXPECT_EQ(history.record(1, 0, 10)[0], 0u);                                       // channels apart

    struct Case
    {
        std::vector<unsigned> levels;
        int first, last;
        bool answer;
        std::vector<unsigned> expected;
    } cases[] = {
        {{7, 8, 9}, -1, -1, true, {7, 8, 9}},       // nothing kept: unchanged
        {{10, 0, 0}, 0, -1, true, {10, 40, 90}},    // one kept, record found
        {{11, 0, 0}, 0, -1, false, {11, 0, 0}},     // one kept, no record
        {{11, 0, 90}, 0, 2, true, {10, 40, 90}},    // only B filled: all but last from B
        {{10, 0, 5}, 0, 2, true, {10, 40, 90}},     // only A filled: last too
        {{10, 0, 91}, 0, 2, true, {10, 40, 91}},    // both: tie, first's record, ends kept
        {{12, 0, 5}, 0, 2, false, {12, 0, 5}},      // neither
    };
    for (auto const& c : cases) {
        auto levels = c.levels;
        EXPECT_EQ(history.GetPixel(3, 0, levels.data(), c.first, c.last), c.answer);
        EXPECT_EQ(levels, c.expected) << c.levels[0] << " " << c.first << " " << c.last;
    }
}

TEST(ExposureHistory, InterpolationFillsEveryLevelOfTheLargestJump)
{
    CExposureHistory history(2);
    const unsigned previous[2] = {0, 0};
    const unsigned current[2] = {4, 40};
    unsigned work[2];
    history.SetInterpolatedPixels(2, 0, current, previous, work);
    for (unsigned v = 1; v < 40; ++v) {
        unsigned const* r = history.record(0, 1, v);
        ASSERT_EQ(r[0], 1u) << v;
        EXPECT_EQ(r[1], unsigned(float(4) * (float(v) / 40.0f))) << v;
    }
    // Identical histograms map every level to itself.
    std::vector<unsigned> h(512);
    for (int v = 0; v < 256; ++v)
        h[size_t(v)] = h[size_t(256 + v)] = unsigned(v + 1) * 3;
    CExposureHistory identity(2);
    identity.InitializeExposureHistory(h.data(), h.data(), h.data());
    for (unsigned v = 0; v < 256; v += 15)
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(identity.record(c, 1, v)[1], v);
}

TEST(ExposureHistograms, CumulativeCountsOfTheHighByte)
{
    BaseData<unsigned short> a, b;
    a.create(3, 2, 3, true);
    b.create(3, 2, 3, true);
    for (int i = 0; i < a.size(); ++i) {
        a.data()[i] = static_cast<unsigned short>(i * 0x0A00 + 0xFF);
        b.data()[i] = 0xFFFF;
    }
    std::vector<std::uint32_t> red(512), green(512), blue(512);
    CExposureHistograms<unsigned short> histograms{2, red.data(), green.data(), blue.data()};
    std::vector<BaseData<unsigned short>*> images{&a, &b};
    histograms.CalculateLDRHistograms(images);
    // Red of a: levels 0, 30, 60, 90, 120, 150 (i = 0, 3, ..., 15).
    EXPECT_EQ(red[0], 1u);
    EXPECT_EQ(red[29], 1u);
    EXPECT_EQ(red[30], 2u);
    EXPECT_EQ(red[255], 6u);
    EXPECT_EQ(green[9], 0u);
    EXPECT_EQ(green[10], 1u);
    EXPECT_EQ(blue[256 + 254], 0u);
    EXPECT_EQ(blue[256 + 255], 6u);
}

TEST(Radiance, GhostMaskRestoresTheGhostFreeMerge)
{
    RadianceRamp scene;
    std::mt19937 random(3);
    std::vector<std::unique_ptr<ComposeData<unsigned char>>> clean, ghosted;
    for (double ev : {-2.0, 0.0, 2.0}) {
        clean.push_back(expose<unsigned char>(scene, std::pow(2.0, ev) * 0.3, random, false));
        ghosted.push_back(expose<unsigned char>(scene, std::pow(2.0, ev) * 0.3, random, false));
    }
    // A bright square walks through the middle exposure.
    const HDRRect<int> square{385, 60, 405, 80};
    for (int y = square.top; y < square.bottom; ++y)
        for (int x = square.left; x < square.right; ++x)
            for (int c = 0; c < 3; ++c)
                ghosted[1]->data()[y * ghosted[1]->stride() + x * 3 + c] = 230;
    CwRecoverHDRI recover;
    loadGammaCurve(recover);
    auto merge = [&](std::vector<std::unique_ptr<ComposeData<unsigned char>>>& images, unsigned char paint,
                     int paintedSource) {
        std::vector<ComposeData<unsigned char>*> sources;
        std::vector<BaseData<unsigned char>*> images8;
        for (auto& image : images) {
            sources.push_back(image.get());
            images8.push_back(image.get());
        }
        std::vector<std::unique_ptr<BaseData<unsigned char>>> ownedMasks;
        std::vector<BaseData<unsigned char>*> masks;
        for (int k = 0; k < 3; ++k)
            for (int pair = 0; pair < 2; ++pair) {
                ownedMasks.push_back(std::make_unique<BaseData<unsigned char>>());
                ownedMasks.back()->create(scene.width, scene.height, 1, true);
                if (pair == 0 && (k == paintedSource || paintedSource < 0))
                    for (int y = square.top; y < square.bottom; ++y)
                        for (int x = square.left; x < square.right; ++x)
                            ownedMasks.back()->data()[y * ownedMasks.back()->stride() + x] = paint;
                masks.push_back(ownedMasks.back().get());
            }
        std::vector<std::uint32_t> r(768), g(768), b(768);
        CExposureHistograms<unsigned char> histograms{3, r.data(), g.data(), b.data()};
        histograms.CalculateLDRHistograms(images8);
        auto result = std::make_unique<BaseData<float>>();
        result->create(scene.width, scene.height, 3, true);
        EXPECT_TRUE(recover.constructHDRI(result.get(), sources, &square, &histograms, &masks));
        return result;
    };
    auto reference = merge(clean, 0, -1);
    auto ghost = merge(ghosted, 0, -1);
    auto mended = merge(ghosted, 255, 1);
    auto strong = merge(ghosted, 170, 1);
    auto allMasked = merge(ghosted, 255, -1);
    auto weaker = merge(ghosted, 113, 1);
    double ghostError = 0, mendedError = 0;
    for (int y = square.top; y < square.bottom; ++y)
        for (int x = square.left; x < square.right; ++x)
            for (int c = 0; c < 3; ++c) {
                const int i = y * reference->stride() + x * 3 + c;
                ghostError = std::max(ghostError, std::abs(double(ghost->data()[i]) / reference->data()[i] - 1));
                mendedError = std::max(mendedError, std::abs(double(mended->data()[i]) / reference->data()[i] - 1));
                ASSERT_EQ(strong->data()[i], mended->data()[i]);     // 170 x 1.5 reaches 255
                ASSERT_EQ(allMasked->data()[i], ghost->data()[i]);  // nothing kept: plain
                ASSERT_NE(weaker->data()[i], mended->data()[i]);    // 113 x 1.5 = 169
            }
    EXPECT_GT(ghostError, 0.5);
    EXPECT_LT(mendedError, 0.10);
    std::printf("[ ghost ] error %.3f, with the mask %.3f\n", ghostError, mendedError);
    // Outside the widened rectangle the masks are not read.
    EXPECT_EQ(mended->data()[5 * reference->stride() + 10 * 3], ghost->data()[5 * reference->stride() + 10 * 3]);
}
