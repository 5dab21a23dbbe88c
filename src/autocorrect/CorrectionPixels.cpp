#include "autocorrect/CorrectionPixels.h"

#include "autocorrect/KitPixels.h"
#include "core/base/SimdLevel.h"

#include <emmintrin.h>

#include "autocorrect/CorrectionLanes.h"

namespace kit {

using namespace lanes;

namespace {

struct Pixel
{
    float r, g, b;
};

// Minimum and maximum as the vector instructions take them: the second
// operand unless the first is smaller (greater), so a NaN gives the second.
inline float laneMin(float a, float b)
{
    return a < b ? a : b;
}

inline float laneMax(float a, float b)
{
    return a > b ? a : b;
}

// The scalar twin of `lanes::correct`: every operation in the same order.
Pixel correctOne(const PixelCorrection& c, uint16_t red, uint16_t green, uint16_t blue)
{
    const float r = c.channel[0][red], g = c.channel[1][green], b = c.channel[2][blue];
    const float l = kLumRed * r + kLumGreen * g + kLumBlue * b;
    const float at = laneMin(l * kScaleIndex, float(kScaleEntries));
    const int i = static_cast<int>(laneMin(at, kLastEntry));
    const float scale = l > kDark ? c.scale[i].base + c.scale[i].rise * (at - float(i)) : 1.0f;
    const float mx = laneMax(laneMax(r, g), b), mn = laneMin(laneMin(r, g), b);
    const float v = c.vibrancy * (mx > kDark ? mn / laneMax(mx, kDark) : 1.0f);
    Pixel p{scale * (r + (r - l) * v), scale * (g + (g - l) * v), scale * (b + (b - l) * v)};
    if (c.skin && skinLike(p.r, p.g, p.b)) {
        const float eased = p.r + c.skinPull * (c.skinRatio * p.g - p.r);
        p = {eased * c.skinGain[0], p.g * c.skinGain[1], p.b * c.skinGain[2]};
    }
    return p;
}

// Four lanes of SSE2, the baseline every processor the program runs on has.
struct Sse2
{
    using F = __m128;
    static constexpr int kWidth = 4;

    static F set(float v) { return _mm_set1_ps(v); }
    static F min(F a, F b) { return _mm_min_ps(a, b); }
    static F max(F a, F b) { return _mm_max_ps(a, b); }
    static F greater(F a, F b) { return _mm_cmpgt_ps(a, b); }
    static F less(F a, F b) { return _mm_cmplt_ps(a, b); }
    static F notLess(F a, F b) { return _mm_cmpnlt_ps(a, b); }
    static F both(F a, F b) { return _mm_and_ps(a, b); }
    static F select(F mask, F yes, F no) { return _mm_or_ps(_mm_and_ps(mask, yes), _mm_andnot_ps(mask, no)); }

    static F lookup(const float* table, const uint16_t* s)
    {
        return _mm_setr_ps(table[s[0]], table[s[1]], table[s[2]], table[s[3]]);
    }

    static F scaleAt(const ScaleEntry* scale, F at)
    {
        const __m128i i = _mm_cvttps_epi32(_mm_min_ps(at, _mm_set1_ps(kLastEntry)));
        alignas(16) int index[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(index), i);
        // Base and rise side by side: one load per entry, then split.
        const auto entry = [scale](int k) { return reinterpret_cast<const __m64*>(scale + k); };
        const F e01 = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), entry(index[0])), entry(index[1]));
        const F e23 = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), entry(index[2])), entry(index[3]));
        const F base = _mm_shuffle_ps(e01, e23, _MM_SHUFFLE(2, 0, 2, 0));
        const F rise = _mm_shuffle_ps(e01, e23, _MM_SHUFFLE(3, 1, 3, 1));
        return base + rise * (at - _mm_cvtepi32_ps(i));
    }

    // Rounded and clamped as toSample does.
    static void store(uint16_t* out, F v)
    {
        v = _mm_min_ps(_mm_max_ps(v * 65535.0f + 0.5f, _mm_setzero_ps()), _mm_set1_ps(65535.0f));
        // SSE2 packs with signed saturation only: shift into its range and back.
        const __m128i shifted = _mm_sub_epi32(_mm_cvttps_epi32(v), _mm_set1_epi32(32768));
        const __m128i packed = _mm_xor_si128(_mm_packs_epi32(shifted, shifted), _mm_set1_epi16(-32768));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), packed);
    }

    static void store(float* out, F v) { _mm_storeu_ps(out, v); }
};

} // namespace

bool skinLike(float r, float g, float b)
{
    if (!(r > g && g > b) || r < 0.02f)
        return false;
    const float rg = r / laneMax(g, kDark), bg = b / laneMax(g, kDark);
    return rg > 1.15f && rg < 2.2f && bg > 0.45f && bg < 0.95f;
}

void correctPixel(const PixelCorrection& c, uint16_t red, uint16_t green, uint16_t blue, uint16_t* outRed,
                  uint16_t* outGreen, uint16_t* outBlue)
{
    const Pixel p = correctOne(c, red, green, blue);
    *outRed = toSample(p.r);
    *outGreen = toSample(p.g);
    *outBlue = toSample(p.b);
}

void correctPixel(const PixelCorrection& c, uint16_t red, uint16_t green, uint16_t blue, float* outRed,
                  float* outGreen, float* outBlue)
{
    const Pixel p = correctOne(c, red, green, blue);
    *outRed = p.r;
    *outGreen = p.g;
    *outBlue = p.b;
}

LaneSet widestLanes()
{
    return simd::has(simd::Level::Avx2) ? LaneSet::Avx2 : LaneSet::Sse2;
}

void correctRow(const PixelCorrection& c, uint16_t* red, uint16_t* green, uint16_t* blue, int n, LaneSet lanes)
{
    if (lanes == LaneSet::Avx2)
        correctInPlaceAvx2(c, red, green, blue, n);
    else
        correctRowInto<Sse2>(c, red, green, blue, red, green, blue, n);
}

void correctRow(const PixelCorrection& c, const uint16_t* red, const uint16_t* green, const uint16_t* blue,
                float* outRed, float* outGreen, float* outBlue, int n, LaneSet lanes)
{
    if (lanes == LaneSet::Avx2)
        correctToFloatsAvx2(c, red, green, blue, outRed, outGreen, outBlue, n);
    else
        correctRowInto<Sse2>(c, red, green, blue, outRed, outGreen, outBlue, n);
}

} // namespace kit
