#include "autocorrect/PerfectlyClearKit.h"

#include "autocorrect/CorrectionPixels.h"
#include "autocorrect/KitPixels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

struct PCIMAGEPARAM
{
    uint32_t magic;
    int width, height;
    double histogram[256]; // perceptual luminance, fractions of the pixels
    float p01, p50, p99;   // linear luminance percentiles
    float logAverage;
    float cast[3];         // mean red, green, blue of near-neutral mid-tones
    float saturationMean, saturationSpread;
    float skinShare;       // fraction of skin-coloured pixels
    float skinRatio[2];    // their mean red / green and blue / green
};

namespace {

using kit::mirror;
using kit::toSample;

constexpr uint32_t kStatsMagic = 0x50434950; // "PCIP"
constexpr uint32_t kBlobMagic = 0x50434254;  // "PCBT"
constexpr int kLinearBins = 4096;
constexpr float kGamma = 1.0f / 2.2f;

struct TransferBlob
{
    uint32_t magic;
    PerfectlyClearImageTransfer* transfer;
    int width, height;
};

struct Rgb
{
    float r, g, b;
};

inline float luminance(const Rgb& p)
{
    return 0.2126f * p.r + 0.7152f * p.g + 0.0722f * p.b;
}

inline float saturation(const Rgb& p)
{
    const float mx = std::max({p.r, p.g, p.b}), mn = std::min({p.r, p.g, p.b});
    return mx > 1e-6f ? (mx - mn) / mx : 0.0f;
}

// Rows of a blob and its pixels, stored blue, green, red.
const uint16_t* blobRow(const PERFECTLYCLEARIMAGEBLOB& blob, int y)
{
    return reinterpret_cast<const uint16_t*>(static_cast<const unsigned char*>(blob.data)
                                             + static_cast<size_t>(y) * blob.rowBytes);
}

Rgb blobPixel(const uint16_t* row, int x)
{
    return {row[x * 3 + 2] / 65535.0f, row[x * 3 + 1] / 65535.0f, row[x * 3] / 65535.0f};
}

float percentile(const std::vector<double>& bins, double total, double fraction)
{
    double seen = 0;
    for (size_t i = 0; i < bins.size(); ++i) {
        seen += bins[i];
        if (seen >= fraction * total)
            return (float(i) + 0.5f) / float(bins.size());
    }
    return 1.0f;
}

// A 5 x 5 binomial blur of one plane, mirrored at the edges: a (1 4 6 4 1)
// / 16 pass along the rows, then one down the columns. Edges are mirrored
// once per row (into a widened copy) and once per row of rows, so the inner
// loops read plain neighbours.
std::vector<float> blur5(const std::vector<float>& in, int w, int h)
{
    std::vector<float> tmp(in.size()), out(in.size()), line(static_cast<size_t>(w) + 4);
    for (int y = 0; y < h; ++y) {
        const float* r = &in[static_cast<size_t>(y) * w];
        std::copy(r, r + w, line.begin() + 2);
        for (int x : {-2, -1, w, w + 1})
            line[static_cast<size_t>(x + 2)] = r[mirror(x, w)];
        const float* l = line.data() + 2;
        float* o = &tmp[static_cast<size_t>(y) * w];
        for (int x = 0; x < w; ++x)
            o[x] = ((l[x - 2] + l[x + 2]) + 4.0f * (l[x - 1] + l[x + 1]) + 6.0f * l[x]) * 0.0625f;
    }
    for (int y = 0; y < h; ++y) {
        auto row = [&](int dy) { return &tmp[static_cast<size_t>(mirror(y + dy, h)) * w]; };
        const float *a = row(-2), *b = row(-1), *c = row(0), *d = row(1), *e = row(2);
        float* o = &out[static_cast<size_t>(y) * w];
        for (int x = 0; x < w; ++x)
            o[x] = ((a[x] + e[x]) + 4.0f * (b[x] + d[x]) + 6.0f * c[x]) * 0.0625f;
    }
    return out;
}

} // namespace

PCIMAGEPARAM* CalcImageBlobParam(void* blobPointer, PCProgress progress, void* callerData)
{
    auto* blob = static_cast<PERFECTLYCLEARIMAGEBLOB*>(blobPointer);
    if (!blob || !blob->data || blob->format != 1 || blob->width <= 0 || blob->height <= 0
        || blob->rowBytes < blob->width * 6)
        return nullptr;
    const int w = blob->width, h = blob->height;
    auto* stats = new PCIMAGEPARAM{};
    stats->magic = kStatsMagic;
    stats->width = w;
    stats->height = h;
    std::vector<double> linear(kLinearBins);
    double logSum = 0, castSum[3] = {}, castCount = 0, meanSum[3] = {};
    double satSum = 0, satSq = 0, skinCount = 0, skinSum[2] = {};
    const double total = double(w) * h;
    for (int y = 0; y < h; ++y) {
        if (progress && y % 64 == 0 && progress(y, h, callerData) != 0) {
            delete stats;
            return nullptr;
        }
        const auto* row = blobRow(*blob, y);
        for (int x = 0; x < w; ++x) {
            const Rgb p = blobPixel(row, x);
            const float l = luminance(p);
            const float s = saturation(p);
            stats->histogram[std::min(255, static_cast<int>(std::pow(l, kGamma) * 256.0f))] += 1.0;
            linear[std::min(kLinearBins - 1, static_cast<int>(l * kLinearBins))] += 1.0;
            logSum += std::log(1e-4 + l);
            meanSum[0] += p.r;
            meanSum[1] += p.g;
            meanSum[2] += p.b;
            if (l > 0.03f && l < 0.7f && s < 0.35f) {
                // The closer to neutral, the more a pixel tells of the cast.
                const double weight = 1.0 - s / 0.35;
                castSum[0] += weight * p.r;
                castSum[1] += weight * p.g;
                castSum[2] += weight * p.b;
                castCount += weight;
            }
            satSum += s;
            satSq += double(s) * s;
            if (kit::skinLike(p.r, p.g, p.b)) {
                ++skinCount;
                skinSum[0] += p.r / std::max(p.g, 1e-6f);
                skinSum[1] += p.b / std::max(p.g, 1e-6f);
            }
        }
    }
    for (double& v : stats->histogram)
        v /= total;
    stats->p01 = percentile(linear, total, 0.01);
    stats->p50 = percentile(linear, total, 0.5);
    stats->p99 = percentile(linear, total, 0.99);
    stats->logAverage = float(std::exp(logSum / total) - 1e-4);
    // Without near-neutral mid-tones the whole image's mean stands in.
    const double* cast = castCount >= total * 0.01 ? castSum : meanSum;
    const double count = castCount >= total * 0.01 ? castCount : total;
    for (int c = 0; c < 3; ++c)
        stats->cast[c] = float(cast[c] / count);
    // Second look: pixels that are neutral once the first estimate is taken
    // out give a cleaner cast than the loosely neutral ones.
    {
        const float lum = 0.2126f * stats->cast[0] + 0.7152f * stats->cast[1] + 0.0722f * stats->cast[2];
        float gain[3];
        for (int c = 0; c < 3; ++c)
            gain[c] = stats->cast[c] > 1e-6f ? lum / stats->cast[c] : 1.0f;
        double sum[3] = {}, weightSum = 0;
        for (int y = 0; y < h; ++y) {
            const auto* row = blobRow(*blob, y);
            for (int x = 0; x < w; ++x) {
                const Rgb p = blobPixel(row, x);
                const Rgb q{p.r * gain[0], p.g * gain[1], p.b * gain[2]};
                const float l = luminance(q), s = saturation(q);
                if (l > 0.03f && l < 0.7f && s < 0.12f) {
                    const double weight = 1.0 - s / 0.12;
                    sum[0] += weight * p.r;
                    sum[1] += weight * p.g;
                    sum[2] += weight * p.b;
                    weightSum += weight;
                }
            }
        }
        if (weightSum >= total * 0.005)
            for (int c = 0; c < 3; ++c)
                stats->cast[c] = float(sum[c] / weightSum);
    }
    stats->saturationMean = float(satSum / total);
    stats->saturationSpread = float(std::sqrt(std::max(0.0, satSq / total - (satSum / total) * (satSum / total))));
    stats->skinShare = float(skinCount / total);
    stats->skinRatio[0] = skinCount ? float(skinSum[0] / skinCount) : 0.0f;
    stats->skinRatio[1] = skinCount ? float(skinSum[1] / skinCount) : 0.0f;
    return stats;
}

void FreeImageParam(void* statistics)
{
    auto* stats = static_cast<PCIMAGEPARAM*>(statistics);
    if (stats && stats->magic == kStatsMagic) {
        stats->magic = 0;
        delete stats;
    }
}

void* AllocImageBlob(PerfectlyClearImageTransfer* t)
{
    if (!t || t->width <= 0 || t->height <= 0 || t->bytesPerSample != 2 || t->rowBytes < 2 * t->width
        || !t->red || !t->green || !t->blue)
        return nullptr;
    return new TransferBlob{kBlobMagic, t, t->width, t->height};
}

void FreeImageBlob(void* blob)
{
    auto* b = static_cast<TransferBlob*>(blob);
    if (b && b->magic == kBlobMagic) {
        b->magic = 0;
        delete b;
    }
}

namespace {

// What a tile's correction derives from the statistics and the variables
// before it looks at a pixel. Every tile of an image derives the same, so
// the tables built from it are kept for the next tile (see tablesFor).
struct Plan
{
    float gains[3];
    float exposure;
    bool perceptual;
    float middle, stretch;
    float blackPoint, lift;

    bool sameTables(const Plan& o) const
    {
        return std::memcmp(gains, o.gains, sizeof(gains)) == 0 && exposure == o.exposure
            && perceptual == o.perceptual && middle == o.middle && stretch == o.stretch
            && blackPoint == o.blackPoint && lift == o.lift;
    }
};

// Per channel, a sample's value after gain, exposure and contrast stretch;
// and the luminance scale of black point and shadow lift.
struct Tables
{
    Plan plan;
    std::vector<float> channel[3];
    std::vector<kit::ScaleEntry> scale;
};

float encodeWith(bool perceptual, float v)
{
    return perceptual ? std::pow(std::max(v, 0.0f), kGamma) : v;
}

float decodeWith(bool perceptual, float v)
{
    return perceptual ? std::pow(std::max(v, 0.0f), 2.2f) : v;
}

float toneOf(const Plan& plan, float l)
{
    if (!(l > 1e-6f))
        return l;
    float v = encodeWith(plan.perceptual, l);
    v = v > plan.blackPoint ? (v - plan.blackPoint) / (1.0f - plan.blackPoint) : 0.0f;
    if (plan.lift > 0.0f && v < 0.5f)
        v += plan.lift * (0.5f - v) * v;
    return decodeWith(plan.perceptual, std::max(v, 0.0f));
}

std::shared_ptr<const Tables> buildTables(const Plan& plan)
{
    auto tables = std::make_shared<Tables>();
    tables->plan = plan;
    for (int c = 0; c < 3; ++c) {
        std::vector<float>& t = tables->channel[c];
        t.resize(65536);
        for (int s = 0; s < 65536; ++s) {
            float v = s / 65535.0f * plan.gains[c] * plan.exposure;
            if (plan.stretch != 1.0f)
                v = decodeWith(plan.perceptual,
                               std::max(0.0f, plan.middle + (encodeWith(plan.perceptual, v) - plan.middle) * plan.stretch));
            t[s] = v;
        }
    }
    // The scale a luminance takes, tone over luminance; at zero it goes on
    // as at the first step.
    std::vector<float> scale(kit::kScaleEntries + 1);
    for (int i = 1; i <= kit::kScaleEntries; ++i) {
        const float l = kit::kScaleTop * float(i) / kit::kScaleEntries;
        scale[i] = toneOf(plan, l) / l;
    }
    scale[0] = scale[1];
    tables->scale.resize(kit::kScaleEntries);
    for (int i = 0; i < kit::kScaleEntries; ++i)
        tables->scale[i] = {scale[i], scale[i + 1] - scale[i]};
    return tables;
}

// The tables of the last plan, shared by the tiles that follow it.
std::shared_ptr<const Tables> tablesFor(const Plan& plan)
{
    static std::mutex lock;
    static std::shared_ptr<const Tables> last;
    {
        std::lock_guard<std::mutex> locker(lock);
        if (last && last->plan.sameTables(plan))
            return last;
    }
    std::shared_ptr<const Tables> made = buildTables(plan);
    std::lock_guard<std::mutex> locker(lock);
    last = made;
    return made;
}

} // namespace

int ApplyImageBlobParam(PerfectlyClearImageTransfer* t, void* blobPointer, void* statistics, int, int,
                        float statisticsScale, float levelScale, int tintOn, int tintType, float tintScale,
                        int vibrancyOn, int vibrancyLevel, int autoStrengthOn, int autoStrengthTarget,
                        int autoStrengthCeiling, int* warnings, int contrastOn, float contrastDegree,
                        CONTRASTMODE contrastMode, int blackEnhance, BIASCURVE skinToneBias, float biasScale,
                        int sharpenOn, float sharpenScale, int skinToneOn, SKINTONEVERSION, float skinToneScale,
                        int dcfOn, DCFMODE dcfMode, int diffusion, PCProgress progress, void* callerData)
{
    const auto* blob = static_cast<const TransferBlob*>(blobPointer);
    const auto* stats = static_cast<const PCIMAGEPARAM*>(statistics);
    if (!t || !blob || blob->magic != kBlobMagic || blob->transfer != t || blob->width != t->width
        || blob->height != t->height || !stats || stats->magic != kStatsMagic || !(statisticsScale > 0.0f)
        || !(levelScale > 0.0f))
        return 1;
    if (warnings)
        *warnings = 0;
    if (progress && progress(0, 1, callerData) != 0)
        return 2;
    const int w = t->width, h = t->height;
    unsigned char* planes[3] = {t->red, t->green, t->blue};

    // Everything per pixel is decided from the statistics once.
    Plan plan;
    for (float& g : plan.gains)
        g = 1.0f;
    if (tintOn && (tintType == 0 || tintType == 2)) {
        const float castLum = 0.2126f * stats->cast[0] + 0.7152f * stats->cast[1] + 0.0722f * stats->cast[2];
        const float strength = tintScale * (tintType == 2 ? 0.5f : 1.0f);
        for (int c = 0; c < 3; ++c) {
            const float full = stats->cast[c] > 1e-5f ? castLum / stats->cast[c] : 1.0f;
            plan.gains[c] = std::clamp(1.0f + strength * (full - 1.0f), 0.5f, 2.0f);
        }
    }
    plan.exposure = 1.0f;
    if (autoStrengthOn && stats->logAverage > 1e-5f) {
        static const float keys[] = {0.12f, 0.18f, 0.25f};
        const float key = keys[std::clamp(autoStrengthTarget, 0, 2)];
        float ev = std::log2(key / stats->logAverage);
        const float deadZone = 0.35f;
        ev = ev * ev * ev / (ev * ev + deadZone * deadZone);
        const float cap = std::clamp(autoStrengthCeiling, 0, 100) / 100.0f * 2.0f;
        plan.exposure = std::exp2(std::clamp(ev, -cap, cap));
    }
    plan.perceptual = contrastMode != CONTRAST_LINEAR;
    // A range well below the typical one is stretched about its middle.
    plan.middle = 0.0f;
    plan.stretch = 1.0f;
    if (contrastOn) {
        const float a = encodeWith(plan.perceptual, std::min(1.0f, stats->p01 * plan.exposure));
        const float b = encodeWith(plan.perceptual, std::min(1.0f, stats->p99 * plan.exposure));
        const float full = encodeWith(plan.perceptual, 0.85f) - encodeWith(plan.perceptual, 0.004f);
        const float typical = 0.7f * full;
        plan.middle = 0.5f * (a + b);
        if (b - a > 1e-4f && b - a < 0.5f * full)
            plan.stretch = 1.0f + std::clamp(contrastDegree, 0.0f, 1.0f) * (typical / (b - a) - 1.0f);
    }
    plan.blackPoint = contrastOn ? std::clamp(blackEnhance, 0, 100) / 2000.0f : 0.0f;
    plan.lift = dcfOn ? (dcfMode == DCF_STRONG ? 0.3f : 0.15f) : 0.0f;
    const std::shared_ptr<const Tables> tables = tablesFor(plan);
    kit::PixelCorrection correction;
    for (int c = 0; c < 3; ++c)
        correction.channel[c] = tables->channel[c].data();
    correction.scale = tables->scale.data();
    correction.vibrancy =
        vibrancyOn ? std::clamp(vibrancyLevel, 0, 10) / 80.0f * (1.0f - stats->saturationMean) : 0.0f;
    const float skin = skinToneOn && stats->skinShare > 0.001f ? std::clamp(skinToneScale, 0.0f, 1.0f) : 0.0f;
    if (skin > 0.0f) {
        correction.skin = true;
        correction.skinPull = skin * 0.3f;
        correction.skinRatio = stats->skinRatio[0];
        const float lighten = skinToneBias == BIAS_LIGHTER ? 1.0f + 0.06f * biasScale * skin : 1.0f;
        const float warm = skinToneBias == BIAS_WARMER ? 0.03f * biasScale * skin : 0.0f;
        correction.skinGain[0] = lighten * (1.0f + warm);
        correction.skinGain[1] = lighten;
        correction.skinGain[2] = lighten * (1.0f - warm);
    }
    auto row = [&](int c, int y) {
        return reinterpret_cast<uint16_t*>(planes[c] + static_cast<size_t>(y) * t->rowBytes);
    };

    if (!sharpenOn && !diffusion) {
        for (int y = 0; y < h; ++y)
            kit::correctRow(correction, row(0, y), row(1, y), row(2, y), w);
        return 0;
    }

    // Sharpening and diffusion read neighbours of the corrected pixels.
    const size_t n = static_cast<size_t>(w) * h;
    std::vector<float> plane[3];
    for (auto& pl : plane)
        pl.resize(n);
    for (int y = 0; y < h; ++y) {
        const size_t at = static_cast<size_t>(y) * w;
        kit::correctRow(correction, row(0, y), row(1, y), row(2, y), &plane[0][at], &plane[1][at], &plane[2][at], w);
    }
    const float amount = sharpenOn ? std::clamp(sharpenScale, 0.0f, 2.0f) * std::min(1.0f, levelScale) : 0.0f;
    for (auto& pl : plane) {
        const std::vector<float> soft = blur5(pl, w, h);
        for (size_t i = 0; i < n; ++i) {
            float v = pl[i] + amount * (pl[i] - soft[i]);
            if (diffusion)
                v += 0.3f * (soft[i] - v);
            pl[i] = v;
        }
    }
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < h; ++y) {
            uint16_t* out = row(c, y);
            for (int x = 0; x < w; ++x)
                out[x] = toSample(plane[c][static_cast<size_t>(y) * w + x]);
        }
    return 0;
}
