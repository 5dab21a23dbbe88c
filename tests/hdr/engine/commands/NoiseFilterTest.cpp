// The noise filter driver on one-channel and RGB pictures: a flat grey keeps
// its level, a blend of 0 gives the unfiltered channels back, the sharpening
// switch, pictures too small for the coarse level left alone, and the whole
// noise removal giving the same bits at any thread count.
#include "../NoiseScenes.h"

#include "engine/noise/CISONR.h"
#include "engine/commands/NoiseRemovalCommand.h"
#include "primitives/RowThreads.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

using namespace noisescene;

namespace {

// Tables for a direct filter run: constant deviations, the curves of detail
// 50 %, the given sharpening gain in the middle entries.
struct NoiseFilterInputs
{
    explicit NoiseFilterInputs(float deviation, float sharpeningGain = 0.0f)
    {
        const float half[3] = {0.5f, 0.5f, 0.5f};
        HDREngine::NoiseEstimation::buildFilterTables(half, 0.0f, tables);
        tables.sharpening[255] = tables.sharpening[256] = sharpeningGain;
        for (int c = 0; c < 3; ++c)
            for (int l = 0; l < 3; ++l)
                for (int k = 0; k < 256; ++k)
                    static_cast<float***>(detail)[c][l][k] = static_cast<float***>(residual)[c][l][k] =
                        deviation * (l == 0 ? 300.0f : 180.0f);
        hueLightness.assign(256 * 256, 100);
        for (int row = 0; row < 256; ++row)
            rows[row] = &hueLightness[std::size_t(row) * 256];
        for (int l = 0; l < 3; ++l)
            curves[l] = tables.attenuation[l];
    }
    template <typename T>
    void run(HDREngine::BaseData<T const> const& source, HDREngine::BaseData<T>& result, float blend)
    {
        HDREngine::CISONR<T> filter;
        result.copy(&source, false);
        filter.iISONoiseRemovalTiled(source, result, blend, detail, residual, sigmas, tables.sharpening, curves, rows);
    }
    HDREngine::NoiseEstimation::FilterTables tables;
    HDREngine::NoiseDeviationTables detail, residual;
    double sigmas[3] = {1.3, 4.0, 8.0};
    std::vector<unsigned char> hueLightness;
    unsigned char* rows[256];
    float* curves[3];
};

std::vector<unsigned char> noiseFilterTexture(int w, int h, int stride, unsigned seed)
{
    std::vector<unsigned char> v(std::size_t(stride) * h);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> uniform(60, 190);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < stride; ++x)
            v[std::size_t(y) * stride + x] = static_cast<unsigned char>(x < w ? uniform(random) : 0);
    return v;
}

} // namespace

TEST(NoiseFilter, OneChannelGreyKeepsItsLevelAndBlendZeroIsIdentity)
{
    const int w = 61, h = 47, stride = HDREngine::Layout::stride(w, 1);
    std::vector<unsigned char> grey(std::size_t(stride) * h, 100), out(grey.size());
    const HDREngine::BaseData<unsigned char const> greyView(grey.data(), w, h, 1);
    HDREngine::BaseData<unsigned char> result(out.data(), w, h, 1, false);
    NoiseFilterInputs inputs(2.0f);
    inputs.run(greyView, result, 0.7f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ASSERT_EQ(out[std::size_t(y) * stride + x], 100) << x << "," << y;
    // Blend 0: every weight 0, the channel plus 0.5 stored with −0.5.
    std::vector<unsigned char> texture = noiseFilterTexture(w, h, stride, 3);
    const HDREngine::BaseData<unsigned char const> textureView(texture.data(), w, h, 1);
    inputs.run(textureView, result, 0.0f);
    EXPECT_EQ(out, texture);
}

TEST(NoiseFilter, SharpeningSwitchesOnAtTheThreshold)
{
    const int w = 64, h = 48, stride = HDREngine::Layout::stride(w, 1);
    std::vector<unsigned char> texture = noiseFilterTexture(w, h, stride, 9);
    const HDREngine::BaseData<unsigned char const> view(texture.data(), w, h, 1);
    auto filtered = [&](float gain) {
        std::vector<unsigned char> out(texture.size());
        HDREngine::BaseData<unsigned char> result(out.data(), w, h, 1, false);
        NoiseFilterInputs inputs(1.0f, gain);
        inputs.run(view, result, 0.7f);
        return out;
    };
    const std::vector<unsigned char> off = filtered(0.0f);
    EXPECT_EQ(filtered(0.0049f), off);
    EXPECT_NE(filtered(0.005f), off);
    EXPECT_NE(off, texture);
}

TEST(NoiseFilter, PicturesWithoutACoarseLevelAreLeftAlone)
{
    for (auto size : {std::pair<int, int>{2, 40}, {40, 2}}) {
        const int w = size.first, h = size.second, stride = HDREngine::Layout::stride(w * 3, 1);
        std::vector<unsigned char> texture = noiseFilterTexture(w * 3, h, stride, 4);
        std::vector<unsigned char> out = texture;
        const HDREngine::BaseData<unsigned char const> view(texture.data(), w, h, 3);
        HDREngine::BaseData<unsigned char> result(out.data(), w, h, 3, false);
        NoiseFilterInputs inputs(2.0f);
        inputs.run(view, result, 0.7f);
        EXPECT_EQ(out, texture) << w << "x" << h;
    }
}

TEST(NoiseFilter, NoiseRemovalGivesTheSameBitsAtAnyThreadCount)
{
    const int w = 251, h = 187;
    const std::vector<double> clean = cleanScene(w, h);
    auto run = [&](auto const& picture) {
        auto copy = picture;
        const auto view = picture.view();
        typedef std::remove_reference_t<decltype(copy.pixels[0])> T;
        HDREngine::BaseData<T> out(copy.pixels.data(), w, h, 3, false);
        HDREngine::NoiseRemovalCommand<T const> command(&view, &out);
        command.m_sharpening = 40;
        EXPECT_TRUE(command.doImpl());
        return copy.pixels;
    };
    const auto n8 = noisyScene<unsigned char>(clean, w, h, 6);
    const auto n16 = noisyScene<unsigned short>(clean, w, h, 6);
    std::vector<unsigned char> first8;
    std::vector<unsigned short> first16;
    for (int threads : {1, 2, 3, 8}) {
        Primitives::setRowThreadCount(threads);
        const auto r8 = run(n8);
        const auto r16 = run(n16);
        if (first8.empty()) {
            first8 = r8;
            first16 = r16;
            EXPECT_NE(r8, n8.pixels);
        }
        EXPECT_EQ(r8, first8) << threads;
        EXPECT_EQ(r16, first16) << threads;
    }
    Primitives::setRowThreadCount(0);
}

TEST(NoiseFilter, TwoRunsAtOnceGiveTheirOwnResults)
{
    // Two pictures filtered on two threads at once, sharing the row threads.
    const int w = 143, h = 101;
    const std::vector<double> clean = cleanScene(w, h);
    const auto a = noisyScene<unsigned char>(clean, w, h, 5, false, 1);
    const auto b = noisyScene<unsigned char>(clean, w, h, 9, false, 2);
    auto run = [&](ScenePicture<unsigned char> const& picture) {
        auto copy = picture;
        const auto view = picture.view();
        HDREngine::BaseData<unsigned char> out(copy.pixels.data(), w, h, 3, false);
        HDREngine::NoiseRemovalCommand<unsigned char const> command(&view, &out);
        command.doImpl();
        return copy.pixels;
    };
    const auto aAlone = run(a), bAlone = run(b);
    std::vector<unsigned char> aTogether, bTogether;
    std::thread first([&] { aTogether = run(a); });
    std::thread second([&] { bTogether = run(b); });
    first.join();
    second.join();
    EXPECT_EQ(aTogether, aAlone);
    EXPECT_EQ(bTogether, bAlone);
    EXPECT_NE(aAlone, bAlone);
}
