// The analysis behind the one-click correction: statistics of the image
// (lightness, edge- and centre-weighted and gradient histograms, a colour
// histogram, the colours nearest to black and white), then the suggested
// black and white points, brightness, shadow and highlight (histogram
// specification towards a target distribution inside an extent of allowed
// settings), saturation and sharpening.
#include "engine/commands/SmartAdjustCommand.h"

#include "engine/base/CExtent3D.h"
#include "engine/kernels/ClaheFunctors.h"
#include "engine/base/DataRowIterator.h"
#include "engine/colour/InvLutLinear.h"
#include "engine/colour/Tetra.h"
#include "primitives/RowThreads.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace HDREngine {

// File-local helpers (named, not anonymous: the analysis's lambdas, members
// of an exported template, capture them).
namespace SmartAnalysisDetail {

// Rows per band of the analysis passes: fixed, so that the per-band sums and
// their joining do not depend on the thread count.
constexpr int SmartAnalysisBandRows = 32;

// The bounds of the allowed (brightness, shadow, highlight) settings, one
// range per normal of the extent.
constexpr double SmartToneExtent[37][2] = {
    {-35.355339, 21.213203},   {-91.923882, 70.710678},  {-21.213203, 35.355339},  {-70.710678, 91.923882},
    {-91.923882, 91.923882},   {-28.284271, 70.710678},  {-51.961524, 51.961524},  {-40.414519, 57.735027},
    {-103.923048, 103.923048}, {-40.414519, 57.735027},  {-56.892684, 36.003955},  {-92.574893, 64.549722},
    {-32.435734, 43.140397},   {-64.549722, 75.254385},  {-75.254385, 92.574893},  {-37.366894, 65.392065},
    {-37.275229, 25.519524},   {-84.591029, 68.819096},  {-26.760607, 43.773623},  {-68.819096, 94.33862},
    {-94.33862, 84.591029},    {-34.026032, 68.819096},  {-50.0, 50.0},            {-80.0, 50.0},
    {-50.0, 80.0},             {-25.45085, 31.18034},    {-36.63119, 52.082039},   {-90.172209, 95.901699},
    {-53.09017, 71.18034},     {-57.082039, 47.082039},  {-53.09017, 80.45085},    {-105.172209, 90.172209},
    {-27.36068, 55.901699},    {-66.18034, 74.27051},    {-29.27051, 65.45085},    {-95.901699, 105.172209},
    {-41.63119, 65.901699},
};

template <typename T>
struct SmartAnalysisKind;

template <>
struct SmartAnalysisKind<unsigned short>
{
    static constexpr int Full = 65535;
    static constexpr double Scale = 65535.9999;
    using Samples = CTetraSamples16;
    using Table = CTetra16;
    using Distance = RGBtoDist16;
    using Lightness = RGBtoL16;
    // Lightness, weighted and gradient bins of a code; distance-table entry.
    static int bin(int code) { return code >> 4; }
    static int distanceEntry(int code) { return code >> 8; }
    static constexpr int Bins = 4096;
};

template <>
struct SmartAnalysisKind<unsigned char>
{
    static constexpr int Full = 255;
    static constexpr double Scale = 255.9999;
    using Samples = CTetraSamples8;
    using Table = CTetra8;
    using Distance = RGBtoDist8;
    using Lightness = RGBtoL8;
    static int bin(int code) { return code; }
    static int distanceEntry(int code) { return code; }
    static constexpr int Bins = 256;
};

int smartAnalysisCode(double v, double scale, int top)
{
    if (!(v > 0))
        return 0;
    const double s = v * scale;
    return s >= top ? top : int(s);
}

// One entry of the distance table: pixels with that distance code and the
// sums of their per-channel lightness.
struct SmartDistanceEntry
{
    double count;
    double r, g, b;
};

// The best pixel for one reference colour so far.
struct SmartReferenceHit
{
    std::int64_t distance;
    std::int64_t centre;
    int x, y;
};

void smartReferenceOffer(SmartReferenceHit& best, std::int64_t d, std::int64_t q, int x, int y)
{
    if (d < best.distance || (d == best.distance && q < best.centre)) {
        best.distance = d;
        best.centre = q;
        best.x = x;
        best.y = y;
    }
}

// The first bin at which the running sum reaches `share` (n when never).
int smartFirstReaching(double const* h, int n, double share)
{
    double sum = 0;
    for (int i = 0; i < n; ++i) {
        sum += h[i];
        if (sum >= share)
            return i;
    }
    return n;
}

// Divides by the sum; false (nothing changed) when the sum is about 0.
bool smartNormalise(double* h, int n)
{
    double sum = 0;
    for (int i = 0; i < n; ++i)
        sum += h[i];
    if (std::abs(sum) <= 1e-6)
        return false;
    for (int i = 0; i < n; ++i)
        h[i] /= sum;
    return true;
}

// The centre of colour-histogram cell `index` as channel values.
void smartCellColour(int index, SColorSpecRGB const& spec, double& r, double& g, double& b)
{
    const double lr = (2 * (index & 31) + 1) / 64.0;
    const double lg = (2 * ((index >> 5) & 31) + 1) / 64.0;
    const double lb = (2 * (index >> 10) + 1) / 64.0;
    ColorUtils::RGBLtoRGBD(lr, lg, lb, r, g, b, spec);
}

} // namespace SmartAnalysisDetail

using namespace SmartAnalysisDetail;

template <typename T>
void SmartAdjustCommand<T const>::smartAdjustPreProcess(SmartAdjust& record, BaseData<T const> const& source)
{
    HDR_ENGINE_CHECK(source.format() == 3 * int(sizeof(T)) && source.colorCount() == 3,
                     "!\"Unsupoort image format!\"");
    std::memset(&record, 0, sizeof record);
    record.m_refCount = 0;
    record.m_suggestedBlackPoint = 0;
    record.m_suggestedWhitePoint = 100;
    record.m_whitePoint = 100;
    for (int c = 0; c < 3; ++c) {
        record.m_channelMin[c] = 0;
        record.m_channelMax[c] = 1;
    }
    std::unique_ptr<SPreProcessColorData> scratch(new SPreProcessColorData());
    findBalanceSuggestedStteings(record, *scratch, source);
    findRangeSuggestedSettings(record, scratch->m_weightedHistogram);
    FindDistributionSuggestedSettings(record, scratch->m_weightedHistogram);
    FindSaturationSuggestedSettings(record, *scratch, source);

    const int p = smartFirstReaching(scratch->m_gradientHistogram, 4096, 0.999);
    double a = (p / 4095.0 * 100) / (record.m_suggestedWhitePoint - record.m_suggestedBlackPoint);
    if (std::isnan(a))
        a = 1;
    record.m_suggestedSharpening = int((1 - std::clamp(a, 0.0, 1.0)) * 100 + 0.5);

    ComputeDeltaE(record, *scratch, source);

    record.m_blackPoint = record.m_suggestedBlackPoint;
    record.m_whitePoint = record.m_suggestedWhitePoint;
    record.m_brightness = record.m_suggestedBrightness;
    record.m_shadow = record.m_suggestedShadow;
    record.m_highlight = record.m_suggestedHighlight;
    record.m_saturation = record.m_suggestedSaturation;
    record.m_sharpening = record.m_suggestedSharpening;
}

template <typename T>
void SmartAdjustCommand<T const>::findBalanceSuggestedStteings(SmartAdjust& record, SPreProcessColorData& scratch,
                                                                BaseData<T const> const& source)
{
    using Kind = SmartAnalysisKind<T>;
    constexpr int Full = Kind::Full;
    constexpr int Bins = Kind::Bins;
    HDR_ENGINE_CHECK(source.format() == 3 * int(sizeof(T)) && source.colorCount() == 3,
                     "!\"Unsupport image format!\"");
    smartRefillColorSpec(record.m_colorSpec);
    SColorSpecRGB const& spec = record.m_colorSpec;
    std::vector<double> channelL(Full + 1), lightnessY(Full + 1);
    std::vector<int> cellOf(Full + 1);
    for (int v = 0; v <= Full; ++v) {
        channelL[std::size_t(v)] = ColorUtils::DtoL(double(v) / Full, spec);
        lightnessY[std::size_t(v)] = ColorUtils::LtoY(double(v) / Full);
        cellOf[std::size_t(v)] = std::clamp(int(channelL[std::size_t(v)] * 31.9999), 0, 31);
    }
    typename Kind::Samples samples(30, 30, 30, 2, 2);
    for (int c = 0; c < 3; ++c)
        ColorUtils::BuildTetraSamples(samples, c, spec, T(0), T(Full));
    typename Kind::Distance distanceFunctor(spec);
    typename Kind::Lightness lightnessFunctor(spec);
    typename Kind::Table distanceTable(3, 1, samples, distanceFunctor);
    typename Kind::Table lightnessTable(3, 1, samples, lightnessFunctor);

    const int width = source.width();
    const int height = source.height();
    const int bands = (height + SmartAnalysisBandRows - 1) / SmartAnalysisBandRows;
    // Sums that are not whole numbers, per band.
    std::vector<double> weighted(std::size_t(bands) * Bins, 0.0);
    std::vector<SmartDistanceEntry> distanceSums(std::size_t(bands) * 256, SmartDistanceEntry{0, 0, 0, 0});
    std::vector<double> luminance(std::size_t(bands), 0.0);
    // Counts (exact in any order), joined under a lock.
    std::vector<double> lightnessCounts(Bins, 0.0), gradientCounts(Bins, 0.0);
    std::vector<double> colourCounts(32768, 0.0);
    int lowest[3] = {Full, Full, Full}, highest[3] = {0, 0, 0};
    std::mutex joinLock;
    const double shortSide = 0.5 * std::min(width, height);

    Primitives::forEachRowBand(bands, [&](int firstBand, int lastBand) {
        std::vector<T> distance(static_cast<std::size_t>(width)), light(static_cast<std::size_t>(width) + 2);
        std::vector<std::uint32_t> lightCount(Bins, 0), gradientCount(Bins, 0), colourCount(32768, 0);
        int low[3] = {Full, Full, Full}, high[3] = {0, 0, 0};
        for (int band = firstBand; band < lastBand; ++band) {
            double* w = &weighted[std::size_t(band) * Bins];
            SmartDistanceEntry* table = &distanceSums[std::size_t(band) * 256];
            double lum = 0;
            const int last = std::min(height, (band + 1) * SmartAnalysisBandRows);
            for (int y = band * SmartAnalysisBandRows; y < last; ++y) {
                T const* row = DataRowIterator<T const>(source, y, 0).checkedSpan(width * 3);
                distanceTable.transform(row, distance.data(), width, 3, 1, true);
                lightnessTable.transform(row, light.data() + 1, width, 3, 1, true);
                light[0] = light[1];
                light[std::size_t(width) + 1] = light[std::size_t(width)];
                for (int x = 0; x < width; ++x) {
                    T const* p = row + 3 * x;
                    const int L = light[std::size_t(x) + 1];
                    int dL = std::abs(int(light[std::size_t(x)]) - int(light[std::size_t(x) + 2]));
                    if (dL == 0)
                        dL = 1;
                    const int edge = std::min(std::min(x + 1, width - x), std::min(y + 1, height - y));
                    const double cw = edge / shortSide * 0.75 + 0.25;
                    if (p[0] != Full && p[1] != Full && p[2] != Full) {
                        SmartDistanceEntry& e = table[Kind::distanceEntry(distance[std::size_t(x)])];
                        e.count += 1;
                        e.r += channelL[p[0]];
                        e.g += channelL[p[1]];
                        e.b += channelL[p[2]];
                    }
                    for (int c = 0; c < 3; ++c) {
                        low[c] = std::min(low[c], int(p[c]));
                        high[c] = std::max(high[c], int(p[c]));
                    }
                    ++colourCount[std::size_t(cellOf[p[0]] + 32 * cellOf[p[1]] + 1024 * cellOf[p[2]])];
                    ++lightCount[std::size_t(Kind::bin(L))];
                    w[Kind::bin(L)] += (double(dL) / Full * 25 + 0.75) * cw;
                    ++gradientCount[std::size_t(Kind::bin(dL))];
                    lum += lightnessY[std::size_t(L)];
                }
            }
            luminance[std::size_t(band)] = lum;
        }
        std::lock_guard<std::mutex> lock(joinLock);
        for (int i = 0; i < Bins; ++i) {
            lightnessCounts[std::size_t(i)] += lightCount[std::size_t(i)];
            gradientCounts[std::size_t(i)] += gradientCount[std::size_t(i)];
        }
        for (int i = 0; i < 32768; ++i)
            colourCounts[std::size_t(i)] += colourCount[std::size_t(i)];
        for (int c = 0; c < 3; ++c) {
            lowest[c] = std::min(lowest[c], low[c]);
            highest[c] = std::max(highest[c], high[c]);
        }
    });

    // Joined in band order.
    std::vector<double> weightedSum(Bins, 0.0);
    SmartDistanceEntry distanceTotal[256] = {};
    double luminanceSum = 0;
    for (int band = 0; band < bands; ++band) {
        for (int i = 0; i < Bins; ++i)
            weightedSum[std::size_t(i)] += weighted[std::size_t(band) * Bins + std::size_t(i)];
        for (int i = 0; i < 256; ++i) {
            SmartDistanceEntry const& e = distanceSums[std::size_t(band) * 256 + std::size_t(i)];
            distanceTotal[i].count += e.count;
            distanceTotal[i].r += e.r;
            distanceTotal[i].g += e.g;
            distanceTotal[i].b += e.b;
        }
        luminanceSum += luminance[std::size_t(band)];
    }
    const double pixels = double(width) * double(std::max(height, 0));
    if (pixels > 0)
        for (int c = 0; c < 3; ++c) {
            record.m_channelMin[c] = double(lowest[c]) / Full;
            record.m_channelMax[c] = double(highest[c]) / Full;
        }
    // 8-bit bins fill the 16 bins of their 16-bit codes.
    const int spread = 4096 / Bins;
    for (int i = 0; i < 4096; ++i) {
        record.m_lightnessHistogram[i] = lightnessCounts[std::size_t(i / spread)];
        scratch.m_weightedHistogram[i] = weightedSum[std::size_t(i / spread)];
        scratch.m_gradientHistogram[i] = gradientCounts[std::size_t(i / spread)];
    }
    std::copy(colourCounts.begin(), colourCounts.end(), scratch.m_colorHistogram);
    if (!smartNormalise(record.m_lightnessHistogram, 4096) || !smartNormalise(scratch.m_weightedHistogram, 4096) ||
        !smartNormalise(scratch.m_gradientHistogram, 4096) || !smartNormalise(scratch.m_colorHistogram, 32768) ||
        pixels <= 1e-6)
        return;
    record.m_meanLightness = ColorUtils::YtoL(luminanceSum / pixels);

    // Reference colours: the weighted mean of the pixels nearest to white,
    // then of those nearest to black.
    double counted = 0;
    for (SmartDistanceEntry const& e : distanceTotal)
        counted += e.count;
    const double enough = 0.001 * counted < 1 ? 1 : std::min(100.0, 0.001 * counted);
    record.m_refCount = 0;
    for (SmartAdjustRefColor& ref : record.m_refs) {
        ref.x = ref.y = -1;
        ref.r = ref.g = ref.b = 0;
    }
    auto gather = [&](SmartAdjustRefColor& ref, int from, int step, double decay) {
        double w = 1, running = 0, total = 0;
        int entry = from;
        for (;; entry += step) {
            SmartDistanceEntry const& e = distanceTotal[entry];
            ref.r += e.r * w;
            ref.g += e.g * w;
            ref.b += e.b * w;
            running += e.count;
            total += e.count * w;
            w -= decay;
            if (running >= enough || entry + step < 0 || entry + step > 255)
                break;
        }
        return std::make_pair(entry, total);
    };
    const auto bright = gather(record.m_refs[0], 255, -1, 0.03);
    if (bright.first < 231)
        return;
    record.m_refs[0].r /= bright.second;
    record.m_refs[0].g /= bright.second;
    record.m_refs[0].b /= bright.second;
    record.m_refCount = 1;
    const auto dark = gather(record.m_refs[1], 0, 1, 0.015);
    if (dark.first <= 49) {
        record.m_refs[1].r /= dark.second;
        record.m_refs[1].g /= dark.second;
        record.m_refs[1].b /= dark.second;
        record.m_refCount = 2;
    } else {
        record.m_refs[1].r = record.m_refs[1].g = record.m_refs[1].b = 0;
    }

    // Where the reference colours are: the nearest pixel in per-channel
    // lightness codes, ties to the pixel nearer the centre, then to the first
    // in row order.
    const int step = height / 256 <= 0 ? 1 : std::min(8, height / 256);
    std::vector<int> code(Full + 1);
    for (int v = 0; v <= Full; ++v)
        code[std::size_t(v)] = smartAnalysisCode(channelL[std::size_t(v)], Kind::Scale, Full);
    const int refCount = record.m_refCount;
    int refCode[2][3];
    for (int s = 0; s < refCount; ++s) {
        refCode[s][0] = smartAnalysisCode(record.m_refs[s].r, Kind::Scale, Full);
        refCode[s][1] = smartAnalysisCode(record.m_refs[s].g, Kind::Scale, Full);
        refCode[s][2] = smartAnalysisCode(record.m_refs[s].b, Kind::Scale, Full);
    }
    const SmartReferenceHit start = {1000000, 2000000000, -1, -1};
    std::vector<SmartReferenceHit> hits(std::size_t(bands) * 2, start);
    Primitives::forEachRowBand(bands, [&](int firstBand, int lastBand) {
        for (int band = firstBand; band < lastBand; ++band) {
            const int last = std::min(height, (band + 1) * SmartAnalysisBandRows);
            for (int y = band * SmartAnalysisBandRows; y < last; ++y) {
                if (y % step != 0)
                    continue;
                T const* row = DataRowIterator<T const>(source, y, 0).checkedSpan(width * 3);
                const std::int64_t dy = y - height / 2;
                for (int x = 0; x < width; ++x) {
                    T const* p = row + 3 * x;
                    const std::int64_t dx = x - width / 2;
                    for (int s = 0; s < refCount; ++s) {
                        std::int64_t d = 0;
                        for (int c = 0; c < 3; ++c) {
                            const std::int64_t diff = code[p[c]] - refCode[s][c];
                            d += diff * diff;
                        }
                        smartReferenceOffer(hits[std::size_t(band) * 2 + std::size_t(s)], d, dx * dx + dy * dy, x, y);
                    }
                }
            }
        }
    });
    for (int s = 0; s < refCount; ++s) {
        SmartReferenceHit best = start;
        for (int band = 0; band < bands; ++band) {
            SmartReferenceHit const& h = hits[std::size_t(band) * 2 + std::size_t(s)];
            if (h.x >= 0)
                smartReferenceOffer(best, h.distance, h.centre, h.x, h.y);
        }
        record.m_refs[s].x = best.x;
        record.m_refs[s].y = best.y;
    }
    for (int s = 0; s < 2; ++s) {
        SmartAdjustRefColor& ref = record.m_refs[s];
        if (ref.x < 0)
            continue;
        T const* p = DataRowIterator<T const>(source, ref.y, 0).checkedSpan(width * 3) + 3 * ref.x;
        ref.r = channelL[p[0]];
        ref.g = channelL[p[1]];
        ref.b = channelL[p[2]];
    }
}

template <typename T>
void SmartAdjustCommand<T const>::findRangeSuggestedSettings(SmartAdjust& record, double const* histogram)
{
    const double a = smartFirstReaching(histogram, 4096, 0.0075) / 4095.0;
    const double b = smartFirstReaching(histogram, 4096, 0.999) / 4095.0;
    const double u = (1 - b) + a;
    const double d = u < 1e-6 ? 0 : (2 - u) * u * u / u;
    record.m_suggestedBlackPoint = int(((0 - a) * d + a) * 100 + 0.5);
    record.m_suggestedWhitePoint = int(((1 - b) * d + b) * 100 + 0.5);
}

template <typename T>
void SmartAdjustCommand<T const>::FindDistributionSuggestedSettings(SmartAdjust& record, double const* histogram)
{
    CExtent3D extent;
    for (int i = 0; i < 37; ++i)
        extent.SetNormalMinMax(i, SmartToneExtent[i][0], SmartToneExtent[i][1]);
    double H[256] = {}, target[256], mapping[256];
    const bool levels =
        (record.m_flags & SmartLevels) && (record.m_blackPoint != 0 || record.m_whitePoint != 100);
    for (int j = 0; j < 4096; ++j) {
        if (!(histogram[j] > 0))
            continue;
        double a = j / 4095.0;
        if (levels)
            a = smartLevels(a, record.m_blackPoint, record.m_whitePoint);
        H[std::clamp(int(a * 255.9999), 0, 255)] += histogram[j];
    }
    const double goal = ColorUtils::Brightness(ColorUtils::Contrast(record.m_meanLightness, 0.15), 0.6);
    GetTargetHistogram(target, 256, goal);
    MakeHistogramMappingFunction(H, target, mapping, 256);

    record.m_suggestedBrightness = 0;
    record.m_suggestedShadow = 0;
    record.m_suggestedHighlight = 0;
    for (int pass = 0; pass < 3; ++pass) {
        optimizeShadowHighlight(record, true);
        const int shadow = record.m_suggestedShadow, highlight = record.m_suggestedHighlight;
        const int b0 = record.m_suggestedBrightness;
        int lo = b0, hi = b0;
        if (extent.IsPointInside(b0, shadow, highlight)) {
            while (lo > -100 && extent.IsPointInside(lo - 1, shadow, highlight))
                --lo;
            while (hi < 100 && extent.IsPointInside(hi + 1, shadow, highlight))
                ++hi;
        }
        do {
            const int mid = (lo + hi) / 2;
            std::fill(std::begin(target), std::end(target), 0.0);
            for (int k = 0; k < 256; ++k) {
                if (!(H[k] > 0))
                    continue;
                double x = (2 * k + 1) / 512.0;
                if (mid != 0)
                    x = ColorUtils::Brightness(x, (mid + 100) * 0.005);
                const double y = smartToneCurveAt(record.m_toneCurve, x);
                target[std::clamp(int(y * 256 - 0.0001), 0, 255)] += H[k];
            }
            double mean = 0;
            for (int k = 0; k < 256; ++k)
                mean += ColorUtils::LtoY((2 * k + 1) / 512.0) * target[k];
            if (goal >= ColorUtils::YtoL(mean))
                lo = mid;
            else
                hi = mid;
        } while (hi - lo > 1);
        record.m_suggestedBrightness = lo;
        if (pass == 2)
            break;
        double best = 1e20;
        int bestShadow = 0, bestHighlight = 0;
        bool found = false;
        for (int s = -100; s <= 100; s += s < 0 ? 10 : 5)
            for (int h = -100; h <= 100; h += h < 0 ? 5 : 10) {
                if (!extent.IsPointInside(lo, s, h))
                    continue;
                record.m_suggestedShadow = s;
                record.m_suggestedHighlight = h;
                optimizeShadowHighlight(record, true);
                const double e = EvaluateDistributionFunction(mapping, 256, lo, record.m_toneCurve);
                if (e < best) {
                    best = e;
                    bestShadow = s;
                    bestHighlight = h;
                    found = true;
                }
            }
        record.m_suggestedShadow = found ? bestShadow : 0;
        record.m_suggestedHighlight = found ? bestHighlight : 0;
    }
}

template <typename T>
void SmartAdjustCommand<T const>::GetTargetHistogram(double* target, int n, double lightness)
{
    const double A = 2.0 * n;
    int lo = 0, hi = n - 1;
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        const double e = (2 * mid + 1) / A;
        const double f = (0.0888 * e + 0.2055) * e + 0.433;
        if (lightness >= f)
            lo = mid;
        else
            hi = mid;
    }
    const double p = (2 * lo + 1) / A;
    for (int i = 0; i < n; ++i) {
        const double x = (2 * i + 1) / A;
        double ratio;
        if (x <= p)
            ratio = std::abs(p) <= 1e-10 ? 0.5 : x / p;
        else
            ratio = std::abs(1 - p) <= 1e-10 ? 0.5 : 1 - (x - p) / (1 - p);
        target[i] = ratio * (4 / A);
    }
    smartNormalise(target, n);
}

template <typename T>
void SmartAdjustCommand<T const>::MakeHistogramMappingFunction(double const* source, double const* target,
                                                                double* mapping, int n)
{
    int filled = 0;
    for (int i = 0; i < n; ++i)
        filled += source[i] > 1e-6;
    if (filled <= 1) {
        for (int i = 0; i < n; ++i)
            mapping[i] = double(i) / (n - 1);
        return;
    }
    std::vector<double> P(std::size_t(n) + 1, 0.0), Q(std::size_t(n) + 1, 0.0);
    for (int i = 0; i < n; ++i) {
        P[std::size_t(i) + 1] = P[std::size_t(i)] + source[i];
        Q[std::size_t(i) + 1] = Q[std::size_t(i)] + target[i];
    }
    const double pLast = P[std::size_t(n)], qLast = Q[std::size_t(n)];
    for (int i = 0; i <= n; ++i) {
        P[std::size_t(i)] /= pLast;
        Q[std::size_t(i)] /= qLast;
    }
    for (int i = 0; i < n; ++i) {
        const double f = std::clamp(double(i) / (n - 1), 0.0, 1.0) * n;
        const int k = int(f);
        const double v = k >= n ? P[std::size_t(n)] : P[std::size_t(k)] + (f - k) * (P[std::size_t(k) + 1] - P[std::size_t(k)]);
        mapping[i] = InvLutLinear(v, Q.data(), n + 1);
    }
}

template <typename T>
double SmartAdjustCommand<T const>::EvaluateDistributionFunction(double const* mapping, int n, int brightness,
                                                                  double const* toneCurve)
{
    double error = 0;
    for (int i = 0; i < n; ++i) {
        const double z = n == 1 ? 0 : double(i) / (n - 1);
        double m;
        if (n == 1) {
            m = mapping[0];
        } else {
            const double q = z * (n - 1);
            const int k = std::min(int(q), n - 1);
            m = k == n - 1 ? mapping[n - 1] : mapping[k] + (q - k) * (mapping[k + 1] - mapping[k]);
        }
        const double x = brightness != 0 ? ColorUtils::Brightness(z, (brightness + 100) * 0.005) : z;
        const double d = m - smartToneCurveAt(toneCurve, x);
        error += d * d;
    }
    return error / n;
}

template <typename T>
bool SmartAdjustCommand<T const>::addToBalance(SmartAdjust& record, BaseData<T const> const& source, int x0, int x1,
                                               int y0, int y1, double r, double g, double b)
{
    using Kind = SmartAnalysisKind<T>;
    const int width = source.width(), height = source.height();
    if (width < 1 || height < 1)
        return false;
    x0 = std::clamp(x0, 0, width - 1);
    x1 = std::clamp(x1, 0, width - 1);
    y0 = std::clamp(y0, 0, height - 1);
    y1 = std::clamp(y1, 0, height - 1);
    SColorSpecRGB const& spec = record.m_colorSpec;
    SmartAdjustBalanceBin local[SmartAdjust::BalanceBands] = {};
    int matches = 0;
    for (int y = y0; y <= y1; ++y) {
        T const* row = DataRowIterator<T const>(source, y, 0).checkedSpan(width * 3);
        for (int x = x0; x <= x1; ++x) {
            double l[3];
            for (int c = 0; c < 3; ++c)
                l[c] = ColorUtils::DtoL(row[3 * x + c] / double(Kind::Full), spec);
            const double d = (r - l[0]) * (r - l[0]) + (g - l[1]) * (g - l[1]) + (b - l[2]) * (b - l[2]);
            if (d > 0.0225)
                continue;
            ++matches;
            const int k = std::clamp(int(ColorUtils::RGBLGetL(l[0], l[1], l[2], spec) * 19.9999), 0,
                                     SmartAdjust::BalanceBands - 1);
            local[k].count += 1;
            local[k].sumR += ColorUtils::LtoY(l[0]);
            local[k].sumG += ColorUtils::LtoY(l[1]);
            local[k].sumB += ColorUtils::LtoY(l[2]);
        }
    }
    const int threshold = std::max(1, matches / 8);
    for (int k = 0; k < SmartAdjust::BalanceBands; ++k) {
        if (local[k].count < threshold)
            continue;
        SmartAdjustBalanceBin& bin = record.m_balanceBins[k];
        bin.count += local[k].count;
        bin.sumR += local[k].sumR;
        bin.sumG += local[k].sumG;
        bin.sumB += local[k].sumB;
    }
    return matches > 0;
}

template <typename T>
void SmartAdjustCommand<T const>::balanceFromReferences(SmartAdjust& record, BaseData<T const> const& source)
{
    // Byte copies, so that the record's padding stays as the analysis set
    // it (the record is compared and copied byte for byte).
    SmartAdjustBalanceBin saved[SmartAdjust::BalanceBands];
    std::memcpy(saved, record.m_balanceBins, sizeof saved);
    std::memset(record.m_balanceBins, 0, sizeof record.m_balanceBins);
    for (int s = 0; s < record.m_refCount; ++s) {
        SmartAdjustRefColor const& ref = record.m_refs[s];
        addToBalance(record, source, ref.x - 7, ref.x + 7, ref.y - 7, ref.y + 7, ref.r, ref.g, ref.b);
    }
    optimizeBalance(record);
    std::memcpy(record.m_balanceBins, saved, sizeof saved);
    optimizeShadowHighlight(record, true);
}

template <typename T>
void SmartAdjustCommand<T const>::FindSaturationSuggestedSettings(SmartAdjust& record, SPreProcessColorData& scratch,
                                                                   BaseData<T const> const& source)
{
    double yellow = 0;
    for (int b = 0; b < 4; ++b)
        for (int g = 24; g < 32; ++g)
            for (int r = 24; r < 32; ++r)
                yellow += scratch.m_colorHistogram[r + 32 * g + 1024 * b];
    if (yellow > 0.0001) {
        if (record.m_suggestedHighlight > -21)
            record.m_suggestedHighlight -= 10;
        if (record.m_suggestedWhitePoint < 100)
            record.m_suggestedWhitePoint += 1;
    }
    balanceFromReferences(record, source);

    SColorSpecRGB const& spec = record.m_colorSpec;
    double S[256] = {};
    for (int cell = 0; cell < 32768; ++cell) {
        const double w = scratch.m_colorHistogram[cell];
        if (!(w > 0))
            continue;
        double r, g, b;
        smartCellColour(cell, spec, r, g, b);
        adjustImage(r, g, b, SmartBalance | SmartLevels | SmartToneCurve, record.m_balanceSize, record.m_balanceR,
                    record.m_balanceG, record.m_balanceB, record.m_balanceL, record.m_suggestedBlackPoint,
                    record.m_suggestedWhitePoint, record.m_suggestedBrightness, record.m_toneCurve, 0, spec);
        const double sat = ColorUtils::RGBDGetSR(r, g, b, spec);
        const double L = ColorUtils::RGBDGetL(r, g, b, spec);
        S[smartAnalysisCode(sat, 255.9999, 255)] += w * (L <= 0.5 ? 2 * L : 2 - 2 * L);
    }
    smartNormalise(S, 256);
    const double a = smartFirstReaching(S, 256, 0.995) / 255.0;
    if (a >= 0.95) {
        record.m_suggestedSaturation = 0;
        return;
    }
    const double goal = a / 0.9 * 0.6000000000000001 + 0.3;
    int lo = 0, hi = 100;
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        double S2[256] = {};
        for (int d = 0; d < 256; ++d)
            S2[smartAnalysisCode(ColorUtils::Brightness(d / 255.0, (mid + 100) * 0.005), 255.9999, 255)] += S[d];
        const double p2 = smartFirstReaching(S2, 256, 0.995) / 255.0;
        if (p2 < goal)
            lo = mid;
        else
            hi = mid;
    }
    record.m_suggestedSaturation = lo;
}

template <typename T>
void SmartAdjustCommand<T const>::ComputeDeltaE(SmartAdjust& record, SPreProcessColorData& scratch,
                                                BaseData<T const> const& source)
{
    balanceFromReferences(record, source);
    SColorSpecRGB const& spec = record.m_colorSpec;
    double largest = 0, sum = 0, weights = 0;
    for (int cell = 0; cell < 32768; ++cell) {
        const double w = scratch.m_colorHistogram[cell];
        if (!(w > 0))
            continue;
        double r, g, b, L1, a1, b1, L2, a2, b2;
        smartCellColour(cell, spec, r, g, b);
        ColorUtils::RGBDtoLab(r, g, b, L1, a1, b1, spec);
        adjustImage(r, g, b, SmartBalance | SmartLevels | SmartToneCurve | SmartSaturation, record.m_balanceSize,
                    record.m_balanceR, record.m_balanceG, record.m_balanceB, record.m_balanceL,
                    record.m_suggestedBlackPoint, record.m_suggestedWhitePoint, record.m_suggestedBrightness,
                    record.m_toneCurve, record.m_suggestedSaturation, spec);
        ColorUtils::RGBDtoLab(r, g, b, L2, a2, b2, spec);
        const double e2 = (L1 - L2) * (L1 - L2) + (a1 - a2) * (a1 - a2) + (b1 - b2) * (b1 - b2);
        largest = std::max(largest, e2);
        sum += w * e2;
        weights += w;
    }
    record.m_deltaEMax = std::sqrt(largest);
    record.m_deltaEMean = weights > 0 ? std::sqrt(sum / weights) : 0;
}

// The analysis steps of both sample types (the constructor and doImpl are
// instantiated with the filter).
#define SMART_ANALYSIS_INSTANCES(T)                                                                                    \
    template void SmartAdjustCommand<T const>::smartAdjustPreProcess(SmartAdjust&, BaseData<T const> const&);         \
    template void SmartAdjustCommand<T const>::findBalanceSuggestedStteings(SmartAdjust&, SPreProcessColorData&,     \
                                                                            BaseData<T const> const&);                \
    template void SmartAdjustCommand<T const>::findRangeSuggestedSettings(SmartAdjust&, double const*);              \
    template void SmartAdjustCommand<T const>::FindDistributionSuggestedSettings(SmartAdjust&, double const*);       \
    template void SmartAdjustCommand<T const>::FindSaturationSuggestedSettings(SmartAdjust&, SPreProcessColorData&,  \
                                                                               BaseData<T const> const&);             \
    template void SmartAdjustCommand<T const>::ComputeDeltaE(SmartAdjust&, SPreProcessColorData&,                    \
                                                             BaseData<T const> const&);                               \
    template bool SmartAdjustCommand<T const>::addToBalance(SmartAdjust&, BaseData<T const> const&, int, int, int,   \
                                                            int, double, double, double);                             \
    template void SmartAdjustCommand<T const>::GetTargetHistogram(double*, int, double);                             \
    template void SmartAdjustCommand<T const>::MakeHistogramMappingFunction(double const*, double const*, double*,    \
                                                                            int);                                     \
    template double SmartAdjustCommand<T const>::EvaluateDistributionFunction(double const*, int, int, double const*);

SMART_ANALYSIS_INSTANCES(unsigned char)
SMART_ANALYSIS_INSTANCES(unsigned short)
#undef SMART_ANALYSIS_INSTANCES

} // namespace HDREngine
