// Resampling of the first three channels of 16-bit images: area averaging in
// integer fixed point for reductions, cubic convolution for enlargements.
#include "image/BImage.h"

#include "core/base/Processors.h"
#include "core/base/SimdLevel.h"

#include "tasks/threads/ResourceManager.h"
#include "tasks/threads/TMResource.h"

#include <QDebug>

#include <emmintrin.h>
#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <thread>
#include <vector>

namespace {

constexpr int kChannels = 3;
// Output columns the bicubic scaler filters at a time; its memory stays a
// few rows of this width however wide the output.
constexpr int kBand = 16384;
// The cubic convolution parameter.
constexpr float kCubicA = -0.75f;
// Source samples from which a reduction is split over threads.
constexpr qint64 kParallelSamples = 1 << 20;

// Exact x / d for x < 2^28 and 1 <= d <= 2048, by multiplying with a rounded-up
// reciprocal (Granlund and Montgomery): the sums of the area averaging stay
// below 2^27, so the quotient is exact for every value that can occur.
class Divider
{
public:
    explicit Divider(quint32 divisor)
    {
        int log2 = 0;
        while ((1u << log2) < divisor)
            ++log2;
        m_shift = 28 + log2;
        m_multiplier = quint32(((quint64(1) << m_shift) + divisor - 1) / divisor);
        m_vectorMultiplier = _mm_set1_epi32(int(m_multiplier));
        m_vectorShift = _mm_cvtsi32_si128(m_shift);
    }

    quint32 operator()(quint32 x) const { return quint32((quint64(x) * m_multiplier) >> m_shift); }
    quint32 multiplier() const { return m_multiplier; }
    int shift() const { return m_shift; }

    // Four quotients of four 32-bit lanes.
    __m128i divide(__m128i x) const
    {
        const __m128i even = _mm_srl_epi64(_mm_mul_epu32(x, m_vectorMultiplier), m_vectorShift);
        const __m128i odd = _mm_srl_epi64(_mm_mul_epu32(_mm_srli_epi64(x, 32), m_vectorMultiplier), m_vectorShift);
        return _mm_or_si128(even, _mm_slli_epi64(odd, 32));
    }

private:
    int m_shift;
    quint32 m_multiplier;
    __m128i m_vectorMultiplier;
    __m128i m_vectorShift;
};

// Eight 32-bit lanes (two vectors) to eight unsigned 16-bit samples; every
// value is at most 65535, larger ones would saturate.
inline __m128i packUnsigned(__m128i low, __m128i high)
{
    const __m128i bias32 = _mm_set1_epi32(32768);
    const __m128i bias16 = _mm_set1_epi16(-32768);
    return _mm_xor_si128(_mm_packs_epi32(_mm_sub_epi32(low, bias32), _mm_sub_epi32(high, bias32)), bias16);
}

// Eight 16-bit samples times a weight below 2^16, as two vectors of 32-bit
// products.
inline void multiplyWiden(__m128i samples, __m128i weight, __m128i& low, __m128i& high)
{
    const __m128i lo = _mm_mullo_epi16(samples, weight);
    const __m128i hi = _mm_mulhi_epu16(samples, weight);
    low = _mm_unpacklo_epi16(lo, hi);
    high = _mm_unpackhi_epi16(lo, hi);
}

// One source row's share in an output row.
struct Contribution
{
    const quint16* row;
    quint32 weight;
};

// out[i] = min((start + sum of weight * row[offset + i]) / U, 65535) over
// the contributions. The sums stay below 2^27 (the weights of one output row
// add up to U <= 2048), so the order of the additions does not matter.
void reduceRows(quint16* out, const Contribution* parts, int count, qint64 offset, qint64 length, quint32 start,
                const Divider& divide)
{
    const __m128i reset = _mm_set1_epi32(int(start));
    qint64 i = 0;
    // Four vectors of each row at a time: four loads of one row go out
    // together, where one vector per row left the loop waiting on memory.
    for (; i + 32 <= length; i += 32) {
        __m128i sums[8];
        for (__m128i& sum : sums)
            sum = reset;
        for (int c = 0; c < count; ++c) {
            const quint16* row = parts[c].row + offset + i;
            const __m128i weight = _mm_set1_epi16(short(parts[c].weight));
            for (int v = 0; v < 4; ++v) {
                __m128i l, h;
                multiplyWiden(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 8 * v)), weight, l, h);
                sums[2 * v] = _mm_add_epi32(sums[2 * v], l);
                sums[2 * v + 1] = _mm_add_epi32(sums[2 * v + 1], h);
            }
        }
        for (int v = 0; v < 4; ++v)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8 * v),
                             packUnsigned(divide.divide(sums[2 * v]), divide.divide(sums[2 * v + 1])));
    }
    for (; i + 8 <= length; i += 8) {
        __m128i low = reset, high = reset;
        for (int c = 0; c < count; ++c) {
            __m128i l, h;
            multiplyWiden(_mm_loadu_si128(reinterpret_cast<const __m128i*>(parts[c].row + offset + i)),
                          _mm_set1_epi16(short(parts[c].weight)), l, h);
            low = _mm_add_epi32(low, l);
            high = _mm_add_epi32(high, h);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), packUnsigned(divide.divide(low), divide.divide(high)));
    }
    for (; i < length; ++i) {
        quint32 sum = start;
        for (int c = 0; c < count; ++c)
            sum += parts[c].weight * parts[c].row[offset + i];
        out[i] = quint16(std::min<quint32>(divide(sum), 65535));
    }
}

// reduceRows with 256-bit vectors, the same sums and quotients: the unpacks
// and the pack work within each 128-bit half, so the samples come out in
// their order. The last samples short of 64 go through reduceRows.
__attribute__((target("avx2"))) inline __m256i divideAvx2(__m256i x, __m256i multiplier, __m128i shift)
{
    const __m256i even = _mm256_srl_epi64(_mm256_mul_epu32(x, multiplier), shift);
    const __m256i odd = _mm256_srl_epi64(_mm256_mul_epu32(_mm256_srli_epi64(x, 32), multiplier), shift);
    return _mm256_or_si256(even, _mm256_slli_epi64(odd, 32));
}

// How far ahead in each source row reduceRowsAvx2 asks for the next cache
// lines: the six or seven rows of one output row are read side by side,
// 128 bytes of each in turn, which the processor's own prefetch follows
// poorly; asked 512 bytes ahead, eight threads took about 15 % less
// processor time for the same pixels.
constexpr qint64 kPrefetchAhead = 256;

__attribute__((target("avx2"))) void reduceRowsAvx2(quint16* out, const Contribution* parts, int count, qint64 offset,
                                                    qint64 length, quint32 start, const Divider& divide)
{
    const __m256i reset = _mm256_set1_epi32(int(start));
    const __m256i multiplier = _mm256_set1_epi32(int(divide.multiplier()));
    const __m128i shift = _mm_cvtsi32_si128(divide.shift());
    const __m256i bias32 = _mm256_set1_epi32(32768);
    const __m256i bias16 = _mm256_set1_epi16(-32768);
    qint64 i = 0;
    for (; i + 64 <= length; i += 64) {
        __m256i sums[8];
        for (__m256i& sum : sums)
            sum = reset;
        for (int c = 0; c < count; ++c) {
            const quint16* row = parts[c].row + offset + i;
            _mm_prefetch(reinterpret_cast<const char*>(row + kPrefetchAhead), _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char*>(row + kPrefetchAhead + 32), _MM_HINT_T0);
            const __m256i weight = _mm256_set1_epi16(short(parts[c].weight));
            // Unrolled, so that the eight sums stay in registers (a loop
            // over v kept them on the stack, a store and a load per add).
#pragma GCC unroll 4
            for (int v = 0; v < 4; ++v) {
                const __m256i samples = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 16 * v));
                const __m256i lo = _mm256_mullo_epi16(samples, weight);
                const __m256i hi = _mm256_mulhi_epu16(samples, weight);
                sums[2 * v] = _mm256_add_epi32(sums[2 * v], _mm256_unpacklo_epi16(lo, hi));
                sums[2 * v + 1] = _mm256_add_epi32(sums[2 * v + 1], _mm256_unpackhi_epi16(lo, hi));
            }
        }
        for (int v = 0; v < 4; ++v) {
            const __m256i low = _mm256_sub_epi32(divideAvx2(sums[2 * v], multiplier, shift), bias32);
            const __m256i high = _mm256_sub_epi32(divideAvx2(sums[2 * v + 1], multiplier, shift), bias32);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + 16 * v),
                                _mm256_xor_si256(_mm256_packs_epi32(low, high), bias16));
        }
    }
    if (i < length)
        reduceRows(out + i, parts, count, offset + i, length - i, start, divide);
}

// An output pixel whose taps are at most eight neighbouring columns, summed
// in one 16-bit multiply-add: the samples are made signed by flipping their
// top bit, and `bias` (the start value plus 32768 times the pixel's weights)
// adds back what that took away.
struct PixelTaps
{
    alignas(16) qint16 weights[8] = {};
    int first = 0;
    quint32 bias = 0;
    bool vector = false;
};

inline quint32 sumTaps(const quint16* in, const PixelTaps& taps)
{
    const __m128i weights = _mm_load_si128(reinterpret_cast<const __m128i*>(taps.weights));
    const __m128i samples = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + taps.first)),
                                          _mm_set1_epi16(-32768));
    __m128i sum = _mm_madd_epi16(samples, weights);
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(1, 0, 3, 2)));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(2, 3, 0, 1)));
    return taps.bias + quint32(_mm_cvtsi128_si32(sum));
}

// sumTaps for eight output pixels at once, divided and limited to 65535 as
// one pixel's sum is: two pixels' taps go through each 256-bit multiply-add,
// and two rounds of pairwise adds leave the even pixels' sums in the low
// half, the odd ones' in the high half, which a permute puts in order.
// Unrolled, so that the four products stay in registers (as a loop they went
// through the stack, a store and a load each before the adds could start).
__attribute__((target("avx2"))) inline __m128i sumTapsAvx2(const quint16* in, const PixelTaps* taps,
                                                           const quint32* bias, __m256i multiplier, __m128i shift)
{
    const __m256i flip = _mm256_set1_epi16(-32768);
    __m256i products[4];
#pragma GCC unroll 4
    for (int j = 0; j < 4; ++j) {
        const PixelTaps& even = taps[2 * j];
        const PixelTaps& odd = taps[2 * j + 1];
        const __m256i samples =
            _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + even.first))),
                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + odd.first)), 1);
        const __m256i weights =
            _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(even.weights))),
                                    _mm_load_si128(reinterpret_cast<const __m128i*>(odd.weights)), 1);
        products[j] = _mm256_madd_epi16(_mm256_xor_si256(samples, flip), weights);
    }
    const __m256i mixed = _mm256_hadd_epi32(_mm256_hadd_epi32(products[0], products[1]),
                                            _mm256_hadd_epi32(products[2], products[3]));
    const __m256i sums = _mm256_add_epi32(_mm256_permutevar8x32_epi32(mixed, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7)),
                                          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bias)));
    const __m256i quotients = _mm256_min_epu32(divideAvx2(sums, multiplier, shift), _mm256_set1_epi32(65535));
    return _mm_packus_epi32(_mm256_castsi256_si128(quotients), _mm256_extracti128_si256(quotients, 1));
}

// `groups` runs of eight pixels one after another, each taking the vector
// sum: one call for the run, so the constants are set up once and the loop
// is not cut by a call per group.
__attribute__((target("avx2"))) void eightPixelGroups(const quint16* in, const PixelTaps* taps, const quint32* bias,
                                                      int groups, const Divider& divide, quint16* out, int outStep)
{
    const __m256i multiplier = _mm256_set1_epi32(int(divide.multiplier()));
    const __m128i shift = _mm_cvtsi32_si128(divide.shift());
    for (int g = 0; g < groups; ++g, taps += 8, bias += 8, out += qint64(8) * outStep) {
        const __m128i values = sumTapsAvx2(in, taps, bias, multiplier, shift);
        if (outStep == 1) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), values);
            continue;
        }
        alignas(16) quint16 lanes[8];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), values);
        for (int p = 0; p < 8; ++p)
            out[qint64(p) * outStep] = lanes[p];
    }
}

bool scalable(const BImage* image, const char* operation)
{
    if (!image || !image->data8 || !image->rowTable || image->bytesPerChannel != 2 || image->numChannels < kChannels) {
        qDebug("%s: needs 16-bit images with three channels", operation);
        return false;
    }
    return true;
}

const BImage* topLevel(const BImage* image)
{
    return image->parent ? image->parent : image;
}

quint16* rowOf(const BImage* image, int row)
{
    return reinterpret_cast<quint16*>(image->rowTable[row]);
}

qint64 channelStep(const BImage* image)
{
    return image->stripeImages.first()->planeBytes / 2;
}

// The contributions of the source columns to each output pixel of one
// reduced row, worked out once per call by walking the fixed-point column
// scale: pixel o is H + sum of weight * column over taps [end[o-1], end[o]).
struct ColumnPlan
{
    std::vector<int> column;
    std::vector<quint32> weight;
    std::vector<int> end;
};

ColumnPlan planColumns(int n, int outputs, quint32 unit, quint32 sx)
{
    ColumnPlan plan;
    plan.column.reserve(size_t(n) + size_t(outputs) + 1);
    plan.weight.reserve(plan.column.capacity());
    quint32 toFill = unit;
    bool needColumn = false;
    int current = 0;
    auto add = [&](int column, quint32 weight) {
        if (current < outputs) {
            plan.column.push_back(column);
            plan.weight.push_back(weight);
        }
    };
    auto store = [&] {
        if (current < outputs && int(plan.end.size()) == current)
            plan.end.push_back(int(plan.column.size()));
    };
    for (int k = 0; k < n; ++k) {
        quint32 left = sx;
        while (left >= toFill) {
            if (needColumn)
                ++current;
            add(k, toFill);
            store();
            left -= toFill;
            toFill = unit;
            needColumn = true;
        }
        if (left > 0) {
            if (needColumn) {
                ++current;
                needColumn = false;
            }
            add(k, left);
            toFill -= left;
        }
    }
    if (toFill > 0 && !needColumn) {
        add(n - 1, toFill);
        store();
    }
    return plan;
}

} // namespace

bool BImage::scale(BImage* source, QRect& rect)
{
    if (!scalable(source, "BImage::scale()") || !scalable(this, "BImage::scale()"))
        return false;
    if (rect.isNull())
        rect = QRect(0, 0, source->width, source->height);
    if (width == source->width && source->width == rect.width() && height == source->height
        && source->height == rect.height())
        return copy(source);
    const float widthRatio = float(width) / float(source->width);
    const float heightRatio = float(height) / float(source->height);
    if (widthRatio < 1.0f || heightRatio < 1.0f) {
        pnmscale(*source, *this, rect);
        return true;
    }
    return cubetile(source, this, rect);
}

void BImage::pnmscale(BImage& source, BImage& destination, QRect& rect)
{
    const TMResource* cpu = ResourceManager::cpu();
    pnmscale(source, destination, rect, cpu ? cpu->maxConcurrent() : 1);
}

void BImage::pnmscale(BImage& source, BImage& destination, QRect& rect, int workers)
{
    if (!scalable(&source, "BImage::pnmscale()") || !scalable(&destination, "BImage::pnmscale()"))
        return;
    int n = rect.width();
    int left = rect.left();
    int top = rect.top();
    int rows = rect.height();
    if (n <= 0) {
        n = source.width;
        left = 0;
        top = 0;
        rows = source.height;
    }
    qDebug("rows %d, Cols %d x,y %d,%d", rows, n, left, top);
    const int outWidth = destination.width;
    const int outHeight = destination.height;
    if (left < 0 || top < 0 || n <= 0 || rows <= 0 || qint64(left) + n > source.width
        || qint64(top) + rows > source.height || outWidth <= 0 || outHeight <= 0) {
        qDebug("BImage::pnmscale(): the rectangle does not lie inside the source");
        return;
    }

    // Fixed-point unit: a multiple of the column count between 1025 and 2048
    // (2048 for wider sources).
    quint32 unit = 2048;
    if (n <= 2048) {
        quint32 g = 4096;
        while (quint64(n) * g > 2048)
            g >>= 1;
        unit = quint32(n) * g;
    }
    const quint32 half = unit / 2;
    const double rowScale = double(outHeight) / rows * unit;
    const double columnScale = double(outWidth) / n * unit;
    const quint32 sy = rowScale >= 4294967295.0 ? 0xFFFFFFFFu : quint32(rowScale);
    const quint32 sx = columnScale >= 4294967295.0 ? 0xFFFFFFFFu : quint32(columnScale);
    if (sy == 0 || sx == 0) {
        // Less than one fixed-point unit per source row or column would never
        // fill an output pixel.
        qDebug("BImage::pnmscale(): cannot reduce %d x %d pixels to %d x %d", n, rows, outWidth, outHeight);
        return;
    }
    const Divider divide(unit);

    // The source row as runs of contiguous samples holding the three
    // channels: one run per plane, or one run of whole pixels.
    const int sourceStep = source.nextPixel16;
    const qint64 sourcePlane = channelStep(&source);
    const bool sourcePlanar = sourceStep == 1;
    const int runs = sourcePlanar ? kChannels : 1;
    const qint64 runLength = sourcePlanar ? n : qint64(n) * sourceStep;
    qint64 runOffset[kChannels];
    for (int k = 0; k < runs; ++k)
        runOffset[k] = sourcePlanar ? left + k * sourcePlane : qint64(left) * sourceStep;
    // Where channel k of column c lies in a row reduced vertically.
    const qint64 tempPixel = sourcePlanar ? 1 : sourceStep;
    const qint64 tempPlane = sourcePlanar ? n : 1;

    const ColumnPlan plan = outWidth == n ? ColumnPlan() : planColumns(n, outWidth, unit, sx);
    const int stored = int(plan.end.size());
    const int outStep = destination.nextPixel16;
    const qint64 outPlane = channelStep(&destination);
    // Pixels of a reduced row of contiguous samples with at most eight taps
    // on neighbouring columns take the vector sum; the reduced row has room
    // for eight samples past its end, so the load never leaves it (the taps
    // past a pixel's own weigh nothing).
    std::vector<PixelTaps> pixelTaps(static_cast<size_t>(stored));
    if (tempPixel == 1) {
        for (int p = 0; p < stored; ++p) {
            const int from = p == 0 ? 0 : plan.end[size_t(p - 1)], to = plan.end[size_t(p)];
            PixelTaps& taps = pixelTaps[size_t(p)];
            taps.first = plan.column[size_t(from)];
            taps.vector = to - from <= 8;
            quint32 total = 0;
            for (int t = from; t < to && taps.vector; ++t) {
                taps.vector = plan.column[size_t(t)] == taps.first + (t - from);
                taps.weights[t - from] = qint16(plan.weight[size_t(t)]);
                total += plan.weight[size_t(t)];
            }
            taps.bias = half + 32768u * total;
        }
    }
    // Eight pixels at a time where all eight take the vector sum, with
    // their biases side by side.
    const bool avx2 = simd::has(simd::Level::Avx2);
    const int groups = avx2 && tempPixel == 1 ? stored / 8 : 0;
    std::vector<quint32> biases(size_t(groups) * 8);
    std::vector<char> groupVector(static_cast<size_t>(groups));
    for (int g = 0; g < groups; ++g) {
        bool all = true;
        for (int p = 8 * g; p < 8 * g + 8; ++p) {
            biases[size_t(p)] = pixelTaps[size_t(p)].bias;
            all = all && pixelTaps[size_t(p)].vector;
        }
        groupVector[size_t(g)] = all;
    }

    // Where each output row starts in the walk down the source rows: every
    // output row begins with the accumulators at `half`, so from these few
    // numbers any band of output rows can be computed on its own, with the
    // same arithmetic as one pass from the top.
    struct RowStart
    {
        int read;
        bool needRow;
        quint32 rowLeft;
    };
    std::vector<RowStart> starts(static_cast<size_t>(outHeight), RowStart{0, true, 0});
    {
        int read = 0;
        bool needRow = true;
        quint32 rowLeft = sy;
        for (int d = 0; d < outHeight; ++d) {
            starts[size_t(d)] = {read, needRow, rowLeft};
            if (outHeight == rows) {
                ++read;
                continue;
            }
            quint32 rowToFill = unit;
            while (rowLeft < rowToFill) {
                if (needRow && read < rows)
                    ++read;
                rowToFill -= rowLeft;
                rowLeft = sy;
                needRow = true;
            }
            if (needRow && read < rows) {
                ++read;
                needRow = false;
            }
            rowLeft -= rowToFill;
            if (rowLeft == 0) {
                rowLeft = sy;
                needRow = true;
            }
        }
    }

    auto band = [&](int first, int last, std::vector<quint16>& temp, std::vector<Contribution>& parts) {
        int read = starts[size_t(first)].read;
        bool needRow = starts[size_t(first)].needRow;
        quint32 rowLeft = starts[size_t(first)].rowLeft;
        quint32 rowToFill = unit;
        const quint16* current = read > 0 ? rowOf(&source, top + read - 1) : nullptr;
        auto readRow = [&] {
            current = rowOf(&source, top + read);
            ++read;
        };

        for (int d = first; d < last; ++d) {
            if (outHeight == rows) {
                readRow();
                for (int j = 0; j < runs; ++j)
                    std::copy_n(current + runOffset[j], runLength, temp.data() + j * runLength);
            } else {
                // The source rows of this output row and their weights, then
                // their weighted sum in one go.
                parts.clear();
                while (rowLeft < rowToFill) {
                    if (needRow && read < rows)
                        readRow();
                    parts.push_back({current, rowLeft});
                    rowToFill -= rowLeft;
                    rowLeft = sy;
                    needRow = true;
                }
                if (needRow && read < rows) {
                    readRow();
                    needRow = false;
                }
                parts.push_back({current, rowToFill});
                for (int j = 0; j < runs; ++j)
                    (avx2 ? reduceRowsAvx2 : reduceRows)(temp.data() + j * runLength, parts.data(), int(parts.size()),
                                                          runOffset[j], runLength, half, divide);
                rowLeft -= rowToFill;
                if (rowLeft == 0) {
                    rowLeft = sy;
                    needRow = true;
                }
                rowToFill = unit;
            }

            quint16* out = rowOf(&destination, d);
            for (int k = 0; k < kChannels; ++k) {
                const quint16* in = temp.data() + k * tempPlane;
                quint16* o = out + k * outPlane;
                if (outWidth == n) {
                    for (int c = 0; c < n; ++c)
                        o[qint64(c) * outStep] = in[c * tempPixel];
                    continue;
                }
                int tap = 0;
                quint16 value = 0;
                for (int p = 0; p < stored; ++p) {
                    if (p % 8 == 0 && p / 8 < groups && groupVector[size_t(p / 8)]) {
                        // The run of groups that all take the vector sum.
                        int run = 1;
                        while (p / 8 + run < groups && groupVector[size_t(p / 8 + run)])
                            ++run;
                        eightPixelGroups(in, pixelTaps.data() + p, biases.data() + p, run, divide,
                                         o + qint64(p) * outStep, outStep);
                        p += 8 * run - 1;
                        tap = plan.end[size_t(p)];
                        value = o[qint64(p) * outStep];
                        continue;
                    }
                    const int end = plan.end[size_t(p)];
                    quint32 sum;
                    if (pixelTaps[size_t(p)].vector) {
                        sum = sumTaps(in, pixelTaps[size_t(p)]);
                        tap = end;
                    } else {
                        sum = half;
                        for (; tap < end; ++tap)
                            sum += plan.weight[size_t(tap)] * in[plan.column[size_t(tap)] * tempPixel];
                    }
                    value = quint16(std::min<quint32>(divide(sum), 65535));
                    o[qint64(p) * outStep] = value;
                }
                // The truncated column scale can leave the last pixels of a
                // wide source unfilled: they repeat the last one.
                for (int p = stored; p < outWidth; ++p)
                    o[qint64(p) * outStep] = value;
            }
        }
    };

    // Small images (tiles, thumbnails) are not worth a thread, and threads
    // beyond the processors the process may use would only wait for one.
    // The rows go in bands of a few rows, each taken by whichever thread is
    // free: a thread that a busy machine takes off its processor holds up
    // its one band, not a whole share of the image, while the others take
    // the rest. So the threads a busy machine runs less cost no processor
    // time over one thread's (beside a load of three times the processors,
    // eight threads took the processor time of one, in half its wall time),
    // and their count is not cut for it.
    const qint64 samples = qint64(rows) * n;
    const int threads =
        samples < kParallelSamples ? 1 : std::clamp(std::min(workers, processors::usable()), 1, outHeight);
    constexpr int kBandsPerThread = 8;
    const int bandRows = std::max(1, outHeight / (threads * kBandsPerThread));
    const int bandCount = (outHeight + bandRows - 1) / bandRows;
    std::atomic<int> nextBand{0};
    const auto takeBands = [&] {
        // One reduced row and one list of contributions per thread, not per band.
        std::vector<quint16> temp(size_t(runs * runLength + 8));
        std::vector<Contribution> parts;
        for (int b = nextBand.fetch_add(1); b < bandCount; b = nextBand.fetch_add(1))
            band(b * bandRows, std::min(outHeight, (b + 1) * bandRows), temp, parts);
    };
    std::vector<std::thread> helpers;
    helpers.reserve(size_t(threads - 1));
    for (int t = 1; t < threads; ++t)
        helpers.emplace_back(takeBands);
    takeBands();
    for (std::thread& helper : helpers)
        helper.join();
}

bool cubetile(BImage* sourceImage, BImage* destinationImage, QRect rect)
{
    if (!scalable(sourceImage, "cubetile()") || !scalable(destinationImage, "cubetile()"))
        return false;
    const BImage* source = topLevel(sourceImage);
    const BImage* destination = topLevel(destinationImage);

    int x1 = rect.left();
    int y1 = rect.top();
    int w = rect.width();
    int h = rect.height();
    if (rect.right() < rect.left() || rect.bottom() < rect.top()) {
        x1 = 0;
        y1 = 0;
        w = source->width;
        h = source->height;
    }
    const int outWidth = destination->width;
    const int outHeight = destination->height;
    if (outWidth <= 0 || outHeight <= 0)
        return true;
    // Taps reach one pixel before and two after the rectangle.
    const int pad = source->padColumns;
    if (x1 < 0 || y1 < 0 || w <= 0 || h <= 0 || qint64(x1) + w > source->width || qint64(y1) + h > source->height
        || x1 - 1 < -pad || y1 - 1 < -pad || qint64(x1) + w + 2 > qint64(source->width) + pad
        || qint64(y1) + h + 2 > qint64(source->height) + pad) {
        qDebug("cubetile(): the rectangle and a border of 2 around it must lie inside the source");
        return false;
    }

    // Weights from the exact fraction of each output position.
    auto weights = [](qint64 index, qint64 sourceSize, qint64 outSize, qint8* out) {
        const float t = float((index * sourceSize) % outSize) / float(outSize);
        const float a = kCubicA;
        const float w0 = a * t * t * t - 2 * a * t * t + a * t;
        const float w1 = (a + 2) * t * t * t - (a + 3) * t * t + 1;
        const float w2 = (2 * a + 3) * t * t - (a + 2) * t * t * t - a * t;
        const float w3 = a * t * t - a * t * t * t;
        out[0] = qint8(w0 * 64.0f);
        out[1] = qint8(w1 * 64.0f);
        out[2] = qint8(w2 * 64.0f);
        out[3] = qint8(w3 * 64.0f);
    };
    // The source position of each output index and the fraction used for its
    // weights both come from the exact product index * sourceSize / outSize.
    // (A running single-precision sum of the step drifts below whole numbers,
    // which would pair the weights of one position with the taps of another.)
    auto positions = [](int count, int sourceSize, int outSize, std::vector<int>& out) {
        out.resize(size_t(count));
        for (int i = 0; i < count; ++i)
            out[size_t(i)] = int(qint64(i) * sourceSize / outSize);
    };

    std::vector<int> columnPos;
    std::vector<int> rowPos;
    positions(outWidth, w, outWidth, columnPos);
    positions(outHeight, h, outHeight, rowPos);
    std::vector<qint8> columnWeights(size_t(outWidth) * 4);
    for (int i = 0; i < outWidth; ++i)
        weights(i, w, outWidth, &columnWeights[size_t(i) * 4]);

    const int sourceStep = source->nextPixel16;
    const qint64 sourcePlane = channelStep(source);
    const qint64 rowWords = source->rowBytes / 2;
    const int outStep = destination->nextPixel16;
    const qint64 outPlane = channelStep(destination);
    auto sourceRow = [&](int row) -> const quint16* {
        if (row < 0)
            return rowOf(source, 0) + qint64(row) * rowWords;
        if (row >= source->height)
            return rowOf(source, source->height - 1) + qint64(row - source->height + 1) * rowWords;
        return rowOf(source, row);
    };

    const int bandWidth = std::min(outWidth, kBand);
    // Four filtered source rows per channel, slot = row & 3.
    std::vector<qint32> ring(size_t(4) * kChannels * bandWidth);
    int slotRow[4];

    for (int band0 = 0; band0 < outWidth; band0 += kBand) {
        const int columns = std::min(kBand, outWidth - band0);
        auto filterRow = [&](int row, int slot) {
            const quint16* in = sourceRow(row);
            for (int k = 0; k < kChannels; ++k) {
                const quint16* base = in + k * sourcePlane;
                qint32* out = &ring[(size_t(slot) * kChannels + k) * bandWidth];
                for (int i = 0; i < columns; ++i) {
                    const int column = band0 + i;
                    const qint8* cw = &columnWeights[size_t(column) * 4];
                    const quint16* tap = base + qint64(x1 + columnPos[size_t(column)] - 1) * sourceStep;
                    qint32 sum = cw[0] * qint32(tap[0]) + cw[1] * qint32(tap[sourceStep])
                                 + cw[2] * qint32(tap[2 * sourceStep]) + cw[3] * qint32(tap[3 * sourceStep]);
                    out[i] = std::clamp(sum, 0, 65535 * 64);
                }
            }
        };
        std::fill(std::begin(slotRow), std::end(slotRow), INT_MIN);
        for (int j = 0; j < outHeight; ++j) {
            const int q = rowPos[size_t(j)];
            for (int t = 0; t < 4; ++t) {
                const int row = y1 + q - 1 + t;
                const int slot = row & 3;
                if (slotRow[slot] != row) {
                    filterRow(row, slot);
                    slotRow[slot] = row;
                }
            }
            qint8 rw[4];
            weights(j, h, outHeight, rw);
            const bool plain = rw[0] == 0 && rw[1] == 64 && rw[2] == 0 && rw[3] == 0;
            quint16* outRow = rowOf(destination, j) + qint64(band0) * outStep;
            for (int k = 0; k < kChannels; ++k) {
                const qint32* f[4];
                for (int t = 0; t < 4; ++t)
                    f[t] = &ring[(size_t((y1 + q - 1 + t) & 3) * kChannels + k) * bandWidth];
                quint16* o = outRow + k * outPlane;
                if (plain) {
                    for (int i = 0; i < columns; ++i)
                        o[qint64(i) * outStep] = quint16(f[1][i] >> 6);
                    continue;
                }
                for (int i = 0; i < columns; ++i) {
                    const qint32 sum = rw[0] * f[0][i] + rw[1] * f[1][i] + rw[2] * f[2][i] + rw[3] * f[3][i];
                    o[qint64(i) * outStep] = quint16(std::clamp(sum >> 12, 0, 65535));
                }
            }
        }
    }
    return true;
}
