// Fill light's preparation: the box blurs against a naive mean, the valley
// of bimodal histograms, the block grid of a large picture, the curves, and
// the same bits on any number of row threads.
#include "engine/kernels/FillLight.h"
#include "primitives/RowThreads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using namespace HDREngine;
using Worker = FillLight<unsigned char const>;

namespace {

// Output i: mean of inputs i - K/2 ... i - K/2 + K - 1, ends repeated;
// rounding as the blurs round (the first output and bytes truncate).
std::vector<int> naiveBox(std::vector<int> in, int K, int passes, bool rounded)
{
    const int n = int(in.size());
    K = std::min(K, n);
    if (K < 2)
        return in;
    for (int p = 0; p < passes; ++p) {
        std::vector<int> out(in.size());
        for (int i = 0; i < n; ++i) {
            long sum = 0;
            for (int j = i - K / 2; j < i - K / 2 + K; ++j)
                sum += in[std::size_t(std::clamp(j, 0, n - 1))];
            out[std::size_t(i)] = int(i > 0 && rounded ? (sum + K / 2) / K : sum / K);
        }
        in = out;
    }
    return in;
}

std::vector<unsigned char> randomBytes(std::size_t n, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<unsigned char> v(n);
    for (auto& b : v)
        b = static_cast<unsigned char>(random() & 255);
    return v;
}

} // namespace

TEST(FillLight, BoxBlursAreRunningMeans)
{
    const struct
    {
        int length, size, passes;
    } cases[] = {{10, 3, 1}, {10, 4, 2}, {17, 6, 3}, {5, 9, 2}, {7, 1, 2}, {1, 5, 2}};
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << " values, box " << c.size << ", passes " << c.passes);
        const std::vector<unsigned char> bytes = randomBytes(std::size_t(c.length), unsigned(c.length * c.size));
        std::vector<int> ints(bytes.begin(), bytes.end());
        const int K = std::max(1, std::min(c.size, c.length));
        std::vector<unsigned char> division(std::size_t(255 * K + 1));
        for (std::size_t s = 0; s < division.size(); ++s)
            division[s] = static_cast<unsigned char>(s / std::size_t(K));
        std::vector<unsigned char> row = bytes, scratch(bytes.size());
        Worker::HorAvgBlur_8u_C1(c.passes, row.data(), scratch.data(), c.length, 1, c.length, c.size, division.data());
        EXPECT_EQ(std::vector<int>(row.begin(), row.end()), naiveBox(ints, c.size, c.passes, false));
        std::vector<int> blurred = ints, intScratch(ints.size());
        Worker::HistoAvgBlur_32s_C1(c.passes, blurred.data(), intScratch.data(), c.length, c.size);
        EXPECT_EQ(blurred, naiveBox(ints, c.size, c.passes, true));
    }
    // A plane: every row, then every column.
    const int width = 13, height = 9, step = 16;
    std::vector<unsigned char> plane = randomBytes(std::size_t(step * height), 7);
    std::vector<std::vector<int>> expected(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        expected[std::size_t(y)] = naiveBox(std::vector<int>(&plane[std::size_t(y * step)],
                                                             &plane[std::size_t(y * step + width)]),
                                            5, 2, false);
    for (int x = 0; x < width; ++x) {
        std::vector<int> column;
        for (int y = 0; y < height; ++y)
            column.push_back(expected[std::size_t(y)][std::size_t(x)]);
        column = naiveBox(column, 5, 2, false);
        for (int y = 0; y < height; ++y)
            expected[std::size_t(y)][std::size_t(x)] = column[std::size_t(y)];
    }
    Worker::AvgBlur_8u_C1(2, plane.data(), width, height, step, 5, 0);
    for (int y = 0; y < height; ++y)
        EXPECT_EQ(std::vector<int>(&plane[std::size_t(y * step)], &plane[std::size_t(y * step + width)]),
                  expected[std::size_t(y)])
            << "row " << y;
}

TEST(FillLight, AnchorAtTheValleyOfTwoPeaks)
{
    auto bumps = [](std::vector<std::pair<int, int>> const& peaks) {
        std::vector<int> h(256, 0);
        for (auto const& [centre, height] : peaks)
            for (int v = 0; v < 256; ++v)
                h[std::size_t(v)] += int(height * std::exp(-0.5 * std::pow((v - centre) / 12.0, 2)));
        return h;
    };
    int anchors[4];
    std::vector<int> flat(256, 40);
    Worker::FindAnchor(flat.data(), anchors);
    EXPECT_EQ(anchors[0], 256);
    std::vector<int> few(256, 0);
    few[100] = 100;  // stands out, but fewer than 128 samples
    Worker::FindAnchor(few.data(), anchors);
    EXPECT_EQ(anchors[0], 256);
    std::vector<int> one = bumps({{120, 900}});
    Worker::FindAnchor(one.data(), anchors);
    EXPECT_EQ(anchors[0], 256);
    std::vector<int> two = bumps({{60, 900}, {190, 500}});
    Worker::FindAnchor(two.data(), anchors);
    EXPECT_GT(anchors[0], 100);
    EXPECT_LT(anchors[0], 150);
    EXPECT_LT(two[std::size_t(anchors[0])], 10);
    EXPECT_EQ(anchors[1] + anchors[2] + anchors[3], 3 * 256);
}

TEST(FillLight, BlockGridOfALargePicture)
{
    const int width = 4000, height = 3000;
    std::vector<unsigned char> pixels(std::size_t(Layout::stride(width * 3, 1)) * height, 90);
    BaseData<unsigned char const> source(pixels.data(), width, height, 3);
    Worker worker;
    ASSERT_TRUE(worker.Init(&source, {0, 0, width, height}));
    EXPECT_EQ(worker.m_scale, 3464);  // boxes of 39 and 147 pixels
    const struct
    {
        int index, block, weight;
    } rows[] = {{0, -1, (63 - 31) * 256 / 63}, {31, -1, (31 + 63 - 31) * 256 / 63}, {32, 0, (32 - 31) * 256 / 63},
                {2999, 47, (2999 - 47 * 63 - 31) * 256 / 63}},
      columns[] = {{41, -1, (41 + 84 - 42) * 256 / 84}, {42, 0, 0}, {3999, 47, (3999 - 47 * 84 - 42) * 256 / 84}};
    for (auto const& r : rows) {
        EXPECT_EQ(worker.m_rowBlock[std::size_t(r.index)], r.block) << "row " << r.index;
        EXPECT_EQ(worker.m_rowWeight[std::size_t(r.index)], r.weight) << "row " << r.index;
    }
    for (auto const& c : columns) {
        EXPECT_EQ(worker.m_colBlock[std::size_t(c.index)], c.block) << "column " << c.index;
        EXPECT_EQ(worker.m_colWeight[std::size_t(c.index)], c.weight) << "column " << c.index;
    }
    // A uniform picture: one curve everywhere, rising, never below the
    // identity, the blurs unchanged.
    for (int block = 0; block < Worker::Blocks; ++block)
        ASSERT_EQ(worker.m_baseCurves[std::size_t(block)], worker.m_baseCurves[0]);
    for (int v = 0; v < 256; ++v) {
        EXPECT_GE(worker.m_baseCurves[0][std::size_t(v)], v);
        if (v > 0) {
            EXPECT_GE(worker.m_baseCurves[0][std::size_t(v)], worker.m_baseCurves[0][std::size_t(v - 1)]);
        }
    }
    EXPECT_EQ(worker.m_wideBlur.row(1500)[2000], 90);
    EXPECT_FALSE(worker.Init(&source, {0, 0, width, height}));  // prepared once
}

TEST(FillLight, SameBitsOnAnyThreadCount)
{
    for (auto size : {std::make_pair(1, 1), std::make_pair(131, 1), std::make_pair(3, 77), std::make_pair(157, 93)}) {
        const int width = size.first, height = size.second;
        std::vector<unsigned short> pixels(std::size_t(Layout::stride(width * 3, 2)) * height);
        std::mt19937 random(unsigned(width + height));
        for (auto& p : pixels)
            p = static_cast<unsigned short>(std::min(65535.0, std::abs(std::normal_distribution<double>(20000, 15000)(random))));
        BaseData<unsigned short const> source(pixels.data(), width, height, 3);
        auto prepare = [&](int threads) {
            Primitives::setRowThreadCount(threads);
            auto worker = std::make_unique<FillLight<unsigned short const>>();
            EXPECT_TRUE(worker->Init(&source, {0, 0, width, height}));
            return worker;
        };
        const auto alone = prepare(1);
        for (int threads : {2, 3, 8}) {
            const auto together = prepare(threads);
            EXPECT_TRUE(together->m_baseCurves == alone->m_baseCurves) << width << "x" << height << ", " << threads;
            for (int y = 0; y < height; ++y) {
                ASSERT_TRUE(std::equal(alone->m_lightness.row(y), alone->m_lightness.row(y) + width,
                                       together->m_lightness.row(y))) << "L row " << y;
                ASSERT_TRUE(std::equal(alone->m_narrowBlur.row(y), alone->m_narrowBlur.row(y) + width,
                                       together->m_narrowBlur.row(y))) << "N row " << y;
                ASSERT_TRUE(std::equal(alone->m_wideBlur.row(y), alone->m_wideBlur.row(y) + width,
                                       together->m_wideBlur.row(y))) << "W row " << y;
            }
        }
    }
    Primitives::setRowThreadCount(0);
}

namespace {

// A picture of 8- or 16-bit samples with rows padded as the engine lays
// them out, run through fill light and clarity.
template <typename T>
struct Samples
{
    int width, height, stride;
    std::vector<T> values;
    Samples(int w, int h) : width(w), height(h), stride(Layout::stride(w * 3, sizeof(T))), values(std::size_t(stride) * h) {}
    T* at(int x, int y) { return values.data() + std::size_t(y) * stride + 3 * x; }
    std::vector<T> pixels() const
    {
        std::vector<T> out;
        for (int y = 0; y < height; ++y)
            out.insert(out.end(), values.begin() + std::ptrdiff_t(y) * stride,
                       values.begin() + std::ptrdiff_t(y) * stride + 3 * width);
        return out;
    }
};

template <typename T>
Samples<T> randomSamples(int width, int height, unsigned seed)
{
    Samples<T> s(width, height);
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y)
        for (int i = 0; i < 3 * width; ++i)
            s.at(0, y)[i] = static_cast<T>(random() % (std::numeric_limits<T>::max() + 1u));
    return s;
}

template <typename T>
Samples<T> adjusted(Samples<T> const& in, int fillLight, int clarity)
{
    BaseData<T const> source(in.values.data(), in.width, in.height, 3);
    Samples<T> out(in.width, in.height);
    BaseData<T> result(out.values.data(), in.width, in.height, 3, false);
    FillLight<T const> worker;
    worker.m_channels = 3;
    ADJUSTPARA parameters{fillLight, clarity};
    const IppiRect rect{0, 0, in.width, in.height};
    bool done;
    if constexpr (sizeof(T) == 2)
        done = worker.Process_16u(&source, &result, rect, parameters, false);
    else
        done = worker.Process_8u(&source, &result, rect, parameters, false);
    EXPECT_TRUE(done);
    return out;
}

template <typename T>
void checkFillLight()
{
    const Samples<T> picture = randomSamples<T>(41, 29, sizeof(T));
    const std::vector<T> before = picture.pixels();
    EXPECT_EQ(adjusted(picture, 0, 0).pixels(), before);
    EXPECT_EQ(adjusted(picture, -20, 40).pixels(), adjusted(picture, 0, 40).pixels());
    EXPECT_EQ(adjusted(picture, 200, 0).pixels(), adjusted(picture, 128, 0).pixels());
    // Without clarity nothing darkens.
    for (int fillLight : {1, 60, 99, 128}) {
        const std::vector<T> after = adjusted(picture, fillLight, 0).pixels();
        for (std::size_t i = 0; i < after.size(); ++i)
            ASSERT_GE(after[i], before[i]) << "fill light " << fillLight << ", sample " << i;
        if (fillLight >= 60) {  // weaker ones may round every lift away
            EXPECT_TRUE(after != before) << fillLight;
        }
    }
    // A pixel 10 above its wide surroundings gains 7 (in 8-bit units) from
    // clarity 127; grey stays grey under fill light.
    constexpr int unit = sizeof(T) == 2 ? 256 : 1;
    Samples<T> field(101, 101);
    std::fill(field.values.begin(), field.values.end(), static_cast<T>(100 * unit));
    std::fill(field.at(50, 50), field.at(50, 50) + 3, static_cast<T>(110 * unit));
    Samples<T> sharper = adjusted(field, 0, 127);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(sharper.at(50, 50)[c], (110 + 7) * unit);
    Samples<T> lifted = adjusted(field, 80, 0);
    for (int y = 0; y < 101; y += 25)
        for (int x = 0; x < 101; x += 25) {
            T const* p = lifted.at(x, y);
            EXPECT_EQ(p[0], p[1]);
            EXPECT_EQ(p[1], p[2]);
            EXPECT_GE(p[0], 100 * unit);
        }
}

} // namespace

TEST(FillLight, FillLightAndClarityEdgeCases)
{
    checkFillLight<unsigned char>();
    checkFillLight<unsigned short>();
    // One worker prepares once.
    const Samples<unsigned char> picture = randomSamples<unsigned char>(9, 7, 3);
    BaseData<unsigned char const> source(picture.values.data(), 9, 7, 3);
    Samples<unsigned char> out(9, 7);
    BaseData<unsigned char> result(out.values.data(), 9, 7, 3, false);
    Worker worker;
    ADJUSTPARA parameters{50, 10};
    EXPECT_TRUE(worker.Process_8u(&source, &result, {0, 0, 9, 7}, parameters, false));
    EXPECT_FALSE(worker.Process_8u(&source, &result, {0, 0, 9, 7}, parameters, false));
    Worker flagged;
    EXPECT_FALSE(flagged.Process_8u(&source, &result, {0, 0, 9, 7}, parameters, true));
}

TEST(FillLight, AdjustmentSameBitsOnAnyThreadCount)
{
    for (auto size : {std::make_pair(1, 1), std::make_pair(97, 1), std::make_pair(2, 55), std::make_pair(131, 67)}) {
        const auto eight = randomSamples<unsigned char>(size.first, size.second, 11);
        const auto sixteen = randomSamples<unsigned short>(size.first, size.second, 12);
        Primitives::setRowThreadCount(1);
        const auto eightAlone = adjusted(eight, 70, -40).pixels();
        const auto sixteenAlone = adjusted(sixteen, 30, 90).pixels();
        for (int threads : {2, 3, 8}) {
            Primitives::setRowThreadCount(threads);
            EXPECT_TRUE(adjusted(eight, 70, -40).pixels() == eightAlone) << threads << " threads";
            EXPECT_TRUE(adjusted(sixteen, 30, 90).pixels() == sixteenAlone) << threads << " threads";
        }
    }
    Primitives::setRowThreadCount(0);
}
