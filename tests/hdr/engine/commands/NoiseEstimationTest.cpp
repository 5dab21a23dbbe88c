// The noise measurement of the noise removal: the filter's factors, curves
// and gains from the user's settings, the completion of the deviation
// tables, the sampling window, the luma of the sample search, the choice of
// flat windows and the measured deviations.
#include "../NoiseScenes.h"

#include "engine/base/FloatPlane.h"
#include "engine/commands/NoiseRemovalCommand.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using HDREngine::NoiseEstimation;
using namespace noisescene;

namespace {

typedef HDREngine::NoiseRemovalCommand<unsigned char const> NoiseCommand8;

// A command over a picture, for calling its measuring members.
struct NoiseEstimationHarness
{
    explicit NoiseEstimationHarness(ScenePicture<unsigned char> const& p)
        : picture(p), view(picture.view()), result(picture.pixels.data(), p.width, p.height, 3, false),
          command(&view, &result)
    {
    }
    ScenePicture<unsigned char> picture;
    HDREngine::BaseData<unsigned char const> view;
    HDREngine::BaseData<unsigned char> result;
    NoiseCommand8 command;
};

ScenePicture<unsigned char> noiseEstimationFlat(int w, int h, int level)
{
    return noisyScene<unsigned char>(std::vector<double>(std::size_t(w) * h * 3, double(level)), w, h, 0);
}

} // namespace

TEST(NoiseEstimation, FactorsCurvesAndGainsFromTheSettings)
{
    struct Case
    {
        float detail;
        float fa, fb;  // negative: not checked
        float tolerance;
    };
    const Case cases[] = {{1.0f, 1530.0f, 1020.0f, 0.01f},
                          {0.57f, 382.5f, -1, 0.01f},
                          {0.67f, -1, 255.0f, 0.01f},
                          {0.5f, 297.0f, 181.5f, 0.1f},
                          {0.0f, 0.0507f, 13.42f, 0.001f},
                          {0.0001f, 0.0507f, 13.42f, 0.001f}};
    for (Case const& c : cases) {
        NoiseEstimation::FilterTables t;
        const float detail[3] = {c.detail, c.detail, c.detail};
        NoiseEstimation::buildFilterTables(detail, 0.0f, t);
        if (c.fa >= 0) {
            EXPECT_NEAR(t.detailFactor[0], c.fa, c.fa * c.tolerance) << c.detail;
        }
        if (c.fb >= 0) {
            EXPECT_NEAR(t.residualFactor[2], c.fb, c.fb * c.tolerance) << c.detail;
        }
    }
    NoiseEstimation::FilterTables t;
    const float half[3] = {0.5f, 0.5f, 0.5f};
    NoiseEstimation::buildFilterTables(half, 0.0f, t);
    const float at128[3] = {0.5531f, 0.9383f, 0.9725f};
    for (int l = 0; l < 3; ++l) {
        EXPECT_EQ(t.attenuation[l][0], 1.0f);
        EXPECT_EQ(t.attenuation[l][255], 0.0f);
        EXPECT_NEAR(t.attenuation[l][128], at128[l], 1e-4);
    }
    for (float g : t.sharpening)
        ASSERT_EQ(g, 0.0f);
    NoiseEstimation::buildFilterTables(half, 1.0f, t);
    EXPECT_FLOAT_EQ(t.sharpening[255], 3.0f);
    EXPECT_FLOAT_EQ(t.sharpening[256], 3.0f);
    EXPECT_EQ(t.sharpening[0], t.sharpening[511]);
    EXPECT_LT(t.sharpening[0], 0.1f);
    EXPECT_EQ(NoiseEstimation::blendWeight(1.0f), 0.999f);
    EXPECT_EQ(NoiseEstimation::blendWeight(std::nanf("")), 0.999f);
    EXPECT_EQ(NoiseEstimation::blendWeight(0.7f), 0.7f);
}

TEST(NoiseEstimation, DeviationTablesAreCompletedOverAllLumaValues)
{
    std::vector<float> rows(3 * 256, -1.0f);
    float* table[3] = {&rows[0], &rows[256], &rows[512]};
    // Level 0: one measurement covers its neighbourhood, then the ends.
    table[0][100] = 5.0f;
    // Level 1: two measurements, the gap between them interpolated.
    table[1][20] = 1.0f;
    table[1][200] = 3.0f;
    // Level 2: a measurement at the last bin.
    table[2][255] = 2.0f;
    NoiseEstimation::interpolateDeviationArray(table);
    for (int k = 0; k < 256; ++k)
        ASSERT_EQ(table[0][k], 5.0f) << k;
    // 1.0 covers 18 ... 21 and 3.0 covers 196 ... 203; between, a straight line.
    EXPECT_EQ(table[1][0], 1.0f);
    EXPECT_EQ(table[1][21], 1.0f);
    EXPECT_EQ(table[1][255], 3.0f);
    EXPECT_EQ(table[1][196], 3.0f);
    EXPECT_NEAR(table[1][108], 1.0f + (108 - 21) * 2.0f / (196 - 21), 1e-5);
    // The spread never reaches bin 255 itself; it is then filled from the left.
    EXPECT_EQ(table[2][0], 2.0f);
    EXPECT_EQ(table[2][255], 2.0f);
}

TEST(NoiseEstimation, WindowAndLumaOfTheSampleSearch)
{
    EXPECT_EQ(NoiseEstimation::samplingWindow(400, 500), 33);
    EXPECT_EQ(NoiseEstimation::sampleSide(33), 33);
    EXPECT_EQ(NoiseEstimation::samplingWindow(4000, 3000), 256);
    EXPECT_EQ(NoiseEstimation::sampleSide(256), 128);
    EXPECT_EQ(NoiseEstimation::samplingWindow(1200, 800), 72);
    EXPECT_EQ(NoiseEstimation::sampleSide(72), 36);
    // The sample search weighs the first sample 0.114, the luma channel 0.299.
    ScenePicture<unsigned char> red = noiseEstimationFlat(2, 1, 0);
    red.at(0, 0, 0) = 200;
    NoiseEstimationHarness h(red);
    HDREngine::FloatPlane plane(2, 1);
    h.command.iCalculateYChannel(h.view, plane, {0, 0, 2, 1});
    EXPECT_NEAR(plane[0][0], 22.8f, 0.01f);
    HDREngine::ImageUtils::converToYCrCB(h.view, 0, plane, {0, 0, 2, 1});
    EXPECT_NEAR(plane[0][0], 59.8f, 0.01f);
}

TEST(NoiseEstimation, SampleSearchFindsTheFlattestWindowsOfDifferentBrightness)
{
    // A uniform grey has all window means in one bin: every point is the
    // first class's default position.
    {
        NoiseEstimationHarness h(noiseEstimationFlat(90, 70, 120));
        auto points = h.command.iAutoSamplesAllocation(h.view, 2, 33, {0, 0, 90, 70});
        EXPECT_EQ(points[0].x, 16);
        EXPECT_EQ(points[0].y, 16);
        EXPECT_EQ(points[1].x, 16);
        EXPECT_EQ(points[1].y, 16);
    }
    // Noise everywhere except a dark and a bright flat patch on a ramp: the
    // two points are the centres of those patches.
    const int w = 300, h = 200;
    std::vector<double> clean(std::size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                clean[(std::size_t(y) * w + x) * 3 + c] = 30 + 190.0 * x / w;
    ScenePicture<unsigned char> p = noisyScene<unsigned char>(clean, w, h, 8.0);
    auto flatPatch = [&](int cx, int cy) {
        for (int y = cy - 25; y <= cy + 25; ++y)
            for (int x = cx - 25; x <= cx + 25; ++x)
                for (int c = 0; c < 3; ++c)
                    p.at(x, y, c) = static_cast<unsigned char>(std::lround(clean[(std::size_t(cy) * w + cx) * 3]));
    };
    flatPatch(80, 60);
    flatPatch(220, 140);
    NoiseEstimationHarness harness(p);
    auto points = harness.command.iAutoSamplesAllocation(harness.view, 2, 33, {0, 0, w, h});
    std::vector<std::pair<int, int>> found = {{points[0].x, points[0].y}, {points[1].x, points[1].y}};
    std::sort(found.begin(), found.end());
    EXPECT_NEAR(found[0].first, 80, 9);
    EXPECT_NEAR(found[0].second, 60, 9);
    EXPECT_NEAR(found[1].first, 220, 9);
    EXPECT_NEAR(found[1].second, 140, 9);
}

TEST(NoiseEstimation, MeasuredDeviationsFollowTheNoise)
{
    const int side = 33;
    HDREngine::NoiseDeviationTables detail, residual;
    double sigmas[3] = {1.3, 4.0, 8.0};
    const HDREngine::HDRPoint<int> sizes[1] = {{side, side}};
    const HDREngine::HDRPoint<int> centre[1] = {{40, 40}};
    // No points: the defaults at bin 128 only.
    {
        NoiseEstimationHarness h(noiseEstimationFlat(80, 80, 100));
        h.command.getDeviationArraysFromSamples(h.view, centre, 0, sizes, detail, residual, sigmas);
        float*** d = detail;
        float*** r = residual;
        EXPECT_EQ(d[1][0][128], 4.0f);
        EXPECT_EQ(d[1][1][128], 2.0f);
        EXPECT_FLOAT_EQ(d[1][2][128], 1.32f);
        EXPECT_FLOAT_EQ(r[2][1][128], 0.8f);
        EXPECT_EQ(d[0][0][127], -1.0f);
    }
    // Grey noise of growing deviation: the luma's fine-band deviation grows
    // with it, at the grey's bin; chroma of luma-only noise stays small.
    float previous = 0;
    for (double sigma : {2.0, 5.0, 10.0}) {
        const ScenePicture<unsigned char> p =
            noisyScene<unsigned char>(std::vector<double>(80 * 80 * 3, 100.0), 80, 80, sigma, true);
        NoiseEstimationHarness h(p);
        h.command.getDeviationArraysFromSamples(h.view, centre, 1, sizes, detail, residual, sigmas);
        float*** d = detail;
        float*** r = residual;
        int bin = 0;
        while (bin < 255 && d[0][0][bin] < 0)
            ++bin;
        EXPECT_NEAR(bin, 100, 1);
        const float fine = d[0][0][bin];
        EXPECT_GT(fine, 0.5 * sigma) << sigma;
        EXPECT_GT(fine, previous * 1.5f) << sigma;
        EXPECT_LT(r[0][0][bin], fine) << sigma;
        EXPECT_GT(d[0][1][bin], 0.0f) << sigma;
        EXPECT_LT(d[1][0][bin], 0.25f * fine) << sigma;
        previous = fine;
    }
    // The same bin measured twice keeps the larger value; chroma gains 1.3
    // after each measurement.
    const ScenePicture<unsigned char> p = noisyScene<unsigned char>(std::vector<double>(80 * 80 * 3, 100.0), 80, 80, 6);
    NoiseEstimationHarness h(p);
    const HDREngine::HDRPoint<int> twice[2] = {{40, 40}, {40, 40}};
    const HDREngine::HDRPoint<int> twoSizes[2] = {{side, side}, {side, side}};
    h.command.getDeviationArraysFromSamples(h.view, centre, 1, sizes, detail, residual, sigmas);
    int bin = 0;
    while (bin < 255 && static_cast<float***>(detail)[0][0][bin] < 0)
        ++bin;
    const float once = static_cast<float***>(detail)[1][0][bin];
    EXPECT_GT(once, 0.0f);
    h.command.getDeviationArraysFromSamples(h.view, twice, 2, twoSizes, detail, residual, sigmas);
    EXPECT_FLOAT_EQ(static_cast<float***>(detail)[1][0][bin], once * 1.3f);
    // A window too large for the plane measures nothing.
    HDREngine::FloatPlane plane(33, 33);
    EXPECT_EQ(NoiseEstimation::getMaxDeviation(33, 33, 20, plane), 0.0f);
}
