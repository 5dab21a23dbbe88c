// The local tone mapping command and the equalisation's mapping of whole
// pictures: copies at (almost) zero strength, the clip factors of the
// strengths, the sampled colour tables against per-pixel colour science,
// hue kept, the cached tables, and the same bits at any thread count.
#include "../EngineTestSupport.h"
#include "../NoiseScenes.h"

#include "engine/kernels/Clahe.h"
#include "engine/commands/LocalToneMappingCommand.h"
#include "primitives/RowThreads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace noisescene;
using HDREngine::ColorUtils;

namespace {

template <typename T>
std::vector<T> localToneMapped(ScenePicture<T> const& picture, double strength, int blocks)
{
    std::vector<T> out(picture.pixels.size(), T(7));
    const auto view = picture.view();
    HDREngine::BaseData<T> result(out.data(), picture.width, picture.height, 3, false);
    HDREngine::LocalToneMappingCommand<T const> command(&view, &result);
    command.m_strength = strength;
    command.m_blockSize = blocks;
    EXPECT_TRUE(command.doImpl());
    return out;
}

double localToneHueDegrees(double const* rgb, HDREngine::SColorSpecRGB const& spec, double* chroma)
{
    double L, C, h;
    ColorUtils::RGBDtoLCHab(rgb[0], rgb[1], rgb[2], L, C, h, spec);
    *chroma = C;
    return h;
}

} // namespace

TEST(LocalToneMapping, ClipFactorsOfTheStrengths)
{
    const std::pair<double, double> cases[] = {{1, 1.1},
                                               {2, 1.1750000029802323},
                                               {10, 1.775000011920929},
                                               {50, 4.774999952316284},
                                               {100, 8.525000190734863},
                                               {-1, 0.9499999940395356}};
    for (auto const& c : cases)
        EXPECT_DOUBLE_EQ(HDREngine::localToneMappingClipFactor(c.first), c.second) << c.first;
    EXPECT_EQ(HDREngine::localToneMappingClipFactor(1), 1.1);
}

// The weakest strength on 8 x 8 blocks clips at 64 x 1.1 / 256 = 0.275
// counts per bin; a uniform block then spreads nearly all of its counts
// over the other bins, and its tone table becomes close to a straight ramp.
TEST(LocalToneMapping, UniformEightByEightBlockClipsAtItsLimitAndRamps)
{
    HDREngine::CClahe<unsigned char> clahe(8, 8, 1, 1);
    ASSERT_EQ(clahe.m_blockWidth * clahe.m_blockHeight, 64);
    clahe.m_histograms[5] = 64;
    const double clipFactor = HDREngine::localToneMappingClipFactor(1);
    double h[256];
    ASSERT_TRUE(clahe.ClipLimitBlockHistogram(0, 0, clipFactor, h));
    const double clip = 64 * clipFactor / 256;
    EXPECT_DOUBLE_EQ(clip, 0.275);
    EXPECT_DOUBLE_EQ(h[5], clip);
    // Every other bin gets the increment; the remainder goes in one whole
    // count to the first bin at or below the limit.
    const double increment = (64 - clip) / 256;
    EXPECT_DOUBLE_EQ(h[0], increment + 1);
    for (int i = 1; i < 256; ++i)
        if (i != 5) {
            ASSERT_DOUBLE_EQ(h[i], increment) << i;
        }
    ASSERT_TRUE(clahe.CalculateBlockwLUT(0, 0, h));
    unsigned short const* lut = clahe.lut(0, 0);
    // Past the uniform bin the table climbs by one increment per bin (entry
    // 10 i reads the share up to and including bin i + 1).
    double worst = 0;
    for (int i = 8; i < 240; ++i) {
        const double line = (increment + 1 + clip + i * increment) / 64 * 65535;
        worst = std::max(worst, std::fabs(lut[10 * i] - line));
    }
    EXPECT_LE(worst, 2.0);
    EXPECT_EQ(lut[2550], 65535);
    for (int i = 1; i < 2550; ++i)
        ASSERT_LE(lut[i - 1], lut[i]) << i;
}

TEST(LocalToneMapping, AlmostZeroStrengthCopiesEvenWithoutBlocks)
{
    const std::vector<double> clean = cleanScene(61, 43);
    const auto p8 = noisyScene<unsigned char>(clean, 61, 43, 3);
    const auto p16 = noisyScene<unsigned short>(clean, 61, 43, 3);
    for (double strength : {0.0, 5e-7, -5e-7}) {
        EXPECT_EQ(localToneMapped(p8, strength, 0), p8.pixels) << strength;
        EXPECT_EQ(localToneMapped(p16, strength, 0), p16.pixels) << strength;
    }
    EXPECT_NE(localToneMapped(p8, 1, 1), p8.pixels);
}

TEST(LocalToneMapping, TablePathFollowsPerPixelColourScienceAndKeepsHue)
{
    const int w = 160, h = 120;
    const HDREngine::SColorSpecRGB spec = enginetest::spec();
    const std::vector<double> clean = cleanScene(w, h);
    const auto picture = noisyScene<unsigned char>(clean, w, h, 0);
    const auto view = picture.view();
    // One block: every pixel reads the single tone table, without weights.
    HDREngine::SColorSpecRGB s = spec;
    HDREngine::CClahe<unsigned char> clahe(w, h, 1, 1);
    clahe.BuildBlockHistograms(view, s);
    clahe.BuildBlockLUTs(HDREngine::localToneMappingClipFactor(50));
    std::vector<unsigned char> out(picture.pixels.size());
    HDREngine::BaseData<unsigned char> result(out.data(), w, h, 3, false);
    clahe.ProcessImage(view, result, s);
    unsigned short const* table = clahe.lut(0, 0);
    int largest = 0, hueChecked = 0;
    double largestHue = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double rgb[3] = {picture.at(x, y, 0) / 255.0, picture.at(x, y, 1) / 255.0, picture.at(x, y, 2) / 255.0};
            const int L = std::clamp(int(std::trunc(ColorUtils::YtoL(ColorUtils::RGBDGetY(rgb[0], rgb[1], rgb[2], spec)) *
                                                    255.9999)),
                                     0, 255);
            const double target = std::trunc(table[10 * L] * 0.00390625) / 255.0;
            double r, g, b;
            ColorUtils::RGBDSetL(rgb[0], rgb[1], rgb[2], r, g, b, spec, target, 0.5);
            const double expected[3] = {r, g, b};
            double mapped[3];
            for (int c = 0; c < 3; ++c) {
                const int want = std::clamp(int(std::trunc(expected[c] * 255.9999)), 0, 255);
                const int got = out[std::size_t(y) * result.stride() + std::size_t(x) * 3 + c];
                largest = std::max(largest, std::abs(got - want));
                mapped[c] = got / 255.0;
            }
            double c0, c1;
            const double h0 = localToneHueDegrees(rgb, spec, &c0), h1 = localToneHueDegrees(mapped, spec, &c1);
            if (c0 > 10 && c1 > 10) {
                double d = std::fabs(h0 - h1);
                d = std::min(d, 360 - d);
                largestHue = std::max(largestHue, d);
                ++hueChecked;
            }
        }
    // The two sampled tables' interpolation error, as measured on this scene.
    EXPECT_LE(largest, 6);
    EXPECT_GT(hueChecked, w * h / 4);
    EXPECT_LE(largestHue, 2.0);
}

TEST(LocalToneMapping, ColourTablesAreKeptUntilTheColourSpaceChanges)
{
    const int w = 40, h = 30;
    const auto picture = noisyScene<unsigned short>(cleanScene(w, h), w, h, 0);
    const auto view = picture.view();
    HDREngine::SColorSpecRGB s = enginetest::spec();
    HDREngine::CClahe<unsigned short> clahe(w, h, 2, 2);
    clahe.BuildBlockHistograms(view, s);
    clahe.BuildBlockLUTs(2.0);
    std::vector<unsigned short> first(picture.pixels.size()), second(first.size());
    HDREngine::BaseData<unsigned short> a(first.data(), w, h, 3, false), b(second.data(), w, h, 3, false);
    clahe.ProcessImage(view, a, s);
    HDREngine::VTetra* table = clahe.m_colourTable;
    ASSERT_NE(table, nullptr);
    clahe.ProcessImage(view, b, s);
    EXPECT_EQ(clahe.m_colourTable, table);
    EXPECT_EQ(first, second);
    // A space that differs in one field only is a new space.
    HDREngine::SColorSpecRGB other = s;
    other.gamma = s.gamma * 1.2 + 0.1;
    other.toXYZ[4] = s.toXYZ[4];
    clahe.ProcessImage(view, b, other);
    EXPECT_EQ(clahe.m_tableSpec.gamma, other.gamma);
    EXPECT_EQ(clahe.m_tableSpec.transfer, other.transfer);
}

TEST(LocalToneMapping, BothDepthsAgreeAndThreadCountsGiveTheSameBits)
{
    const int w = 203, h = 117;
    const std::vector<double> clean = cleanScene(w, h);
    const auto p8 = noisyScene<unsigned char>(clean, w, h, 0);
    const auto p16 = noisyScene<unsigned short>(clean, w, h, 0);
    const auto r8 = localToneMapped(p8, 50, 8);
    std::vector<unsigned short> r16;
    for (int threads : {1, 2, 3, 8}) {
        Primitives::setRowThreadCount(threads);
        EXPECT_EQ(localToneMapped(p8, 50, 8), r8) << threads;
        const auto again = localToneMapped(p16, 50, 8);
        if (r16.empty())
            r16 = again;
        EXPECT_EQ(again, r16) << threads;
    }
    Primitives::setRowThreadCount(0);
    // The 16-bit result is the 8-bit one within a few codes: the 8-bit path
    // truncates lightness to whole codes twice and its colour table's grid
    // is coarser (largest on saturated edges).
    double difference = 0, total = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                const std::size_t i8 = std::size_t(y) * p8.stride + std::size_t(x) * 3 + c;
                const std::size_t i16 = std::size_t(y) * p16.stride + std::size_t(x) * 3 + c;
                difference = std::max(difference, std::fabs(r16[i16] / 257.0 - r8[i8]));
                total += std::fabs(r16[i16] / 257.0 - r8[i8]);
            }
    std::printf("8/16-bit twins: largest difference %.2f, mean %.3f\n", difference, total / (3.0 * w * h));
    EXPECT_LE(total / (3.0 * w * h), 3.0);
    EXPECT_LE(difference, 20.0);
    EXPECT_NE(r8, p8.pixels);
}
