// Packing of 32-bit lanes into unsigned 16-bit lanes with saturation, which
// SSE2 only offers for signed words: shifted down by 32768, packed signed and
// shifted back.
#pragma once

#include <emmintrin.h>

inline __m128i packUnsignedWords(__m128i lo, __m128i hi)
{
    const __m128i bias = _mm_set1_epi32(32768);
    const __m128i packed = _mm_packs_epi32(_mm_sub_epi32(lo, bias), _mm_sub_epi32(hi, bias));
    return _mm_xor_si128(packed, _mm_set1_epi16(short(0x8000)));
}
