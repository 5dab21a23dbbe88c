// The correction's rows in eight AVX2 lanes. Only this file's functions are
// built for AVX2 (the target pragma below, after every library header), and
// they run only where the processor reports it.
#include "autocorrect/CorrectionPixels.h"

#include <immintrin.h>

#include <cstdint>

// GCC switches the instruction set for what follows; clang takes the same
// target as an attribute of every function that follows.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

#include "autocorrect/CorrectionLanes.h"

namespace kit {
namespace lanes {

namespace {

struct Avx2
{
    using F = __m256;
    static constexpr int kWidth = 8;

    static F set(float v) { return _mm256_set1_ps(v); }
    static F min(F a, F b) { return _mm256_min_ps(a, b); }
    static F max(F a, F b) { return _mm256_max_ps(a, b); }
    static F greater(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_GT_OQ); }
    static F less(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_LT_OQ); }
    static F notLess(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_NLT_UQ); }
    static F both(F a, F b) { return _mm256_and_ps(a, b); }
    static F select(F mask, F yes, F no) { return _mm256_blendv_ps(no, yes, mask); }

    // Plain loads: on some processors the AVX2 gathers are slower than
    // eight of them.
    static F lookup(const float* table, const uint16_t* s)
    {
        return _mm256_setr_ps(table[s[0]], table[s[1]], table[s[2]], table[s[3]], table[s[4]], table[s[5]],
                              table[s[6]], table[s[7]]);
    }

    static F scaleAt(const ScaleEntry* scale, F at)
    {
        const __m256i i = _mm256_cvttps_epi32(_mm256_min_ps(at, _mm256_set1_ps(kLastEntry)));
        alignas(32) int index[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(index), i);
        // Two entries (base and rise each) per 128 bits: lanes 0, 1, 4, 5 in
        // one vector and 2, 3, 6, 7 in the other, so that one shuffle per
        // 128 bits splits them in lane order.
        const auto two = [scale, &index](int j, int k) {
            const auto entry = [scale](int e) { return reinterpret_cast<const __m64*>(scale + e); };
            return _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), entry(index[j])), entry(index[k]));
        };
        const F low = _mm256_set_m128(two(4, 5), two(0, 1));
        const F high = _mm256_set_m128(two(6, 7), two(2, 3));
        const F base = _mm256_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0));
        const F rise = _mm256_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1));
        return base + rise * (at - _mm256_cvtepi32_ps(i));
    }

    // Rounded and clamped as toSample does.
    static void store(uint16_t* out, F v)
    {
        v = _mm256_min_ps(_mm256_max_ps(v * 65535.0f + 0.5f, _mm256_setzero_ps()), _mm256_set1_ps(65535.0f));
        const __m256i i = _mm256_cvttps_epi32(v);
        const __m128i packed = _mm_packus_epi32(_mm256_castsi256_si128(i), _mm256_extracti128_si256(i, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), packed);
    }

    static void store(float* out, F v) { _mm256_storeu_ps(out, v); }
};

} // namespace

void correctInPlaceAvx2(const PixelCorrection& c, uint16_t* red, uint16_t* green, uint16_t* blue, int n)
{
    correctRowInto<Avx2>(c, red, green, blue, red, green, blue, n);
}

void correctToFloatsAvx2(const PixelCorrection& c, const uint16_t* red, const uint16_t* green, const uint16_t* blue,
                         float* outRed, float* outGreen, float* outBlue, int n)
{
    correctRowInto<Avx2>(c, red, green, blue, outRed, outGreen, outBlue, n);
}

} // namespace lanes
} // namespace kit

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
