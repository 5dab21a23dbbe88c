// The Gaussian blur: kernel sizes and taps, the copy and identity cases, the
// sampled kernel and the box cascade against double-precision direct sums
// with the same edge rule, uniform images, and in-place box passes that give
// the bits of separate buffers for any band layout and thread count.
#include "engine/geometry/GaussianBlur.h"
#include "primitives/RowThreads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

using namespace HDREngine;

namespace {

template <typename T>
struct BlurImage
{
    BlurImage(int w, int h) : data(std::make_shared<BaseData<T>>(nullptr, w, h, 3, true)) { data->create(w, h, 3, true); }
    T& at(int x, int y, int c) { return data->data()[y * data->stride() + 3 * x + c]; }
    std::vector<T> samples() const
    {
        std::vector<T> out;
        for (int y = 0; y < data->height(); ++y)
            for (int i = 0; i < 3 * data->width(); ++i)
                out.push_back(data->data()[y * data->stride() + i]);
        return out;
    }
    BaseData<T const> view() const { return BaseData<T const>(data->data(), data->width(), data->height(), 3); }
    // Copies share the pixels.
    std::shared_ptr<BaseData<T>> data;
};

template <typename T>
BlurImage<T> randomBlurImage(int w, int h, unsigned seed, bool smooth = false)
{
    BlurImage<T> image(w, h);
    std::mt19937 rng(seed);
    const int full = sizeof(T) == 2 ? 65535 : 255;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                image.at(x, y, c) =
                    T(smooth ? (full / 2 + (full / 3) * std::sin(x * 0.21 + c) * std::cos(y * 0.17)) : rng() % (full + 1));
    return image;
}

int blurEdge(int v, int size, EEdgeMode mode)
{
    if (v >= 0 && v < size)
        return v;
    if (mode == EdgeReplicate)
        return std::clamp(v, 0, size - 1);
    if (mode == EdgeWrap)
        return ((v % size) + size) % size;
    return -1;
}

// One box pass by direct window sums: ⌊Σ · 0.999999999999 / (kW kH full) · 2^b⌋.
template <typename T>
BlurImage<T> directBox(BlurImage<T>& source, int rx, int ry, EEdgeMode mode, unsigned long edgeValue)
{
    const int w = source.data->width(), h = source.data->height();
    const double full = sizeof(T) == 2 ? 65535 : 255;
    BlurImage<T> out(w, h);
    const long double scale = 0.999999999999L / ((2 * rx + 1) * (long double)(2 * ry + 1) * full) * (full + 1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                long long sum = 0;
                for (int j = -ry; j <= ry; ++j)
                    for (int i = -rx; i <= rx; ++i) {
                        const int sy = blurEdge(y + j, h, mode), sx = blurEdge(x + i, w, mode);
                        const int constant = int((edgeValue >> (8 * c)) & 0xFF) * (sizeof(T) == 2 ? 257 : 1);
                        sum += sy < 0 || sx < 0 ? constant : source.at(sx, sy, c);
                    }
                out.at(x, y, c) = T(std::floor(sum * scale));
            }
    return out;
}

// The separable Gaussian in doubles, replicating borders, with the weights
// the convolution runs (the taps on 256 when whole numbers serve, as they
// are otherwise) or, with `exact`, the taps themselves.
template <typename T>
std::vector<double> directGaussian(BlurImage<T>& source, double sigma, bool exact = false)
{
    const std::vector<double> taps = CGaussianBlur<T>::gaussianTaps(sigma);
    const ConvolveKernelPlan plan = ConvolveMatrix<T>::plan(taps.data(), int(taps.size()), 0, 128, 0, 0, 0, 0.01);
    std::vector<double> weights(taps.size());
    for (std::size_t k = 0; k < taps.size(); ++k)
        weights[k] = exact ? taps[k] / 128 : plan.weights[k] / plan.divisor;
    const int R = int(taps.size()) / 2;
    const int w = source.data->width(), h = source.data->height();
    std::vector<double> rows(std::size_t(w) * h * 3), out(rows.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                double s = 0;
                for (int k = -R; k <= R; ++k)
                    s += weights[std::size_t(k + R)] * source.at(blurEdge(x + k, w, EdgeReplicate), y, c);
                rows[(std::size_t(y) * w + x) * 3 + c] = s;
            }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                double s = 0;
                for (int k = -R; k <= R; ++k)
                    s += weights[std::size_t(k + R)] * rows[(std::size_t(blurEdge(y + k, h, EdgeReplicate)) * w + x) * 3 + c];
                out[(std::size_t(y) * w + x) * 3 + c] = s;
            }
    return out;
}

template <typename T>
int largestDistance(BlurImage<T> const& result, std::vector<double> const& expected)
{
    const std::vector<T> got = result.samples();
    double worst = 0;
    for (std::size_t i = 0; i < got.size(); ++i)
        worst = std::max(worst, std::abs(got[i] - expected[i]));
    return int(std::ceil(worst - 1e-9));
}

template <typename T>
std::vector<double> asDoubles(BlurImage<T> const& image)
{
    const std::vector<T> s = image.samples();
    return std::vector<double>(s.begin(), s.end());
}

} // namespace

TEST(GaussianBlur, KernelSizesAndTaps)
{
    EXPECT_EQ(CGaussianBlur<unsigned char>::gaussianTaps(1.0).size(), 7u);
    EXPECT_EQ(CGaussianBlur<unsigned char>::gaussianTaps(9.9).size(), 51u);
    // 2.5 σ just above a whole number keeps that number.
    EXPECT_EQ(CGaussianBlur<unsigned char>::kernelRadius(2.0000001), 5);
    EXPECT_EQ(CGaussianBlur<unsigned char>::kernelRadius(2.01), 6);
    const std::vector<double> narrow = CGaussianBlur<unsigned short>::gaussianTaps(0.1);
    ASSERT_EQ(narrow.size(), 3u);
    EXPECT_NEAR(narrow[0], 0, 1e-9);
    EXPECT_NEAR(narrow[1], 128, 1e-9);
    EXPECT_NEAR(narrow[2], 0, 1e-9);
    double sum = 0;
    for (double tap : CGaussianBlur<unsigned short>::gaussianTaps(3.3))
        sum += tap;
    EXPECT_NEAR(sum, 128, 1e-9);
    EXPECT_NEAR(sdGaussian()[0], 0.5, 1e-12);
    EXPECT_NEAR(sdGaussian()[100], 0.84134474680315, 1e-9);
    EXPECT_NEAR(CGaussianBlur<unsigned char>::gaussian1DIntegral(-1, 1, 1, 0), 0.6826894921, 1e-6);
    EXPECT_NEAR(CGaussianBlur<unsigned char>::gaussian1DIntegral(-7, 7, 1, 0), 1.0, 1e-12);
}

TEST(GaussianBlur, TinyDeviationsCopyAndMismatchedSizesRefuse)
{
    auto source = randomBlurImage<unsigned short>(23, 17, 5);
    for (double sigma : {0.0005, 0.1}) {
        BlurImage<unsigned short> out(23, 17);
        CGaussianBlur<unsigned short> blur;
        blur.sigma = sigma;
        ASSERT_TRUE(blur(*out.data, source.view()));
        EXPECT_EQ(out.samples(), source.samples()) << sigma;
    }
    BlurImage<unsigned short> wrong(22, 17);
    CGaussianBlur<unsigned short> blur;
    EXPECT_FALSE(blur(*wrong.data, source.view()));
    blur.sigma = 12;
    EXPECT_FALSE(blur(*wrong.data, source.view()));
    BlurImage<unsigned short> out(23, 17);
    EXPECT_FALSE((CGaussianBlur<unsigned short>::fastBoxBlur<long long>(
        *out.data, BaseData<unsigned short const>(nullptr, 23, 17, 0), 3, 3, EdgeReplicate, 0, JChannelsRGB, nullptr)));
}

TEST(GaussianBlur, SampledKernelMatchesADirectSum)
{
    // σ 1, 3.3 and 9.9 run on whole-number weights, σ 7 in floating point;
    // both passes truncate, so two codes.
    for (double sigma : {1.0, 3.3, 7.0, 9.9}) {
        const int bound = 2;
        auto source8 = randomBlurImage<unsigned char>(61, 37, 11, true);
        BlurImage<unsigned char> out8(61, 37);
        CGaussianBlur<unsigned char> blur8;
        blur8.sigma = sigma;
        ASSERT_TRUE(blur8(*out8.data, source8.view()));
        EXPECT_LE(largestDistance(out8, directGaussian(source8, sigma)), bound) << sigma;
        auto source16 = randomBlurImage<unsigned short>(61, 37, 12, true);
        BlurImage<unsigned short> out16(61, 37);
        CGaussianBlur<unsigned short> blur16;
        blur16.sigma = sigma;
        ASSERT_TRUE(blur16(*out16.data, source16.view()));
        EXPECT_LE(largestDistance(out16, directGaussian(source16, sigma)), bound) << sigma;
        std::printf("sigma %.1f: from the exact taps 8-bit %d, 16-bit %d codes\n", sigma,
                    largestDistance(out8, directGaussian(source8, sigma, true)),
                    largestDistance(out16, directGaussian(source16, sigma, true)));
    }
    // σ 7: the fixed-point residue (3/256) is above the tolerance.
    const std::vector<double> taps = CGaussianBlur<unsigned char>::gaussianTaps(7.0);
    EXPECT_EQ(ConvolveMatrix<unsigned char>::plan(taps.data(), int(taps.size()), 0, 128, 0, 0, 0, 0.01).type, JType32f);
    const std::vector<double> taps99 = CGaussianBlur<unsigned char>::gaussianTaps(9.9);
    EXPECT_NE(ConvolveMatrix<unsigned char>::plan(taps99.data(), 51, 0, 128, 0, 0, 0, 0.01).type, JType32f);
}

TEST(GaussianBlur, BoxCascadeMatchesDirectWindowSums)
{
    struct Case
    {
        int w, h;
        double sigma;
        int passes;
    };
    // σ 10 → radii 11, 11, 7; narrow and short images; two passes.
    for (Case c : {Case{40, 31, 10.0, 3}, Case{9, 50, 10.0, 3}, Case{37, 3, 12.5, 3}, Case{1, 1, 10.0, 3},
                   Case{30, 29, 10.0, 2}}) {
        auto source = randomBlurImage<unsigned short>(c.w, c.h, 21);
        BlurImage<unsigned short> out(c.w, c.h);
        CGaussianBlur<unsigned short> blur;
        blur.sigma = c.sigma;
        blur.passes = c.passes;
        ASSERT_TRUE(blur(*out.data, source.view()));
        const int r = int(std::round(c.sigma + 0.5));
        auto expected = directBox(source, r, r, EdgeReplicate, 0);
        if (c.passes == 3)
            expected = directBox(expected, r, r, EdgeReplicate, 0);
        expected = directBox(expected, 2 * r / 3, 2 * r / 3, EdgeReplicate, 0);
        EXPECT_LE(largestDistance(out, asDoubles(expected)), 1) << c.w << "x" << c.h;
    }
    // Every edge rule, 8-bit sums, asymmetric radii, one pass.
    for (EEdgeMode mode : {EdgeWrap, EdgeReplicate, EdgeConstant}) {
        auto source = randomBlurImage<unsigned char>(19, 14, 31);
        BlurImage<unsigned char> out(19, 14);
        ASSERT_TRUE((CGaussianBlur<unsigned char>::fastBoxBlur<int>(*out.data, source.view(), 4, 2, mode, 0x30FF10,
                                                                    JChannelsRGB, nullptr)));
        EXPECT_LE(largestDistance(out, asDoubles(directBox(source, 4, 2, mode, 0x30FF10))), 1) << mode;
    }
}

TEST(GaussianBlur, UniformImagesKeepTheirValue)
{
    for (double sigma : {24.5, 25.0, 250.0, 1.0, 7.0}) {
        BlurImage<unsigned short> source(57, 43);
        for (int y = 0; y < 43; ++y)
            for (int x = 0; x < 57; ++x)
                for (int c = 0; c < 3; ++c)
                    source.at(x, y, c) = c == 0 ? 65535 : c == 1 ? 0 : 4321;
        BlurImage<unsigned short> out(57, 43);
        CGaussianBlur<unsigned short> blur;
        blur.sigma = sigma;
        ASSERT_TRUE(blur(*out.data, source.view()));
        const std::vector<unsigned short> got = out.samples();
        if (sigma == 7.0) {
            // The floating-point kernel keeps the picture uniform.
            for (std::size_t i = 3; i < got.size(); ++i)
                ASSERT_EQ(got[i], got[i % 3]) << sigma;
        } else {
            EXPECT_EQ(got, source.samples()) << sigma;
        }
    }
}

// In-place passes read and write one buffer in bands: for any band layout
// and thread count, the bits of the same pass into a separate buffer.
TEST(GaussianBlur, InPlaceBoxPassesEqualSeparateBuffersForAnyThreadCount)
{
    std::mt19937 rng(20261219);
    const EEdgeMode modes[] = {EdgeWrap, EdgeReplicate, EdgeConstant};
    for (int trial = 0; trial < 60; ++trial) {
        const int w = 1 + int(rng() % 70), h = 1 + int(rng() % 300);
        const int rx = int(rng() % 12), ry = int(rng() % 30);
        const EEdgeMode mode = modes[rng() % 3];
        const int threads = std::vector<int>{1, 2, 3, 8}[rng() % 4];
        auto image = randomBlurImage<unsigned short>(w, h, unsigned(rng()));
        BlurImage<unsigned short> separate(w, h);
        Primitives::setRowThreadCount(1);
        ASSERT_TRUE((CGaussianBlur<unsigned short>::fastBoxBlur<long long>(*separate.data, image.view(), rx, ry, mode,
                                                                           0x804020, JChannelsRGB, nullptr)));
        Primitives::setRowThreadCount(threads);
        ASSERT_TRUE((CGaussianBlur<unsigned short>::fastBoxBlur<long long>(*image.data, *image.data, rx, ry, mode,
                                                                           0x804020, JChannelsRGB, nullptr)));
        ASSERT_EQ(image.samples(), separate.samples())
            << w << "x" << h << " r " << rx << "," << ry << " mode " << mode << " threads " << threads;
    }
    // The whole cascade at 1, 2, 3 and 8 threads, both depths.
    auto source16 = randomBlurImage<unsigned short>(300, 260, 3);
    auto source8 = randomBlurImage<unsigned char>(300, 260, 4);
    std::vector<unsigned short> first16;
    std::vector<unsigned char> first8;
    for (int threads : {1, 2, 3, 8}) {
        Primitives::setRowThreadCount(threads);
        for (double sigma : {10.0, 40.0, 4.0}) {
            BlurImage<unsigned short> out16(300, 260);
            BlurImage<unsigned char> out8(300, 260);
            CGaussianBlur<unsigned short> blur16;
            CGaussianBlur<unsigned char> blur8;
            blur16.sigma = blur8.sigma = sigma;
            ASSERT_TRUE(blur16(*out16.data, source16.view()));
            ASSERT_TRUE(blur8(*out8.data, source8.view()));
            if (threads == 1 && sigma == 40.0) {
                first16 = out16.samples();
                first8 = out8.samples();
            } else if (sigma == 40.0) {
                EXPECT_EQ(out16.samples(), first16) << threads;
                EXPECT_EQ(out8.samples(), first8) << threads;
            }
        }
    }
    Primitives::setRowThreadCount(0);
}

// Replicated edges run as column sums; the window bands stay the plain path
// for every rule. Both must give the same bits: random sizes, radii (wider
// and taller than the picture too), areas, thread counts, in place or not,
// both depths.
template <typename T, typename K>
void columnSumsMatchWindowBands(std::mt19937& rng)
{
    const int w = 1 + int(rng() % 90), h = 1 + int(rng() % 260);
    // Radii 0 and 1 often: a window of the row itself and of its neighbours.
    const int rx = rng() % 4 == 0 ? int(rng() % 2) : int(rng() % 40);
    const int ry = rng() % 4 == 0 ? int(rng() % 2) : int(rng() % 60);
    const bool inPlace = rng() % 2 == 0;
    const int threads = std::vector<int>{1, 2, 3, 8}[rng() % 4];
    HDRRect<int> area{0, 0, w, h};
    if (rng() % 3 == 0) {
        area.left = int(rng() % unsigned(w));
        area.top = int(rng() % unsigned(h));
        area.right = area.left + 1 + int(rng() % unsigned(w - area.left));
        area.bottom = area.top + 1 + int(rng() % unsigned(h - area.top));
    }
    auto source = randomBlurImage<T>(w, h, unsigned(rng()));
    auto run = [&](bool windowed) {
        BlurImage<T> out(w, h);
        std::fill(out.data->data(), out.data->data() + out.data->size(), T(7));
        if (inPlace)
            std::copy(source.data->data(), source.data->data() + source.data->size(), out.data->data());
        Primitives::setRowThreadCount(threads);
        CGaussianBlur<T>::windowedOnly() = windowed;
        const bool done = inPlace ? CGaussianBlur<T>::template fastBoxBlur<K>(*out.data, *out.data, rx, ry,
                                                                              EdgeReplicate, 0, JChannelsRGB, &area)
                                  : CGaussianBlur<T>::template fastBoxBlur<K>(*out.data, source.view(), rx, ry,
                                                                              EdgeReplicate, 0, JChannelsRGB, &area);
        CGaussianBlur<T>::windowedOnly() = false;
        EXPECT_TRUE(done);
        return out.samples();
    };
    ASSERT_EQ(run(false), run(true)) << sizeof(T) * 8 << "-bit " << w << "x" << h << " r " << rx << "," << ry
                                     << (inPlace ? " in place" : "") << " threads " << threads << " area "
                                     << area.left << "," << area.top << "-" << area.right << "," << area.bottom;
}

// The whole cascade, whose second and third passes may run through a
// second buffer: the caller's scratch over the whole picture where it fits,
// else one of their own where that pays; true when they did. A scratch that
// overlaps the source or the destination, or whose layout differs, must be
// left alone.
template <typename T, typename K>
bool cascadeMatchesWindowBands(std::mt19937& rng)
{
    const int w = 1 + int(rng() % 70), h = 1 + int(rng() % 200);
    const int rx = int(rng() % 30), ry = int(rng() % 70);
    const int threads = std::vector<int>{1, 2, 3, 8}[rng() % 4];
    const int passes = rng() % 4 == 0 ? 2 : 3;
    HDRRect<int> area{0, 0, w, h};
    if (rng() % 4 == 0)
        area.top = int(rng() % unsigned(h));
    auto source = randomBlurImage<T>(w, h, unsigned(rng()));
    Primitives::setRowThreadCount(threads);
    enum Scratch { None, Fits, Source, Destination, Wider, Count };
    const auto scratch = Scratch(rng() % Count);
    const bool whole = area.top == 0;
    const bool spare = passes == 3 && scratch == Fits && whole;
    const bool second =
        spare || (passes == 3 && CGaussianBlur<T>::secondBufferPays(*source.data, ry, EdgeReplicate, &area));
    const std::vector<T> original = source.samples();
    auto run = [&](bool windowed) {
        BlurImage<T> out(w, h);
        std::fill(out.data->data(), out.data->data() + out.data->size(), T(7));
        BlurImage<T> extra(scratch == Wider ? w + 1 : w, h);
        std::fill(extra.data->data(), extra.data->data() + extra.data->size(), T(5));
        std::unique_ptr<BaseData<T>> borrowed;
        if (!windowed && scratch == Fits)
            borrowed = std::make_unique<BaseData<T>>(extra.data->data(), w, h, 3, false);
        if (!windowed && scratch == Wider)
            borrowed = std::make_unique<BaseData<T>>(extra.data->data(), w + 1, h, 3, false);
        if (!windowed && scratch == Source)
            borrowed = std::make_unique<BaseData<T>>(source.data->data(), w, h, 3, false);
        if (!windowed && scratch == Destination)
            borrowed = std::make_unique<BaseData<T>>(out.data->data(), w, h, 3, false);
        CGaussianBlur<T>::windowedOnly() = windowed;
        const bool done = CGaussianBlur<T>::template fastGaussianBlur<K>(
            *out.data, source.view(), rx, ry, EdgeReplicate, 0, JChannelsRGB, &area, passes, borrowed.get());
        CGaussianBlur<T>::windowedOnly() = false;
        EXPECT_TRUE(done);
        // The fitting scratch holds the second pass; any other is untouched.
        if (!windowed && (scratch == Fits || scratch == Wider)) {
            EXPECT_EQ(extra.samples() != std::vector<T>(extra.samples().size(), T(5)), spare);
        }
        return out.samples();
    };
    EXPECT_EQ(run(false), run(true)) << sizeof(T) * 8 << "-bit " << w << "x" << h << " r " << rx << "," << ry
                                     << " passes " << passes << " threads " << threads << " from row " << area.top
                                     << (second ? " through a second buffer" : "") << " scratch " << scratch;
    EXPECT_EQ(source.samples(), original);
    return second;
}

TEST(GaussianBlur, ColumnSumsEqualTheWindowBands)
{
    std::mt19937 rng(100250);
    for (int trial = 0; trial < 80; ++trial) {
        columnSumsMatchWindowBands<unsigned short, long long>(rng);
        columnSumsMatchWindowBands<unsigned char, int>(rng);
    }
    int second = 0;
    for (int trial = 0; trial < 40; ++trial) {
        second += cascadeMatchesWindowBands<unsigned short, long long>(rng);
        second += cascadeMatchesWindowBands<unsigned char, int>(rng);
    }
    // The seed reaches both ways of running the later passes.
    EXPECT_GT(second, 10);
    EXPECT_LT(second, 70);
    Primitives::setRowThreadCount(0);
}

// Full-scale 16-bit columns under windows around the tallest whose column
// sums fit 32 bits (65535 rows), in place: any wrapped sum shows as a sample
// below full scale.
TEST(GaussianBlur, TallWindowsOfFullScaleStayFull)
{
    Primitives::setRowThreadCount(2);
    for (int ry : {32766, 32767, 32768, 40000}) {
        BlurImage<unsigned short> image(4, 5);
        std::fill(image.data->data(), image.data->data() + image.data->size(), 65535);
        ASSERT_TRUE(CGaussianBlur<unsigned short>::fastBoxBlur<long long>(*image.data, *image.data, 1, ry,
                                                                         EdgeReplicate, 0, JChannelsRGB, nullptr));
        EXPECT_EQ(image.samples(), std::vector<unsigned short>(60, 65535)) << ry;
    }
    Primitives::setRowThreadCount(0);
}

// The box passes' window: 64-bit rows over a writable 16-bit source, the
// constant colour widened (0xFF0000: channel 2 at 65535) and wrapped rows;
// a source of five channels stops at the window's channel limit.
TEST(KernelSourceIterator, WideRowsOverAWritableSource)
{
    BaseData<unsigned short> source(nullptr, 3, 2, 3, true);
    source.create(3, 2, 3, true);
    for (int y = 0; y < 2; ++y)
        for (int i = 0; i < 9; ++i)
            source.data()[y * source.stride() + i] = static_cast<unsigned short>(60000 + 100 * y + i);
    KernelSourceIterator<unsigned short> constant(JType64s, 3, 3, 1, 1, EdgeConstant, 0xFF0000);
    ASSERT_TRUE(constant.Attach(&source, JChannelsRGB));
    constant.SelectChannel(2);
    // Window row 0 is source row −1: the constant colour, margins included.
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(*static_cast<std::int64_t*>(constant(0, x)), 65535) << x;
    EXPECT_EQ(*static_cast<std::int64_t*>(constant(1, 0)), 65535);
    EXPECT_EQ(*static_cast<std::int64_t*>(constant(1, 1)), 60002);
    constant.SelectChannel(0);
    EXPECT_EQ(*static_cast<std::int64_t*>(constant(1, 0)), 0);
    EXPECT_EQ(*static_cast<std::int64_t*>(constant(2, 3)), 60106);

    KernelSourceIterator<unsigned short> wrap(JType64s, 3, 3, 1, 1, EdgeWrap, 0);
    ASSERT_TRUE(wrap.Attach(&source, JChannelsRGB));
    // Row −1 wraps to row 1, column −1 to column 2.
    EXPECT_EQ(*static_cast<std::int64_t*>(wrap(0, 0)), 60106);
    EXPECT_EQ(*static_cast<std::int64_t*>(wrap(0, 4)), 60100);
    EXPECT_TRUE(wrap.Next());
    EXPECT_EQ(*static_cast<std::int64_t*>(wrap(2, 1)), 60000);
    EXPECT_FALSE(wrap.Next());
}

TEST(KernelSourceIteratorDeathTest, FiveChannelsStopTheWindow)
{
    BaseData<unsigned char> five(nullptr, 2, 2, 5, true);
    five.create(2, 2, 5, true);
    KernelSourceIterator<unsigned char> window(JType32s, 3, 3, 1, 1, EdgeReplicate, 0);
    EXPECT_DEATH(window.Attach(&five, JChannelsRGB), "m_iRowC < 4");
}
