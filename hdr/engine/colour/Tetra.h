// Lookup tables for per-pixel colour functions of up to five inputs: the
// function is evaluated once per grid node, and pixels are mapped by simplex
// (for three inputs tetrahedral) interpolation between the nodes in integer
// fixed point. CTetra8 and CTetra16 are twins for 8- and 16-bit channels.
#pragma once

#include <cstring>
#include <new>
#include <vector>

namespace HDREngine {

class VTetra
{
public:
    struct BadChannelCount
    {
    };
    struct BadSampleCount
    {
    };
    struct UninitializedTetra
    {
    };
    struct OutOfMemory
    {
    };
    struct BadUserFunction
    {
    };

    VTetra();
    virtual ~VTetra();

    virtual void setDescription(char* text);
    virtual bool isInitialized() const;
    virtual bool isSeparable() const;
    virtual int getNumberOfInputChannels() const;
    virtual int getNumberOfOutputChannels() const;
    virtual int getNumberOfSamplesPerAxis(int axis) const;
    virtual void getDescription(char* out) const;
    virtual void Transform(void const* src, void* dst, int count, int srcStride, int dstStride,
                           bool interpolate) const = 0;

protected:
    VTetra& operator=(VTetra const& other) = default;
    // Offsets of the cell corners for the current channel and node counts.
    void computeCornerOffsets();

    bool m_initialized;
    bool m_separable;
    int m_inputChannels;
    int m_outputChannels;
    int m_samples[5];
    char m_description[256];
    int m_cornerOffsets[31];
};

// The callback that computes the function at one node: `in` holds 5 input
// codes (the first m_inputChannels meaningful), `out` receives up to 8 values.
class VUserFunctor8
{
public:
    virtual ~VUserFunctor8() = default;
    virtual void operator()(unsigned char* in, unsigned char* out) = 0;
};

class VUserFunctor16
{
public:
    virtual ~VUserFunctor16() = default;
    virtual void operator()(unsigned short* in, unsigned short* out) = 0;
};

class VTetraSamples
{
public:
    VTetraSamples();
    virtual ~VTetraSamples();
    virtual int getSampleCount(int axis) const;

protected:
    int m_sampleCount[5];
};

namespace TetraDetail {

// The node positions of the five axes, for codes of type T up to Max.
template <typename T, unsigned Max>
class TetraSamples : public VTetraSamples
{
public:
    TetraSamples(int n0 = 2, int n1 = 2, int n2 = 2, int n3 = 2, int n4 = 2)
    {
        const int counts[5] = {n0, n1, n2, n3, n4};
        std::memset(m_sample, 0, sizeof(m_sample));
        for (int axis = 0; axis < 5; ++axis) {
            const int n = counts[axis];
            if (n < 2 || n > 256)
                throw VTetra::BadSampleCount();
            m_sampleCount[axis] = n;
            for (int k = 0; k < n; ++k)
                m_sample[axis][k] = T(((unsigned long)(k) * Max + (unsigned long)(n - 1) / 2) / (unsigned long)(n - 1));
        }
    }

    T getSample(int axis, int index) const
    {
        check(axis, index);
        return m_sample[axis][index];
    }
    void setSample(int axis, int index, T value)
    {
        check(axis, index);
        m_sample[axis][index] = value;
    }
    bool addSample(int axis, T value)
    {
        if (axis < 0 || axis > 4 || m_sampleCount[axis] >= 256)
            return false;
        int n = m_sampleCount[axis];
        int at = 0;
        while (at < n && m_sample[axis][at] < value)
            ++at;
        if (at < n && m_sample[axis][at] == value)
            return false;
        for (int i = n; i > at; --i)
            m_sample[axis][i] = m_sample[axis][i - 1];
        m_sample[axis][at] = value;
        ++m_sampleCount[axis];
        return true;
    }

private:
    void check(int axis, int index) const
    {
        if (axis < 0 || axis > 4)
            throw VTetra::BadChannelCount();
        if (index < 0 || index >= m_sampleCount[axis])
            throw VTetra::BadSampleCount();
    }

    T m_sample[5][256];
};

} // namespace TetraDetail

class CTetraSamples8 : public TetraDetail::TetraSamples<unsigned char, 255>
{
public:
    using TetraSamples::TetraSamples;
};

class CTetraSamples16 : public TetraDetail::TetraSamples<unsigned short, 65535>
{
public:
    using TetraSamples::TetraSamples;
};

namespace TetraDetail {

template <typename T, typename Functor, typename Samples, unsigned Codes, unsigned Scale>
class TetraTable : public VTetra
{
public:
    TetraTable() = default;
    TetraTable(int n, Functor& f) { initialize(n, f); }
    TetraTable(int in, int out, int nodes, Functor& f) { initialize(in, out, nodes, f); }
    TetraTable(int in, int out, int const* nodes, Functor& f) { initialize(in, out, nodes, f); }
    TetraTable(int in, int out, Samples const& samples, Functor& f) { initialize(in, out, samples, f); }
    ~TetraTable() override { freeMemory(); }

    TetraTable(TetraTable const&) = delete;
    TetraTable& operator=(TetraTable const& other)
    {
        if (this == &other)
            return *this;
        VTetra::operator=(other);
        m_functor = other.m_initialized ? other.m_functor : nullptr;
        m_table = other.m_table;
        for (int axis = 0; axis < 5; ++axis) {
            m_cellIndex[axis] = other.m_cellIndex[axis];
            m_cellFraction[axis] = other.m_cellFraction[axis];
        }
        std::memcpy(m_axisStride, other.m_axisStride, sizeof(m_axisStride));
        return *this;
    }

    // n separable channels: n inputs, n outputs.
    void initialize(int n, Functor& f)
    {
        begin(f);
        if (n < 1 || n > 5)
            fail(BadChannelCount());
        build(n, n, true, nullptr);
    }

    void initialize(int in, int out, int nodes, Functor& f)
    {
        const int all[5] = {nodes, nodes, nodes, nodes, nodes};
        initialize(in, out, all, f);
    }

    void initialize(int in, int out, int const* nodes, Functor& f)
    {
        begin(f);
        if (in == 1) {
            build(1, out, true, nullptr);
            return;
        }
        if (in < 2 || in > 5 || out < 1 || out > 8)
            fail(BadChannelCount());
        int counts[5] = {2, 2, 2, 2, 2};
        for (int axis = 0; axis < in; ++axis) {
            if (nodes[axis] < 2 || nodes[axis] > 256)
                fail(BadSampleCount());
            counts[axis] = nodes[axis];
        }
        Samples samples(counts[0], counts[1], counts[2], counts[3], counts[4]);
        build(in, out, false, &samples);
    }

    void initialize(int in, int out, Samples const& samples, Functor& f)
    {
        begin(f);
        if (in == 1) {
            build(1, out, true, nullptr);
            return;
        }
        build(in, out, false, &samples);
    }

    void transform(T const* src, T* dst, int count, int srcStride, int dstStride, bool interpolate) const
    {
        if (!m_initialized)
            throw UninitializedTetra();
        if (count <= 0)
            return;
        const int in = m_inputChannels;
        const int out = m_outputChannels;
        if (srcStride == 0)
            srcStride = in;
        if (dstStride == 0)
            dstStride = out;
        if (m_separable) {
            transformSeparable(src, dst, count, srcStride, dstStride);
            return;
        }
        if (in < 2 || in > 5)
            throw BadChannelCount();
        if (in == 3 && interpolate) {
            // Colour inputs: the common case, unrolled for the usual outputs.
            if (out == 1)
                transform3<1>(src, dst, count, srcStride, dstStride, out);
            else if (out == 3)
                transform3<3>(src, dst, count, srcStride, dstStride, out);
            else
                transform3<0>(src, dst, count, srcStride, dstStride, out);
            return;
        }
        T const* table = m_table.data();
        for (int p = 0; p < count; ++p, src += srcStride, dst += dstStride) {
            unsigned f[5];
            int axes[5];
            int base = 0;
            for (int k = 0; k < in; ++k) {
                const unsigned code = src[k];
                base += int(m_cellIndex[k][code]) * m_axisStride[k];
                f[k] = m_cellFraction[k][code];
                // Insertion by fraction, largest first.
                int j = k;
                while (j > 0 && f[axes[j - 1]] < f[k]) {
                    axes[j] = axes[j - 1];
                    --j;
                }
                axes[j] = k;
            }
            unsigned weights[6];
            int vertices[6];
            vertices[0] = base;
            weights[0] = Scale - f[axes[0]];
            int bits = 0;
            for (int j = 0; j < in; ++j) {
                bits |= 1 << axes[j];
                vertices[j + 1] = base + m_cornerOffsets[bits - 1];
                weights[j + 1] = j + 1 < in ? f[axes[j]] - f[axes[j + 1]] : f[axes[j]];
            }
            if (interpolate) {
                T values[8];
                for (int ch = 0; ch < out; ++ch) {
                    unsigned sum = Scale / 2;
                    for (int j = 0; j <= in; ++j)
                        sum += weights[j] * unsigned(table[vertices[j] + ch]);
                    values[ch] = T(sum / Scale);
                }
                // Inputs are all read before any output is written (dst may be src).
                for (int ch = 0; ch < out; ++ch)
                    dst[ch] = values[ch];
            } else {
                int best = 0;
                for (int j = 1; j <= in; ++j)
                    if (weights[j] > weights[best])
                        best = j;
                T values[8];
                for (int ch = 0; ch < out; ++ch)
                    values[ch] = table[vertices[best] + ch];
                for (int ch = 0; ch < out; ++ch)
                    dst[ch] = values[ch];
            }
        }
    }

    // The arrays of an initialised three-input grid table, copied out for
    // loops that evaluate pixels one at a time and store between them: held
    // in a local, they stay in registers, where a store through a byte
    // pointer would make the compiler reload the table's members.
    struct Grid3
    {
        unsigned char const* cell[3];
        unsigned short const* fraction[3];
        int stride[3];
        int corner[7];
        T const* table;
    };

    Grid3 grid3() const
    {
        Grid3 g;
        for (int a = 0; a < 3; ++a) {
            g.cell[a] = m_cellIndex[a].data();
            g.fraction[a] = m_cellFraction[a].data();
            g.stride[a] = m_axisStride[a];
        }
        for (int k = 0; k < 7; ++k)
            g.corner[k] = m_cornerOffsets[k];
        g.table = m_table.data();
        return g;
    }

    // One pixel of a three-input grid table, interpolated: the same value as
    // transform() gives, for callers that visit pixels one by one.
    static T interpolate3(Grid3 const& g, T const* src, int channel = 0)
    {
        int vertex[4];
        unsigned weight[4];
        simplex3(g, src, vertex, weight);
        return mix3(g, vertex, weight, channel);
    }

    T interpolate3(T const* src, int channel = 0) const { return interpolate3(grid3(), src, channel); }

    void Transform(void const* src, void* dst, int count, int srcStride, int dstStride, bool interpolate) const override
    {
        transform(static_cast<T const*>(src), static_cast<T*>(dst), count, srcStride, dstStride, interpolate);
    }

    void freeMemory()
    {
        m_table = std::vector<T>();
        for (int axis = 0; axis < 5; ++axis) {
            m_cellIndex[axis] = std::vector<unsigned char>();
            m_cellFraction[axis] = std::vector<unsigned short>();
        }
        m_functor = nullptr;
        m_initialized = false;
    }

private:
    void begin(Functor& f)
    {
        freeMemory();
        m_functor = &f;
    }

    template <typename E>
    [[noreturn]] void fail(E error)
    {
        freeMemory();
        throw error;
    }

    void build(int in, int out, bool separable, Samples const* samples)
    {
        if (out < 1 || out > 8 || in < 1 || in > 5)
            fail(BadChannelCount());
        if (!m_functor)
            fail(BadUserFunction());
        m_inputChannels = in;
        m_outputChannels = out;
        m_separable = separable;
        try {
            if (separable)
                buildSeparable();
            else
                buildGrid(*samples);
        } catch (std::bad_alloc const&) {
            fail(OutOfMemory());
        } catch (...) {
            freeMemory();
            throw;
        }
        m_initialized = true;
    }

    void buildSeparable()
    {
        const int in = m_inputChannels;
        const int out = m_outputChannels;
        m_table.assign(std::size_t(Codes) * std::size_t(out), T(0));
        T inputs[5];
        T outputs[8] = {};
        for (unsigned v = 0; v < Codes; ++v) {
            for (T& i : inputs)
                i = T(v);
            (*m_functor)(inputs, outputs);
            for (int j = 0; j < out; ++j) {
                if (in == out)
                    m_table[std::size_t(j) * Codes + v] = outputs[j];
                else
                    m_table[std::size_t(v) * std::size_t(out) + std::size_t(j)] = outputs[j];
            }
        }
    }

    void buildGrid(Samples const& samples)
    {
        const int in = m_inputChannels;
        const int out = m_outputChannels;
        for (int& n : m_samples)
            n = 1;
        for (int axis = 0; axis < in; ++axis) {
            const int n = samples.getSampleCount(axis);
            if (n < 2 || n > 256)
                fail(BadSampleCount());
            m_samples[axis] = n;
            buildCells(axis, samples);
        }
        computeCornerOffsets();
        int stride = out;
        for (int axis = 0; axis < 5; ++axis) {
            m_axisStride[axis] = stride;
            stride *= m_samples[axis];
        }
        m_table.assign(std::size_t(stride), T(0));
        T inputs[5];
        T outputs[8] = {};
        int index[5] = {0, 0, 0, 0, 0};
        for (std::size_t node = 0; node < m_table.size(); node += std::size_t(out)) {
            for (int axis = 0; axis < 5; ++axis)
                inputs[axis] = axis < in ? samples.getSample(axis, index[axis]) : samples.getSample(axis, 0);
            (*m_functor)(inputs, outputs);
            for (int ch = 0; ch < out; ++ch)
                m_table[node + std::size_t(ch)] = outputs[ch];
            for (int axis = 0; axis < 5; ++axis) {
                if (++index[axis] < m_samples[axis])
                    break;
                index[axis] = 0;
            }
        }
    }

    void buildCells(int axis, Samples const& samples)
    {
        const int n = m_samples[axis];
        m_cellIndex[axis].assign(Codes, 0);
        m_cellFraction[axis].assign(Codes, 0);
        int cell = 0;
        for (unsigned j = 0; j + 1 < Codes; ++j) {
            while (cell < n - 2 && unsigned(samples.getSample(axis, cell + 1)) <= j)
                ++cell;
            const unsigned lo = samples.getSample(axis, cell);
            const unsigned hi = samples.getSample(axis, cell + 1);
            m_cellIndex[axis][j] = static_cast<unsigned char>(cell);
            m_cellFraction[axis][j] = static_cast<unsigned short>(j < lo ? 0 : (j - lo) * Scale / (hi - lo));
        }
        m_cellIndex[axis][Codes - 1] = static_cast<unsigned char>(n - 2);
        m_cellFraction[axis][Codes - 1] = static_cast<unsigned short>(Scale);
    }

    // The simplex of a three-input cell holding the codes of `src`: its four
    // vertices (table offsets) and weights. The fractions are ordered,
    // largest first, by three comparisons that pick a row of a table rather
    // than branches (their outcomes follow the picture, which no predictor
    // guesses). The order of equal fractions does not matter: the vertex
    // between them gets weight 0 and the vertex after them is the same
    // either way, so this equals the general sort.
    static void simplex3(Grid3 const& g, T const* src, int vertex[4], unsigned weight[4])
    {
        // By (f0 ≥ f1) · 4 + (f1 ≥ f2) · 2 + (f0 ≥ f2): the axes largest
        // first, and the corners (bits − 1) of the first one and the first
        // two; rows 1 and 6 cannot occur.
        struct Order
        {
            unsigned char axis[3], first, second;
        };
        static constexpr Order orders[8] = {{{2, 1, 0}, 3, 5}, {{2, 1, 0}, 3, 5}, {{1, 2, 0}, 1, 5},
                                            {{1, 0, 2}, 1, 2}, {{2, 0, 1}, 3, 4}, {{0, 2, 1}, 0, 4},
                                            {{0, 1, 2}, 0, 2}, {{0, 1, 2}, 0, 2}};
        const unsigned c0 = src[0], c1 = src[1], c2 = src[2];
        const int base = int(g.cell[0][c0]) * g.stride[0] + int(g.cell[1][c1]) * g.stride[1] +
                         int(g.cell[2][c2]) * g.stride[2];
        const unsigned f[3] = {g.fraction[0][c0], g.fraction[1][c1], g.fraction[2][c2]};
        Order const& order = orders[unsigned(f[0] >= f[1]) * 4 + unsigned(f[1] >= f[2]) * 2 + unsigned(f[0] >= f[2])];
        const unsigned fa = f[order.axis[0]], fb = f[order.axis[1]], fc = f[order.axis[2]];
        vertex[0] = base;
        vertex[1] = base + g.corner[order.first];
        vertex[2] = base + g.corner[order.second];
        vertex[3] = base + g.corner[6];
        weight[0] = Scale - fa;
        weight[1] = fa - fb;
        weight[2] = fb - fc;
        weight[3] = fc;
    }

    static T mix3(Grid3 const& g, int const vertex[4], unsigned const weight[4], int channel)
    {
        T const* table = g.table + channel;
        const unsigned sum = Scale / 2 + weight[0] * unsigned(table[vertex[0]]) +
                             weight[1] * unsigned(table[vertex[1]]) + weight[2] * unsigned(table[vertex[2]]) +
                             weight[3] * unsigned(table[vertex[3]]);
        return T(sum / Scale);
    }

    // Out is the output count, or 0 for the count `out` given at run time.
    template <int Out>
    void transform3(T const* src, T* dst, int count, int srcStride, int dstStride, int out) const
    {
        const int outputs = Out ? Out : out;
        const Grid3 g = grid3();
        for (int p = 0; p < count; ++p, src += srcStride, dst += dstStride) {
            int vertex[4];
            unsigned weight[4];
            simplex3(g, src, vertex, weight);
            // Inputs are all read before any output is written (dst may be src).
            T values[8];
            for (int ch = 0; ch < outputs; ++ch)
                values[ch] = mix3(g, vertex, weight, ch);
            for (int ch = 0; ch < outputs; ++ch)
                dst[ch] = values[ch];
        }
    }

    void transformSeparable(T const* src, T* dst, int count, int srcStride, int dstStride) const
    {
        const int in = m_inputChannels;
        const int out = m_outputChannels;
        T const* table = m_table.data();
        T values[8];
        for (int p = 0; p < count; ++p, src += srcStride, dst += dstStride) {
            if (in == out) {
                for (int j = 0; j < out; ++j)
                    values[j] = table[std::size_t(j) * Codes + src[j]];
            } else {
                const std::size_t v = src[0];
                for (int j = 0; j < out; ++j)
                    values[j] = table[v * std::size_t(out) + std::size_t(j)];
            }
            for (int j = 0; j < out; ++j)
                dst[j] = values[j];
        }
    }

    Functor* m_functor = nullptr;
    std::vector<T> m_table;
    std::vector<unsigned char> m_cellIndex[5];
    std::vector<unsigned short> m_cellFraction[5];
    int m_axisStride[5] = {0, 0, 0, 0, 0};
};

} // namespace TetraDetail

class CTetra8 : public TetraDetail::TetraTable<unsigned char, VUserFunctor8, CTetraSamples8, 256, 256>
{
public:
    using TetraTable::TetraTable;
};

class CTetra16 : public TetraDetail::TetraTable<unsigned short, VUserFunctor16, CTetraSamples16, 65536, 32768>
{
public:
    using TetraTable::TetraTable;
};

// Node placement: insert a position keeping the placed ones ascending, and
// halve the largest gap between placed positions.
void AddTetraSampleIfPossible(CTetraSamples8& samples, int axis, int& filled, unsigned char value);
void AddTetraSampleIfPossible(CTetraSamples16& samples, int axis, int& filled, unsigned short value);
void FillLargestGap(CTetraSamples8& samples, int axis, int& filled);
void FillLargestGap(CTetraSamples16& samples, int axis, int& filled);

} // namespace HDREngine
