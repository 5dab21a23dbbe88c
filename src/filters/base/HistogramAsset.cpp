#include "filters/base/HistogramAsset.h"

#include "cameras/base/CameraReader.h"
#include "core/base/BError.h"
#include "color/CGammaLut.h"
#include "color/ICCManager.h"
#include "color/ICCProfile.h"
#include "color/SLabbyParam.h"
#include "core/base/SimdLevel.h"
#include "filters/base/CameraReaderSource.h"
#include "image/BImage.h"
#include "image/CSIMDUtils.h"
#include "pipe/engine/Darodere.h"
#include "pipe/engine/ImagePipeline.h"
#include "pipe/engine/PipeSettings.h"
#include "pipe/engine/StackTile.h"
#include "pipe/engine/TileStack.h"
#include "tasks/threads/AutoUser.h"
#include "tasks/memory/CachingAllocator.h"
#include "tasks/memory/MemoryManager.h"
#include "tasks/threads/TMWaitList.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

int HistogramAssetData::m_snSIMDVersion = CSIMDUtils::getSIMDVersion();
bool HistogramAssetData::s_wideVectors = simd::has(simd::Level::Avx2);
Allocator* HistogramAsset::s_allocator = nullptr;

namespace {

const bool s_histogramAllocatorRegistered = [] {
    MemoryManager::registerAllocator([]() -> Allocator* {
        return new CachingAllocator(&HistogramAsset::s_allocator, 8, 8, 12, false, QStringLiteral("Histogram"));
    });
    return true;
}();

inline const quint16* row16(BImage* image, int k, int y)
{
    return reinterpret_cast<const quint16*>(image->origin8 + qint64(y) * image->rowBytes
                                            + qint64(k) * image->planeBytes);
}

// Row y of plane k counted from the buffer's first (pad) sample.
inline quint16* bufferRow(BImage* image, int k, int y)
{
    return reinterpret_cast<quint16*>(image->origin8 + qint64(y - image->padRows) * image->rowBytes
                                      + qint64(k) * image->planeBytes - qint64(image->padColumns) * 2);
}

int threshold(float percent, quint32 total)
{
    return int(double(percent * float(total)) * 0.01);
}

inline quint16 level(quint16 v, int black, float scale)
{
    const float mapped = std::min(std::max((float(v) - float(black)) * scale, 0.0f), 65535.0f);
    return quint16(std::lrint(mapped));
}

} // namespace

void HistogramAssetData::clear()
{
    std::memset(counts, 0, sizeof(counts));
    total = 0;
    for (int k = 0; k < 4; ++k) {
        minimum[k] = 0x10000;
        maximum[k] = 0;
        peak[k] = 0;
    }
}

namespace {

// What one tile's tabulation needs, and the extremes it keeps in registers.
struct TabulateState
{
    quint32 max;
    int s;
    int binShift;
    const quint16* encode;
    // The encoding table behind one spare entry (see frontPadded), or null.
    const quint16* padded;
    const double* weights;
    // Counts of the tile in two sets (the eight-pixel loop sends its lower
    // and upper four lanes to different sets, so runs of equal bins in flat
    // areas do not wait on each other's increments). Bins 256 to 271 take
    // the samples that are not counted, one per lane of the widest loop for
    // the same reason, so the loops have no branch on them.
    enum { kSpare = 256, kBins = kSpare + 16 };
    quint32 bins[4][2][kBins];
    quint32 low[4];
    quint32 high[4];
    // Extremes of the eight-pixel loop, 16 bits unsigned.
    __m128i lowV[4];
    __m128i highV[4];
    bool vectorUsed;
};

// Unsigned 16-bit minimum and maximum with SSE2 only.
inline __m128i minU16(__m128i a, __m128i b)
{
    return _mm_sub_epi16(a, _mm_subs_epu16(a, b));
}

inline __m128i maxU16(__m128i a, __m128i b)
{
    return _mm_add_epi16(b, _mm_subs_epu16(a, b));
}

// 0.299 e0 + 0.587 e1 + 0.114 e2 in doubles, truncated, for four pixels.
inline __m128i luminance4(__m128i e0, __m128i e1, __m128i e2)
{
    auto half = [&](__m128i a, __m128i b, __m128i c) {
        const __m128d sum = _mm_add_pd(_mm_add_pd(_mm_mul_pd(_mm_set1_pd(0.299), _mm_cvtepi32_pd(a)),
                                                  _mm_mul_pd(_mm_set1_pd(0.587), _mm_cvtepi32_pd(b))),
                                       _mm_mul_pd(_mm_set1_pd(0.114), _mm_cvtepi32_pd(c)));
        return _mm_cvttpd_epi32(sum);
    };
    const __m128i lowPair = half(e0, e1, e2);
    const __m128i highPair = half(_mm_srli_si128(e0, 8), _mm_srli_si128(e1, 8), _mm_srli_si128(e2, 8));
    return _mm_unpacklo_epi64(lowPair, highPair);
}

// Eight table entries, the indices taken apart in general registers: the
// vector word extracts and inserts would all queue on one shuffle port.
inline __m128i lookup8(const quint16* table, __m128i index)
{
    const quint64 lower = quint64(_mm_cvtsi128_si64(index));
    const quint64 upper = quint64(_mm_cvtsi128_si64(_mm_unpackhi_epi64(index, index)));
    auto four = [table](quint64 i) {
        return quint64(table[i & 0xFFFF]) | quint64(table[(i >> 16) & 0xFFFF]) << 16
               | quint64(table[(i >> 32) & 0xFFFF]) << 32 | quint64(table[i >> 48]) << 48;
    };
    return _mm_unpacklo_epi64(_mm_cvtsi64_si128(qint64(four(lower))), _mm_cvtsi64_si128(qint64(four(upper))));
}

// Eight sRGB-encoded lookups of one plane: samples above the depth's range
// read the table's last entry.
inline __m128i encode8(const quint16* encode, __m128i c, __m128i shiftCount, __m128i limit)
{
    const __m128i flip = _mm_set1_epi16(short(0x8000));
    const __m128i over = _mm_cmpgt_epi16(_mm_xor_si128(c, flip), limit);
    return lookup8(encode, _mm_or_si128(_mm_sll_epi16(c, shiftCount), over));
}

// The encoded path eight pixels at a time; returns the first column left
// for the scalar loop. The extremes gather in t.lowV/t.highV.
int tabulateEncoded8(TabulateState& t, const quint16* p0, const quint16* p1, const quint16* p2, int width)
{
    const __m128i shiftCount = _mm_cvtsi32_si128(t.s);
    const __m128i binCount = _mm_cvtsi32_si128(t.binShift);
    const __m128i flip = _mm_set1_epi16(short(0x8000));
    const __m128i limit = _mm_xor_si128(_mm_set1_epi16(short(65535u >> t.s)), flip);
    const __m128i max = _mm_set1_epi16(short(t.max));
    const __m128i top = _mm_set1_epi16(255);
    const __m128i spare = _mm_setr_epi16(TabulateState::kSpare, TabulateState::kSpare + 1, TabulateState::kSpare + 2,
                                         TabulateState::kSpare + 3, TabulateState::kSpare + 4,
                                         TabulateState::kSpare + 5, TabulateState::kSpare + 6,
                                         TabulateState::kSpare + 7);
    const __m128i zero = _mm_setzero_si128();
    auto bins = [&](__m128i v, __m128i counted) {
        const __m128i b = minU16(_mm_srl_epi16(v, binCount), top);
        return _mm_or_si128(_mm_and_si128(counted, b), _mm_andnot_si128(counted, spare));
    };
    alignas(16) quint16 index[4][8];
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        const __m128i c0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p0 + x));
        const __m128i c1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p1 + x));
        const __m128i c2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p2 + x));
        const __m128i e0 = encode8(t.encode, c0, shiftCount, limit);
        const __m128i e1 = encode8(t.encode, c1, shiftCount, limit);
        const __m128i e2 = encode8(t.encode, c2, shiftCount, limit);
        const __m128i luminanceLow
            = luminance4(_mm_unpacklo_epi16(e0, zero), _mm_unpacklo_epi16(e1, zero), _mm_unpacklo_epi16(e2, zero));
        const __m128i luminanceHigh
            = luminance4(_mm_unpackhi_epi16(e0, zero), _mm_unpackhi_epi16(e1, zero), _mm_unpackhi_epi16(e2, zero));
        // The luminance is at most 65535: pack it back to 16 bits unsigned.
        const __m128i luminance32Low = _mm_srl_epi32(luminanceLow, shiftCount);
        const __m128i luminance32High = _mm_srl_epi32(luminanceHigh, shiftCount);
        const __m128i luminance = _mm_xor_si128(
            _mm_packs_epi32(_mm_sub_epi32(luminance32Low, _mm_set1_epi32(0x8000)),
                            _mm_sub_epi32(luminance32High, _mm_set1_epi32(0x8000))),
            flip);
        const __m128i v0 = _mm_srl_epi16(e0, shiftCount);
        const __m128i v1 = _mm_srl_epi16(e1, shiftCount);
        const __m128i v2 = _mm_srl_epi16(e2, shiftCount);
        t.lowV[0] = minU16(t.lowV[0], v0), t.highV[0] = maxU16(t.highV[0], v0);
        t.lowV[1] = minU16(t.lowV[1], v1), t.highV[1] = maxU16(t.highV[1], v1);
        t.lowV[2] = minU16(t.lowV[2], v2), t.highV[2] = maxU16(t.highV[2], v2);
        t.lowV[3] = minU16(t.lowV[3], luminance), t.highV[3] = maxU16(t.highV[3], luminance);
        // A sample is counted when it is within the depth's range.
        const __m128i all = _mm_set1_epi16(-1);
        _mm_store_si128(reinterpret_cast<__m128i*>(index[0]), bins(v0, _mm_cmpeq_epi16(_mm_subs_epu16(c0, max), zero)));
        _mm_store_si128(reinterpret_cast<__m128i*>(index[1]), bins(v1, _mm_cmpeq_epi16(_mm_subs_epu16(c1, max), zero)));
        _mm_store_si128(reinterpret_cast<__m128i*>(index[2]), bins(v2, _mm_cmpeq_epi16(_mm_subs_epu16(c2, max), zero)));
        _mm_store_si128(reinterpret_cast<__m128i*>(index[3]), bins(luminance, all));
        for (int k = 0; k < 4; ++k) {
            quint32* const lowerLanes = t.bins[k][0];
            quint32* const upperLanes = t.bins[k][1];
            const quint16* const i = index[k];
            ++lowerLanes[i[0]], ++lowerLanes[i[1]], ++lowerLanes[i[2]], ++lowerLanes[i[3]];
            ++upperLanes[i[4]], ++upperLanes[i[5]], ++upperLanes[i[6]], ++upperLanes[i[7]];
        }
    }
    if (x > 0)
        t.vectorUsed = true;
    return x;
}

// The 65536-entry encoding table behind one spare entry: the 32-bit word at
// entry i of the copy holds the table's entry i - 1 and, in its upper half,
// entry i, so a gather of words reads any index without leaving the copy and
// without a mask (a masked gather is markedly slower). Made once, for the
// sRGB table the histogram encodes with; null for any other.
const quint16* frontPadded(const quint16* encode)
{
    static const quint16* const source = encode;
    static const std::vector<quint16> padded = [encode] {
        std::vector<quint16> copy(65537);
        copy[0] = encode[0];
        std::copy(encode, encode + 65536, copy.begin() + 1);
        return copy;
    }();
    return encode == source ? padded.data() : nullptr;
}

// The encoded path sixteen pixels at a time with AVX2, for processors that
// have it: the same per-pixel operations as the eight-pixel loop (table
// lookups, the luminance in doubles multiplied and added in the same order,
// truncation), so the counts and extremes are identical. Returns the first
// column left for the narrower loops.
// Eight sRGB-encoded lookups of one plane from 32-bit table indices, as
// 32-bit values, from the front-padded table.
__attribute__((target("avx2"))) inline __m256i encode8Wide(const quint16* padded, __m256i index)
{
    return _mm256_srli_epi32(_mm256_i32gather_epi32(reinterpret_cast<const int*>(padded), index, 2), 16);
}

// Sixteen encoded samples of one plane: pixels 0-7 and 8-15 in 32 bits.
// Samples above the depth's range read the table's last entry.
__attribute__((target("avx2"))) inline void encode16(const quint16* padded, __m256i c, __m128i shiftCount,
                                                     __m256i limit, __m256i& lower, __m256i& upper)
{
    const __m256i flip = _mm256_set1_epi16(short(0x8000));
    const __m256i over = _mm256_cmpgt_epi16(_mm256_xor_si256(c, flip), limit);
    const __m256i index = _mm256_or_si256(_mm256_sll_epi16(c, shiftCount), over);
    lower = encode8Wide(padded, _mm256_cvtepu16_epi32(_mm256_castsi256_si128(index)));
    upper = encode8Wide(padded, _mm256_cvtepu16_epi32(_mm256_extracti128_si256(index, 1)));
}

// Pixels 0-7 and 8-15 in 32 bits back to sixteen 16-bit samples in order.
__attribute__((target("avx2"))) inline __m256i pack16(__m256i lower, __m256i upper)
{
    return _mm256_permute4x64_epi64(_mm256_packus_epi32(lower, upper), _MM_SHUFFLE(3, 1, 2, 0));
}

// 0.299 e0 + 0.587 e1 + 0.114 e2 in doubles, truncated, for four pixels.
__attribute__((target("avx2"))) inline __m128i luminance4Wide(__m128i e0, __m128i e1, __m128i e2)
{
    const __m256d sum = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(0.299), _mm256_cvtepi32_pd(e0)),
                                                    _mm256_mul_pd(_mm256_set1_pd(0.587), _mm256_cvtepi32_pd(e1))),
                                      _mm256_mul_pd(_mm256_set1_pd(0.114), _mm256_cvtepi32_pd(e2)));
    return _mm256_cvttpd_epi32(sum);
}

// The luminance of eight pixels in 32 bits, shifted down by the depth's
// shift: at most 65535, so it stays exact in the 32-bit result.
__attribute__((target("avx2"))) inline __m256i luminance8Wide(__m256i e0, __m256i e1, __m256i e2,
                                                              __m128i shiftCount)
{
    const __m128i low = luminance4Wide(_mm256_castsi256_si128(e0), _mm256_castsi256_si128(e1),
                                       _mm256_castsi256_si128(e2));
    const __m128i high = luminance4Wide(_mm256_extracti128_si256(e0, 1), _mm256_extracti128_si256(e1, 1),
                                        _mm256_extracti128_si256(e2, 1));
    return _mm256_srl_epi32(_mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1), shiftCount);
}

__attribute__((target("avx2"))) inline __m256i bins16(__m256i v, __m256i counted, __m128i binCount)
{
    const __m256i spare = _mm256_setr_epi16(
        TabulateState::kSpare, TabulateState::kSpare + 1, TabulateState::kSpare + 2, TabulateState::kSpare + 3,
        TabulateState::kSpare + 4, TabulateState::kSpare + 5, TabulateState::kSpare + 6, TabulateState::kSpare + 7,
        TabulateState::kSpare + 8, TabulateState::kSpare + 9, TabulateState::kSpare + 10, TabulateState::kSpare + 11,
        TabulateState::kSpare + 12, TabulateState::kSpare + 13, TabulateState::kSpare + 14, TabulateState::kSpare + 15);
    const __m256i b = _mm256_min_epu16(_mm256_srl_epi16(v, binCount), _mm256_set1_epi16(255));
    return _mm256_blendv_epi8(spare, b, counted);
}

__attribute__((target("avx2"))) int tabulateEncoded16(TabulateState& t, const quint16* p0, const quint16* p1,
                                                      const quint16* p2, int width)
{
    if (width < 16)
        return 0;
    const __m128i shiftCount = _mm_cvtsi32_si128(t.s);
    const __m128i binCount = _mm_cvtsi32_si128(t.binShift);
    const __m256i flip = _mm256_set1_epi16(short(0x8000));
    const __m256i limit = _mm256_xor_si256(_mm256_set1_epi16(short(65535u >> t.s)), flip);
    const __m256i max = _mm256_set1_epi16(short(t.max));
    const __m256i zero = _mm256_setzero_si256();
    __m256i low[4], high[4];
    for (int k = 0; k < 4; ++k) {
        low[k] = _mm256_broadcastsi128_si256(t.lowV[k]);
        high[k] = _mm256_broadcastsi128_si256(t.highV[k]);
    }
    alignas(32) quint16 index[4][16];
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        const __m256i c0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p0 + x));
        const __m256i c1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p1 + x));
        const __m256i c2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p2 + x));
        __m256i e0Lower, e0Upper, e1Lower, e1Upper, e2Lower, e2Upper;
        encode16(t.padded, c0, shiftCount, limit, e0Lower, e0Upper);
        encode16(t.padded, c1, shiftCount, limit, e1Lower, e1Upper);
        encode16(t.padded, c2, shiftCount, limit, e2Lower, e2Upper);
        const __m256i luminance = pack16(luminance8Wide(e0Lower, e1Lower, e2Lower, shiftCount),
                                         luminance8Wide(e0Upper, e1Upper, e2Upper, shiftCount));
        const __m256i e0 = pack16(e0Lower, e0Upper);
        const __m256i e1 = pack16(e1Lower, e1Upper);
        const __m256i e2 = pack16(e2Lower, e2Upper);
        const __m256i v0 = _mm256_srl_epi16(e0, shiftCount);
        const __m256i v1 = _mm256_srl_epi16(e1, shiftCount);
        const __m256i v2 = _mm256_srl_epi16(e2, shiftCount);
        low[0] = _mm256_min_epu16(low[0], v0), high[0] = _mm256_max_epu16(high[0], v0);
        low[1] = _mm256_min_epu16(low[1], v1), high[1] = _mm256_max_epu16(high[1], v1);
        low[2] = _mm256_min_epu16(low[2], v2), high[2] = _mm256_max_epu16(high[2], v2);
        low[3] = _mm256_min_epu16(low[3], luminance), high[3] = _mm256_max_epu16(high[3], luminance);
        // A sample is counted when it is within the depth's range.
        _mm256_store_si256(reinterpret_cast<__m256i*>(index[0]),
                           bins16(v0, _mm256_cmpeq_epi16(_mm256_subs_epu16(c0, max), zero), binCount));
        _mm256_store_si256(reinterpret_cast<__m256i*>(index[1]),
                           bins16(v1, _mm256_cmpeq_epi16(_mm256_subs_epu16(c1, max), zero), binCount));
        _mm256_store_si256(reinterpret_cast<__m256i*>(index[2]),
                           bins16(v2, _mm256_cmpeq_epi16(_mm256_subs_epu16(c2, max), zero), binCount));
        _mm256_store_si256(reinterpret_cast<__m256i*>(index[3]),
                           bins16(luminance, _mm256_set1_epi16(-1), binCount));
        // Lanes 0-3 and 8-11 count in the first set, 4-7 and 12-15 in the
        // second.
        for (int k = 0; k < 4; ++k) {
            quint32* const first = t.bins[k][0];
            quint32* const second = t.bins[k][1];
            const quint16* const i = index[k];
            ++first[i[0]], ++first[i[1]], ++first[i[2]], ++first[i[3]];
            ++second[i[4]], ++second[i[5]], ++second[i[6]], ++second[i[7]];
            ++first[i[8]], ++first[i[9]], ++first[i[10]], ++first[i[11]];
            ++second[i[12]], ++second[i[13]], ++second[i[14]], ++second[i[15]];
        }
    }
    for (int k = 0; k < 4; ++k) {
        t.lowV[k] = _mm_min_epu16(_mm256_castsi256_si128(low[k]), _mm256_extracti128_si256(low[k], 1));
        t.highV[k] = _mm_max_epu16(_mm256_castsi256_si128(high[k]), _mm256_extracti128_si256(high[k], 1));
    }
    t.vectorUsed = true;
    return x;
}

// Folds the vector extremes into the scalar ones; a tile too narrow for the
// vector loop keeps the empty extremes 0x10000 and 0 as they are.
void foldExtremes(TabulateState& t)
{
    alignas(16) quint16 lows[8], highs[8];
    if (!t.vectorUsed)
        return;
    for (int k = 0; k < 4; ++k) {
        _mm_store_si128(reinterpret_cast<__m128i*>(lows), t.lowV[k]);
        _mm_store_si128(reinterpret_cast<__m128i*>(highs), t.highV[k]);
        for (int i = 0; i < 8; ++i) {
            t.low[k] = std::min<quint32>(t.low[k], lows[i]);
            t.high[k] = std::max<quint32>(t.high[k], highs[i]);
        }
    }
}

template <bool Linear> void tabulateRows(TabulateState& t, BImage* image, QSize size)
{
    const quint32 max = t.max;
    const int s = t.s;
    const int binShift = t.binShift;
    const quint16* const encode = t.encode;
    const double w0 = t.weights[0], w1 = t.weights[1], w2 = t.weights[2];
    quint32 low0 = t.low[0], low1 = t.low[1], low2 = t.low[2], low3 = t.low[3];
    quint32 high0 = t.high[0], high1 = t.high[1], high2 = t.high[2], high3 = t.high[3];
    quint32* const bins0 = t.bins[0][0];
    quint32* const bins1 = t.bins[1][0];
    quint32* const bins2 = t.bins[2][0];
    quint32* const bins3 = t.bins[3][0];
    auto bin = [binShift](quint32 value, bool counted) {
        return counted ? std::min(value >> binShift, 255u) : quint32(TabulateState::kSpare);
    };
    for (int y = 0; y < size.height(); ++y) {
        const quint16* p0 = row16(image, 0, y);
        const quint16* p1 = row16(image, 1, y);
        const quint16* p2 = row16(image, 2, y);
        int x = 0;
        if (!Linear) {
            if (HistogramAssetData::s_wideVectors && t.padded)
                x = tabulateEncoded16(t, p0, p1, p2, size.width());
            x += tabulateEncoded8(t, p0 + x, p1 + x, p2 + x, size.width() - x);
        }
        for (; x < size.width(); ++x) {
            const quint32 c0 = p0[x], c1 = p1[x], c2 = p2[x];
            quint32 v0, v1, v2, luminance;
            bool luminanceCounted = true;
            if (Linear) {
                v0 = std::min(c0, max);
                v1 = std::min(c1, max);
                v2 = std::min(c2, max);
                const qint64 l = qint64(w0 * v0 + w1 * v1 + w2 * v2);
                luminanceCounted = l <= qint64(max);
                luminance = quint32(std::min<qint64>(std::max<qint64>(l, 0), max));
            } else {
                const quint32 e0 = encode[std::min(c0 << s, 65535u)];
                const quint32 e1 = encode[std::min(c1 << s, 65535u)];
                const quint32 e2 = encode[std::min(c2 << s, 65535u)];
                luminance = quint32(0.299 * e0 + 0.587 * e1 + 0.114 * e2) >> s;
                v0 = e0 >> s;
                v1 = e1 >> s;
                v2 = e2 >> s;
            }
            low0 = std::min(low0, v0);
            high0 = std::max(high0, v0);
            low1 = std::min(low1, v1);
            high1 = std::max(high1, v1);
            low2 = std::min(low2, v2);
            high2 = std::max(high2, v2);
            low3 = std::min(low3, luminance);
            high3 = std::max(high3, luminance);
            ++bins0[bin(v0, c0 <= max)];
            ++bins1[bin(v1, c1 <= max)];
            ++bins2[bin(v2, c2 <= max)];
            ++bins3[bin(luminance, luminanceCounted)];
        }
    }
    if (!Linear)
        foldExtremes(t);
    low0 = std::min(low0, t.low[0]), low1 = std::min(low1, t.low[1]);
    low2 = std::min(low2, t.low[2]), low3 = std::min(low3, t.low[3]);
    high0 = std::max(high0, t.high[0]), high1 = std::max(high1, t.high[1]);
    high2 = std::max(high2, t.high[2]), high3 = std::max(high3, t.high[3]);
    t.low[0] = low0, t.low[1] = low1, t.low[2] = low2, t.low[3] = low3;
    t.high[0] = high0, t.high[1] = high1, t.high[2] = high2, t.high[3] = high3;
}

} // namespace

void HistogramAssetData::tabulateLinear(BImage* image, QSize size)
{
    if (!image)
        return;
    if (size.width() == 0 && size.height() == 0)
        size = QSize(image->width, image->height);
    if (size.width() < 0 || size.height() < 0)
        return;
    TabulateState t;
    t.max = (1u << bits) - 1;
    t.s = 16 - bits;
    t.binShift = shift;
    t.encode = nullptr;
    t.padded = nullptr;
    t.weights = weights;
    if (!linear) {
        CGammaLut* lut = Darodere::sRgbLut();
        t.encode = lut ? lut->encodingTable() : nullptr;
        if (!t.encode)
            return;
        t.padded = frontPadded(t.encode);
    }
    std::memset(t.bins, 0, sizeof(t.bins));
    for (int k = 0; k < 4; ++k) {
        t.low[k] = minimum[k];
        t.high[k] = maximum[k];
        t.lowV[k] = _mm_set1_epi16(-1);
        t.highV[k] = _mm_setzero_si128();
    }
    t.vectorUsed = false;
    if (linear)
        tabulateRows<true>(t, image, size);
    else
        tabulateRows<false>(t, image, size);
    // Counts only grow, so the peaks are taken once at the end.
    for (int k = 0; k < 4; ++k) {
        minimum[k] = t.low[k];
        maximum[k] = t.high[k];
        for (int b = 0; b < 256; ++b) {
            counts[k][b] += t.bins[k][0][b] + t.bins[k][1][b];
            peak[k] = std::max(peak[k], counts[k][b]);
        }
    }
    total += quint32(size.width()) * quint32(size.height());
}

int HistogramAssetData::calculatedInLow(float percent) const
{
    const int limit = threshold(percent, total);
    if (limit == 0)
        return 0;
    qint64 sum = 0;
    for (int bin = 0; bin < 256; ++bin) {
        sum += counts[kLuminance][bin];
        if (sum > limit)
            return bin << shift;
    }
    return 0;
}

int HistogramAssetData::calculatedInHigh(float percent) const
{
    const int whitest = (256 << shift) - 1;
    const int limit = threshold(percent, total);
    if (limit == 0)
        return whitest;
    qint64 sum = 0;
    for (int bin = 255; bin >= 0; --bin) {
        sum += counts[kLuminance][bin];
        if (sum > limit)
            return ((bin + 1) << shift) - 1;
    }
    return whitest;
}

void HistogramAssetData::apply(BImage* image, QSize size, float lowPercent, float highPercent) const
{
    int black = calculatedInLow(lowPercent);
    int white = calculatedInHigh(highPercent);
    if (!linear) {
        CGammaLut* lut = Darodere::sRgbLut();
        const quint16* decode = lut ? lut->linearisingTable() : nullptr;
        if (decode) {
            const int s = 16 - bits;
            black = decode[std::min(black << s, 65535)] >> s;
            white = decode[std::min(white << s, 65535)] >> s;
        }
    }
    applyDataSIMD(image, size, black, white, bits);
}

void HistogramAssetData::applyData(BImage* image, QSize size, int black, int white, int bits)
{
    // Levels that would divide by zero or invert leave the tile as it is.
    if (!image || white <= black)
        return;
    const float scale = float((1 << bits) - 1) / float(white - black);
    for (int k = 0; k < 3 && k < image->numChannels; ++k)
        for (int y = 0; y < size.height(); ++y) {
            quint16* row = bufferRow(image, k, y);
            for (int x = 0; x < size.width(); ++x)
                row[x] = level(row[x], black, scale);
        }
}

void HistogramAssetData::applyDataSIMD(BImage* image, QSize size, int black, int white, int bits)
{
    if (m_snSIMDVersion <= 0) {
        applyData(image, size, black, white, bits);
        return;
    }
    if (!image || white <= black)
        return;
    const float scale = float((1 << bits) - 1) / float(white - black);
    const __m128 vBlack = _mm_set1_ps(float(black));
    const __m128 vScale = _mm_set1_ps(scale);
    const __m128 vZero = _mm_setzero_ps();
    const __m128 vTop = _mm_set1_ps(65535.0f);
    const __m128i vHalfRange = _mm_set1_epi32(32768);
    const __m128i vBias = _mm_set1_epi16(short(0x8000));
    const __m128i vZeroI = _mm_setzero_si128();
    // (v - black) * scale, clamped and rounded to nearest; packed through
    // the signed range, as SSE2 has no unsigned 32-to-16 pack.
    auto convert = [&](__m128i wide) {
        __m128 f = _mm_mul_ps(_mm_sub_ps(_mm_cvtepi32_ps(wide), vBlack), vScale);
        f = _mm_min_ps(_mm_max_ps(f, vZero), vTop);
        return _mm_sub_epi32(_mm_cvtps_epi32(f), vHalfRange);
    };
    for (int k = 0; k < 3 && k < image->numChannels; ++k)
        for (int y = 0; y < size.height(); ++y) {
            quint16* row = bufferRow(image, k, y);
            int x = 0;
            for (; x + 8 <= size.width(); x += 8) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
                const __m128i low = convert(_mm_unpacklo_epi16(v, vZeroI));
                const __m128i high = convert(_mm_unpackhi_epi16(v, vZeroI));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x),
                                 _mm_xor_si128(_mm_packs_epi32(low, high), vBias));
            }
            for (; x < size.width(); ++x)
                row[x] = level(row[x], black, scale);
        }
}

// ---------------------------------------------------------------- asset

HistogramAsset::HistogramAsset(PipeVersion* version, int step, int mip)
    : Asset(version ? version->asset() : BaseAssetPtr(), s_allocator), m_version(version)
{
    m_mip = unsigned(mip) > 4u ? 4 : mip;
    m_stack = AssetPtr<TileStack>(version ? version->tileStack(m_mip, true) : BaseAssetPtr());
    m_stageCount = m_stack ? m_stack->pipeline().count() : 0;
    m_step = step < 0 || step >= m_stageCount ? m_stageCount : step;
    if (m_stack) {
        const QVector<QSize>& sizes = m_stack->steps().stepSizes;
        const QSize size = m_step < sizes.size() ? sizes[m_step] : m_stack->size();
        m_rect = QRect(0, 0, size.width(), size.height());
    }
}

HistogramAsset::~HistogramAsset()
{
    releaseTiles();
}

void HistogramAsset::setStep(int step)
{
    step = std::min(std::max(step, 0), m_stageCount);
    if (step == m_step)
        return;
    m_step = step;
    m_valid.store(false);
}

void HistogramAsset::releaseTiles()
{
    for (const AssetPtr<StackTile>& tile : m_tiles)
        tile->removeDependent(this);
    m_tiles.clear();
}

TMReturnStatus HistogramAsset::run()
{
    QMutexLocker lock(assetLock());
    auto finish = [this](int error) {
        TMWaitList* own = waitList();
        own->lock();
        own->setError(error);
        return TMReturnStatus(TMReturnStatus::Done, own);
    };
    const int woken = lastWaitError();
    if (woken != 0 && woken != StackTile::eStale) {
        releaseTiles();
        return finish(woken);
    }
    if (!m_stack)
        return finish(BError::eNullStack);
    AutoUser user;
    for (const BaseAssetPtr& asset : {m_version->asset(), m_version->masterAsset(), m_version->cameraReader()})
        if (asset)
            StackTile::waitValid(asset.get(), user);
    const ImagePipeline& pipeline = m_stack->pipeline();
    const int rawStep = pipeline.step(QStringLiteral("CameraRgbToWorkingspace_Raw"));
    const int autoLevelStep = pipeline.step(QStringLiteral("AutoLevel"));
    const BaseAssetPtr readerAsset = m_version->cameraReader();
    auto* source = dynamic_cast<CameraReaderSource*>(readerAsset.get());
    CameraReader* reader = source ? source->cameraReader() : nullptr;
    const int oldBits = data.bits;
    const bool oldLinear = data.linear;
    if (m_step < rawStep && reader && reader->dataFormat != 2) {
        data.bits = 14;
        data.shift = 6;
        BString name = reader->getCameraProfileNew(0);
        QSharedPointer<ICCProfile> profile = ICCManager::instance()->getProfile(name, nullptr, eLittleCms);
        SLabbyParam* param = profile ? profile->rgbToXyzParam() : nullptr;
        if (param)
            for (int k = 0; k < 3; ++k)
                data.weights[k] = param->rgbToXyz[1][k];
    } else {
        data.bits = 16;
        data.shift = 8;
    }
    data.linear = autoLevelStep >= m_step;
    if (data.bits != oldBits || data.linear != oldLinear)
        data.clear();
    if (m_tiles.isEmpty()) {
        m_tiles = m_stack->tilesIn(m_rect, m_step >= m_stageCount ? -1 : m_step);
        for (const AssetPtr<StackTile>& tile : m_tiles) {
            tile->addDependent(this, 1000);
            tile->waitRedispatch()->unlock();
        }
    }
    for (const AssetPtr<StackTile>& tile : m_tiles)
        StackTile::waitValid(tile.get(), user);
    data.clear();
    for (const AssetPtr<StackTile>& tile : m_tiles)
        data.tabulateLinear(tile->image(), m_stack->activeSize(tile->column(), tile->row(), tile->step()));
    releaseTiles();
    m_valid.store(true);
    allocator()->touchAsset(this);
    return finish(0);
}
