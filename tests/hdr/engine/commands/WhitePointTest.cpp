// The automatic white point: sampling, the lightness window, the chroma
// order of the average and 64-bit sums.
#include "engine/commands/CalcWhitePointCommand.h"
#include "engine/colour/ColorUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace HDREngine;

namespace {

// A picture whose even columns hold `even` and odd columns `odd` (grey).
template <typename T>
struct Columns
{
    std::vector<T> samples;
    BaseData<T const> data;
    Columns(int width, int height, T even, T odd)
        : samples(make(width, height, even, odd)), data(samples.data(), width, height, 3)
    {
    }
    static std::vector<T> make(int width, int height, T even, T odd)
    {
        const int stride = Layout::stride(width * 3, sizeof(T));
        std::vector<T> out(std::size_t(stride) * height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c)
                    out[std::size_t(y * stride + 3 * x + c)] = x % 2 ? odd : even;
        return out;
    }
};

template <typename T>
std::vector<int> whitePoint(BaseData<T const>* source)
{
    CalcWhitePointCommand<T const> command(source);
    EXPECT_TRUE(command.doImpl());
    if (!command.found())
        return {};
    return {command.m_red, command.m_green, command.m_blue};
}

} // namespace

TEST(WhitePoint, SamplingAndTheLightnessWindow)
{
    const struct
    {
        int width, height;
        unsigned char even, odd;
        std::vector<int> expected;
    } cases[] = {
        {500, 500, 100, 160, {130, 130, 130}},  // 250,000 pixels: all sampled
        {600, 600, 100, 160, {100, 100, 100}},  // d = 1.2: every second pixel
        {7, 3, 128, 128, {128, 128, 128}},      // grey gives itself exactly
        {7, 3, 250, 250, {}},                   // L* above 90
        {7, 3, 10, 10, {}},                     // L* below 30
        {7, 3, 250, 128, {128, 128, 128}},      // only the grey counts
    };
    for (auto const& c : cases) {
        Columns<unsigned char> picture(c.width, c.height, c.even, c.odd);
        EXPECT_EQ(whitePoint(&picture.data), c.expected) << c.width << "x" << c.height << ", " << int(c.even);
    }
    // 360,000 samples of 0xC000 sum past 32 bits.
    Columns<unsigned short> deep(600, 600, 0xC000, 0xC000);
    EXPECT_EQ(whitePoint(&deep.data), std::vector<int>({0xC000, 0xC000, 0xC000}));
}

TEST(WhitePoint, LeastChromaticSamplesAveraged)
{
    // Colours at chroma indices 0, 10, ..., 100 (ten samples each), red 100 i.
    auto fill = [](CLabHistogram<unsigned short>& h, int extraAtTop) {
        h.CreateHistogram(nullptr);
        for (int i = 0; i <= 10; ++i)
            for (int k = 0; k < 10; ++k)
                ASSERT_TRUE(h.AddSampledPixel(static_cast<unsigned short>(100 * i), 7, 9, 50, i, 0));
        for (int k = 0; k < extraAtTop; ++k)
            ASSERT_TRUE(h.AddSampledPixel(5000, 7, 9, 50, 10, 0));
    };
    unsigned short out[3] = {1, 2, 3};
    CLabHistogram<unsigned short> few;
    fill(few, 0);
    // Within a quarter of the top index (0 ... 25): all, though over 5 %.
    ASSERT_TRUE(few.GetFirstNNO(out));
    EXPECT_EQ(out[0], 100);
    EXPECT_EQ(out[2], 9);
    // With 1,000 more at the top, 5 % is 55: the average runs on to 60.
    CLabHistogram<unsigned short> many;
    fill(many, 1000);
    ASSERT_TRUE(many.GetFirstNNO(out));
    EXPECT_EQ(out[0], 250);
    // One colour met again is one entry.
    EXPECT_EQ(many.m_buckets[100]->entries.size(), 2u);
    EXPECT_EQ(many.m_buckets[100]->entries[1].count, 1000);

    CLabHistogram<unsigned char> empty;
    empty.CreateHistogram(nullptr);
    out[0] = 77;
    EXPECT_FALSE(empty.GetFirstNNO(out));
    EXPECT_EQ(out[0], 77);
    EXPECT_TRUE(empty.AddSampledPixel(1, 2, 3, 95, 0, 0));  // outside the window: ignored
    EXPECT_FALSE(empty.AddSampledPixel(1, 2, 3, 50, 201, 0));  // chroma beyond 200
}

// The histogram a picture gives equals the one built sample by sample from
// the plain colour conversion (ColorUtils::MonitorRGB2XYZ and CIE L*a*b*
// against D65, truncated), through AddSampledPixel: same buckets, same
// entries in the same order, same counts. Seeded pictures of few colours
// (so colours repeat within and across buckets) and of many, 8 and 16 bits.
template <typename T>
void expectSameHistogramAsPerSample(int width, int height, int levels, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> level(0, levels - 1);
    const double top = sizeof(T) == 1 ? 255.0 : 65535.0;
    const int stride = Layout::stride(width * 3, sizeof(T));
    std::vector<T> samples(std::size_t(stride) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width * 3; ++x)
            samples[std::size_t(y * stride + x)] = T(std::lround(top * (0.2 + 0.6 * level(random) / (levels - 1))));
    BaseData<T const> picture(samples.data(), width, height, 3);
    CLabHistogram<T> fast;
    ASSERT_TRUE(fast.CreateHistogram(&picture));

    CLabHistogram<T> plain;
    plain.CreateHistogram(nullptr);
    auto f = [](double t) { return t <= 0.008856 ? 7.787 * t + 0.137931 : std::pow(t, 0.333333); };
    for (int y = 0; y < height; ++y)  // fewer than 300,000 pixels: every one
        for (int x = 0; x < width; ++x) {
            T const* p = samples.data() + std::size_t(y * stride + 3 * x);
            double X, Y, Z;
            ColorUtils::MonitorRGB2XYZ(p[0], p[1], p[2], X, Y, Z);
            const double fx = f(X / 0.9505), fy = f(Y), fz = f(Z / 1.0891);
            const int L = int(Y <= 0.008856 ? 903.3 * Y : 116 * fy - 16);
            ASSERT_TRUE(plain.AddSampledPixel(p[0], p[1], p[2], L, int(500 * (fx - fy)), int(200 * (fy - fz))));
        }
    ASSERT_EQ(fast.m_sampleCount, plain.m_sampleCount);
    ASSERT_EQ(fast.m_maxBucket, plain.m_maxBucket);
    for (int k = 0; k < CLabHistogram<T>::Buckets; ++k) {
        auto const* a = fast.m_buckets[std::size_t(k)].get();
        auto const* b = plain.m_buckets[std::size_t(k)].get();
        ASSERT_EQ(a == nullptr, b == nullptr) << k;
        if (!a)
            continue;
        ASSERT_EQ(a->entries.size(), b->entries.size()) << k;
        for (std::size_t i = 0; i < a->entries.size(); ++i) {
            auto const& e = a->entries[i];
            auto const& g = b->entries[i];
            EXPECT_TRUE(e.count == g.count && e.red == g.red && e.green == g.green && e.blue == g.blue && e.L == g.L
                        && e.a == g.a && e.b == g.b)
                << "bucket " << k << " entry " << i;
        }
    }
}

TEST(WhitePoint, HistogramEqualsThePerSampleConversion)
{
    expectSameHistogramAsPerSample<unsigned short>(400, 300, 7, 1);
    expectSameHistogramAsPerSample<unsigned short>(500, 400, 60000, 2);
    expectSameHistogramAsPerSample<unsigned char>(300, 200, 5, 3);
    expectSameHistogramAsPerSample<unsigned char>(500, 500, 256, 4);
}
