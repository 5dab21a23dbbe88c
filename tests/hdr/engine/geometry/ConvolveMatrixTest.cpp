// The convolution: kernel preparation (whole-number weights, divisor,
// accumulator), the edge rules of the source window, bias and clamping, and
// every path against a direct double-precision sum with the same weights and
// edge rule, on random 8- and 16-bit images of odd sizes.
#include "engine/geometry/ConvolveMatrix.h"
#include "primitives/RowThreads.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

using namespace HDREngine;

namespace {

template <typename T>
struct ConvolveImage
{
    ConvolveImage(int w, int h, int channels = 3) : data(nullptr, w, h, channels, true) { data.create(w, h, channels, true); }
    T& at(int x, int y, int c) { return data.data()[y * data.stride() + x * data.colorCount() + c]; }
    std::vector<T> samples()
    {
        std::vector<T> out;
        for (int y = 0; y < data.height(); ++y)
            for (int i = 0; i < data.width() * data.colorCount(); ++i)
                out.push_back(data.data()[y * data.stride() + i]);
        return out;
    }
    BaseData<T> data;
};

template <typename T>
struct RandomConvolveImage : ConvolveImage<T>
{
    RandomConvolveImage(int w, int h, unsigned seed) : ConvolveImage<T>(w, h)
    {
        std::mt19937 rng(seed);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c)
                    this->at(x, y, c) = T(rng() % (sizeof(T) == 2 ? 65536 : 256));
    }
};

int convolveEdgeCoordinate(int v, int size, EEdgeMode mode)
{
    if (mode == EdgeReplicate)
        return std::clamp(v, 0, size - 1);
    if (mode == EdgeWrap)
        return ((v % size) + size) % size;
    return v < 0 || v >= size ? -1 : v;
}

// Σ w · source / divisor + bias over the plan's weights, in doubles, clamped
// and truncated as the workers do; separable plans are expanded to M × M.
template <typename T>
double convolveDirect(ConvolveImage<T>& src, ConvolveKernelPlan const& p, int M, int N, int ax, int ay, int x, int y,
                      int c, EEdgeMode mode, unsigned long fill)
{
    const int full = sizeof(T) == 2 ? 65535 : 255;
    const int rows = N == 0 ? M : N;
    double sum = 0;
    for (int j = 0; j < rows; ++j)
        for (int k = 0; k < M; ++k) {
            const double w = N == 0 ? p.weights[std::size_t(j)] * p.weights[std::size_t(k)] / p.divisor
                                    : p.weights[std::size_t(j * M + k)];
            const int sx = convolveEdgeCoordinate(x + k - ax, src.data.width(), mode);
            const int sy = convolveEdgeCoordinate(y + j - ay, src.data.height(), mode);
            double v;
            if (sx < 0 || sy < 0)
                v = double((fill >> (8 * c)) & 0xFF) * (full == 65535 ? 257 : 1);
            else
                v = src.at(sx, sy, c);
            sum += w * v;
        }
    const double out = sum / p.divisor + p.bias;
    return out < 0 ? 0 : out > full ? full : std::trunc(out);
}

struct ConvolveCase
{
    const char* name;
    std::vector<double> kernel;
    int M, N, ax, ay;
    double divisor, bias, tolerance;
    EJType type8, type16;
    double limit;
};

template <typename T>
void checkAgainstDirectSum(ConvolveCase const& k, EEdgeMode mode, int w, int h)
{
    RandomConvolveImage<T> source(w, h, unsigned(w * 31 + h));
    ConvolveImage<T> target(w, h);
    ConvolveMatrix<T> convolve;
    convolve.kernel = k.kernel;
    convolve.kernelWidth = k.M;
    convolve.kernelHeight = k.N;
    convolve.divisor = k.divisor;
    convolve.anchorX = k.ax;
    convolve.anchorY = k.ay;
    convolve.edgeMode = mode;
    convolve.edgeValue = 0x3080C0;
    convolve.bias = k.bias;
    convolve.tolerance = k.tolerance;
    const auto p = ConvolveMatrix<T>::plan(k.kernel.data(), k.M, k.N, k.divisor, k.ax, k.ay, k.bias, k.tolerance);
    ASSERT_EQ(p.type, sizeof(T) == 2 ? k.type16 : k.type8) << k.name;
    ASSERT_TRUE(convolve(target.data, source.data)) << k.name;
    const int ax = k.N == 0 ? k.M / 2 : k.ax, ay = k.N == 0 ? k.M / 2 : k.ay;
    double worst = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                const double want = convolveDirect(source, p, k.M, k.N, ax, ay, x, y, c, mode, 0x3080C0);
                worst = std::max(worst, std::abs(want - target.at(x, y, c)));
            }
    EXPECT_LE(worst, k.limit) << k.name << " mode " << mode << " " << w << "x" << h << " bits " << 8 * sizeof(T);
}

const std::vector<ConvolveCase>& convolveCases()
{
    static const std::vector<ConvolveCase> cases = {
        // Whole-number 2-D kernels: one truncating division.
        {"3x3 integer", {1, 2, 1, 2, 4, 2, 1, 2, 1}, 3, 3, 1, 1, 16, 0, 0.05, JType16s, JType32s, 1},
        {"5x3 off-centre", {0, -1, 0, 2, 0, 1, 3, -2, 0, 1, 0, 0, 1, 0, 0}, 5, 3, 3, 0, 4, 0.1, 0.05, JType16s, JType32s,
         1},
        // Real taps scaled to 256, the residue on the anchor.
        {"5x5 sharpen",
         {-1.5, -1.5, -1.5, -1.5, -1.5, -1.5, -3, -11, -3, -1.5, -1.5, -11, 176, -11, -1.5,
          -1.5, -3, -11, -3, -1.5, -1.5, -1.5, -1.5, -1.5, -1.5},
         5, 5, 2, 2, 96, 0, 0.05, JType32s, JType32s, 1},
        // Real taps far from 256ths: floating point.
        {"float 2-D", {0.1234, 0.0, 0.3771, 0.2}, 2, 2, 1, 1, 1.0, 0, 0.0001, JType32f, JType32f, 1},
        // Separable: two truncating divisions.
        {"separable 5", {1, 4, 6, 4, 1}, 5, 0, 0, 0, 16, 0, 0.05, JType16s, JType32s, 2},
        {"separable real", {0.25, 0.5, 0.25}, 3, 0, 0, 0, 1, 0, 0.05, JType32s, JType32s, 2},
        {"separable 15", {1, 2, 3, 4, 5, 6, 7, 8, 7, 6, 5, 4, 3, 2, 1}, 15, 0, 0, 0, 64, 0, 0.05, JType16s, JType32s,
         2},
        {"separable float", {0.3333, 0.0101, 0.6}, 3, 0, 0, 0, 1, 0, 0.0001, JType32f, JType32f, 1},
    };
    return cases;
}

} // namespace

TEST(ConvolveMatrix, PathsMatchADirectSumForEveryEdgeRule)
{
    const int sizes[][2] = {{1, 1}, {1, 9}, {9, 1}, {17, 11}, {40, 37}};
    for (ConvolveCase const& k : convolveCases())
        for (EEdgeMode mode : {EdgeWrap, EdgeReplicate, EdgeConstant})
            for (auto const& s : sizes) {
                // The separable path keeps the same anchor rule; wrap needs
                // the image wider than the margins for modulo to be one step.
                checkAgainstDirectSum<unsigned char>(k, mode, s[0], s[1]);
                checkAgainstDirectSum<unsigned short>(k, mode, s[0], s[1]);
            }
}

TEST(ConvolveMatrix, KernelPreparation)
{
    struct Case
    {
        const char* name;
        std::vector<double> taps;
        int N;
        double divisor, tolerance;
        std::vector<double> weights;
        double planDivisor;
        EJType type8, type16;
    } const cases[] = {
        {"quarter taps", {0.25, 0.5, 0.25}, 0, 1, 0.05, {64, 128, 64}, 256, JType32s, JType32s},
        {"separable residue to the centre", {-1, 2, -1}, 0, 1, 0.05, {-1, 3, -1}, 1, JType16s, JType32s},
        {"2-D keeps its taps", {-1, 2, -1}, 1, 1, 0.05, {-1, 2, -1}, 1, JType16s, JType32s},
        {"tiny divisor is 1", {1, 2, 1}, 1, 1e-7, 0.05, {1, 2, 1}, 1, JType16s, JType32s},
        {"separable taps sum to the divisor", {1, 2, 1}, 0, 1, 0.05, {1, -1, 1}, 1, JType16s, JType32s},
        {"divisor rounding to 0 is 1", {1, 2, 1}, 1, 0.3, 0.05, {1, 2, 1}, 1, JType16s, JType32s},
        {"sum of 128 fits 16 bits", {32, 64, 32}, 0, 128, 0.01, {32, 64, 32}, 128, JType16s, JType32s},
        {"small residue to the centre", {0.5, 0.5, 0.5}, 0, 1.5, 0.01, {85, 86, 85}, 256, JType32s, JType32s},
        {"negative residue stays integer", {0.5, 0.5, 0.5}, 0, 1.48, 0.0001, {86, 84, 86}, 256, JType32s, JType32s},
        {"large residue is float", {0.3, 0.3, 0.3}, 0, 1.0, 0.01, {0.3, 0.3, 0.3}, 1, JType32f, JType32f},
        {"overflowing weights are float", {40000, -1, 40000}, 1, 1, 0.05, {40000, -1, 40000}, 1, JType32s, JType32f},
    };
    for (auto const& c : cases) {
        const int M = int(c.taps.size());
        const auto p8 = ConvolveMatrix<unsigned char>::plan(c.taps.data(), M, c.N, c.divisor, 1, 0, 0, c.tolerance);
        const auto p16 = ConvolveMatrix<unsigned short>::plan(c.taps.data(), M, c.N, c.divisor, 1, 0, 0, c.tolerance);
        EXPECT_EQ(p8.weights, c.weights) << c.name;
        EXPECT_EQ(p8.divisor, c.planDivisor) << c.name;
        EXPECT_EQ(p8.type, c.type8) << c.name;
        EXPECT_EQ(p16.type, c.type16) << c.name;
    }
    // The bias in sample units, rounded.
    const double one[1] = {1};
    EXPECT_EQ(ConvolveMatrix<unsigned char>::plan(one, 1, 1, 1, 0, 0, 0.5, 0).bias, 128);
    EXPECT_EQ(ConvolveMatrix<unsigned short>::plan(one, 1, 1, 1, 0, 0, 0.5, 0).bias, 32768);
}

TEST(ConvolveMatrix, ShiftCopyBiasAndClamps)
{
    RandomConvolveImage<unsigned short> source(5, 3, 3);
    ConvolveImage<unsigned short> target(5, 3);
    ConvolveMatrix<unsigned short> shift;
    shift.kernel = {1, 0, 0};
    shift.kernelWidth = 3;
    shift.kernelHeight = 1;
    shift.anchorX = 1;
    shift.edgeValue = 0xFF0000;
    for (EEdgeMode mode : {EdgeReplicate, EdgeWrap, EdgeConstant}) {
        shift.edgeMode = mode;
        ASSERT_TRUE(shift(target.data, source.data));
        for (int y = 0; y < 3; ++y)
            for (int c = 0; c < 3; ++c) {
                for (int x = 1; x < 5; ++x)
                    EXPECT_EQ(target.at(x, y, c), source.at(x - 1, y, c));
                const int first = mode == EdgeReplicate ? source.at(0, y, c)
                                  : mode == EdgeWrap    ? source.at(4, y, c)
                                                        : (c == 2 ? 65535 : 0);
                EXPECT_EQ(target.at(0, y, c), first) << "mode " << mode;
            }
    }

    // [1] copies; a bias of 0.5 adds half the range after the division,
    // which truncates toward zero; results clamp at both ends.
    ConvolveImage<unsigned char> ramp(4, 1);
    const unsigned char values[4] = {0, 3, 200, 255};
    for (int x = 0; x < 4; ++x)
        for (int c = 0; c < 3; ++c)
            ramp.at(x, 0, c) = values[x];
    ConvolveImage<unsigned char> out(4, 1);
    struct Case
    {
        double tap, divisor, bias;
        int expected[4];
    } const cases[] = {
        {1, 1, 0, {0, 3, 200, 255}},
        {1, 1, 0.5, {128, 131, 255, 255}},
        {-1, 2, 0.5, {128, 127, 28, 1}},  // -3/2 truncates to -1
        {-1, 1, 0, {0, 0, 0, 0}},
    };
    for (auto const& c : cases) {
        ConvolveMatrix<unsigned char> one;
        one.kernel = {c.tap};
        one.kernelWidth = one.kernelHeight = 1;
        one.divisor = c.divisor;
        one.bias = c.bias;
        ASSERT_TRUE(one(out.data, ramp.data));
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(out.at(x, 0, 1), c.expected[x]) << c.tap << "/" << c.divisor << " bias " << c.bias;
    }

    // Different sizes: false, nothing written.
    ConvolveImage<unsigned short> other(5, 4);
    const auto before = other.samples();
    EXPECT_FALSE(shift(other.data, source.data));
    EXPECT_EQ(other.samples(), before);
}

TEST(KernelSourceIterator, WindowRowsChannelsAndTypes)
{
    // Four channels are accepted; the window holds each row's samples with
    // the margins, in the element type asked for.
    ConvolveImage<unsigned char> four(3, 2, 4);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            for (int c = 0; c < 4; ++c)
                four.at(x, y, c) = static_cast<unsigned char>(100 * y + 10 * x + c);
    KernelSourceIterator<unsigned char> window(JType64f, 3, 2, 1, 1, EdgeReplicate, 0);
    ASSERT_TRUE(window.Attach(&four.data, JChannelsRGB));
    EXPECT_EQ(window.channelCount(), 4);
    EXPECT_EQ(window.rowWidth(), 5);
    window.SelectChannel(3);
    EXPECT_EQ(window.currentChannel(), 3);
    window.SelectChannel(4);
    EXPECT_EQ(window.currentChannel(), 3);
    // Row 0 of the window is source row -1, replicated to row 0.
    const double expect0[5] = {3, 3, 13, 23, 23};
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(*static_cast<double*>(window(0, x)), expect0[x]);
    EXPECT_TRUE(window.Next());
    EXPECT_EQ(*static_cast<double*>(window(1, 2)), 113);
    EXPECT_FALSE(window.Next());
    window.Detach();
    window.Detach();
    window.SelectChannel(1);
    EXPECT_EQ(window.currentChannel(), 0);

    // Integer element types hold the samples exactly; a 16-bit source too.
    ConvolveImage<unsigned short> deep(2, 1);
    deep.at(0, 0, 0) = 65535;
    deep.at(1, 0, 0) = 1234;
    KernelSourceIterator<unsigned short const> wide(JType64s, 1, 1, 0, 0, EdgeWrap, 0);
    BaseData<unsigned short const> view(deep.data.data(), 2, 1, 3);
    ASSERT_TRUE(wide.Attach(&view, JChannelsRGB));
    EXPECT_EQ(*static_cast<std::int64_t*>(wide(0, 0)), 65535);
    EXPECT_EQ(*static_cast<std::int64_t*>(wide(0, 1)), 1234);
}

TEST(ConvolveMatrix, SameBitsForAnyThreadCount)
{
    RandomConvolveImage<unsigned short> source(61, 97, 11);
    const double taps[] = {0.05, 0.2, 0.5, 0.2, 0.05};
    std::vector<std::vector<unsigned short>> results;
    for (int threads : {1, 2, 3, 8}) {
        Primitives::setRowThreadCount(threads);
        ConvolveImage<unsigned short> a(61, 97), b(61, 97);
        ConvolveMatrix<unsigned short> separable(taps, 5, 1, 0, EdgeReplicate, JChannelsRGB, 0.0001);
        ASSERT_TRUE(separable(a.data, source.data));
        ConvolveMatrix<unsigned short> full;
        full.kernel.assign(25, -0.01);
        full.kernel[12] = 1.24;
        full.kernelWidth = full.kernelHeight = 5;
        full.anchorX = full.anchorY = 2;
        full.tolerance = 0.05;
        ASSERT_TRUE(full(b.data, source.data));
        auto sa = a.samples(), sb = b.samples();
        sa.insert(sa.end(), sb.begin(), sb.end());
        results.push_back(sa);
    }
    Primitives::setRowThreadCount(0);
    for (std::size_t i = 1; i < results.size(); ++i)
        EXPECT_EQ(results[i], results[0]) << i;
}
