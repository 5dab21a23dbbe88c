#include "autocorrect/PfcNoise.h"

#include "autocorrect/KitPixels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

using kit::mirror;
using kit::toSample;

constexpr uint32_t kMagic = 0x4E434650; // "PFCN"
constexpr uint32_t kVersion = 1;
constexpr int kLevels = 3;
constexpr int kBands = 16;
constexpr int kChannels = 3;
constexpr int kMinSide = 32;
constexpr int kMinSamples = 32;
// Below this deviation (about 1.3 sample values of 16 bits) nothing is noise.
constexpr float kNoNoise = 2e-5f;
// Median absolute deviation to standard deviation for a normal distribution.
constexpr float kMadScale = 1.0f / 0.6745f;
// The finest level carries most of the noise and least of the structure.
constexpr float kLevelFactor[kLevels] = {1.3f, 0.8f, 0.8f};
// The levels shrunk by their neighbourhood's energy rather than by each
// coefficient alone; the coarsest stays per coefficient, so an output pixel
// still reaches no further than 14 pixels.
constexpr int kNeighbourhoodLevels = 2;
// The neighbourhood judges noise more reliably than one coefficient, so it
// needs a lower threshold for the same removal.
constexpr float kNeighbourhoodFactor = 0.8f;

struct ProfileBody
{
    uint32_t magic;
    uint32_t version;
    int32_t iso;
    int32_t reserved;
    float sigma[kChannels][kLevels][kBands];
};
static_assert(sizeof(ProfileBody) <= sizeof(PFCNProfile), "profile body must fit");

struct Preset
{
    float threshold;
    float colourFactor;
};
// Standard, light, strong, very strong, mostly colour.
constexpr Preset kPresets[] = {{1.0f, 1.5f}, {0.75f, 1.3f}, {1.3f, 1.8f}, {1.6f, 2.0f}, {0.5f, 2.6f}};

using Plane = std::vector<float>;

// One B3-spline smoothing with holes of `step` pixels; mirrored at the edges.
void smooth(const Plane& src, Plane& dst, Plane& tmp, int w, int h, int step)
{
    std::vector<int> xi(static_cast<size_t>(w) * 5);
    for (int x = 0; x < w; ++x)
        for (int k = 0; k < 5; ++k)
            xi[x * 5 + k] = mirror(x + (k - 2) * step, w);
    for (int y = 0; y < h; ++y) {
        const float* s = &src[static_cast<size_t>(y) * w];
        float* t = &tmp[static_cast<size_t>(y) * w];
        for (int x = 0; x < w; ++x) {
            const int* i = &xi[x * 5];
            t[x] = ((s[i[0]] + s[i[4]]) + 4.0f * (s[i[1]] + s[i[3]]) + 6.0f * s[i[2]]) * 0.0625f;
        }
    }
    for (int y = 0; y < h; ++y) {
        const float* r[5];
        for (int k = 0; k < 5; ++k)
            r[k] = &tmp[static_cast<size_t>(mirror(y + (k - 2) * step, h)) * w];
        float* d = &dst[static_cast<size_t>(y) * w];
        for (int x = 0; x < w; ++x)
            d[x] = ((r[0][x] + r[4][x]) + 4.0f * (r[1][x] + r[3][x]) + 6.0f * r[2][x]) * 0.0625f;
    }
}

// The mean of `sq` over the 3 x 3 neighbourhood of every pixel, mirrored at
// the edges; `tmp` holds the row sums.
void boxMean3(const Plane& sq, Plane& out, Plane& tmp, int w, int h)
{
    for (int y = 0; y < h; ++y) {
        const float* s = &sq[static_cast<size_t>(y) * w];
        float* t = &tmp[static_cast<size_t>(y) * w];
        for (int x = 0; x < w; ++x)
            t[x] = s[mirror(x - 1, w)] + s[x] + s[mirror(x + 1, w)];
    }
    for (int y = 0; y < h; ++y) {
        const float* above = &tmp[static_cast<size_t>(mirror(y - 1, h)) * w];
        const float* here = &tmp[static_cast<size_t>(y) * w];
        const float* below = &tmp[static_cast<size_t>(mirror(y + 1, h)) * w];
        float* o = &out[static_cast<size_t>(y) * w];
        for (int x = 0; x < w; ++x)
            o[x] = (above[x] + here[x] + below[x]) * (1.0f / 9.0f);
    }
}

// Reads the interleaved image into luminance and two colour differences.
void toOpponent(const unsigned char* pixels, int w, int h, int rowBytes, Plane (&out)[kChannels])
{
    const float scale = 1.0f / 65535.0f;
    for (auto& p : out)
        p.resize(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const _PfcNPixel*>(pixels + static_cast<size_t>(y) * rowBytes);
        for (int x = 0; x < w; ++x) {
            const float r = row[x].red * scale, g = row[x].green * scale, b = row[x].blue * scale;
            const size_t i = static_cast<size_t>(y) * w + x;
            out[0][i] = (r + g + b) * (1.0f / 3.0f);
            out[1][i] = (r - b) * 0.5f;
            out[2][i] = (2.0f * g - r - b) * 0.25f;
        }
    }
}

void fromOpponent(const Plane (&in)[kChannels], unsigned char* pixels, int w, int h, int rowBytes)
{
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<_PfcNPixel*>(pixels + static_cast<size_t>(y) * rowBytes);
        for (int x = 0; x < w; ++x) {
            const size_t i = static_cast<size_t>(y) * w + x;
            const float l = in[0][i], c1 = in[1][i], c2 = in[2][i];
            row[x].red = toSample(l - c2 * (2.0f / 3.0f) + c1);
            row[x].green = toSample(l + c2 * (4.0f / 3.0f));
            row[x].blue = toSample(l - c2 * (2.0f / 3.0f) - c1);
        }
    }
}

inline int bandOf(float luminance)
{
    const int b = static_cast<int>(luminance * kBands);
    return b < 0 ? 0 : b >= kBands ? kBands - 1 : b;
}

bool checkImage(const PFCNParams* params, const unsigned char* pixels, int format, int w, int h,
                int rowBytes, int& error)
{
    if (!params || !pixels || w <= 0 || h <= 0 || rowBytes < w * 6) {
        error = PFCN_BAD_ARGUMENT;
        return false;
    }
    if (format != PFCN_FORMAT_RGB16) {
        error = PFCN_BAD_FORMAT;
        return false;
    }
    return true;
}

float median(std::vector<float>& v)
{
    auto mid = v.begin() + static_cast<long>(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    return *mid;
}

// Bands without enough samples take the deviation of the nearest measured
// bands, interpolated between them.
bool fillGaps(float (&sigma)[kBands], const bool (&measured)[kBands])
{
    int first = -1;
    for (int b = 0; b < kBands; ++b) {
        if (!measured[b])
            continue;
        if (first < 0)
            for (int k = 0; k < b; ++k)
                sigma[k] = sigma[b];
        else
            for (int k = first + 1; k < b; ++k)
                sigma[k] = sigma[first] + (sigma[b] - sigma[first]) * float(k - first) / float(b - first);
        first = b;
    }
    if (first < 0)
        return false;
    for (int k = first + 1; k < kBands; ++k)
        sigma[k] = sigma[first];
    return true;
}

} // namespace

void PrefillParams(PFCNParams* params, int preset)
{
    if (!params)
        return;
    const int p = std::clamp(preset, 0, 4);
    params->preset = p;
    params->engine = 0;
    params->threshold = kPresets[p].threshold * (params->iso >= 1600 ? 1.1f : 1.0f);
    params->colourFactor = kPresets[p].colourFactor;
}

int NoiseDetect(PFCNParams* params, unsigned char* pixels, int format, int width, int height,
                int rowBytes, PFCNProgress, void*, PFCNProfile* profile)
{
    int error = PFCN_OK;
    if (!profile || !checkImage(params, pixels, format, width, height, rowBytes, error))
        return error ? error : PFCN_BAD_ARGUMENT;
    if (width < kMinSide || height < kMinSide)
        return PFCN_TOO_SMALL;
    const int w = width, h = height;
    const size_t n = static_cast<size_t>(w) * h;
    Plane planes[kChannels];
    toOpponent(pixels, w, h, rowBytes, planes);

    // Samples: pixels away from the mirrored border whose lightly smoothed
    // luminance is flat, judged against the whole image (edges would
    // otherwise fill the bands of their in-between intensities), then the
    // flattest half of every intensity band.
    Plane next(n), tmp(n);
    Plane smoothed[kLevels]; // luminance at every smoothing level
    {
        const Plane* c = &planes[0];
        for (int j = 0; j < kLevels; ++j) {
            smoothed[j].resize(n);
            smooth(*c, smoothed[j], tmp, w, h, 1 << j);
            c = &smoothed[j];
        }
    }
    const Plane& coarse = smoothed[kLevels - 1];
    const int margin = std::min(8, std::min(w, h) / 4);
    std::vector<std::pair<float, int>> samples;
    samples.reserve(n);
    for (int y = margin; y < h - margin; ++y)
        for (int x = margin; x < w - margin; ++x) {
            const size_t i = static_cast<size_t>(y) * w + x;
            float activity = 0.0f;
            for (int j = 0; j < kLevels; ++j) {
                const Plane& p = smoothed[j];
                const int d = 1 << j;
                // One-sided steps: central ones miss periodic patterns.
                const float here = p[i];
                const float gx = std::fabs(p[static_cast<size_t>(y) * w + mirror(x + d, w)] - here)
                                 + std::fabs(here - p[static_cast<size_t>(y) * w + mirror(x - d, w)]);
                const float gy = std::fabs(p[static_cast<size_t>(mirror(y + d, h)) * w + x] - here)
                                 + std::fabs(here - p[static_cast<size_t>(mirror(y - d, h)) * w + x]);
                activity = std::max(activity, gx + gy);
            }
            samples.emplace_back(activity, static_cast<int>(i));
        }
    if (samples.empty())
        return PFCN_TOO_SMALL;
    float limit;
    {
        std::vector<float> activity(samples.size());
        for (size_t k = 0; k < samples.size(); ++k)
            activity[k] = samples[k].first;
        auto q = activity.begin() + static_cast<long>(activity.size() * 3 / 10);
        std::nth_element(activity.begin(), q, activity.end());
        limit = 4.0f * *q;
    }
    std::vector<std::pair<float, int>> byBand[kBands];
    for (const auto& e : samples)
        if (e.first <= limit)
            byBand[bandOf(coarse[static_cast<size_t>(e.second)])].push_back(e);
    bool measured[kBands] = {};
    for (int b = 0; b < kBands; ++b) {
        auto& v = byBand[b];
        if (static_cast<int>(v.size()) < 2 * kMinSamples) {
            v.clear();
            continue;
        }
        auto mid = v.begin() + static_cast<long>(v.size() / 2);
        std::nth_element(v.begin(), mid, v.end());
        v.erase(mid, v.end());
        measured[b] = true;
    }

    ProfileBody body{};
    body.magic = kMagic;
    body.version = kVersion;
    body.iso = params->iso;
    std::vector<float> values;
    for (int ch = 0; ch < kChannels; ++ch) {
        Plane c = planes[ch];
        for (int j = 0; j < kLevels; ++j) {
            smooth(c, next, tmp, w, h, 1 << j);
            for (int b = 0; b < kBands; ++b) {
                if (!measured[b])
                    continue;
                values.clear();
                for (const auto& e : byBand[b])
                    values.push_back(std::fabs(c[e.second] - next[e.second]));
                body.sigma[ch][j][b] = median(values) * kMadScale;
            }
            // Noise changes slowly with intensity; a band far above the
            // typical one measured structure that passed as flat.
            bool kept[kBands];
            std::copy(std::begin(measured), std::end(measured), kept);
            values.clear();
            for (int b = 0; b < kBands; ++b)
                if (measured[b])
                    values.push_back(body.sigma[ch][j][b]);
            if (!values.empty()) {
                const float typical = median(values);
                for (int b = 0; b < kBands; ++b)
                    kept[b] = measured[b] && body.sigma[ch][j][b] <= 3.0f * typical;
            }
            if (!fillGaps(body.sigma[ch][j], kept))
                return PFCN_NO_NOISE;
            std::swap(c, next);
        }
    }
    const float* finest = body.sigma[0][0];
    if (*std::max_element(finest, finest + kBands) < kNoNoise)
        return PFCN_NO_NOISE;
    std::memset(profile->data, 0, sizeof(profile->data));
    std::memcpy(profile->data, &body, sizeof(body));
    return PFCN_OK;
}

int NoiseFilter(PFCNParams* params, int, unsigned char* pixels, int format, int width, int height,
                double, int rowBytes, PFCNProgress, void*, PFCNProfile* profile)
{
    int error = PFCN_OK;
    if (!profile || !checkImage(params, pixels, format, width, height, rowBytes, error))
        return error ? error : PFCN_BAD_ARGUMENT;
    ProfileBody body;
    std::memcpy(&body, profile->data, sizeof(body));
    if (body.magic != kMagic || body.version != kVersion)
        return PFCN_BAD_PROFILE;
    for (const auto& ch : body.sigma)
        for (const auto& lv : ch)
            for (float s : lv)
                if (!(s >= 0.0f && s < 1.0f))
                    return PFCN_BAD_PROFILE;

    const int w = width, h = height;
    const size_t n = static_cast<size_t>(w) * h;
    Plane planes[kChannels];
    toOpponent(pixels, w, h, rowBytes, planes);

    const float strength = std::clamp(params->strength, 0, 100) / 60.0f;
    const float keep = std::clamp(params->detail, 0, 100) / 100.0f;
    Plane next(n), tmp(n), out(n), energy(n), coefs(n);
    // Local intensity: the luminance residual, which reaches 14 pixels.
    std::vector<uint8_t> band(n);
    {
        Plane c = planes[0];
        for (int j = 0; j < kLevels; ++j) {
            smooth(c, next, tmp, w, h, 1 << j);
            std::swap(c, next);
        }
        for (size_t i = 0; i < n; ++i)
            band[i] = static_cast<uint8_t>(bandOf(c[i]));
    }
    for (int ch = 0; ch < kChannels; ++ch) {
        const float factor = params->threshold * strength * (ch == 0 ? 1.0f : params->colourFactor);
        Plane& c = planes[ch];
        std::fill(out.begin(), out.end(), 0.0f);
        for (int j = 0; j < kLevels; ++j) {
            smooth(c, next, tmp, w, h, 1 << j);
            const float share = (ch == 0 && j == 0) ? keep : 0.0f;
            const float* sigma = body.sigma[ch][j];
            if (j < kNeighbourhoodLevels) {
                // Garrote shrinkage by the neighbourhood's energy: a
                // coefficient among large ones (an edge, texture) keeps
                // nearly all of its size, one among noise goes.
                for (size_t i = 0; i < n; ++i) {
                    const float coef = c[i] - next[i];
                    coefs[i] = coef * coef;
                }
                boxMean3(coefs, energy, tmp, w, h);
                for (size_t i = 0; i < n; ++i) {
                    const float coef = c[i] - next[i];
                    const float t = sigma[band[i]] * factor * kLevelFactor[j] * kNeighbourhoodFactor;
                    const float gain = energy[i] > t * t ? 1.0f - t * t / energy[i] : 0.0f;
                    const float shrunk = coef * gain;
                    out[i] += shrunk + share * (coef - shrunk);
                }
            } else {
                for (size_t i = 0; i < n; ++i) {
                    const float coef = c[i] - next[i];
                    const float t = sigma[band[i]] * factor * kLevelFactor[j];
                    // Garrote shrinkage: small coefficients go, large ones
                    // keep nearly all of their size, so edges stay sharp.
                    const float sq = coef * coef;
                    const float shrunk = sq > t * t ? coef - t * t / coef : 0.0f;
                    out[i] += shrunk + share * (coef - shrunk);
                }
            }
            std::swap(c, next);
        }
        for (size_t i = 0; i < n; ++i)
            c[i] += out[i];
    }
    fromOpponent(planes, pixels, w, h, rowBytes);
    return PFCN_OK;
}
