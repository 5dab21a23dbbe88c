// Colour accuracy of the processor demosaic against LibRaw's AHD on a
// mosaicked 24-patch chart with sharp edges: the mosaic is written as a DNG
// for LibRaw and cut into tiles for the processor path; each result gets
// per-channel gains fitted on the grey patches and is read as linear sRGB.
// Patch centres must come back close to the chart; the chart-wide mean
// colour differences are reported, with those of the directional demosaic.
#include "DemosaicReference.h"

#include <gtest/gtest.h>

#include <lcms2.h>

#include <array>
#include <cmath>
#include <cstdio>

namespace {

// The chart's 8-bit sRGB colours, row by row (six per row; the last row is
// the grey ramp).
constexpr int kChart[24][3] = {
    {115, 82, 68},   {194, 150, 130}, {98, 122, 157},  {87, 108, 67},   {133, 128, 177}, {103, 189, 170},
    {214, 126, 44},  {80, 91, 166},   {193, 90, 99},   {94, 60, 108},   {157, 188, 64},  {224, 163, 46},
    {56, 61, 150},   {70, 148, 73},   {175, 54, 60},   {231, 199, 31},  {187, 86, 149},  {8, 133, 161},
    {243, 243, 242}, {200, 200, 200}, {160, 160, 160}, {122, 122, 121}, {85, 85, 85},    {52, 52, 52}};

constexpr int kPatch = 40;
constexpr int kWidth = 6 * kPatch;
constexpr int kHeight = 4 * kPatch;

double linear(int v)
{
    const double c = v / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The chart in linear sRGB, as a camera with sRGB primaries would see it.
std::array<double, 3> truth(int x, int y)
{
    const int* p = kChart[(y / kPatch) * 6 + x / kPatch];
    return {linear(p[0]), linear(p[1]), linear(p[2])};
}

std::vector<quint16> chartMosaic()
{
    std::vector<quint16> m(size_t(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const int c = ((x + y + demosaicref::kGrx + demosaicref::kGry) & 1) == 0
                              ? 1
                              : ((y & 1) == demosaicref::kGry ? 0 : 2);
            m[size_t(y) * kWidth + x] = quint16(std::lround(truth(x, y)[size_t(c)] * 14000.0));
        }
    return m;
}

cmsCIELab lab(const std::array<double, 3>& rgb)
{
    const double r = rgb[0], g = rgb[1], b = rgb[2];
    cmsCIEXYZ xyz{0.4124 * r + 0.3576 * g + 0.1805 * b, 0.2126 * r + 0.7152 * g + 0.0722 * b,
                  0.0193 * r + 0.1192 * g + 0.9505 * b};
    const cmsCIEXYZ d65{0.95047, 1.0, 1.08883};
    cmsCIELab out;
    cmsXYZ2Lab(&d65, &out, &xyz);
    return out;
}

struct Accuracy
{
    double chartMean = 0.0; // over every pixel, edges included
    double worstCentre = 0.0;
};

// Gains per channel fitted (least squares) on the grey patches' centres,
// then CIEDE2000 against the chart.
Accuracy measure(const std::vector<quint16>& planes)
{
    const size_t n = size_t(kWidth) * kHeight;
    auto at = [&planes, n](int c, int x, int y) { return double(planes[size_t(c) * n + size_t(y) * kWidth + x]); };
    auto centre = [](int x, int y) {
        const int px = x % kPatch, py = y % kPatch;
        return px >= 8 && px < kPatch - 8 && py >= 8 && py < kPatch - 8;
    };
    double gain[3];
    for (int c = 0; c < 3; ++c) {
        double sxy = 0.0, sxx = 0.0;
        for (int y = 3 * kPatch; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (centre(x, y)) {
                    sxy += at(c, x, y) * truth(x, y)[size_t(c)];
                    sxx += at(c, x, y) * at(c, x, y);
                }
        gain[c] = sxx > 0.0 ? sxy / sxx : 0.0;
    }
    Accuracy a;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const std::array<double, 3> got{at(0, x, y) * gain[0], at(1, x, y) * gain[1], at(2, x, y) * gain[2]};
            const cmsCIELab l1 = lab(got);
            const cmsCIELab l2 = lab(truth(x, y));
            const double e = cmsCIE2000DeltaE(&l1, &l2, 1.0, 1.0, 1.0);
            a.chartMean += e;
            if (centre(x, y))
                a.worstCentre = std::max(a.worstCentre, e);
        }
    a.chartMean /= double(kWidth * kHeight);
    return a;
}

} // namespace

TEST(DemosaicAccuracy, ChartAgainstAhd)
{
    const std::vector<quint16> mosaic = chartMosaic();
    demosaicref::AhdReference ahd;
    QString error;
    ASSERT_TRUE(ahd.load(mosaic, kWidth, kHeight, &error)) << error.toStdString();
    ASSERT_TRUE(ahd.process(&error)) << error.toStdString();
    const std::vector<quint16> reference = ahd.planes();
    ASSERT_FALSE(reference.empty());
    // Tiles smaller than the chart, so tile edges cross patches.
    const std::vector<quint16> ours = demosaicref::processorDemosaic(mosaic, kWidth, kHeight, 64, 2);

    const std::vector<quint16> directional = demosaicref::directionalDemosaic(
        mosaic, kWidth, kHeight, demosaicref::kGrx, demosaicref::kGry, 0, 0, kWidth, kHeight);
    ASSERT_FALSE(directional.empty());

    const Accuracy a = measure(reference);
    const Accuracy b = measure(ours);
    const Accuracy c = measure(directional);
    std::printf("chart mean CIEDE2000: processor %.3f, directional %.3f, AHD %.3f (patch centres at most %.3f, "
                "%.3f, %.3f)\n",
                b.chartMean, c.chartMean, a.chartMean, b.worstCentre, c.worstCentre, a.worstCentre);
    EXPECT_LT(a.worstCentre, 1.0);
    EXPECT_LT(b.worstCentre, 1.0);
    EXPECT_LT(c.worstCentre, 1.0);
    // Edges only add error where patches meet.
    EXPECT_LT(b.chartMean, 5.0);
}
