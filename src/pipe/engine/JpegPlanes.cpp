#include "pipe/engine/JpegPlanes.h"

#include "core/base/SimdLevel.h"

#include <algorithm>
#include <emmintrin.h>
#include <immintrin.h>
#include <vector>

namespace {

// The conversion's factors in 16.16 fixed point, each rounded to the
// nearest: 1.402 (Cr to R), 1.772 (Cb to B), 0.34414 and 0.71414 (Cb and Cr
// to G). Every product is rounded by adding one half before the shift.
constexpr int kCrToR = 91881;
constexpr int kCbToB = 116130;
constexpr int kCbToG = 22554;
constexpr int kCrToG = 46802;
constexpr int kHalf = 1 << 15;

inline quint8 clampByte(int v)
{
    return quint8(v < 0 ? 0 : v > 255 ? 255 : v);
}

void yccScalar(const quint8* y, const quint8* cb, const quint8* cr, int count, quint8* r, quint8* g, quint8* b)
{
    for (int q = 0; q < count; ++q) {
        const int luma = y[q], blue = cb[q] - 128, red = cr[q] - 128;
        r[q] = clampByte(luma + ((kCrToR * red + kHalf) >> 16));
        g[q] = clampByte(luma + ((-kCbToG * blue - kCrToG * red + kHalf) >> 16));
        b[q] = clampByte(luma + ((kCbToB * blue + kHalf) >> 16));
    }
}

// The vector forms keep 16-bit lanes. A factor f = k * 65536 + c with c in
// 16 bits splits a rounded product into k * x plus (c * x + half) >> 16,
// and that is the high half of c * x plus the top bit of its low half:
// 1.402 is 1 + 26345 / 65536, 1.772 is 2 - 14942 / 65536; an even c
// halves into the rounding high product (c / 2 * x + half / 2) >> 15 of one
// instruction where the processor has it. Green's two products are summed
// before their one rounding, so they are multiplied and added pairwise in
// 32 bits: -0.71414 is -1 + 18734 / 65536.
constexpr short kCrToRFraction = short(kCrToR - 65536);
constexpr short kCbToBHalfFraction = short((kCbToB - 2 * 65536) / 2);
static_assert((kCbToB - 2 * 65536) % 2 == 0, "the blue factor's fraction halves exactly");
constexpr short kCrToGFraction = short(65536 - kCrToG);

inline __m128i roundedProduct(__m128i x, __m128i factor)
{
    return _mm_add_epi16(_mm_mulhi_epi16(x, factor), _mm_srli_epi16(_mm_mullo_epi16(x, factor), 15));
}

// Eight pixels' R, G and B in 16-bit lanes from their samples, Cb and Cr
// already less 128.
inline void yccLanes(__m128i luma, __m128i blue, __m128i red, __m128i& r, __m128i& g, __m128i& b)
{
    const __m128i toR = _mm_set1_epi16(kCrToRFraction), toB = _mm_set1_epi16(short(2 * kCbToBHalfFraction));
    const __m128i toG = _mm_set1_epi32(int(quint32(quint16(-kCbToG)) | quint32(quint16(kCrToGFraction)) << 16));
    const __m128i half = _mm_set1_epi32(kHalf);
    r = _mm_add_epi16(_mm_add_epi16(luma, red), roundedProduct(red, toR));
    b = _mm_add_epi16(_mm_add_epi16(luma, _mm_add_epi16(blue, blue)), roundedProduct(blue, toB));
    const __m128i low = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(blue, red), toG), half), 16);
    const __m128i high = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(blue, red), toG), half), 16);
    g = _mm_add_epi16(_mm_sub_epi16(luma, red), _mm_packs_epi32(low, high));
}

inline void yccBlock16(const quint8* y, const quint8* cb, const quint8* cr, quint8* r, quint8* g, quint8* b)
{
    const __m128i zero = _mm_setzero_si128(), centre = _mm_set1_epi16(128);
    const __m128i yv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y));
    const __m128i cbv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cb));
    const __m128i crv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cr));
    __m128i r0, g0, b0, r1, g1, b1;
    yccLanes(_mm_unpacklo_epi8(yv, zero), _mm_sub_epi16(_mm_unpacklo_epi8(cbv, zero), centre),
             _mm_sub_epi16(_mm_unpacklo_epi8(crv, zero), centre), r0, g0, b0);
    yccLanes(_mm_unpackhi_epi8(yv, zero), _mm_sub_epi16(_mm_unpackhi_epi8(cbv, zero), centre),
             _mm_sub_epi16(_mm_unpackhi_epi8(crv, zero), centre), r1, g1, b1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(r), _mm_packus_epi16(r0, r1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(g), _mm_packus_epi16(g0, g1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(b), _mm_packus_epi16(b0, b1));
}

// Runs of at least one block; the last block is moved back to end with the
// run, writing some pixels twice with the same values.
void yccSse2(const quint8* y, const quint8* cb, const quint8* cr, int count, quint8* r, quint8* g, quint8* b)
{
    for (int done = 0;; done += 16) {
        const int at = std::min(done, count - 16);
        yccBlock16(y + at, cb + at, cr + at, r + at, g + at, b + at);
        if (at + 16 >= count)
            return;
    }
}

__attribute__((target("avx2"))) inline __m256i roundedProductWide(__m256i x, __m256i factor)
{
    return _mm256_add_epi16(_mm256_mulhi_epi16(x, factor), _mm256_srli_epi16(_mm256_mullo_epi16(x, factor), 15));
}

__attribute__((target("avx2"))) inline void yccLanesWide(__m256i luma, __m256i blue, __m256i red, __m256i& r,
                                                         __m256i& g, __m256i& b)
{
    const __m256i toR = _mm256_set1_epi16(kCrToRFraction), toB = _mm256_set1_epi16(kCbToBHalfFraction);
    const __m256i toG =
        _mm256_set1_epi32(int(quint32(quint16(-kCbToG)) | quint32(quint16(kCrToGFraction)) << 16));
    const __m256i half = _mm256_set1_epi32(kHalf);
    r = _mm256_add_epi16(_mm256_add_epi16(luma, red), roundedProductWide(red, toR));
    b = _mm256_add_epi16(_mm256_add_epi16(luma, _mm256_add_epi16(blue, blue)), _mm256_mulhrs_epi16(blue, toB));
    const __m256i low =
        _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(blue, red), toG), half), 16);
    const __m256i high =
        _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(blue, red), toG), half), 16);
    g = _mm256_add_epi16(_mm256_sub_epi16(luma, red), _mm256_packs_epi32(low, high));
}

// Unpacking each 128-bit lane against zero and packing the lanes back
// undo each other, so the pixels keep their order without a lane crossing.
__attribute__((target("avx2"))) void yccAvx2(const quint8* y, const quint8* cb, const quint8* cr, int count,
                                             quint8* r, quint8* g, quint8* b)
{
    const __m256i zero = _mm256_setzero_si256(), centre = _mm256_set1_epi16(128);
    for (int done = 0;; done += 32) {
        const int at = std::min(done, count - 32);
        const __m256i yv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y + at));
        const __m256i cbv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cb + at));
        const __m256i crv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cr + at));
        __m256i r0, g0, b0, r1, g1, b1;
        yccLanesWide(_mm256_unpacklo_epi8(yv, zero), _mm256_sub_epi16(_mm256_unpacklo_epi8(cbv, zero), centre),
                     _mm256_sub_epi16(_mm256_unpacklo_epi8(crv, zero), centre), r0, g0, b0);
        yccLanesWide(_mm256_unpackhi_epi8(yv, zero), _mm256_sub_epi16(_mm256_unpackhi_epi8(cbv, zero), centre),
                     _mm256_sub_epi16(_mm256_unpackhi_epi8(crv, zero), centre), r1, g1, b1);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(r + at), _mm256_packus_epi16(r0, r1));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(g + at), _mm256_packus_epi16(g0, g1));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(b + at), _mm256_packus_epi16(b0, b1));
        if (at + 32 >= count)
            return;
    }
}

// Upsampling. Output 2i is (3 c(i) + c(i - 1) + even) >> 4 and output 2i + 1
// is (3 c(i) + c(i + 1) + odd) >> 4, where the column sum c(i) is
// 3 near(i) + far(i) (halved down too; even 8, odd 7) or 4 near(i) (even 4,
// odd 8: the library's 1 and 2 on a quarter of the scale), and the columns
// past either end repeat the end column.
struct Upsampling
{
    const quint8* near;
    const quint8* far;
    int columns;
    int even, odd;
};

inline int columnSum(const Upsampling& u, int i)
{
    i = std::max(0, std::min(i, u.columns - 1));
    return u.far ? 3 * u.near[i] + u.far[i] : 4 * u.near[i];
}

void upsampleScalar(const Upsampling& u, int from, int to, quint8* out)
{
    for (int o = from; o < to; ++o) {
        const int i = o >> 1;
        const int sum = 3 * columnSum(u, i) + columnSum(u, (o & 1) ? i + 1 : i - 1);
        out[o] = quint8((sum + ((o & 1) ? u.odd : u.even)) >> 4);
    }
}

inline __m128i loadColumns8(const quint8* at)
{
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at)), _mm_setzero_si128());
}

inline __m128i columnSums8(const Upsampling& u, int i)
{
    const __m128i near = loadColumns8(u.near + i);
    if (!u.far)
        return _mm_slli_epi16(near, 2);
    return _mm_add_epi16(_mm_add_epi16(near, _mm_add_epi16(near, near)), loadColumns8(u.far + i));
}

// Columns i to i + 7 (with a column on either side) to outputs 2i to 2i + 15.
void upsampleSse2(const Upsampling& u, int first, int end, quint8* out)
{
    const __m128i even = _mm_set1_epi16(short(u.even)), odd = _mm_set1_epi16(short(u.odd));
    for (int done = first;; done += 8) {
        const int i = std::min(done, end - 8);
        const __m128i before = columnSums8(u, i - 1), here = columnSums8(u, i), after = columnSums8(u, i + 1);
        const __m128i three = _mm_add_epi16(here, _mm_add_epi16(here, here));
        const __m128i evens = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(three, before), even), 4);
        const __m128i odds = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(three, after), odd), 4);
        const __m128i bytes = _mm_unpacklo_epi8(_mm_packus_epi16(evens, evens), _mm_packus_epi16(odds, odds));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), bytes);
        if (i + 8 >= end)
            return;
    }
}

// The wide form sums each column once, into a row of sums with the end
// columns repeated on either side (sums[i + 1] for column i), and then
// reads each block's columns and their neighbours from there.
__attribute__((target("avx2"))) void sumColumnsAvx2(const Upsampling& u, quint16* sums)
{
    int i = 0;
    for (; i + 16 <= u.columns; i += 16) {
        __m256i n = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(u.near + i)));
        if (u.far)
            n = _mm256_add_epi16(_mm256_add_epi16(n, _mm256_add_epi16(n, n)),
                                 _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(u.far + i))));
        else
            n = _mm256_slli_epi16(n, 2);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums + 1 + i), n);
    }
    for (; i < u.columns; ++i)
        sums[1 + i] = quint16(columnSum(u, i));
    sums[0] = sums[1];
    sums[u.columns + 1] = sums[u.columns];
}

// Columns i to i + 15 to outputs 2i to 2i + 31, for i from 0 to `last`
// (the last block moved back to end there). Packing keeps each lane's
// eight evens and eight odds apart; a shuffle in the lane interleaves them.
__attribute__((target("avx2"))) void upsampleAvx2(const Upsampling& u, const quint16* sums, int last, quint8* out)
{
    const __m256i even = _mm256_set1_epi16(short(u.even)), odd = _mm256_set1_epi16(short(u.odd));
    const __m256i riffle = _mm256_setr_epi8(0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15, 0, 8, 1, 9, 2,
                                            10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15);
    for (int done = 0;; done += 16) {
        const int i = std::min(done, last);
        const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums + i));
        const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums + i + 1));
        const __m256i after = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums + i + 2));
        const __m256i three = _mm256_add_epi16(here, _mm256_add_epi16(here, here));
        const __m256i evens = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(three, before), even), 4);
        const __m256i odds = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(three, after), odd), 4);
        const __m256i bytes = _mm256_shuffle_epi8(_mm256_packus_epi16(evens, odds), riffle);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * i), bytes);
        if (i == last)
            return;
    }
}

} // namespace

namespace jpegplanes {

void upsampleRow(const quint8* near, const quint8* far, int width, quint8* out)
{
    const int columns = (width + 1) / 2;
    const Upsampling u{near, far, columns, far ? 8 : 4, far ? 7 : 8};
    if (width >= 32 && simd::has(simd::Level::Avx2)) {
        thread_local std::vector<quint16> sums;
        sums.resize(size_t(columns) + 2);
        sumColumnsAvx2(u, sums.data());
        // Blocks whose 32 outputs all lie inside the row; an odd row's last
        // output goes alone.
        const int last = (width - 32) / 2;
        upsampleAvx2(u, sums.data(), last, out);
        upsampleScalar(u, 2 * last + 32, width, out);
        return;
    }
    // The narrow vectors take the columns that have a neighbour on either
    // side (1 to columns - 2); the end columns, which repeat themselves, go
    // one by one.
    const int end = columns - 1;
    int first = 0, last = width;
    if (end - 1 >= 8) {
        upsampleSse2(u, 1, end, out);
        first = 2;
        last = 2 * end;
    }
    if (first == 0) {
        upsampleScalar(u, 0, width, out);
        return;
    }
    upsampleScalar(u, 0, first, out);
    upsampleScalar(u, last, width, out);
}

void yccToRgb(const quint8* y, const quint8* cb, const quint8* cr, int count, quint8* r, quint8* g, quint8* b)
{
    if (count >= 32 && simd::has(simd::Level::Avx2))
        yccAvx2(y, cb, cr, count, r, g, b);
    else if (count >= 16)
        yccSse2(y, cb, cr, count, r, g, b);
    else
        yccScalar(y, cb, cr, count, r, g, b);
}

} // namespace jpegplanes
