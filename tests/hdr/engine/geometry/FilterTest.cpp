// Fourier transforms, convolution, kernels, resizing, the bilateral filter
// and the float image utilities.
#include "engine/geometry/Fourier.h"
#include "engine/geometry/ImageFilter.h"
#include "engine/geometry/ImageUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

using namespace HDREngine;

namespace {

using Cd = std::complex<double>;

std::vector<Cd> naiveDft(int w, int h, std::vector<Cd> const& in, bool inverse)
{
    const double pi = 3.14159265358979323846;
    std::vector<Cd> out(size_t(w * h));
    const double sign = inverse ? 1 : -1;
    for (int v = 0; v < h; ++v)
        for (int u = 0; u < w; ++u) {
            Cd sum = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    sum += in[size_t(y * w + x)] * std::polar(1.0, sign * 2 * pi * (double(u * x) / w + double(v * y) / h));
            out[size_t(v * w + u)] = inverse ? sum / double(w * h) : sum;
        }
    return out;
}

std::vector<float> randomFloats(size_t n, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-1, 1);
    std::vector<float> out(n);
    for (auto& v : out)
        v = value(random);
    return out;
}

} // namespace

TEST(Fourier, TransformsMatchANaiveDft)
{
    CwFourier fourier;
    for (auto size : std::vector<std::pair<int, int>>{{1, 1}, {5, 3}, {7, 11}, {8, 6}, {13, 1}, {4, 9}}) {
        const int w = size.first, h = size.second;
        const auto real = randomFloats(size_t(w * h), unsigned(w * 31 + h));
        const auto imag = randomFloats(size_t(w * h), unsigned(w * 7 + h));
        std::vector<Cd> realD(real.begin(), real.end()), complexD(size_t(w * h));
        std::vector<complex> complexF(size_t(w * h));
        for (size_t i = 0; i < complexD.size(); ++i) {
            complexD[i] = Cd(real[i], imag[i]);
            complexF[i] = {real[i], imag[i]};
        }
        const double tolerance = 1e-4 * w * h;
        // Real forward: the full spectrum.
        std::vector<complex> spectrum(size_t(w * h));
        ASSERT_TRUE(fourier.RFFT2d_Forward(w, h, real.data(), spectrum.data()));
        auto expected = naiveDft(w, h, realD, false);
        for (size_t i = 0; i < expected.size(); ++i) {
            ASSERT_NEAR(spectrum[i].re, expected[i].real(), tolerance) << w << "x" << h << " " << i;
            ASSERT_NEAR(spectrum[i].im, expected[i].imag(), tolerance) << w << "x" << h << " " << i;
        }
        // Complex forward and backward.
        std::vector<complex> out(size_t(w * h)), back(size_t(w * h));
        ASSERT_TRUE(fourier.FFT2d_Forward(w, h, complexF.data(), out.data()));
        expected = naiveDft(w, h, complexD, false);
        for (size_t i = 0; i < expected.size(); ++i) {
            ASSERT_NEAR(out[i].re, expected[i].real(), tolerance);
            ASSERT_NEAR(out[i].im, expected[i].imag(), tolerance);
        }
        ASSERT_TRUE(fourier.FFT2d_Backward(w, h, out.data(), back.data()));
        for (size_t i = 0; i < back.size(); ++i) {
            ASSERT_NEAR(back[i].re, real[i], 1e-5);
            ASSERT_NEAR(back[i].im, imag[i], 1e-5);
        }
        // Real backward of any spectrum: the real parts of the inverse.
        std::vector<float> realBack(size_t(w * h));
        ASSERT_TRUE(fourier.RFFT2d_Backward(w, h, complexF.data(), realBack.data()));
        expected = naiveDft(w, h, complexD, true);
        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_NEAR(realBack[i], expected[i].real(), 1e-5) << w << "x" << h << " " << i;
    }
    // One row through the row calls.
    std::vector<float> row = randomFloats(7, 3), back(7);
    std::vector<complex> spectrum(7);
    ASSERT_TRUE(fourier.RFFT_Forward(7, row.data(), spectrum.data()));
    ASSERT_TRUE(fourier.RFFT_Backward(7, spectrum.data(), back.data()));
    for (int i = 0; i < 7; ++i)
        EXPECT_NEAR(back[size_t(i)], row[size_t(i)], 1e-5);
    EXPECT_FALSE(fourier.RFFT2d_Forward(0, 3, row.data(), spectrum.data()));
    EXPECT_FALSE(fourier.FFT_Forward(3, nullptr, spectrum.data()));
    const complex a{1, 2}, b{3, -1};
    EXPECT_EQ(CwFourier::multiplication(a, b).re, 5);
    EXPECT_EQ(CwFourier::multiplication(a, b).im, 5);
    EXPECT_EQ(CwFourier::conjugate(a).im, -2);
    EXPECT_FLOAT_EQ(CwFourier::magnitude({3, 4}), 5);
}

TEST(Fourier, ConvolutionThroughTheTransformEqualsTheDirectSum)
{
    for (auto sizes : std::vector<std::vector<int>>{{9, 7, 4, 3}, {1, 1, 1, 1}, {13, 5, 5, 5}, {3, 3, 7, 2}}) {
        const int iw = sizes[0], ih = sizes[1], kw = sizes[2], kh = sizes[3];
        const auto image = randomFloats(size_t(iw * ih), 5);
        const auto kernel = randomFloats(size_t(kw * kh), 9);
        const size_t n = size_t((iw + kw - 1) * (ih + kh - 1));
        std::vector<float> direct(n), viaFft(n);
        CwFourier fourier;
        ImageFilter filter;
        ASSERT_TRUE(fourier.ConvolutionByFFT(direct.data(), image.data(), kernel.data(), iw, ih, kw, kh));
        ASSERT_TRUE(filter.convolutionByFFT(viaFft.data(), image.data(), kernel.data(), iw, ih, kw, kh));
        for (size_t i = 0; i < n; ++i)
            ASSERT_NEAR(viaFft[i], direct[i], 1e-4) << i;
        // The centred part goes back into the image.
        auto centred = image;
        ASSERT_TRUE(filter.imageConvolutionByFFT(centred.data(), kernel.data(), iw, ih, kw, kh));
        for (int y = 0; y < ih; ++y)
            for (int x = 0; x < iw; ++x)
                ASSERT_NEAR(centred[size_t(y * iw + x)], direct[size_t((y + kh / 2) * (iw + kw - 1) + x + kw / 2)], 1e-4);
    }
    ImageFilter filter;
    float one = 1;
    EXPECT_FALSE(filter.convolutionByFFT(nullptr, &one, &one, 1, 1, 1, 1));
    EXPECT_FALSE(filter.imageConvolutionByFFT(&one, nullptr, 1, 1, 1, 1));
}

TEST(ImageFilter, Kernels)
{
    ImageFilter filter;
    float single = 0;
    ASSERT_TRUE(filter.specialArray(&single, 1, 1, 1, 2, 2));
    EXPECT_EQ(single, 1);
    std::vector<float> gauss(9 * 5);
    ASSERT_TRUE(filter.specialArray(gauss.data(), 9, 5, 1, 2, 1));
    double sum = 0;
    for (float v : gauss)
        sum += v;
    EXPECT_NEAR(sum, 1, 1e-6);
    EXPECT_FLOAT_EQ(gauss[2 * 9 + 4] * float(std::exp(-1.0 / 8)), gauss[2 * 9 + 5]);  // dx 1, sigma 2
    EXPECT_FLOAT_EQ(gauss[0], gauss[4 * 9 + 8]);
    std::vector<float> window(8 * 4, -1);
    ASSERT_TRUE(filter.specialArray(window.data(), 8, 4, 2, 0, 0));
    EXPECT_NEAR(window[0], 0, 1e-7);
    EXPECT_FLOAT_EQ(window[2 * 8 + 4], 1);  // both factors at their peak
    EXPECT_FLOAT_EQ(window[2 * 8 + 2], float(0.42 + 0.08 * std::cos(3.14159265358979323846)));
    std::vector<float> untouched(4, -1);
    ASSERT_TRUE(filter.specialArray(untouched.data(), 2, 2, 3, 1, 1));
    EXPECT_EQ(untouched, std::vector<float>(4, -1));
    EXPECT_FALSE(filter.specialArray(nullptr, 2, 2, 1, 1, 1));
    // Tiny sigmas: a 1 x 1 kernel leaves the image.
    auto image = randomFloats(35, 2);
    auto blurred = image;
    ASSERT_TRUE(filter.gaussianFilterByFFT(blurred.data(), 7, 5, 0.05f, 0.09f));
    for (size_t i = 0; i < image.size(); ++i)
        ASSERT_NEAR(blurred[i], image[i], 1e-5);
}

TEST(ImageFilter, Resize)
{
    ImageFilter filter;
    std::vector<float> in(16);
    for (int i = 0; i < 16; ++i)
        in[size_t(i)] = float(i);
    std::vector<float> out(4, -1);
    ASSERT_TRUE(filter.imageResize(out.data(), in.data(), 2, 2, 4, 4));
    EXPECT_EQ(out, (std::vector<float>{5, 7, 13, 15}));  // (1,1), (3,1), (1,3), (3,3)
    const std::vector<float> small{2, 6, 2, 6};          // two equal rows
    std::vector<float> big(16);
    ASSERT_TRUE(filter.imageResize(big.data(), small.data(), 4, 4, 2, 2));
    EXPECT_FLOAT_EQ(big[0], 1.25f * 2 - 0.25f * 6);
    EXPECT_FLOAT_EQ(big[1], 0.75f * 2 + 0.25f * 6);
    EXPECT_FLOAT_EQ(big[3], 6);
    EXPECT_FLOAT_EQ(big[12], big[0]);
    std::vector<float> same(16, -1);
    EXPECT_FALSE(filter.imageResize(same.data(), in.data(), 4, 4, 4, 4));
    EXPECT_FALSE(filter.imageResize(same.data(), in.data(), 8, 2, 4, 4));
    EXPECT_EQ(same, std::vector<float>(16, -1));
}

TEST(ImageFilter, BilateralFilterKeepsEdgesAndSmoothsFlatAreas)
{
    const int width = 300, height = 210;  // a grid halved on each axis
    std::mt19937 random(11);
    std::normal_distribution<float> noise(0, 0.05f);
    BaseData<float> data;
    data.create(width, height, 1, true);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            data.data()[y * width + x] = (x < width / 2 ? 0.0f : 3.0f) + noise(random);
    auto spread = [&](int from, int to) {
        double s = 0, s2 = 0;
        int n = 0;
        for (int y = 20; y < height - 20; ++y)
            for (int x = from; x < to; ++x, ++n) {
                s += data.data()[y * width + x];
                s2 += double(data.data()[y * width + x]) * data.data()[y * width + x];
            }
        return std::make_pair(s / n, std::sqrt(s2 / n - (s / n) * (s / n)));
    };
    const double before = spread(20, 100).second;
    ImageFilter filter;
    ASSERT_TRUE(filter.fastBilaterFilter(&data, 0.4f));
    const auto flat = spread(20, 100);
    EXPECT_LT(flat.second, before / 3);
    EXPECT_NEAR(flat.first, 0, 0.05);
    // Beside the edge each side keeps its level.
    EXPECT_NEAR(spread(width / 2 - 3, width / 2).first, 0, 0.1);
    EXPECT_NEAR(spread(width / 2, width / 2 + 3).first, 3, 0.1);
}

TEST(ImageFilter, BilateralFilterRanges)
{
    ImageFilter filter;
    BaseData<float> data;
    data.create(40, 30, 1, true);
    // A range of 0 fails and leaves the data.
    std::fill(data.data(), data.data() + data.size(), 2.0f);
    EXPECT_FALSE(filter.fastBilaterFilter(&data, 0.4f));
    EXPECT_EQ(data.data()[17], 2.0f);
    // Ranges of exactly sigmaRange and below it filter with two levels: a
    // flat picture with one value at each end stays within its range.
    for (float top : {2.4f, 2.1f}) {
        for (int i = 0; i < data.size(); ++i)
            data.data()[i] = (i % 7 == 0) ? top : 2.0f;
        ASSERT_TRUE(filter.fastBilaterFilter(&data, 0.4f)) << top;
        for (int i = 0; i < data.size(); ++i)
            ASSERT_TRUE(data.data()[i] >= 1.999f && data.data()[i] <= top + 0.001f) << top << " " << i;
    }
    BaseData<float> four;
    four.create(4, 4, 4, true);
    EXPECT_FALSE(filter.fastBilaterFilter(&four, 0.4f));
    EXPECT_FALSE(filter.fastBilaterFilter(nullptr, 0.4f));
}

TEST(ImageUtils, MaxMinIntensityAndResize)
{
    BaseData<float> image;
    image.create(3, 2, 1, true);
    const float values[6] = {-3, -0.5f, -1, -7, -2, -5};
    std::copy(values, values + 6, image.data());
    float max = 99, min = 99;
    ASSERT_TRUE(ImageUtils::getMaxMin(max, min, &image, false));
    EXPECT_EQ(max, -0.5f);  // an all-negative picture reports its own maximum
    EXPECT_EQ(min, -7);
    image.data()[3] = 0;
    image.data()[0] = 4;
    ASSERT_TRUE(ImageUtils::getMaxMin(max, min, &image, true));
    EXPECT_EQ(min, -5);  // zeros skipped for the minimum only
    EXPECT_EQ(max, 4);
    ASSERT_TRUE(ImageUtils::getMaxMin(max, min, &image, false));
    EXPECT_EQ(min, -5);
    BaseData<float> two;
    two.create(2, 2, 2, true);
    EXPECT_FALSE(ImageUtils::getMaxMin(max, min, &two, false));
    EXPECT_FALSE(ImageUtils::getMaxMin(max, min, nullptr, false));

    BaseData<float> rgb, grey;
    rgb.create(2, 1, 3, true);
    grey.create(2, 1, 1, true);
    const float pixels[6] = {1, 0, 0, 10, 20, 30};
    std::copy(pixels, pixels + 6, rgb.data());
    ASSERT_TRUE(ImageUtils::getIntensityImage(&grey, &rgb));
    EXPECT_FLOAT_EQ(grey.data()[0], 0.299f);
    EXPECT_FLOAT_EQ(grey.data()[1], 0.299f * 10 + 0.587f * 20 + 0.114f * 30);
    EXPECT_FALSE(ImageUtils::getIntensityImage(&rgb, &grey));
    BaseData<float> wider;
    wider.create(3, 1, 1, true);
    EXPECT_FALSE(ImageUtils::getIntensityImage(&wider, &rgb));

    BaseData<unsigned char> in, out;
    in.create(4, 4, 3, true);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 12; ++x)
            in.data()[y * in.stride() + x] = static_cast<unsigned char>(y * 16 + x);
    out.create(2, 2, 3, true);
    // Source rectangle (2,2)-(4,4) halved: pixel (2,2) plus (i, j) -> (2 + i, 2 + j).
    ASSERT_TRUE(ImageUtils::resize<unsigned char>({2, 2, 4, 4}, {5, 5, 7, 7}, &in, &out, 1));
    EXPECT_EQ(out.data()[0], 2 * 16 + 6);
    EXPECT_EQ(out.data()[out.stride() + 3 + 2], 3 * 16 + 9 + 2);
    ASSERT_TRUE(ImageUtils::resize<unsigned char>({0, 0, 4, 4}, {0, 0, 2, 2}, &in, &out, 1));
    EXPECT_EQ(out.data()[3], 1 * 16 + 3 * 3);  // row trunc(0.5 / 0.5), column trunc(1.5 / 0.5)
    BaseData<unsigned char> grey8;
    grey8.create(2, 2, 1, true);
    EXPECT_FALSE(ImageUtils::resize<unsigned char>({0, 0, 4, 4}, {0, 0, 2, 2}, &in, &grey8, 1));
    EXPECT_FALSE(ImageUtils::resize<unsigned char>({0, 0, 4, 4}, {0, 0, 3, 3}, &in, &out, 1));
    EXPECT_FALSE(ImageUtils::resize<unsigned char>({0, 0, 5, 4}, {0, 0, 2, 2}, &in, &out, 1));
}
