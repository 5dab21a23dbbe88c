#include "color/WidenedMatrixTables.h"

#include "color/CLabbyConversion.h"

#include <emmintrin.h>
#include <immintrin.h>

#include <algorithm>
#include <cmath>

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
        const quint16* table = outTables > 0 ? widenedTableOf(out, outTables, r) : nullptr;
        for (int k = 0; k < 65536; ++k)
            m_high[size_t(r) * kWidenedTable + size_t(k)] = quint8((table ? table[k] : k) >> 8);
    }
}

void WidenedMatrixTables::apply(quint32* pixels, qint64 count) const
{
    static const bool avx2 = __builtin_cpu_supports("avx2");
    const bool vector = CLabbyConversion::s_nSIMDVersion > 1;
    const quint8* high[3] = {m_high.data(), m_high.data() + m_highStride, m_high.data() + 2 * m_highStride};
    qint64 i = vector && avx2 ? widenedApplyAvx2(m_linear[1], m_matrix, high, pixels, count) : 0;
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
}
