#include "color/WidenedMatrixTables.h"

#include "color/CLabbyConversion.h"
#include "core/base/SimdLevel.h"

#include <emmintrin.h>
#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr int kWidenedMax = 65535;
constexpr int kWidenedTable = 65536 + 3;

// Channel table c of a side with `count` tables.
const quint16* widenedTableOf(const quint16* table, int count, int c)
{
    return count == 3 ? table + c * 65536 : table;
}

// The scalar routine's rounding: clamped after adding a half and flooring.
int widenedScalarRound(float y)
{
    return std::clamp(int(std::floor(y * float(kWidenedMax) + 0.5f)), 0, kWidenedMax);
}

// Eight pixels at a time: the linear values and the output bytes gathered,
// the vector routine's arithmetic on eight lanes. Returns the pixels done.
__attribute__((target("avx2"))) qint64 widenedApplyAvx2(const float (*linear)[256], const FMatrixType& m,
                                                       const quint8* const* high, quint32* pixels, qint64 count)
{
    const __m256 zero = _mm256_setzero_ps();
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 scaleOut = _mm256_set1_ps(float(kWidenedMax));
    const __m256i byte = _mm256_set1_epi32(0xff);
    __m256 coefficient[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            coefficient[r][c] = _mm256_set1_ps(m[r][c]);
    qint64 i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels + i));
        const __m256i index[3] = {_mm256_and_si256(_mm256_srli_epi32(p, 16), byte),
                                  _mm256_and_si256(_mm256_srli_epi32(p, 8), byte), _mm256_and_si256(p, byte)};
        __m256 value[3];
        for (int c = 0; c < 3; ++c)
            value[c] = _mm256_i32gather_ps(linear[c], index[c], 4);
        __m256i result = _mm256_andnot_si256(_mm256_set1_epi32(0x00ffffff), p);
        for (int r = 0; r < 3; ++r) {
            // No fused multiply-add: the routine rounds each product.
            const __m256 y = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(coefficient[r][0], value[0]),
                                                         _mm256_mul_ps(coefficient[r][1], value[1])),
                                           _mm256_mul_ps(coefficient[r][2], value[2]));
            const __m256i k =
                _mm256_cvtps_epi32(_mm256_mul_ps(_mm256_min_ps(_mm256_max_ps(y, zero), one), scaleOut));
            const __m256i out =
                _mm256_and_si256(_mm256_i32gather_epi32(reinterpret_cast<const int*>(high[r]), k, 1), byte);
            result = _mm256_or_si256(result, _mm256_slli_epi32(out, 16 - 8 * r));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixels + i), result);
    }
    return i;
}

// Eytzinger order: node i of the implicit tree takes the next of the sorted
// entries in an in-order walk.
void widenedTreeFill(const quint16* sorted, int& next, quint16* tree, int node)
{
    if (node > 255)
        return;
    widenedTreeFill(sorted, next, tree, 2 * node);
    tree[node] = sorted[next++];
    widenedTreeFill(sorted, next, tree, 2 * node + 1);
}

// The compiler's AVX-512 intrinsics start from undefined registers, which it
// then reports as maybe uninitialized where they are inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

// One level of the search: node i moves to 2i, or 2i + 1 where the entry is
// below the index (unsigned words).
__attribute__((target("avx512f,avx512bw"))) inline __m512i widenedDescend(__m512i node, __m512i entry, __m512i k)
{
    const __mmask32 below = _mm512_cmpgt_epu16_mask(k, entry);
    node = _mm512_add_epi16(node, node);
    return _mm512_mask_add_epi16(node, below, node, _mm512_set1_epi16(1));
}

// The output bytes of 32 rounded indices (words): eight levels from the
// root; nodes below 32 share one register, the deeper levels two and four.
__attribute__((target("avx512f,avx512bw"))) inline __m512i widenedSearch(const __m512i* tree, __m512i k,
                                                                        __m512i base, bool falling)
{
    __m512i node = _mm512_set1_epi16(1);
    for (int level = 0; level < 5; ++level)
        node = widenedDescend(node, _mm512_permutexvar_epi16(node, tree[0]), k);
    node = widenedDescend(node, _mm512_permutexvar_epi16(node, tree[1]), k);
    node = widenedDescend(node, _mm512_permutex2var_epi16(tree[2], node, tree[3]), k);
    const __m512i low = _mm512_permutex2var_epi16(tree[4], node, tree[5]);
    const __m512i high = _mm512_permutex2var_epi16(tree[6], node, tree[7]);
    const __mmask32 upper = _mm512_test_epi16_mask(node, _mm512_set1_epi16(64));
    node = widenedDescend(node, _mm512_mask_blend_epi16(upper, low, high), k);
    return falling ? _mm512_sub_epi16(base, node) : _mm512_add_epi16(node, base);
}

// The searched kernel's permute indices.
struct WidenedIndices
{
    // Channel c's bytes of the 32 pixels of two registers, one a word (the
    // high bytes are masked off).
    alignas(64) quint8 channel[3][64];
    // Two words a pixel, its green-blue word then its red one, for the
    // first 16 pixels, then the last: the packing of two registers' dwords
    // to words puts pixel i of the first at word 8 (i / 4) + i % 4, of the
    // second four words on.
    alignas(64) quint16 pairs[2][32];
};

constexpr WidenedIndices widenedIndices()
{
    WidenedIndices w{};
    for (int j = 0; j < 32; ++j) {
        for (int c = 0; c < 3; ++c)
            w.channel[c][2 * j] = quint8((j < 16 ? 4 * j : 64 + 4 * (j - 16)) + 2 - c);
        for (int h = 0; h < 2; ++h) {
            const int pixel = j / 2;
            const int word = 8 * (pixel / 4) + 4 * h + pixel % 4;
            w.pairs[h][j] = quint16((j & 1) ? 32 + word : word);
        }
    }
    return w;
}

constexpr WidenedIndices kWidenedIndices = widenedIndices();

// Entry v of a 256-word table in eight registers, for 32 words v < 256:
// the low six bits pick within 64 entries, bits 6 and 7 among the four.
__attribute__((target("avx512f,avx512bw"))) inline __m512i widenedLookUp256(const __m512i* table, __m512i v)
{
    const __m512i g0 = _mm512_permutex2var_epi16(table[0], v, table[1]);
    const __m512i g1 = _mm512_permutex2var_epi16(table[2], v, table[3]);
    const __m512i g2 = _mm512_permutex2var_epi16(table[4], v, table[5]);
    const __m512i g3 = _mm512_permutex2var_epi16(table[6], v, table[7]);
    const __mmask32 bit6 = _mm512_test_epi16_mask(v, _mm512_set1_epi16(64));
    const __mmask32 bit7 = _mm512_test_epi16_mask(v, _mm512_set1_epi16(128));
    return _mm512_mask_blend_epi16(bit7, _mm512_mask_blend_epi16(bit6, g0, g1), _mm512_mask_blend_epi16(bit6, g2, g3));
}

// Thirty-two pixels at a time: each channel's samples looked up by word
// permutes and made linear as the vector routine does (times the
// reciprocal, capped at 1), the vector routine's arithmetic on sixteen
// lanes, the output bytes searched in the step trees; the last run masked.
// Converts all `count`. Needs a matrix within the bound the constructor
// checks.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void
widenedApplySearched(const quint16 (*samples)[256], const FMatrixType& m, const quint16 (*steps)[256],
                     const quint16* stepBase, const bool* falling, int outTables, quint32* pixels, qint64 count)
{
    __m512 coefficient[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            coefficient[r][c] = _mm512_set1_ps(m[r][c]);
    const __m512i* entries[3];
    for (int c = 0; c < 3; ++c)
        entries[c] = reinterpret_cast<const __m512i*>(samples[c]);
    const __m512i* tree[3];
    __m512i base[3];
    for (int r = 0; r < 3; ++r) {
        const int t = outTables == 3 ? r : 0;
        tree[r] = reinterpret_cast<const __m512i*>(steps[t]);
        base[r] = _mm512_set1_epi16(short(stepBase[t]));
    }
    const bool fall[3] = {falling[0], falling[outTables == 3 ? 1 : 0], falling[outTables == 3 ? 2 : 0]};
    __m512i channel[3];
    for (int c = 0; c < 3; ++c)
        channel[c] = _mm512_load_si512(kWidenedIndices.channel[c]);
    const __m512i first = _mm512_load_si512(kWidenedIndices.pairs[0]);
    const __m512i second = _mm512_load_si512(kWidenedIndices.pairs[1]);
    const __m512i alpha = _mm512_set1_epi32(int(0xff000000u));
    const __m512 one = _mm512_set1_ps(1.0f);
    const __m512 scaleIn = _mm512_set1_ps(1.0f / kWidenedMax);
    const __m512 scaleOut = _mm512_set1_ps(float(kWidenedMax));
    for (qint64 i = 0; i < count; i += 32) {
        const qint64 left = count - i;
        const __mmask16 mask0 = left >= 16 ? __mmask16(0xffff) : __mmask16((1u << left) - 1);
        const __mmask16 mask1 = left >= 32   ? __mmask16(0xffff)
                                : left <= 16 ? __mmask16(0)
                                             : __mmask16((1u << (left - 16)) - 1);
        const __m512i p0 = _mm512_maskz_loadu_epi32(mask0, pixels + i);
        const __m512i p1 = _mm512_maskz_loadu_epi32(mask1, pixels + i + 16);
        // [half][channel]: the linear values of pixels 16 * half on.
        __m512 value[2][3];
        for (int c = 0; c < 3; ++c) {
            const __m512i v = _mm512_maskz_permutex2var_epi8(0x5555555555555555ull, p0, channel[c], p1);
            const __m512i sample = widenedLookUp256(entries[c], v);
            const __m512i half[2] = {_mm512_cvtepu16_epi32(_mm512_castsi512_si256(sample)),
                                     _mm512_cvtepu16_epi32(_mm512_extracti64x4_epi64(sample, 1))};
            for (int h = 0; h < 2; ++h)
                value[h][c] = _mm512_min_ps(_mm512_mul_ps(_mm512_cvtepi32_ps(half[h]), scaleIn), one);
        }
        __m512i bytes[3];
        for (int r = 0; r < 3; ++r) {
            __m512i k[2];
            for (int h = 0; h < 2; ++h) {
                // No fused multiply-add: the routine rounds each product.
                const __m512 y = _mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(coefficient[r][0], value[h][0]),
                                                             _mm512_mul_ps(coefficient[r][1], value[h][1])),
                                               _mm512_mul_ps(coefficient[r][2], value[h][2]));
                // Rounded to nearest even, then clamped to 0..65535 by the
                // packing to words, which saturates: the index of the sum
                // clamped to [0, 1] first.
                k[h] = _mm512_cvtps_epi32(_mm512_mul_ps(y, scaleOut));
            }
            bytes[r] = widenedSearch(tree[r], _mm512_packus_epi32(k[0], k[1]), base[r], fall[r]);
        }
        const __m512i low = _mm512_or_si512(_mm512_slli_epi16(bytes[1], 8), bytes[2]);
        const __m512i q0 =
            _mm512_or_si512(_mm512_permutex2var_epi16(low, first, bytes[0]), _mm512_and_si512(p0, alpha));
        const __m512i q1 =
            _mm512_or_si512(_mm512_permutex2var_epi16(low, second, bytes[0]), _mm512_and_si512(p1, alpha));
        _mm512_mask_storeu_epi32(pixels + i, mask0, q0);
        _mm512_mask_storeu_epi32(pixels + i + 16, mask1, q1);
    }
}

#pragma GCC diagnostic pop

} // namespace

WidenedMatrixTables::WidenedMatrixTables(const FMatrixType& m, const quint16* in, int inTables, const quint16* out,
                                         int outTables)
    : m_matrix(m)
{
    const float scaleIn = 1.0f / kWidenedMax;
    for (int c = 0; c < 3; ++c) {
        const quint16* table = inTables > 0 ? widenedTableOf(in, inTables, c) : nullptr;
        for (int v = 0; v < 256; ++v) {
            const int sample = table ? table[v << 8] : v << 8;
            m_samples[c][v] = quint16(sample);
            // The scalar routine divides; the vector one multiplies by the
            // reciprocal and caps at 1.
            m_linear[0][c][v] = float(sample) / kWidenedMax;
            m_linear[1][c][v] = std::min(float(sample) * scaleIn, 1.0f);
            for (int form = 0; form < 2; ++form) {
                for (int r = 0; r < 3; ++r)
                    m_terms[form][c][v][r] = m[r][c] * m_linear[form][c][v];
                m_terms[form][c][v][3] = 0;
            }
        }
    }
    const int tables = outTables == 3 ? 3 : 1;
    m_highStride = tables == 3 ? kWidenedTable : 0;
    m_high.assign(size_t(tables) * kWidenedTable, 0);
    for (int r = 0; r < tables; ++r) {
        quint8* high = m_high.data() + size_t(r) * kWidenedTable;
        if (outTables > 0) {
            const quint16* table = widenedTableOf(out, outTables, r);
            for (int k = 0; k < 65536; k += 16) {
                const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(table + k));
                const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(table + k + 8));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(high + k),
                                 _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8)));
            }
        } else {
            for (int k = 0; k < 65536; ++k)
                high[k] = quint8(k >> 8);
        }
    }
    // The searched kernel clamps after rounding (the packing to words
    // saturates), which gives the same indices while every product of the
    // scale and a sum stays within 32 bits.
    m_searchable = true;
    for (int r = 0; r < 3; ++r) {
        float bound = 0;
        for (int c = 0; c < 3; ++c)
            bound += std::fabs(m[r][c]);
        m_searchable = m_searchable && std::isfinite(bound) && bound <= 16384;
    }
    for (int r = 0; r < tables && m_searchable; ++r) {
        const quint8* high = m_high.data() + size_t(r) * kWidenedTable;
        // Sixteen neighbours at a time: any rise, any fall.
        __m128i rises = _mm_setzero_si128();
        __m128i falls = _mm_setzero_si128();
        for (int k = 1; k < 65536; k += 16) {
            // The last load reaches into the slack, which repeats nothing:
            // its differences are left out below.
            const __m128i now = _mm_loadu_si128(reinterpret_cast<const __m128i*>(high + k));
            const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(high + k - 1));
            const __m128i all = _mm_set1_epi8(-1);
            const __m128i keep = k + 16 > 65536 ? _mm_srli_si128(all, 1) : all;
            rises = _mm_or_si128(rises, _mm_and_si128(keep, _mm_subs_epu8(now, before)));
            falls = _mm_or_si128(falls, _mm_and_si128(keep, _mm_subs_epu8(before, now)));
        }
        const bool rising = _mm_movemask_epi8(_mm_cmpeq_epi8(rises, _mm_setzero_si128())) != 0xffff;
        const bool falling = _mm_movemask_epi8(_mm_cmpeq_epi8(falls, _mm_setzero_si128())) != 0xffff;
        if (rising && falling) {
            m_searchable = false;
            break;
        }
        // The bytes stay within 0..255, so a monotonic table has at most
        // 255 steps.
        quint16 sorted[255];
        int steps = 0;
        for (int k = 1; k < 65536; k += 16) {
            const __m128i now = _mm_loadu_si128(reinterpret_cast<const __m128i*>(high + k));
            const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(high + k - 1));
            for (int changed = ~_mm_movemask_epi8(_mm_cmpeq_epi8(now, before)) & 0xffff; changed;
                 changed &= changed - 1) {
                const int at = k + __builtin_ctz(unsigned(changed));
                if (at > 65535)
                    break;
                for (int n = std::abs(int(high[at]) - int(high[at - 1])); n > 0; --n)
                    sorted[steps++] = quint16(at - 1);
            }
        }
        std::fill(sorted + steps, sorted + 255, quint16(kWidenedMax));
        int next = 0;
        widenedTreeFill(sorted, next, m_steps[r], 1);
        m_falling[r] = falling;
        m_stepBase[r] = quint16(falling ? high[0] + 256 : high[0] - 256);
    }
}

bool WidenedMatrixTables::apply(quint32* pixels, qint64 count, Kernel kernel) const
{
    const bool avx2 = simd::has(simd::Level::Avx2);
    const bool avx512 = simd::has(simd::Level::Avx512Vbmi);
    const bool vector = CLabbyConversion::s_nSIMDVersion > 1;
    const bool searched = vector && avx512 && m_searchable;
    const bool gathered = vector && avx2;
    if ((kernel == Kernel::Searched && !searched) || (kernel == Kernel::Gathered && !gathered))
        return false;
    if (kernel == Kernel::Automatic)
        kernel = searched ? Kernel::Searched : gathered ? Kernel::Gathered : Kernel::PerPixel;
    if (kernel == Kernel::Searched) {
        widenedApplySearched(m_samples, m_matrix, m_steps, m_stepBase, m_falling, m_highStride ? 3 : 1, pixels, count);
        return true;
    }
    const quint8* high[3] = {m_high.data(), m_high.data() + m_highStride, m_high.data() + 2 * m_highStride};
    qint64 i = kernel == Kernel::Gathered ? widenedApplyAvx2(m_linear[1], m_matrix, high, pixels, count) : 0;
    const auto& terms = m_terms[vector ? 1 : 0];
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 scaleOut = _mm_set1_ps(float(kWidenedMax));
    for (; i < count; ++i) {
        const quint32 pixel = pixels[i];
        // Lane r is output row r's sum in the routine's order of additions
        // (the build makes no fused multiply-adds).
        const __m128 y = _mm_add_ps(_mm_add_ps(_mm_load_ps(terms[0][(pixel >> 16) & 0xff]),
                                               _mm_load_ps(terms[1][(pixel >> 8) & 0xff])),
                                    _mm_load_ps(terms[2][pixel & 0xff]));
        alignas(16) int k[4];
        if (vector) {
            // Clamped to [0, 1], scaled, rounded to nearest even.
            _mm_store_si128(reinterpret_cast<__m128i*>(k),
                            _mm_cvtps_epi32(_mm_mul_ps(_mm_min_ps(_mm_max_ps(y, zero), one), scaleOut)));
        } else {
            alignas(16) float sums[4];
            _mm_store_ps(sums, y);
            for (int r = 0; r < 3; ++r)
                k[r] = widenedScalarRound(sums[r]);
        }
        pixels[i] = (pixel & 0xff000000u) | (quint32(high[0][k[0]]) << 16) | (quint32(high[1][k[1]]) << 8)
                    | quint32(high[2][k[2]]);
    }
    return true;
}
