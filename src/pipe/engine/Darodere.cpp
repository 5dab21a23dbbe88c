#include "pipe/engine/Darodere.h"

#include "color/CGammaLut.h"
#include "color/Spline.h"
#include "image/BImage.h"
#include "image/CSIMDUtils.h"

#include <QDebug>

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <vector>

int Darodere::s_nSimdVersion = CSIMDUtils::getSIMDVersion();

namespace {

std::mutex s_sRgbLutLock;
CGammaLut* s_sRgbLut = nullptr;
bool s_sRgbLutBuilt = false;

inline bool aligned16(const void* p)
{
    return (reinterpret_cast<std::uintptr_t>(p) & 15u) == 0;
}

inline void toFloatScalar(float* destination, const quint16* source, float r, unsigned long count)
{
    for (unsigned long i = 0; i < count; ++i)
        destination[i] = float(source[i]) * r;
}

inline quint16 toShortScalar(float value, float white)
{
    const float v = value * white + 0.5f;
    if (!(v > 0.0f)) // negative or not a number
        return 0;
    if (v >= 65535.0f)
        return 65535;
    return quint16(v);
}

inline void toShortScalar(quint16* destination, const float* source, float white, unsigned long count)
{
    for (unsigned long i = 0; i < count; ++i)
        destination[i] = toShortScalar(source[i], white);
}

} // namespace

void DaroderePrivate::convert_16UToF_SIMD(float* destination, const quint16* source, float white,
                                          unsigned long count)
{
    const float r = 1.0f / white;
    const __m128 scale = _mm_set1_ps(r);
    const __m128i zero = _mm_setzero_si128();
    unsigned long i = 0;
    // Two vectors per step keep more loads in flight.
    for (; i + 16 <= count; i += 16) {
        const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(source + i));
        const __m128i w = _mm_load_si128(reinterpret_cast<const __m128i*>(source + i + 8));
        _mm_store_ps(destination + i, _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(v, zero)), scale));
        _mm_store_ps(destination + i + 4, _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(v, zero)), scale));
        _mm_store_ps(destination + i + 8, _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(w, zero)), scale));
        _mm_store_ps(destination + i + 12, _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(w, zero)), scale));
    }
    for (; i + 8 <= count; i += 8) {
        const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(source + i));
        const __m128 lo = _mm_cvtepi32_ps(_mm_unpacklo_epi16(v, zero));
        const __m128 hi = _mm_cvtepi32_ps(_mm_unpackhi_epi16(v, zero));
        _mm_store_ps(destination + i, _mm_mul_ps(lo, scale));
        _mm_store_ps(destination + i + 4, _mm_mul_ps(hi, scale));
    }
    toFloatScalar(destination + i, source + i, r, count - i);
}

void DaroderePrivate::convert_FTo16U_SIMD(quint16* destination, const float* source, float white,
                                          unsigned long count)
{
    const __m128 scale = _mm_set1_ps(white);
    const __m128 zero = _mm_setzero_ps();
    // SSE2 packs only signed words: shift into the signed range, pack, and
    // shift back, which is exact for 0..65535.
    const __m128i bias32 = _mm_set1_epi32(32768);
    const __m128i bias16 = _mm_set1_epi16(short(-32768));
    // Eight samples: maxps returns its second operand for a NaN, so
    // not-a-number becomes 0. Values above 65535 need no clamp of their own:
    // the signed pack saturates them (and the conversion's overflow value
    // 0x80000000 minus the bias is a large positive number too).
    auto eight = [&](unsigned long at) {
        const __m128 a = _mm_max_ps(_mm_mul_ps(_mm_load_ps(source + at), scale), zero);
        const __m128 b = _mm_max_ps(_mm_mul_ps(_mm_load_ps(source + at + 4), scale), zero);
        const __m128i ia = _mm_sub_epi32(_mm_cvtps_epi32(a), bias32);
        const __m128i ib = _mm_sub_epi32(_mm_cvtps_epi32(b), bias32);
        _mm_store_si128(reinterpret_cast<__m128i*>(destination + at),
                        _mm_xor_si128(_mm_packs_epi32(ia, ib), bias16));
    };
    unsigned long i = 0;
    for (; i + 16 <= count; i += 16) {
        eight(i);
        eight(i + 8);
    }
    for (; i + 8 <= count; i += 8)
        eight(i);
    toShortScalar(destination + i, source + i, white, count - i);
}

void Darodere::convert_16UToF(float* destination, const quint16* source, float white, unsigned long count)
{
    if (s_nSimdVersion >= 2 && aligned16(destination) && aligned16(source)) {
        DaroderePrivate::convert_16UToF_SIMD(destination, source, white, count);
        return;
    }
    toFloatScalar(destination, source, 1.0f / white, count);
}

void Darodere::convert_FTo16U(quint16* destination, const float* source, float white, unsigned long count)
{
    if (s_nSimdVersion >= 2 && aligned16(destination) && aligned16(source)) {
        DaroderePrivate::convert_FTo16U_SIMD(destination, source, white, count);
        return;
    }
    toShortScalar(destination, source, white, count);
}

void Darodere::applyExposure(BImage* image, double ev)
{
    if (!image || !image->data8 || image->bytesPerChannel != 2)
        return;
    const double factor = std::exp2(ev);
    const qint64 samples = image->planeBytes / 2;
    // Eight samples at a time in double precision: the products are never
    // negative, so truncating x + 0.5 (limited first) is the rounding below.
    const __m128d f = _mm_set1_pd(factor);
    const __m128d half = _mm_set1_pd(0.5);
    const __m128d top = _mm_set1_pd(65535.0);
    const __m128i zero = _mm_setzero_si128();
    auto scaled = [&](__m128i four) {
        const __m128d lo = _mm_min_pd(_mm_add_pd(_mm_mul_pd(_mm_cvtepi32_pd(four), f), half), top);
        const __m128d hi =
            _mm_min_pd(_mm_add_pd(_mm_mul_pd(_mm_cvtepi32_pd(_mm_srli_si128(four, 8)), f), half), top);
        return _mm_unpacklo_epi64(_mm_cvttpd_epi32(lo), _mm_cvttpd_epi32(hi));
    };
    const __m128i bias = _mm_set1_epi32(32768);
    for (int channel = 0; channel < image->numChannels; ++channel) {
        auto* plane = reinterpret_cast<quint16*>(image->data8 + channel * image->planeBytes);
        qint64 i = 0;
        for (; i + 8 <= samples; i += 8) {
            const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(plane + i));
            const __m128i lo = scaled(_mm_unpacklo_epi16(words, zero));
            const __m128i hi = scaled(_mm_unpackhi_epi16(words, zero));
            const __m128i packed = _mm_packs_epi32(_mm_sub_epi32(lo, bias), _mm_sub_epi32(hi, bias));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(plane + i), _mm_xor_si128(packed, _mm_set1_epi16(short(0x8000))));
        }
        for (; i < samples; ++i) {
            const double v = std::floor(plane[i] * factor + 0.5);
            plane[i] = v > 65535.0 ? 65535 : quint16(v);
        }
    }
}

CGammaLut* Darodere::sRgbLut()
{
    std::lock_guard<std::mutex> locker(s_sRgbLutLock);
    if (!s_sRgbLut)
        s_sRgbLut = new CGammaLut;
    if (!s_sRgbLutBuilt) {
        cmsHPROFILE profile = cmsCreate_sRGBProfile();
        if (!profile)
            return s_sRgbLut;
        if (s_sRgbLut->init(profile))
            s_sRgbLutBuilt = true;
        else
            qDebug("Darodere::sRgbLut: Error creating sRGB gamma LUTs.");
        cmsCloseProfile(profile);
    }
    return s_sRgbLut;
}

void Darodere::desaturateBlackLab16(BImage* image, double threshold, double range)
{
    if (!image || !image->data8 || image->bytesPerChannel != 2 || image->numChannels < 3)
        return;
    if (threshold <= 0.0 || threshold >= 50.0)
        return;
    range = qBound(0.0, range, 20.0);
    const int lo = int(std::floor(threshold * 652.8 + 0.5));
    const int hi = int(std::floor((threshold + range) * 652.8 + 0.5));
    // With no ramp (hi = lo) every pixel below the threshold becomes neutral.
    const float w = hi > lo ? 1.0f / float(hi - lo) : 0.0f;
    const qint64 samples = image->planeBytes / 2;
    auto* L = reinterpret_cast<quint16*>(image->data8);
    auto* a = reinterpret_cast<quint16*>(image->data8 + image->planeBytes);
    auto* b = reinterpret_cast<quint16*>(image->data8 + 2 * image->planeBytes);
    for (qint64 i = 0; i < samples; ++i) {
        if (L[i] >= hi)
            continue;
        const float t = float(qMax(0, int(L[i]) - lo)) * w;
        a[i] = quint16(int((float(a[i]) - 32768.0f) * t + 32768.0f));
        b[i] = quint16(int((float(b[i]) - 32768.0f) * t + 32768.0f));
    }
}

void Darodere::preApplySplineToCurve16(Spline& spline, quint16* curve, int n)
{
    if (!curve || n < 2)
        return;
    std::vector<quint16> resampled(65536);
    for (int i = 0; i < 65536; ++i) {
        const double u = i / 65535.0 * (n - 1);
        const int k = int(std::floor(u));
        const int next = std::min(k + 1, n - 1);
        resampled[size_t(i)] = quint16(std::floor(curve[k] + (double(curve[next]) - curve[k]) * (u - k) + 0.5));
    }
    double x = 0.0;
    const double step = 1.0 / (n - 1);
    for (int i = 0; i < n; ++i, x += step) {
        double y = 0.0;
        spline.applySpline(spline.count(), x, y);
        const int j = qBound(0, int(std::floor(y * 65535.0 + 0.5)), 65535);
        curve[i] = resampled[size_t(j)];
    }
}
