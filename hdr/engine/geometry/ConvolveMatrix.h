// Convolution of interleaved 8- and 16-bit images with a kernel of doubles:
// a full M × N kernel with an anchor, or one M-tap kernel applied along the
// rows and then the columns. The kernel becomes whole-number weights over a
// divisor when that loses little precision, the accumulator is the narrowest
// integer type that cannot overflow (floating point otherwise), the image is
// extended beyond its borders by an edge rule, and results are clamped.
//
// KernelSourceIterator supplies the sliding window of source rows: each row
// enters the window once, converted to the accumulator's element type, split
// into one buffer per channel and extended left and right, so the inner
// loops run over contiguous arrays without edge tests.
//
// Output rows are worked in fixed bands of rows on the row threads; every
// row is computed from the source alone, so the result is the same for any
// thread count.
#pragma once

#include "engine/base/BaseData.h"
#include "engine/base/DataRowIterator.h"
#include "engine/base/EngineCheck.h"
#include "engine/base/HDRGeometry.h"
#include "primitives/RowThreads.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

namespace HDREngine {

// Element types of the window rows (the code also fixes the element size).
// Rows are converted only for the signed 16-, 32- and 64-bit integers and
// the two floating-point types.
enum EJType {
    JType8u = 1,
    JType8s = 2,
    JType16u = 3,
    JType16s = 4,
    JType32u = 5,
    JType32s = 6,
    JType32f = 7,
    JType64u = 8,
    JType64s = 9,
    JType64f = 10
};

// Source coordinates outside the image: wrap around, repeat the nearest
// border pixel, or take a constant colour.
enum EEdgeMode { EdgeWrap = 0, EdgeReplicate = 1, EdgeConstant = 2 };

// Handed down to Attach, which takes every channel of the source whatever
// the value; the callers pass the RGB set.
enum EJChannelSet { JChannelsRGB = 6 };

inline int jTypeElementSize(EJType type)
{
    switch (type) {
    case JType8u:
    case JType8s:
        return 1;
    case JType16u:
    case JType16s:
        return 2;
    case JType32u:
    case JType32s:
    case JType32f:
        return 4;
    case JType64u:
    case JType64s:
    case JType64f:
        return 8;
    }
    return 0;
}

template <typename S>
class KernelSourceIterator
{
    using Sample = std::remove_const_t<S>;
    static_assert(std::is_same<Sample, unsigned char>::value || std::is_same<Sample, unsigned short>::value,
                  "8 or 16-bit samples");

public:
    // Requires 0 ≤ anchorX < kernelWidth and 0 ≤ anchorY < kernelHeight.
    KernelSourceIterator(EJType type, int kernelWidth, int kernelHeight, int anchorX, int anchorY, EEdgeMode edgeMode,
                         unsigned long edgeValue)
        : m_eType(type),
          m_iElementSize(static_cast<std::uint8_t>(jTypeElementSize(type))),
          m_iKernelW(kernelWidth),
          m_iKernelH(kernelHeight),
          m_iAnchorX(anchorX),
          m_iAnchorY(anchorY),
          m_eEdgeMode(edgeMode),
          m_uEdgeValue(edgeValue)
    {
        HDR_ENGINE_CHECK(anchorX >= 0 && anchorX < kernelWidth && anchorY >= 0 && anchorY < kernelHeight,
                         "anchor inside the kernel");
        m_pLeftMargin.reset(new unsigned char[std::size_t(m_iAnchorX) * 8 + 8]());
        m_pRightMargin.reset(new unsigned char[std::size_t(m_iKernelW - m_iAnchorX) * 8 + 8]());
    }
    ~KernelSourceIterator() { Detach(); }

    KernelSourceIterator(KernelSourceIterator const&) = delete;
    KernelSourceIterator& operator=(KernelSourceIterator const&) = delete;

    // Binds the source and loads the window of output row 0; false (nothing
    // bound) for a source without channels.
    bool Attach(BaseData<S> const* source, EJChannelSet channelSet)
    {
        (void)channelSet;
        Detach();
        m_poSource = source;
        m_iSourcePixelSize = source->format();
        HDR_ENGINE_CHECK(m_iSourcePixelSize != 0, "m_iSourcePixelSize != 0");
        m_iRowC = 0;
        for (int i = 0; i < source->colorCount(); ++i) {
            HDR_ENGINE_CHECK(m_iRowC < 4, "m_iRowC < 4");
            m_iChannels[i] = i;
            m_iChannelOffsets[i] = i;
            m_iRowC = i + 1;
        }
        for (int k = 0; k < 3; ++k) {
            m_edgeColour8[k] = static_cast<unsigned char>((m_uEdgeValue >> (8 * k)) & 0xFF);
            m_edgeColour16[k] = static_cast<unsigned short>(m_edgeColour8[k] * 257);
        }
        m_edgeColour8[3] = 0;
        m_edgeColour16[3] = 0;
        if (m_iRowC == 0) {
            m_poSource = nullptr;
            return false;
        }
        m_iRowW = m_iKernelW + source->width() - 1;
        m_iRowH = m_iKernelH;
        // Each row buffer padded to 64 bytes so that rows start aligned.
        m_rowBytes = (std::size_t(m_iRowW) * m_iElementSize + 63) & ~std::size_t(63);
        m_rowBlock.reset(new unsigned char[m_rowBytes * std::size_t(m_iRowH) * std::size_t(m_iRowC) + 64]);
        unsigned char* base = m_rowBlock.get();
        base += (64 - reinterpret_cast<std::uintptr_t>(base) % 64) % 64;
        m_pRows.assign(std::size_t(m_iRowH) * std::size_t(m_iRowC), nullptr);
        for (std::size_t i = 0; i < m_pRows.size(); ++i)
            m_pRows[i] = base + i * m_rowBytes;
        m_pConstRow.reset(new unsigned char[std::size_t(m_iSourcePixelSize) * std::size_t(m_iRowW)]());
        if (m_eEdgeMode == EdgeConstant) {
            Sample* row = reinterpret_cast<Sample*>(m_pConstRow.get());
            const int channels = m_iSourcePixelSize / int(sizeof(Sample));
            for (int p = 0; p < m_iRowW; ++p)
                for (int c = 0; c < channels; ++c)
                    row[p * channels + c] = edgeSample(c);
        }
        return StartAt(0);
    }

    // Releases the window; nothing happens when no source is bound.
    void Detach()
    {
        if (!m_poSource)
            return;
        m_pRows.clear();
        m_rowBlock.reset();
        m_pConstRow.reset();
        m_poSource = nullptr;
        m_iRowC = 0;
        m_iRowW = 0;
        m_iRowH = 0;
        m_iCurChannel = 0;
    }

    // Loads the window of output row `row` (the row threads start a band of
    // rows there).
    bool StartAt(int row)
    {
        HDR_ENGINE_CHECK(m_poSource != nullptr, "m_poSource!=NULLPTR");
        m_iCurRow = row;
        for (int r = 0; r < m_iRowH; ++r)
            loadRow(r, row + r - m_iAnchorY);
        return true;
    }

    // Moves the window one row down; false once the current row reaches the
    // source height.
    bool Next()
    {
        HDR_ENGINE_CHECK(m_poSource != nullptr, "m_poSource!=NULLPTR");
        if (++m_iCurRow >= m_poSource->height())
            return false;
        std::rotate(m_pRows.begin(), m_pRows.begin() + m_iRowC, m_pRows.end());
        loadRow(m_iRowH - 1, m_iCurRow + m_iRowH - 1 - m_iAnchorY);
        return true;
    }

    // Window row `slot` from source row `y` (before the edge rule).
    void LoadRow16(int slot, int y) { loadRow(slot, y); }
    void LoadRow8(int slot, int y) { loadRow(slot, y); }

    // Converts `count` pixels of `samples` into window row `slot` of every
    // channel, from element `offset` on.
    void CopyData16(int slot, int offset, int count, Sample const* samples) { copyData(slot, offset, count, samples); }
    void CopyData8(int slot, int offset, int count, Sample const* samples) { copyData(slot, offset, count, samples); }

    // Element x of window row y of the current channel.
    void* operator()(int y, int x) const
    {
        HDR_ENGINE_CHECK(y >= 0 && y < m_iRowH, "y >= 0 && y < m_iRowH");
        HDR_ENGINE_CHECK(x >= 0 && x < m_iRowW, "x >= 0 && x < m_iRowW");
        return m_pRows[std::size_t(y) * std::size_t(m_iRowC) + std::size_t(m_iCurChannel)] +
               std::size_t(x) * m_iElementSize;
    }

    // Taken only while a source is bound and for 0 ≤ channel < channel count.
    void SelectChannel(int channel)
    {
        if (m_poSource && channel >= 0 && channel < m_iRowC)
            m_iCurChannel = channel;
    }

    // The whole window row y of channel c, for loops that checked their
    // extent against rowWidth().
    template <typename E>
    E const* row(int y, int c) const
    {
        HDR_ENGINE_CHECK(sizeof(E) == m_iElementSize, "element type of the window");
        HDR_ENGINE_CHECK(y >= 0 && y < m_iRowH && c >= 0 && c < m_iRowC, "y >= 0 && y < m_iRowH");
        return reinterpret_cast<E const*>(m_pRows[std::size_t(y) * std::size_t(m_iRowC) + std::size_t(c)]);
    }

    int currentRow() const { return m_iCurRow; }
    int currentChannel() const { return m_iCurChannel; }
    int channelCount() const { return m_iRowC; }
    int rowWidth() const { return m_iRowW; }
    int rowCount() const { return m_iRowH; }

private:
    Sample edgeSample(int channel) const
    {
        if (channel >= 3)
            return 0;
        return sizeof(Sample) == 2 ? Sample(m_edgeColour16[channel]) : Sample(m_edgeColour8[channel]);
    }

    static int wrapCoordinate(int v, int size)
    {
        if (v >= size)
            return v % size;
        if (v < 0)
            return size - ((-v - 1) % size) - 1;
        return v;
    }

    void loadRow(int slot, int y)
    {
        HDR_ENGINE_CHECK(m_poSource != nullptr, "m_poSource!=NULLPTR");
        const int height = m_poSource->height();
        const int width = m_poSource->width();
        const int channels = m_iSourcePixelSize / int(sizeof(Sample));
        if (m_eEdgeMode == EdgeReplicate) {
            y = std::clamp(y, 0, height - 1);
        } else if (m_eEdgeMode == EdgeWrap) {
            y = wrapCoordinate(y, height);
        } else if (y < 0 || y >= height) {
            copyData(slot, 0, m_iRowW, reinterpret_cast<Sample const*>(m_pConstRow.get()));
            return;
        }
        Sample const* samples = DataRowIterator<S>(*m_poSource, y, 0).checkedSpan(width * channels);
        Sample* left = reinterpret_cast<Sample*>(m_pLeftMargin.get());
        Sample* right = reinterpret_cast<Sample*>(m_pRightMargin.get());
        const int rightCount = m_iKernelW - m_iAnchorX - 1;
        for (int p = 0; p < m_iAnchorX; ++p)
            for (int c = 0; c < channels; ++c) {
                Sample v;
                if (m_eEdgeMode == EdgeReplicate)
                    v = samples[c];
                else if (m_eEdgeMode == EdgeWrap)
                    v = samples[wrapCoordinate(p - m_iAnchorX, width) * channels + c];
                else
                    v = edgeSample(c);
                left[p * channels + c] = v;
            }
        for (int p = 0; p < rightCount; ++p)
            for (int c = 0; c < channels; ++c) {
                Sample v;
                if (m_eEdgeMode == EdgeReplicate)
                    v = samples[(width - 1) * channels + c];
                else if (m_eEdgeMode == EdgeWrap)
                    v = samples[wrapCoordinate(width + p, width) * channels + c];
                else
                    v = edgeSample(c);
                right[p * channels + c] = v;
            }
        copyData(slot, 0, m_iAnchorX, left);
        copyData(slot, m_iAnchorX, width, samples);
        copyData(slot, m_iAnchorX + width, rightCount, right);
    }

    template <typename E>
    void convert(int slot, int offset, int count, Sample const* samples, int step)
    {
        for (int ch = 0; ch < m_iRowC; ++ch) {
            E* out = reinterpret_cast<E*>(m_pRows[std::size_t(slot) * std::size_t(m_iRowC) + std::size_t(ch)]) + offset;
            Sample const* in = samples + m_iChannelOffsets[ch];
            for (int k = 0; k < count; ++k)
                out[k] = static_cast<E>(in[std::ptrdiff_t(k) * step]);
        }
    }

    void copyData(int slot, int offset, int count, Sample const* samples)
    {
        if (count <= 0)
            return;
        HDR_ENGINE_CHECK(slot >= 0 && slot < m_iRowH, "y >= 0 && y < m_iRowH");
        HDR_ENGINE_CHECK(offset >= 0 && offset + count <= m_iRowW, "x >= 0 && x < m_iRowW");
        const int step = m_iSourcePixelSize / int(sizeof(Sample));
        switch (m_eType) {
        case JType16s:
            convert<std::int16_t>(slot, offset, count, samples, step);
            break;
        case JType32s:
            convert<std::int32_t>(slot, offset, count, samples, step);
            break;
        case JType32f:
            convert<float>(slot, offset, count, samples, step);
            break;
        case JType64s:
            convert<std::int64_t>(slot, offset, count, samples, step);
            break;
        case JType64f:
            convert<double>(slot, offset, count, samples, step);
            break;
        default:
            break;
        }
    }

    EJType m_eType;
    std::uint8_t m_iElementSize;
    int m_iKernelW;
    int m_iKernelH;
    int m_iRowC = 0;
    int m_iRowW = 0;
    int m_iRowH = 0;
    int m_iCurRow = 0;
    int m_iCurChannel = 0;
    int m_iAnchorX;
    int m_iAnchorY;
    std::unique_ptr<unsigned char[]> m_pLeftMargin;
    std::unique_ptr<unsigned char[]> m_pRightMargin;
    EEdgeMode m_eEdgeMode;
    std::vector<unsigned char*> m_pRows;
    std::unique_ptr<unsigned char[]> m_rowBlock;
    std::size_t m_rowBytes = 0;
    BaseData<S> const* m_poSource = nullptr;
    unsigned long m_uEdgeValue;
    unsigned char m_edgeColour8[4] = {0, 0, 0, 0};
    unsigned short m_edgeColour16[4] = {0, 0, 0, 0};
    int m_iChannels[4] = {0, 0, 0, 0};
    int m_iChannelOffsets[4] = {0, 0, 0, 0};
    std::unique_ptr<unsigned char[]> m_pConstRow;
    int m_iSourcePixelSize = 0;
};

namespace ConvolveDetail {

// acc[x] += weight · line[x] for x < width (the vector width chosen at run
// time).
void accumulateRow(std::int16_t* acc, std::int16_t const* line, std::int16_t weight, int width);
void accumulateRow(std::int32_t* acc, std::int32_t const* line, std::int32_t weight, int width);
void accumulateRow(float* acc, float const* line, float weight, int width);

// acc[x] /= divisor, truncating toward zero for integers (a shift for
// powers of two).
template <typename K>
void divideRow(K* acc, int width, K divisor)
{
    if constexpr (std::is_floating_point<K>::value) {
        for (int x = 0; x < width; ++x)
            acc[x] = acc[x] / divisor;
    } else {
        const int d = divisor;
        if (d > 0 && (d & (d - 1)) == 0) {
            int shift = 0;
            while ((1 << shift) != d)
                ++shift;
            const int mask = d - 1;
            for (int x = 0; x < width; ++x) {
                const int v = acc[x];
                acc[x] = K((v + ((v >> 31) & mask)) >> shift);
            }
        } else {
            for (int x = 0; x < width; ++x)
                acc[x] = K(int(acc[x]) / d);
        }
    }
}

} // namespace ConvolveDetail

// The kernel as the workers run it: whole-number (or, on the float path,
// real) weights, the divisor, the bias in sample units and the row type.
struct ConvolveKernelPlan
{
    EJType type;
    std::vector<double> weights;
    double divisor;
    int bias;
};

// A kernel and its settings; T is the destination's sample type. The same
// object may filter any number of image pairs.
template <typename T>
class ConvolveMatrix
{
    static_assert(std::is_same<T, unsigned char>::value || std::is_same<T, unsigned short>::value,
                  "8 or 16-bit samples");

public:
    static constexpr int FullScale = std::is_same<T, unsigned short>::value ? 65535 : 255;

    ConvolveMatrix() = default;
    // The separable form: n taps anchored at the centre.
    ConvolveMatrix(double const* taps, int n, double divisor, double bias, EEdgeMode edgeMode, EJChannelSet channelSet,
                   double tolerance)
        : kernelHeight(0),
          divisor(divisor),
          edgeMode(edgeMode),
          channelSet(channelSet),
          bias(bias),
          tolerance(tolerance)
    {
        HDR_ENGINE_CHECK(n > 0, "n > 0");
        kernel.assign(taps, taps + n);
        kernelWidth = n;
    }

    // Filters the whole of `source` into `destination`; false (nothing
    // written) when their sizes differ or the source has no channels.
    template <typename S>
    bool operator()(BaseData<T>& destination, BaseData<S> const& source) const
    {
        if (std::max(0, destination.height()) != std::max(0, source.height()) ||
            std::max(0, destination.width()) != std::max(0, source.width()))
            return false;
        const HDRRect<int> all = {0, 0, source.width(), source.height()};
        if (kernelHeight != 0)
            return convolveMatrix32_MxN(destination, source, kernel.data(), kernelWidth, kernelHeight, divisor, anchorX,
                                        anchorY, bias, tolerance, edgeMode, edgeValue, channelSet, &all);
        return convolveMatrix32_M(destination, source, kernel.data(), kernelWidth, divisor, bias, tolerance, edgeMode,
                                  edgeValue, channelSet, &all);
    }

    // The weights, divisor, bias and accumulator of an M × N kernel (N = 0:
    // an M-tap separable kernel).
    static ConvolveKernelPlan plan(double const* taps, int M, int N, double divisor, int anchorX, int anchorY,
                                   double bias, double tolerance)
    {
        const bool separable = N == 0;
        const int count = separable ? M : M * N;
        const int centre = separable ? M / 2 : anchorX + M * anchorY;
        ConvolveKernelPlan p;
        p.bias = int(std::round(bias * FullScale));
        if (std::abs(divisor) < 1e-6)
            divisor = 1;
        double fraction = 0;
        for (int i = 0; i < count; ++i)
            fraction += std::abs(taps[i] - std::trunc(taps[i]));
        p.weights.resize(std::size_t(count));
        if (std::abs(fraction / divisor) > tolerance) {
            double sum = 0;
            for (int i = 0; i < count; ++i)
                sum += p.weights[std::size_t(i)] = std::round(256 / divisor * taps[i]);
            const double residue = 256 - sum;
            if (residue / 256 > tolerance) {
                for (int i = 0; i < count; ++i)
                    p.weights[std::size_t(i)] = taps[i] / divisor;
                p.divisor = 1;
                p.type = JType32f;
                return p;
            }
            p.weights[std::size_t(centre)] += residue;
            p.divisor = 256;
        } else {
            double sum = 0;
            for (int i = 0; i < count; ++i)
                sum += p.weights[std::size_t(i)] = std::round(taps[i]);
            p.divisor = std::round(divisor);
            if (p.divisor == 0)
                p.divisor = divisor < 0 ? -1 : 1;
            if (separable)
                p.weights[std::size_t(centre)] += p.divisor - sum;
        }
        double positive = 0, negative = 0;
        for (double w : p.weights)
            (w > 0 ? positive : negative) += w;
        const double range = double(FullScale) * std::max(positive, -negative);
        if (FullScale == 255 && range <= 32768)
            p.type = JType16s;
        else if (range <= 2147483648.0)
            p.type = JType32s;
        else
            p.type = JType32f;
        return p;
    }

    // The two-dimensional path over the rows of `rect` (null: every row).
    template <typename S>
    static bool convolveMatrix32_MxN(BaseData<T>& destination, BaseData<S> const& source, double const* taps, int M,
                                     int N, double divisor, int anchorX, int anchorY, double bias, double tolerance,
                                     EEdgeMode edgeMode, unsigned long edgeValue, EJChannelSet channelSet,
                                     HDRRect<int> const* rect)
    {
        const ConvolveKernelPlan p = plan(taps, M, N, divisor, anchorX, anchorY, bias, tolerance);
        switch (p.type) {
        case JType16s:
            return convolveMatrix32_MxNG<std::int16_t>(destination, source, p.type, p.weights.data(), M, N, p.divisor,
                                                       anchorX, anchorY, p.bias, edgeMode, edgeValue, channelSet, rect);
        case JType32s:
            return convolveMatrix32_MxNG<std::int32_t>(destination, source, p.type, p.weights.data(), M, N, p.divisor,
                                                       anchorX, anchorY, p.bias, edgeMode, edgeValue, channelSet, rect);
        default:
            return convolveMatrix32_MxNG<float>(destination, source, p.type, p.weights.data(), M, N, p.divisor, anchorX,
                                                anchorY, p.bias, edgeMode, edgeValue, channelSet, rect);
        }
    }

    // The separable path.
    template <typename S>
    static bool convolveMatrix32_M(BaseData<T>& destination, BaseData<S> const& source, double const* taps, int M,
                                   double divisor, double bias, double tolerance, EEdgeMode edgeMode,
                                   unsigned long edgeValue, EJChannelSet channelSet, HDRRect<int> const* rect)
    {
        const ConvolveKernelPlan p = plan(taps, M, 0, divisor, 0, 0, bias, tolerance);
        switch (p.type) {
        case JType16s:
            return convolveMatrix32_MG<std::int16_t>(destination, source, p.type, p.weights.data(), M, p.divisor,
                                                     p.bias, edgeMode, edgeValue, channelSet, rect);
        case JType32s:
            return convolveMatrix32_MG<std::int32_t>(destination, source, p.type, p.weights.data(), M, p.divisor,
                                                     p.bias, edgeMode, edgeValue, channelSet, rect);
        default:
            return convolveMatrix32_MG<float>(destination, source, p.type, p.weights.data(), M, p.divisor, p.bias,
                                              edgeMode, edgeValue, channelSet, rect);
        }
    }

    // The two-dimensional worker over accumulator K (the row type matches).
    template <typename K, typename S>
    static bool convolveMatrix32_MxNG(BaseData<T>& destination, BaseData<S> const& source, EJType type,
                                      double const* weights, int M, int N, double divisor, int anchorX, int anchorY,
                                      int bias, EEdgeMode edgeMode, unsigned long edgeValue, EJChannelSet channelSet,
                                      HDRRect<int> const* rect)
    {
        int top = 0, bottom = 0;
        if (!prepareRows(destination, source, type, rect, top, bottom))
            return false;
        std::vector<K> w(std::size_t(M) * std::size_t(N));
        for (std::size_t i = 0; i < w.size(); ++i)
            w[i] = K(weights[i]);
        const K kDivisor = K(divisor);
        const bool divide = std::abs(divisor - 1) >= 1e-6 && kDivisor != K(1);
        const int width = source.width();
        return runBands(top, bottom, [&](int first, int last) {
            KernelSourceIterator<S> window(type, M, N, anchorX, anchorY, edgeMode, edgeValue);
            if (!window.Attach(&source, channelSet))
                return;
            window.StartAt(first);
            const int channels = window.channelCount();
            std::vector<K> acc(static_cast<std::size_t>(width));
            for (int y = first; y < last; ++y) {
                if (y > first)
                    window.Next();
                for (int c = 0; c < channels && c < 3; ++c) {
                    std::fill(acc.begin(), acc.end(), K(0));
                    for (int j = 0; j < N; ++j) {
                        K const* line = window.template row<K>(j, c);
                        for (int k = 0; k < M; ++k)
                            accumulate(acc.data(), line + k, w[std::size_t(j) * std::size_t(M) + std::size_t(k)], width);
                    }
                    store(destination, y, c, acc.data(), width, divide, kDivisor, bias);
                }
            }
        });
    }

    // The separable worker: each window row is filtered horizontally once
    // into a ring of M rows, which the vertical taps then combine.
    template <typename K, typename S>
    static bool convolveMatrix32_MG(BaseData<T>& destination, BaseData<S> const& source, EJType type,
                                    double const* weights, int M, double divisor, double bias, EEdgeMode edgeMode,
                                    unsigned long edgeValue, EJChannelSet channelSet, HDRRect<int> const* rect)
    {
        int top = 0, bottom = 0;
        if (!prepareRows(destination, source, type, rect, top, bottom))
            return false;
        std::vector<K> w(static_cast<std::size_t>(M));
        for (int i = 0; i < M; ++i)
            w[std::size_t(i)] = K(weights[i]);
        const K kDivisor = K(divisor);
        const bool divide = std::abs(divisor - 1) >= 1e-6 && kDivisor != K(1);
        const int width = source.width();
        const int iBias = int(std::round(bias));
        return runBands(top, bottom, [&](int first, int last) {
            KernelSourceIterator<S> window(type, M, M, M / 2, M / 2, edgeMode, edgeValue);
            if (!window.Attach(&source, channelSet))
                return;
            window.StartAt(first);
            const int channels = std::min(window.channelCount(), 3);
            std::vector<K> ring(std::size_t(channels) * std::size_t(M) * std::size_t(width));
            std::vector<K> acc(static_cast<std::size_t>(width));
            auto slot = [&](int c, int s) {
                return ring.data() + (std::size_t(c) * std::size_t(M) + std::size_t(s)) * std::size_t(width);
            };
            auto horizontal = [&](int r, K* out, int c) {
                std::fill(out, out + width, K(0));
                K const* line = window.template row<K>(r, c);
                for (int k = 0; k < M; ++k)
                    accumulate(out, line + k, w[std::size_t(k)], width);
                if (divide)
                    ConvolveDetail::divideRow(out, width, kDivisor);
            };
            for (int c = 0; c < channels; ++c)
                for (int r = 0; r + 1 < M; ++r)
                    horizontal(r, slot(c, r), c);
            int s = M - 1;
            for (int y = first; y < last; ++y) {
                if (y > first)
                    window.Next();
                for (int c = 0; c < channels; ++c) {
                    horizontal(M - 1, slot(c, s), c);
                    std::fill(acc.begin(), acc.end(), K(0));
                    for (int j = 0; j < M; ++j)
                        accumulate(acc.data(), slot(c, (s + 1 + j) % M), w[std::size_t(j)], width);
                    store(destination, y, c, acc.data(), width, divide, kDivisor, iBias);
                }
                s = (s + 1) % M;
            }
        });
    }

    // The record, filled by its user.
    std::vector<double> kernel;
    int kernelWidth = 0;
    int kernelHeight = 0;
    double divisor = 1;
    int anchorX = 0;
    int anchorY = 0;
    EEdgeMode edgeMode = EdgeReplicate;
    unsigned long edgeValue = 0;
    EJChannelSet channelSet = JChannelsRGB;
    double bias = 0;
    double tolerance = 0;

private:
    // Rows each band of the row threads works: fixed, so that the bands do
    // not depend on the thread count.
    static constexpr int BandRows = 16;

    template <typename S>
    static bool prepareRows(BaseData<T>& destination, BaseData<S> const& source, EJType type, HDRRect<int> const* rect,
                            int& top, int& bottom)
    {
        if (source.colorCount() < 1)
            return false;
        HDR_ENGINE_CHECK(source.format() != 0, "m_iSourcePixelSize != 0");
        HDR_ENGINE_CHECK(source.colorCount() <= 4, "m_iRowC < 4");
        HDR_ENGINE_CHECK(jTypeElementSize(type) != 0, "element type of the window");
        top = rect ? std::max(0, rect->top) : 0;
        bottom = rect ? std::min(source.height(), rect->bottom) : source.height();
        HDR_ENGINE_CHECK(destination.height() >= bottom && destination.width() >= source.width(),
                         "m_data && data");
        return true;
    }

    template <typename Work>
    static bool runBands(int top, int bottom, Work const& work)
    {
        if (bottom <= top)
            return true;
        const int bands = (bottom - top + BandRows - 1) / BandRows;
        Primitives::forEachRowBand(bands, [&](int firstBand, int lastBand) {
            work(top + firstBand * BandRows, std::min(bottom, top + lastBand * BandRows));
        });
        return true;
    }

    template <typename K>
    static void accumulate(K* acc, K const* line, K weight, int width)
    {
        if (weight == K(0))
            return;
        if (weight == K(1)) {
            for (int x = 0; x < width; ++x)
                acc[x] = K(acc[x] + line[x]);
        } else {
            ConvolveDetail::accumulateRow(acc, line, weight, width);
        }
    }

    // Divides (when asked), adds the bias, clamps and writes channel c of
    // destination row y.
    template <typename K>
    static void store(BaseData<T>& destination, int y, int c, K* acc, int width, bool divide, K kDivisor, int bias)
    {
        T* out = DataRowIterator<T>(destination, y, 0).checkedSpan((width - 1) * 3 + c + 1) + c;
        if (divide)
            ConvolveDetail::divideRow(acc, width, kDivisor);
        for (int x = 0; x < width; ++x) {
            if constexpr (std::is_floating_point<K>::value) {
                float v = acc[x];
                if (bias != 0)
                    v += float(bias);
                out[std::ptrdiff_t(x) * 3] = v < 0 ? T(0) : v > float(FullScale) ? T(FullScale) : T(v);
            } else {
                const int v = int(acc[x]) + bias;
                out[std::ptrdiff_t(x) * 3] = T(v < 0 ? 0 : v > FullScale ? FullScale : v);
            }
        }
    }
};

extern template class KernelSourceIterator<unsigned char>;
extern template class KernelSourceIterator<unsigned char const>;
extern template class KernelSourceIterator<unsigned short>;
extern template class KernelSourceIterator<unsigned short const>;
extern template class ConvolveMatrix<unsigned char>;
extern template class ConvolveMatrix<unsigned short>;

} // namespace HDREngine
