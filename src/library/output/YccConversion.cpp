#include "library/output/YccConversion.h"

#include "core/base/SimdLevel.h"


#include <immintrin.h>

namespace {

// Weights in 1/65536: luma, then the parts of chroma taken from the other
// two channels (the channel a chroma difference is about weighs 1/2).
constexpr quint16 kYr = 19595, kYg = 38470, kYb = 7471;
constexpr quint16 kCbR = 11059, kCbG = 21709;
constexpr quint16 kCrG = 27439, kCrB = 5329;

// The upper half of a 16 x 16 bit product, as the vector multiply gives it.
inline quint16 high(quint16 a, quint16 weight)
{
    return quint16((quint32(a) * weight) >> 16);
}

inline quint16 mean(quint16 a, quint16 b)
{
    return quint16((quint32(a) + b + 1) >> 1);
}

// A 16-bit level rounded to 8 bits (256 for the very top clips to 255).
inline quint8 toByte(quint16 v)
{
    const int rounded = ((v >> 7) + 1) >> 1;
    return quint8(rounded > 255 ? 255 : rounded);
}

inline quint16 luma(quint16 r, quint16 g, quint16 b)
{
    return quint16(high(r, kYr) + high(g, kYg) + high(b, kYb));
}

// Each sum stays within 0..65535: the weights taken away add up to at most
// the half of the centre the difference channel does not supply.
inline quint16 blueDifference(quint16 r, quint16 g, quint16 b)
{
    return quint16(32768 + (b >> 1) - high(r, kCbR) - high(g, kCbG));
}

inline quint16 redDifference(quint16 r, quint16 g, quint16 b)
{
    return quint16(32768 + (r >> 1) - high(g, kCrG) - high(b, kCrB));
}

void fullChromaScalar(const quint16* r, const quint16* g, const quint16* b, int from, int n, quint8* y, quint8* cb,
                      quint8* cr)
{
    for (int i = from; i < n; ++i) {
        y[i] = toByte(luma(r[i], g[i], b[i]));
        cb[i] = toByte(blueDifference(r[i], g[i], b[i]));
        cr[i] = toByte(redDifference(r[i], g[i], b[i]));
    }
}

// Pixels from `from` (even) on, scalar, with the same arithmetic as the
// vector path.
void halvedChromaScalar(const quint16* const a[3], const quint16* const b[3], int from, int n, quint8* ya,
                        quint8* yb, quint8* cb, quint8* cr)
{
    for (int i = from; i < n; ++i) {
        ya[i] = toByte(luma(a[0][i], a[1][i], a[2][i]));
        yb[i] = toByte(luma(b[0][i], b[1][i], b[2][i]));
    }
    for (int i = from; i < n; i += 2) {
        const int j = i + 1 < n ? i + 1 : i;
        quint16 m[3];
        for (int k = 0; k < 3; ++k)
            m[k] = mean(mean(a[k][i], b[k][i]), mean(a[k][j], b[k][j]));
        cb[i / 2] = toByte(blueDifference(m[0], m[1], m[2]));
        cr[i / 2] = toByte(redDifference(m[0], m[1], m[2]));
    }
}

struct Weights {
    __m256i yr, yg, yb, cbR, cbG, crG, crB, centre, zero;
};

__attribute__((target("avx2"))) inline Weights weights()
{
    return {_mm256_set1_epi16(short(kYr)),   _mm256_set1_epi16(short(kYg)),    _mm256_set1_epi16(short(kYb)),
            _mm256_set1_epi16(short(kCbR)),  _mm256_set1_epi16(short(kCbG)),   _mm256_set1_epi16(short(kCrG)),
            _mm256_set1_epi16(short(kCrB)),  _mm256_set1_epi16(short(-32768)), _mm256_setzero_si256()};
}

__attribute__((target("avx2"))) inline __m256i lumaOf(const Weights& k, __m256i r, __m256i g, __m256i b)
{
    return _mm256_add_epi16(_mm256_add_epi16(_mm256_mulhi_epu16(r, k.yr), _mm256_mulhi_epu16(g, k.yg)),
                            _mm256_mulhi_epu16(b, k.yb));
}

__attribute__((target("avx2"))) inline __m256i blueOf(const Weights& k, __m256i r, __m256i g, __m256i b)
{
    const __m256i plus = _mm256_add_epi16(k.centre, _mm256_srli_epi16(b, 1));
    return _mm256_sub_epi16(_mm256_sub_epi16(plus, _mm256_mulhi_epu16(r, k.cbR)), _mm256_mulhi_epu16(g, k.cbG));
}

__attribute__((target("avx2"))) inline __m256i redOf(const Weights& k, __m256i r, __m256i g, __m256i b)
{
    const __m256i plus = _mm256_add_epi16(k.centre, _mm256_srli_epi16(r, 1));
    return _mm256_sub_epi16(_mm256_sub_epi16(plus, _mm256_mulhi_epu16(g, k.crG)), _mm256_mulhi_epu16(b, k.crB));
}

// Sixteen 16-bit levels rounded to bytes (still one per 16-bit lane).
__attribute__((target("avx2"))) inline __m256i rounded(const Weights& k, __m256i v)
{
    return _mm256_avg_epu16(_mm256_srli_epi16(v, 7), k.zero);
}

// Stores sixteen lanes of bytes-in-words as sixteen bytes, clipping 256.
__attribute__((target("avx2"))) inline void storeBytes(quint8* to, __m256i v)
{
    const __m128i packed = _mm_packus_epi16(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), packed);
}

__attribute__((target("avx2"))) inline __m256i load(const quint16* p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

__attribute__((target("avx2"))) int fullChromaAvx2(const quint16* r, const quint16* g, const quint16* b, int n,
                                                    quint8* y, quint8* cb, quint8* cr)
{
    const Weights k = weights();
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m256i vr = load(r + i);
        const __m256i vg = load(g + i);
        const __m256i vb = load(b + i);
        storeBytes(y + i, rounded(k, lumaOf(k, vr, vg, vb)));
        storeBytes(cb + i, rounded(k, blueOf(k, vr, vg, vb)));
        storeBytes(cr + i, rounded(k, redOf(k, vr, vg, vb)));
    }
    return i;
}

// Sixteen pixels of two lines per step: eight chroma samples each.
__attribute__((target("avx2"))) int halvedChromaAvx2(const quint16* const a[3], const quint16* const b[3], int n,
                                                      quint8* ya, quint8* yb, quint8* cb, quint8* cr)
{
    const Weights k = weights();
    const __m256i evens = _mm256_set1_epi32(0xFFFF);
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        __m256i va[3], vb[3], m[3];
        for (int c = 0; c < 3; ++c) {
            va[c] = load(a[c] + i);
            vb[c] = load(b[c] + i);
            // Mean down the pair of lines, then of each pixel pair across
            // (the even lane of each 32-bit lane holds the block's mean).
            const __m256i down = _mm256_avg_epu16(va[c], vb[c]);
            m[c] = _mm256_avg_epu16(down, _mm256_srli_epi32(down, 16));
        }
        storeBytes(ya + i, rounded(k, lumaOf(k, va[0], va[1], va[2])));
        storeBytes(yb + i, rounded(k, lumaOf(k, vb[0], vb[1], vb[2])));
        const __m256i blue = _mm256_and_si256(rounded(k, blueOf(k, m[0], m[1], m[2])), evens);
        const __m256i red = _mm256_and_si256(rounded(k, redOf(k, m[0], m[1], m[2])), evens);
        // Words: blue 0-3, red 0-3 | blue 4-7, red 4-7; then bytes.
        const __m256i words = _mm256_packus_epi32(blue, red);
        const __m128i bytes = _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1));
        // Bytes: blue 0-3, red 0-3, blue 4-7, red 4-7.
        const __m128i order = _mm_shuffle_epi32(bytes, _MM_SHUFFLE(3, 1, 2, 0));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(cb + i / 2), order);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(cr + i / 2), _mm_unpackhi_epi64(order, order));
    }
    return i;
}

bool hasAvx2()
{
    return simd::has(simd::Level::Avx2);
}

} // namespace

void YccConversion::fullChroma(const quint16* r, const quint16* g, const quint16* b, int n, quint8* y, quint8* cb,
                               quint8* cr)
{
    const int done = hasAvx2() ? fullChromaAvx2(r, g, b, n, y, cb, cr) : 0;
    fullChromaScalar(r, g, b, done, n, y, cb, cr);
}

void YccConversion::halvedChroma(const quint16* const a[3], const quint16* const b[3], int n, quint8* ya,
                                 quint8* yb, quint8* cb, quint8* cr)
{
    const int done = hasAvx2() ? halvedChromaAvx2(a, b, n, ya, yb, cb, cr) : 0;
    halvedChromaScalar(a, b, done, n, ya, yb, cb, cr);
}
