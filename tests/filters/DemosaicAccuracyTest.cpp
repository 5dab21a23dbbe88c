// Colour accuracy of the processor demosaic against LibRaw's AHD on a
// mosaicked 24-patch chart with sharp edges: the mosaic is written as a DNG
// for LibRaw and cut into tiles for the processor path; each result gets
// per-channel gains fitted on the grey patches and is read as linear sRGB.
// Patch centres must come back close to the chart; the chart-wide mean
// colour differences are reported, with those of the directional demosaic,
// and those of a zone plate and a star (reported only: the arithmetic of
// each demosaic is fixed).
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
std::array<double, 3> chart(int x, int y)
{
    const int* p = kChart[(y / kPatch) * 6 + x / kPatch];
    return {linear(p[0]), linear(p[1]), linear(p[2])};
}

// Grey scenes that only the arithmetic of each demosaic decides: a zone
// plate whose rings reach the sampling limit at its edges, and a star of
// 36 sharp spokes.
std::array<double, 3> zonePlate(int x, int y)
{
    const double dx = x - kWidth / 2.0, dy = y - kHeight / 2.0;
    const double g = 0.1 + 0.35 * (1.0 + std::cos(M_PI * (dx * dx + dy * dy) / 300.0));
    return {g, g, g};
}

std::array<double, 3> star(int x, int y)
{
    const double g = std::sin(18.0 * std::atan2(y - kHeight / 2.0, x - kWidth / 2.0)) > 0.0 ? 0.7 : 0.1;
    return {g, g, g};
}

using Scene = std::array<double, 3> (*)(int x, int y);

std::vector<quint16> mosaicOf(Scene scene, int grx = demosaicref::kGrx, int gry = demosaicref::kGry)
{
    std::vector<quint16> m(size_t(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const int c = ((x + y + grx + gry) & 1) == 0 ? 1 : ((y & 1) == gry ? 0 : 2);
            m[size_t(y) * kWidth + x] = quint16(std::lround(scene(x, y)[size_t(c)] * 14000.0));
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
    double mean = 0.0; // over every pixel, edges included
    double worstCentre = 0.0;
};

bool patchCentre(int x, int y)
{
    const int px = x % kPatch, py = y % kPatch;
    return px >= 8 && px < kPatch - 8 && py >= 8 && py < kPatch - 8;
}

// Gains per channel fitted (least squares) on the pixels `fit` names, then
// CIEDE2000 against the scene; the worst over the patch centres.
Accuracy measure(const std::vector<quint16>& planes, Scene scene, bool (*fit)(int x, int y))
{
    const size_t n = size_t(kWidth) * kHeight;
    auto at = [&planes, n](int c, int x, int y) { return double(planes[size_t(c) * n + size_t(y) * kWidth + x]); };
    double gain[3];
    for (int c = 0; c < 3; ++c) {
        double sxy = 0.0, sxx = 0.0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (fit(x, y)) {
                    sxy += at(c, x, y) * scene(x, y)[size_t(c)];
                    sxx += at(c, x, y) * at(c, x, y);
                }
        gain[c] = sxx > 0.0 ? sxy / sxx : 0.0;
    }
    Accuracy a;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const std::array<double, 3> got{at(0, x, y) * gain[0], at(1, x, y) * gain[1], at(2, x, y) * gain[2]};
            const cmsCIELab l1 = lab(got);
            const cmsCIELab l2 = lab(scene(x, y));
            const double e = cmsCIE2000DeltaE(&l1, &l2, 1.0, 1.0, 1.0);
            a.mean += e;
            if (patchCentre(x, y))
                a.worstCentre = std::max(a.worstCentre, e);
        }
    a.mean /= double(kWidth * kHeight);
    return a;
}

// AHD, the processor demosaic (tiles smaller than the image, so tile edges
// cross it) and the directional demosaic of the scene, in that order.
std::array<Accuracy, 3> demosaicAll(Scene scene, bool (*fit)(int x, int y))
{
    const std::vector<quint16> mosaic = mosaicOf(scene);
    demosaicref::AhdReference ahd;
    QString error;
    std::array<Accuracy, 3> out;
    if (!ahd.load(mosaic, kWidth, kHeight, &error) || !ahd.process(&error)) {
        ADD_FAILURE() << error.toStdString();
        return out;
    }
    const std::vector<quint16> results[3] = {
        ahd.planes(), demosaicref::processorDemosaic(mosaic, kWidth, kHeight, 64, 2),
        demosaicref::directionalDemosaic(mosaic, kWidth, kHeight, demosaicref::kGrx, demosaicref::kGry, 0, 0, kWidth,
                                         kHeight)};
    for (int i = 0; i < 3; ++i) {
        if (results[i].empty()) {
            ADD_FAILURE() << "demosaic " << i << " gave nothing";
            continue;
        }
        out[size_t(i)] = measure(results[i], scene, fit);
    }
    return out;
}

} // namespace

TEST(DemosaicAccuracy, ChartAgainstAhd)
{
    // Gains from the grey patches' centres (the last row).
    const std::array<Accuracy, 3> a = demosaicAll(chart, [](int x, int y) { return y >= 3 * kPatch && patchCentre(x, y); });
    std::printf("chart mean CIEDE2000: processor %.3f, directional %.3f, AHD %.3f (patch centres at most %.3f, "
                "%.3f, %.3f)\n",
                a[1].mean, a[2].mean, a[0].mean, a[1].worstCentre, a[2].worstCentre, a[0].worstCentre);
    for (const Accuracy& each : a)
        EXPECT_LT(each.worstCentre, 1.0);
    // Edges only add error where patches meet.
    EXPECT_LT(a[1].mean, 5.0);

    // The same chart sampled in each phase comes back as one image: the
    // patch centres alike, the edges within a mean difference of 1% of the
    // chart's scale.
    const std::vector<quint16> first = demosaicref::processorDemosaic(mosaicOf(chart, 0, 0), kWidth, kHeight, 64, 2, 0, 0);
    for (int phase = 1; phase < 4; ++phase) {
        const int grx = phase & 1, gry = phase >> 1;
        const std::vector<quint16> other =
            demosaicref::processorDemosaic(mosaicOf(chart, grx, gry), kWidth, kHeight, 64, 2, grx, gry);
        ASSERT_EQ(other.size(), first.size());
        double total = 0.0;
        for (size_t i = 0; i < first.size(); ++i) {
            const int x = int(i % size_t(kWidth)), y = int(i / size_t(kWidth) % size_t(kHeight));
            const int d = std::abs(int(first[i]) - int(other[i]));
            if (patchCentre(x, y)) {
                ASSERT_LE(d, 1) << "phase " << grx << gry << " at " << x << "," << y;
            }
            total += d;
        }
        EXPECT_LT(total / double(first.size()), 0.01 * 14000.0) << "phase " << grx << gry;
    }

    for (Scene scene : {zonePlate, star}) {
        const std::array<Accuracy, 3> b = demosaicAll(scene, [](int, int) { return true; });
        std::printf("%s mean CIEDE2000: processor %.3f, directional %.3f, AHD %.3f\n",
                    scene == zonePlate ? "zone plate" : "star", b[1].mean, b[2].mean, b[0].mean);
        for (const Accuracy& each : b)
            EXPECT_LT(each.mean, 10.0);
    }
}
