// The RGB-to-RGB matrix routines of CLabbyConversion: one template per
// combination of input and output table counts, so each combination compiles
// to its own loop.
#include "color/CLabbyConversion.h"

#include "image/BImage.h"

#include <QDebug>
#include <QImage>

#include <emmintrin.h>
#include <immintrin.h>

#include <algorithm>
#include <cmath>

namespace Labby {

namespace {

int clampMaximum(int value, int top)
{
    return value >= 1 && value <= top ? value : top;
}

struct Area
{
    int columns;
    int rows;
};

Area areaOf(const BImage* image, int width, int height)
{
    return Area{(width > 0 ? width : image->width) + 2 * image->padColumns,
                (height > 0 ? height : image->height) + 2 * image->padRows};
}

inline quint16* planeRow(const BImage* image, int row, int channel)
{
    return reinterpret_cast<quint16*>(image->data8 + qint64(row) * image->rowBytes + channel * image->planeBytes);
}

// Channel table c of a side with `count` tables (0, 1 or 3).
template <typename T> inline const T* tableOf(const T* table, int count, int c, int entries)
{
    return count == 3 ? table + c * entries : table;
}

} // namespace

template <int IN, int OUT>
void matrixRgbToRgbPlanar16SIMD(BImage* image, const FMatrixType& m, const quint16* in, const quint16* out, int inMax,
                                int outMax, int width, int height)
{
    const Area area = areaOf(image, width, height);
    const __m128 scaleIn = _mm_set1_ps(1.0f / inMax);
    const __m128 scaleOut = _mm_set1_ps(float(outMax));
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 zero = _mm_setzero_ps();
    const __m128i bias32 = _mm_set1_epi32(32768);
    const __m128i bias16 = _mm_set1_epi16(short(-32768));
    __m128 mv[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            mv[r][c] = _mm_set1_ps(m[r][c]);
    alignas(16) quint16 lane[3][8];
    for (int row = 0; row < area.rows; ++row) {
        quint16* p[3] = {planeRow(image, row, 0), planeRow(image, row, 1), planeRow(image, row, 2)};
        for (int x = 0; x < area.columns; x += 8) {
            __m128 v[3][2];
            for (int c = 0; c < 3; ++c) {
                if (IN == 0) {
                    std::copy(p[c] + x, p[c] + x + 8, lane[c]);
                } else {
                    const quint16* t = tableOf(in, IN, c, 65536);
                    for (int k = 0; k < 8; ++k)
                        lane[c][k] = t[p[c][x + k]];
                }
                const __m128i s = _mm_load_si128(reinterpret_cast<const __m128i*>(lane[c]));
                v[c][0] = _mm_min_ps(_mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(s, _mm_setzero_si128())), scaleIn),
                                     one);
                v[c][1] = _mm_min_ps(_mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(s, _mm_setzero_si128())), scaleIn),
                                     one);
            }
            for (int r = 0; r < 3; ++r) {
                __m128i packedHalves[2];
                for (int h = 0; h < 2; ++h) {
                    __m128 y = _mm_add_ps(_mm_add_ps(_mm_mul_ps(mv[r][0], v[0][h]), _mm_mul_ps(mv[r][1], v[1][h])),
                                          _mm_mul_ps(mv[r][2], v[2][h]));
                    y = _mm_mul_ps(_mm_min_ps(_mm_max_ps(y, zero), one), scaleOut);
                    packedHalves[h] = _mm_sub_epi32(_mm_cvtps_epi32(y), bias32);
                }
                const __m128i packed = _mm_xor_si128(_mm_packs_epi32(packedHalves[0], packedHalves[1]), bias16);
                _mm_store_si128(reinterpret_cast<__m128i*>(lane[r]), packed);
            }
            for (int r = 0; r < 3; ++r) {
                if (OUT == 0) {
                    std::copy(lane[r], lane[r] + 8, p[r] + x);
                } else {
                    const quint16* t = tableOf(out, OUT, r, 65536);
                    for (int k = 0; k < 8; ++k)
                        p[r][x + k] = t[lane[r][k]];
                }
            }
        }
    }
}

namespace {

// The converted samples of each plane from x on, through the output tables.
template <int OUT, int N>
inline void storeLanes(quint16* const p[3], int x, const quint16 (&lane)[3][N], const quint16* out)
{
    for (int r = 0; r < 3; ++r) {
        if (OUT == 0) {
            std::copy(lane[r], lane[r] + N, p[r] + x);
        } else {
            const quint16* t = tableOf(out, OUT, r, 65536);
#pragma GCC unroll 8
            for (int k = 0; k < N; ++k)
                p[r][x + k] = t[lane[r][k]];
        }
    }
}

// The SSE2 form with its arithmetic eight lanes wide (AVX2). Each product,
// sum, clamp and rounding is the SSE2 form's own operation in its order (the
// target enables no fused multiply-add), so the pixels are its pixels, bit
// for bit; the table look-ups stay one by one, which gathers do not beat on
// the processors measured.
struct WideMatrix
{
    __m256 scaleIn, scaleOut, one, zero;
    __m256 mv[3][3];
};

__attribute__((target("avx2"))) inline WideMatrix wideMatrix(const FMatrixType& m, int inMax, int outMax)
{
    WideMatrix w;
    w.scaleIn = _mm256_set1_ps(1.0f / inMax);
    w.scaleOut = _mm256_set1_ps(float(outMax));
    w.one = _mm256_set1_ps(1.0f);
    w.zero = _mm256_setzero_ps();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            w.mv[r][c] = _mm256_set1_ps(m[r][c]);
    return w;
}

// Eight input values, 0..65535 each, scaled and clamped to 0..1.
__attribute__((target("avx2"), always_inline)) inline __m256 wideInput(const WideMatrix& w, __m256i values)
{
    return _mm256_min_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(values), w.scaleIn), w.one);
}

// Output row r of eight pixels, 0..65535 each (before the output table).
__attribute__((target("avx2"), always_inline)) inline __m256i wideOutput(const WideMatrix& w, const __m256 (&v)[3],
                                                                        int r)
{
    __m256 y = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(w.mv[r][0], v[0]), _mm256_mul_ps(w.mv[r][1], v[1])),
                             _mm256_mul_ps(w.mv[r][2], v[2]));
    y = _mm256_mul_ps(_mm256_min_ps(_mm256_max_ps(y, w.zero), w.one), w.scaleOut);
    return _mm256_cvtps_epi32(y); // 0..65535 after the clamp
}

// Eight samples of each plane from x on.
template <int IN, int OUT>
__attribute__((target("avx2"))) inline void wideMatrixStep(quint16* const p[3], int x, const WideMatrix& w,
                                                           const quint16* in, const quint16* out)
{
    alignas(16) quint16 lane[3][8];
    __m256 v[3];
    for (int c = 0; c < 3; ++c) {
        __m128i s;
        if (IN == 0) {
            s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p[c] + x));
        } else {
            // Entries inserted into registers, two chains of four: a
            // vector load of eight words just stored one by one would
            // wait for the stores to drain.
            const quint16* t = tableOf(in, IN, c, 65536);
            const quint16* f = p[c] + x;
            __m128i a = _mm_cvtsi32_si128(t[f[0]]);
            __m128i b = _mm_cvtsi32_si128(t[f[4]]);
            a = _mm_insert_epi16(a, t[f[1]], 1);
            b = _mm_insert_epi16(b, t[f[5]], 1);
            a = _mm_insert_epi16(a, t[f[2]], 2);
            b = _mm_insert_epi16(b, t[f[6]], 2);
            a = _mm_insert_epi16(a, t[f[3]], 3);
            b = _mm_insert_epi16(b, t[f[7]], 3);
            s = _mm_unpacklo_epi64(a, b);
        }
        v[c] = wideInput(w, _mm256_cvtepu16_epi32(s));
    }
    for (int r = 0; r < 3; ++r) {
        const __m256i k = wideOutput(w, v, r);
        const __m128i packed = _mm_packus_epi32(_mm256_castsi256_si128(k), _mm256_extracti128_si256(k, 1));
        _mm_store_si128(reinterpret_cast<__m128i*>(lane[r]), packed);
    }
    storeLanes<OUT>(p, x, lane, out);
}

} // namespace

template <int IN, int OUT>
__attribute__((target("avx2"))) void matrixRgbToRgbPlanar16Wide(BImage* image, const FMatrixType& m,
                                                                const quint16* in, const quint16* out, int inMax,
                                                                int outMax, int width, int height)
{
    const Area area = areaOf(image, width, height);
    const WideMatrix w = wideMatrix(m, inMax, outMax);
    for (int row = 0; row < area.rows; ++row) {
        quint16* const p[3] = {planeRow(image, row, 0), planeRow(image, row, 1), planeRow(image, row, 2)};
        // Eight samples a step past the last column, as the SSE2 form: rows
        // are padded to whole vectors.
        for (int x = 0; x < area.columns; x += 8)
            wideMatrixStep<IN, OUT>(p, x, w, in, out);
    }
}

namespace {

// The input values of widened 8-bit samples (each a multiple of 256, as the
// preview pipe hands them over): value v of channel c is the table's entry
// at v << 8, scaled and clamped as the routine does it, so the float is the
// routine's own. 256 a channel stay in the first-level cache, where the full
// tables (128 KiB each) share the second level with the tile they convert.
struct SmallEntries
{
    alignas(64) float value[3][256];
};

__attribute__((target("avx2"))) inline void smallEntries(SmallEntries& e, const quint16* in, int tables,
                                                          const WideMatrix& w)
{
    for (int c = 0; c < 3; ++c) {
        const quint16* t = tableOf(in, tables, c, 65536);
        for (int v = 0; v < 256; v += 8) {
            alignas(32) qint32 entry[8];
            for (int k = 0; k < 8; ++k)
                entry[k] = t[(v + k) << 8];
            const __m256i entries = _mm256_load_si256(reinterpret_cast<const __m256i*>(entry));
            _mm256_store_ps(e.value[c] + v, wideInput(w, entries));
        }
    }
}

// B blocks of eight samples of each plane from x on, all three planes'
// samples widened: the eight-lane step with the input values gathered from
// the small entries and the output entries gathered from the table. A step
// is a chain of dependent gathers; blocks side by side keep several chains
// in flight (four blocks took a tenth less time a tile than one).
template <int IN, int OUT, int B = 1>
__attribute__((target("avx2"))) inline void wideMatrixStepWidened(quint16* const p[3], int x, const WideMatrix& w,
                                                                  const SmallEntries& e, const quint16* out)
{
    __m256 v[B][3];
#pragma GCC unroll 3
    for (int c = 0; c < 3; ++c)
#pragma GCC unroll 4
        for (int b = 0; b < B; ++b) {
            const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p[c] + x + 8 * b));
            const __m256i index = _mm256_srli_epi32(_mm256_cvtepu16_epi32(s), 8);
            v[b][c] = _mm256_i32gather_ps(e.value[IN == 3 ? c : 0], index, 4);
        }
#pragma GCC unroll 3
    for (int r = 0; r < 3; ++r)
#pragma GCC unroll 4
        for (int b = 0; b < B; ++b) {
            __m256i k = wideOutput(w, v[b], r);
            if (OUT != 0) {
                // Each lane reads the entry's word and the next: the last
                // entry has no next one inside the table, so its lanes take
                // it as is.
                const quint16* t = tableOf(out, OUT, r, 65536);
                const __m256i top = _mm256_set1_epi32(65535);
                const __m256i inside = _mm256_xor_si256(_mm256_cmpeq_epi32(k, top), _mm256_set1_epi32(-1));
                k = _mm256_mask_i32gather_epi32(_mm256_set1_epi32(t[65535]), reinterpret_cast<const int*>(t), k,
                                                inside, 2);
                k = _mm256_and_si256(k, top);
            }
            const __m128i packed = _mm_packus_epi32(_mm256_castsi256_si128(k), _mm256_extracti128_si256(k, 1));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p[r] + x + 8 * b), packed);
        }
}

// Whether the samples of each plane from x on, `blocks` times eight, are
// all widened 8-bit ones.
__attribute__((target("avx2"), always_inline)) inline bool allWidened(quint16* const p[3], int x, int blocks)
{
    __m128i any = _mm_setzero_si128();
    for (int b = 0; b < blocks; ++b)
        for (int c = 0; c < 3; ++c)
            any = _mm_or_si128(any, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p[c] + x + 8 * b)));
    return _mm_testz_si128(any, _mm_set1_epi16(0xff));
}

// Blocks of eight a widened step takes side by side.
constexpr int kWidenedBlocks = 4;

} // namespace

// The eight-lane form for processors without AVX-512: steps whose samples
// are all widened 8-bit ones look their inputs up in the small entries, the
// others take the full tables. The same operations in the same order, so
// again the SSE2 form's pixels.
template <int IN, int OUT>
__attribute__((target("avx2"))) void matrixRgbToRgbPlanar16WideSmall(BImage* image, const FMatrixType& m,
                                                                     const quint16* in, const quint16* out,
                                                                     int inMax, int outMax, int width, int height)
{
    const Area area = areaOf(image, width, height);
    const WideMatrix w = wideMatrix(m, inMax, outMax);
    SmallEntries entries;
    smallEntries(entries, in, IN, w);
    for (int row = 0; row < area.rows; ++row) {
        quint16* const p[3] = {planeRow(image, row, 0), planeRow(image, row, 1), planeRow(image, row, 2)};
        // Eight samples a step past the last column, as the SSE2 form: rows
        // are padded to whole vectors.
        for (int x = 0; x < area.columns;) {
            if (x + 8 * kWidenedBlocks <= area.columns && allWidened(p, x, kWidenedBlocks)) {
                wideMatrixStepWidened<IN, OUT, kWidenedBlocks>(p, x, w, entries, out);
                x += 8 * kWidenedBlocks;
                continue;
            }
            if (allWidened(p, x, 1))
                wideMatrixStepWidened<IN, OUT>(p, x, w, entries, out);
            else
                wideMatrixStep<IN, OUT>(p, x, w, in, out);
            x += 8;
        }
    }
}

// The compiler's AVX-512 intrinsics start from undefined registers, which it
// then reports as maybe uninitialized where they are inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace {

// The input tables at the samples of 8-bit pixels widened to 16 bits (the
// value times 256, as the preview pipe hands them over): 256 entries a
// channel, in registers, looked up 32 at a time by word permutes instead of
// one by one.
struct WidenedEntries
{
    __m512i quarter[3][8];
};

__attribute__((target("avx512f,avx512bw"))) inline WidenedEntries widenedEntries(const quint16* in, int tables)
{
    WidenedEntries e;
    alignas(64) quint16 entries[256];
    for (int c = 0; c < 3; ++c) {
        const quint16* t = tableOf(in, tables, c, 65536);
        for (int v = 0; v < 256; ++v)
            entries[v] = t[v << 8];
        for (int q = 0; q < 8; ++q)
            e.quarter[c][q] = _mm512_load_si512(entries + 32 * q);
    }
    return e;
}

// Entry v >> 8 of channel c for each of 32 samples v: the low six bits pick
// within 64 entries, bits 6 and 7 among the four groups.
__attribute__((target("avx512f,avx512bw"))) inline __m512i widenedLookUp(const WidenedEntries& e, int c,
                                                                         __m512i samples)
{
    const __m512i v = _mm512_srli_epi16(samples, 8);
    const __m512i g0 = _mm512_permutex2var_epi16(e.quarter[c][0], v, e.quarter[c][1]);
    const __m512i g1 = _mm512_permutex2var_epi16(e.quarter[c][2], v, e.quarter[c][3]);
    const __m512i g2 = _mm512_permutex2var_epi16(e.quarter[c][4], v, e.quarter[c][5]);
    const __m512i g3 = _mm512_permutex2var_epi16(e.quarter[c][6], v, e.quarter[c][7]);
    const __mmask32 bit6 = _mm512_test_epi16_mask(v, _mm512_set1_epi16(64));
    const __mmask32 bit7 = _mm512_test_epi16_mask(v, _mm512_set1_epi16(128));
    return _mm512_mask_blend_epi16(bit7, _mm512_mask_blend_epi16(bit6, g0, g1),
                                   _mm512_mask_blend_epi16(bit6, g2, g3));
}

} // namespace

// The eight-lane form with its input look-ups permuted where 32 samples of
// all three planes are widened 8-bit ones; other runs of 32 and the row's
// last samples take the eight-lane steps. The arithmetic runs sixteen lanes
// wide through the same operations in the same order, so the pixels are
// again the SSE2 form's.
template <int IN, int OUT>
__attribute__((target("avx2,avx512f,avx512bw"))) void matrixRgbToRgbPlanar16Widened(
    BImage* image, const FMatrixType& m, const quint16* in, const quint16* out, int inMax, int outMax, int width,
    int height)
{
    const Area area = areaOf(image, width, height);
    const int span = (area.columns + 7) / 8 * 8;
    const WideMatrix w = wideMatrix(m, inMax, outMax);
    const WidenedEntries entries = widenedEntries(in, IN);
    const __m512 scaleIn = _mm512_set1_ps(1.0f / inMax);
    const __m512 scaleOut = _mm512_set1_ps(float(outMax));
    const __m512 one = _mm512_set1_ps(1.0f);
    const __m512 zero = _mm512_setzero_ps();
    const __m512i lowBytes = _mm512_set1_epi16(0xff);
    __m512 mv[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            mv[r][c] = _mm512_set1_ps(m[r][c]);
    alignas(64) quint16 lane[3][32];
    for (int row = 0; row < area.rows; ++row) {
        quint16* const p[3] = {planeRow(image, row, 0), planeRow(image, row, 1), planeRow(image, row, 2)};
        int x = 0;
        for (; x + 32 <= span; x += 32) {
            __m512i s[3];
            for (int c = 0; c < 3; ++c)
                s[c] = _mm512_loadu_si512(p[c] + x);
            const __mmask32 unwidened = _mm512_test_epi16_mask(s[0], lowBytes) | _mm512_test_epi16_mask(s[1], lowBytes)
                                        | _mm512_test_epi16_mask(s[2], lowBytes);
            if (unwidened) {
                for (int k = 0; k < 32; k += 8)
                    wideMatrixStep<IN, OUT>(p, x + k, w, in, out);
                continue;
            }
            __m512 v[3][2];
            for (int c = 0; c < 3; ++c) {
                const __m512i looked = widenedLookUp(entries, c, s[c]);
                for (int h = 0; h < 2; ++h) {
                    const __m256i half = h == 0 ? _mm512_castsi512_si256(looked) : _mm512_extracti64x4_epi64(looked, 1);
                    v[c][h] = _mm512_min_ps(_mm512_mul_ps(_mm512_cvtepi32_ps(_mm512_cvtepu16_epi32(half)), scaleIn),
                                            one);
                }
            }
            for (int r = 0; r < 3; ++r) {
                for (int h = 0; h < 2; ++h) {
                    __m512 y = _mm512_add_ps(
                        _mm512_add_ps(_mm512_mul_ps(mv[r][0], v[0][h]), _mm512_mul_ps(mv[r][1], v[1][h])),
                        _mm512_mul_ps(mv[r][2], v[2][h]));
                    y = _mm512_mul_ps(_mm512_min_ps(_mm512_max_ps(y, zero), one), scaleOut);
                    // The eight-lane form's unsigned pack: negatives to 0.
                    const __m512i k = _mm512_max_epi32(_mm512_cvtps_epi32(y), _mm512_setzero_si512());
                    _mm256_store_si256(reinterpret_cast<__m256i*>(lane[r] + 16 * h), _mm512_cvtusepi32_epi16(k));
                }
            }
            storeLanes<OUT>(p, x, lane, out);
        }
        for (; x < span; x += 8)
            wideMatrixStep<IN, OUT>(p, x, w, in, out);
    }
}

#pragma GCC diagnostic pop

template <int IN, int OUT>
void matrixRgbToRgbPlanar16(BImage* image, const FMatrixType& m, const quint16* in, const quint16* out, int inMax,
                            int outMax, int width, int height)
{
    if (!image || !image->data8 || (IN > 0 && !in) || (OUT > 0 && !out))
        return;
    inMax = clampMaximum(inMax, 65535);
    outMax = clampMaximum(outMax, 65535);
    const int form = CLabbyConversion::planarMatrixForm();
    if (form == 2) {
        if (IN != 0 && CLabbyConversion::s_bWidenedLookUps)
            matrixRgbToRgbPlanar16Widened<IN, OUT>(image, m, in, out, inMax, outMax, width, height);
        else if (IN != 0 && CLabbyConversion::s_bSmallWidenedLookUps)
            matrixRgbToRgbPlanar16WideSmall<IN, OUT>(image, m, in, out, inMax, outMax, width, height);
        else
            matrixRgbToRgbPlanar16Wide<IN, OUT>(image, m, in, out, inMax, outMax, width, height);
        return;
    }
    if (form == 1) {
        matrixRgbToRgbPlanar16SIMD<IN, OUT>(image, m, in, out, inMax, outMax, width, height);
        return;
    }
    const Area area = areaOf(image, width, height);
    for (int row = 0; row < area.rows; ++row) {
        quint16* p[3] = {planeRow(image, row, 0), planeRow(image, row, 1), planeRow(image, row, 2)};
        for (int x = 0; x < area.columns; ++x) {
            float v[3];
            for (int c = 0; c < 3; ++c) {
                const int s = std::min(int(p[c][x]), inMax);
                v[c] = float(IN == 0 ? s : tableOf(in, IN, c, 65536)[s]) / inMax;
            }
            for (int r = 0; r < 3; ++r) {
                const float y = m[r][0] * v[0] + m[r][1] * v[1] + m[r][2] * v[2];
                const int k = std::clamp(int(std::floor(y * outMax + 0.5f)), 0, 65535);
                p[r][x] = OUT == 0 ? quint16(k) : tableOf(out, OUT, r, 65536)[k];
            }
        }
    }
}

template <int IN, int OUT>
void matrixRgbToRgbChunky8(QImage* image, const FMatrixType& m, const quint8* in, const quint8* out, int inMax,
                           int outMax, int width, int height)
{
    if (!image || image->isNull() || image->depth() != 32 || (IN > 0 && !in) || (OUT > 0 && !out))
        return;
    inMax = clampMaximum(inMax, 255);
    outMax = clampMaximum(outMax, 255);
    const int columns = width > 0 ? std::min(width, image->width()) : image->width();
    const int rows = height > 0 ? std::min(height, image->height()) : image->height();
    for (int row = 0; row < rows; ++row) {
        quint8* px = image->scanLine(row);
        for (int x = 0; x < columns; ++x, px += 4) {
            // Memory order blue, green, red, alpha: channel c (red first) at byte 2 - c.
            float v[3];
            for (int c = 0; c < 3; ++c) {
                const int s = std::min(int(px[2 - c]), inMax);
                v[c] = float(IN == 0 ? s : tableOf(in, IN, c, 256)[s]) / inMax;
            }
            for (int r = 0; r < 3; ++r) {
                const float y = m[r][0] * v[0] + m[r][1] * v[1] + m[r][2] * v[2];
                const int k = std::clamp(int(std::floor(y * outMax + 0.5f)), 0, 255);
                px[2 - r] = OUT == 0 ? quint8(k) : tableOf(out, OUT, r, 256)[k];
            }
        }
    }
}

} // namespace Labby

int CLabbyConversion::planarMatrixForm()
{
    if (s_nSIMDVersion <= 1)
        return 0;
    return s_bWideMatrix ? 2 : 1;
}

void CLabbyConversion::CreateRgbToRgbMatrix(FMatrixType& out, const SLabbyParam* source,
                                            const SLabbyParam* destination)
{
    if (!source || !destination) {
        qDebug("CLabbyConversion::CreateRgbToRgbMatrix - parameters must not be NULL.");
        return;
    }
    cmsMAT3 a, b, product;
    SLabbyParam::toCmsMAT3(a, destination->xyzToRgb);
    SLabbyParam::toCmsMAT3(b, source->rgbToXyz);
    _cmsMAT3per(&product, &a, &b);
    SLabbyParam::toFMatrix(out, product);
}

void CLabbyConversion::MatrixMult(FMatrixType& out, const FMatrixType& a, const FMatrixType& b)
{
    FMatrixType result;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            result[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c];
        result[r][3] = 0.0f;
    }
    out = result;
}

void CLabbyConversion::matrixLinearRgbToRgb_P16(BImage* image, const FMatrixType& m, const quint16* out, int inMax,
                                                int outMax, int width, int height)
{
    if (out)
        Labby::matrixRgbToRgbPlanar16<0, 1>(image, m, nullptr, out, inMax, outMax, width, height);
    else
        Labby::matrixRgbToRgbPlanar16<0, 0>(image, m, nullptr, nullptr, inMax, outMax, width, height);
}

void CLabbyConversion::matrixLinearRgbToRgbGamma3_P16(BImage* image, const FMatrixType& m, const quint16* out,
                                                      int inMax, int outMax, int width, int height)
{
    Labby::matrixRgbToRgbPlanar16<0, 3>(image, m, nullptr, out, inMax, outMax, width, height);
}

void CLabbyConversion::matrixRgbToRgb_P16(BImage* image, const FMatrixType& m, const quint16* in, const quint16* out,
                                          int inMax, int outMax, int width, int height)
{
    Labby::matrixRgbToRgbPlanar16<1, 1>(image, m, in, out, inMax, outMax, width, height);
}

void CLabbyConversion::matrixRgbGamma3ToRgb_P16(BImage* image, const FMatrixType& m, const quint16* in,
                                                const quint16* out, int inMax, int outMax, int width, int height)
{
    Labby::matrixRgbToRgbPlanar16<3, 1>(image, m, in, out, inMax, outMax, width, height);
}

void CLabbyConversion::matrixRgbToRgbGamma3_P16(BImage* image, const FMatrixType& m, const quint16* in,
                                                const quint16* out, int inMax, int outMax, int width, int height)
{
    Labby::matrixRgbToRgbPlanar16<1, 3>(image, m, in, out, inMax, outMax, width, height);
}

void CLabbyConversion::matrixRgbGamma3ToRgbGamma3_P16(BImage* image, const FMatrixType& m, const quint16* in,
                                                      const quint16* out, int inMax, int outMax, int width,
                                                      int height)
{
    Labby::matrixRgbToRgbPlanar16<3, 3>(image, m, in, out, inMax, outMax, width, height);
}

void CLabbyConversion::matrixLinearRgbToRgb_C8(QImage* image, const FMatrixType& m, const quint8* out, int inMax,
                                               int outMax, int width, int height)
{
    if (out)
        Labby::matrixRgbToRgbChunky8<0, 1>(image, m, nullptr, out, inMax, outMax, width, height);
    else
        Labby::matrixRgbToRgbChunky8<0, 0>(image, m, nullptr, nullptr, inMax, outMax, width, height);
}

void CLabbyConversion::matrixLinearRgbToRgbGamma3_C8(QImage* image, const FMatrixType& m, const quint8* out,
                                                     int inMax, int outMax, int width, int height)
{
    Labby::matrixRgbToRgbChunky8<0, 3>(image, m, nullptr, out, inMax, outMax, width, height);
}

void CLabbyConversion::matrixRgbToRgb_C8(QImage* image, const FMatrixType& m, const quint8* in, const quint8* out,
                                         int inMax, int outMax, int width, int height)
{
    Labby::matrixRgbToRgbChunky8<1, 1>(image, m, in, out, inMax, outMax, width, height);
}

void CLabbyConversion::matrixRgbGamma3ToRgb_C8(QImage* image, const FMatrixType& m, const quint8* in,
                                               const quint8* out, int inMax, int outMax, int width, int height)
{
    Labby::matrixRgbToRgbChunky8<3, 1>(image, m, in, out, inMax, outMax, width, height);
}

void CLabbyConversion::matrixRgbToRgbGamma3_C8(QImage* image, const FMatrixType& m, const quint8* in,
                                               const quint8* out, int inMax, int outMax, int width, int height)
{
    Labby::matrixRgbToRgbChunky8<1, 3>(image, m, in, out, inMax, outMax, width, height);
}

void CLabbyConversion::matrixRgbGamma3ToRgbGamma3_C8(QImage* image, const FMatrixType& m, const quint8* in,
                                                     const quint8* out, int inMax, int outMax, int width, int height)
{
    Labby::matrixRgbToRgbChunky8<3, 3>(image, m, in, out, inMax, outMax, width, height);
}
