// Area-weighted resampling: kernels, the two passes, and a plain
// double-precision area average as the reference.
#include "engine/geometry/ImageResample.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

using namespace HDREngine;

std::vector<std::vector<unsigned>> weightsOf(unsigned count, double start, double end)
{
    ImageResample<unsigned char> resample;
    int stride = 0;
    std::unique_ptr<std::uint32_t[]> kernel(resample.createResamplingKernelArray(stride, count, start, end, 0, 65536));
    std::vector<std::vector<unsigned>> all;
    for (unsigned k = 0; k < count; ++k) {
        const std::uint32_t* e = kernel.get() + k * unsigned(stride);
        all.emplace_back(e + 2, e + 2 + e[1]);
    }
    return all;
}

TEST(ImageResample, KernelWeightsSumToTheScale)
{
    using W = std::vector<std::vector<unsigned>>;
    EXPECT_EQ(weightsOf(2, 0, 3), (W{{43690, 21846}, {21845, 43691}}));
    EXPECT_EQ(weightsOf(3, 0, 7), (W{{28086, 28087, 9363}, {18724, 28087, 18725}, {9362, 28087, 28087}}));
    EXPECT_EQ(weightsOf(2, 0, 4), (W{{32768, 32768}, {32768, 32768}}));
    EXPECT_EQ(weightsOf(4, 0, 2), (W{{65536}, {65536}, {65536}, {65536}}));
    int stride = 0;
    EXPECT_EQ(ImageResample<unsigned char>().createResamplingKernelArray(stride, 0, 0, 3, 0, 65536), nullptr);
}

template <typename T>
void fill(BaseData<T>& image, std::vector<int> const& values)
{
    for (int y = 0; y < image.height(); ++y)
        for (int i = 0; i < image.width() * 3; ++i)
            image.data()[y * image.stride() + i] = T(values[size_t(y * image.width() * 3 + i)]);
}

TEST(ImageResample, HalvingAveragesAndEnlargingCopies)
{
    BaseData<unsigned char> block;
    block.create(2, 2, 3, true);
    fill(block, {10, 10, 10, 11, 11, 11, 12, 12, 12, 13, 13, 13});
    BaseData<unsigned char> one;
    one.create(1, 1, 3, true);
    ImageResample<unsigned char> resample;
    ASSERT_TRUE(resample.ioResampleWeightedAverage(one, block, {0, 0, 1, 1}, {0, 0, 2, 2}));
    EXPECT_EQ(one.data()[0], 11);

    BaseData<unsigned short> two;
    two.create(2, 1, 3, true);
    fill(two, {100, 200, 300, 400, 500, 600});
    BaseData<unsigned short> four;
    four.create(4, 1, 3, true);
    ASSERT_TRUE(ImageResample<unsigned short>().ioResampleWeightedAverage(four, two, {0, 0, 4, 1}, {0, 0, 2, 1}));
    const std::vector<unsigned short> expected{100, 200, 300, 100, 200, 300, 400, 500, 600, 400, 500, 600};
    EXPECT_EQ(std::vector<unsigned short>(four.data(), four.data() + 12), expected);

    EXPECT_FALSE(resample.ioResampleWeightedAverage(one, block, {0, 0, 0, 1}, {0, 0, 2, 2}));
}

TEST(ImageUtils, ResizeLDRsLimitsTheWidthTo1024)
{
    struct Case
    {
        int width, height, outWidth, outHeight;
    };
    for (const Case& c : {Case{3000, 2000, 1024, 682}, Case{1024, 768, 1024, 768}, Case{1500, 10, 1024, 6}}) {
        BaseData<unsigned char> source;
        source.create(c.width, c.height, 3, true);
        std::vector<BaseData<unsigned char>*> sources{&source, &source};
        auto* outputs = new BaseData<unsigned char>[2];
        ASSERT_TRUE((ImageUtils::resizeLDRs<BaseData<unsigned char>, unsigned char>(outputs, sources)));
        EXPECT_EQ(outputs[1].width(), c.outWidth);
        EXPECT_EQ(outputs[1].height(), c.outHeight);
        EXPECT_TRUE(outputs[1].ownsData());
        delete[] outputs;
    }
}

// The exact area average of the source over destination pixel (x, y), channel c.
template <typename T>
double areaAverage(BaseData<T> const& source, double sx, double sy, int x, int y, int c)
{
    double sum = 0;
    const double x0 = x * sx, x1 = x0 + sx, y0 = y * sy, y1 = y0 + sy;
    for (int v = int(y0); v < std::min(int(std::ceil(y1)), source.height()); ++v) {
        const double wy = std::min(y1, v + 1.0) - std::max(y0, double(v));
        for (int u = int(x0); u < std::min(int(std::ceil(x1)), source.width()); ++u) {
            const double wx = std::min(x1, u + 1.0) - std::max(x0, double(u));
            sum += wx * wy * source.data()[v * source.stride() + u * 3 + c];
        }
    }
    return sum / (sx * sy);
}

template <typename T>
void compareWithAreaAverage(int max, double below, double above, quint32 seed)
{
    QRandomGenerator random(seed);
    for (int round = 0; round < 20; ++round) {
        const int sw = random.bounded(1, 40), sh = random.bounded(1, 40);
        const int dw = random.bounded(1, 30), dh = random.bounded(1, 30);
        BaseData<T> source;
        source.create(sw, sh, 3, true);
        for (int y = 0; y < sh; ++y)
            for (int i = 0; i < sw * 3; ++i)
                source.data()[y * source.stride() + i] = T(random.bounded(max + 1));
        BaseData<T> out;
        out.create(dw, dh, 3, true);
        ASSERT_TRUE(ImageResample<T>().ioResampleWeightedAverage(out, source, {0, 0, dw, dh}, {0, 0, double(sw), double(sh)}));
        for (int y = 0; y < dh; ++y)
            for (int x = 0; x < dw; ++x)
                for (int c = 0; c < 3; ++c) {
                    const double exact = areaAverage(source, double(sw) / dw, double(sh) / dh, x, y, c);
                    const int got = out.data()[y * out.stride() + x * 3 + c];
                    ASSERT_LE(got, exact + above) << sw << "x" << sh << " -> " << dw << "x" << dh;
                    ASSERT_GE(got, exact - below) << sw << "x" << sh << " -> " << dw << "x" << dh;
                }
    }
}

TEST(ImageResample, RandomImagesMatchTheAreaAverage)
{
    // Both passes truncate (up to one code value each, always downwards); the
    // 16.16 weights are exact to 1/65536 of a pixel's share, which is a
    // fraction of a code value at 8 bits and up to about one at 16 bits.
    compareWithAreaAverage<unsigned char>(255, 2.0, 0.02, 7);
    compareWithAreaAverage<unsigned short>(65535, 3.0, 1.0, 11);
}

} // namespace
