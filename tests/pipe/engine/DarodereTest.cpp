#include "color/CGammaLut.h"
#include "color/Spline.h"
#include "image/BImage.h"
#include "pipe/engine/Darodere.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace {

// 16-byte aligned storage, with an offset of one element for the unaligned runs.
template <typename T> struct Buffer
{
    explicit Buffer(size_t n) : storage(n + 16) {}
    T* aligned()
    {
        auto p = reinterpret_cast<std::uintptr_t>(storage.data());
        return reinterpret_cast<T*>((p + 15) & ~std::uintptr_t(15));
    }
    T* unaligned() { return aligned() + 1; }
    std::vector<T> storage;
};

bool isExactHalf(float value, float white)
{
    const float product = value * white;
    return product - std::floor(product) == 0.5f;
}

} // namespace

TEST(Darodere, ConversionValues)
{
    struct Case
    {
        float value;
        float white;
        quint16 expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {{1.0f, 65535.0f, 65535}, {-0.1f, 65535.0f, 0}, {1.5f, 65535.0f, 65535},
                          {0.5f, 16383.0f, 8192},  {nan, 65535.0f, 0},   {0.0f, 65535.0f, 0},
                          {1e30f, 65535.0f, 65535}};
    for (const Case& c : cases) {
        // Eight equal values take the SSE path when aligned; one takes the scalar form.
        Buffer<float> in(8);
        Buffer<quint16> out(8);
        std::fill(in.aligned(), in.aligned() + 8, c.value);
        Darodere::convert_FTo16U(out.aligned(), in.aligned(), c.white, 8);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(out.aligned()[i], c.expected) << c.value << " sse";
        quint16 single = 1;
        Darodere::convert_FTo16U(&single, in.aligned(), c.white, 1);
        EXPECT_EQ(single, c.expected) << c.value << " scalar";
    }
    quint16 raw = 16383;
    float f = 0;
    Darodere::convert_16UToF(&f, &raw, 16383.0f, 1);
    EXPECT_EQ(f, 1.0f);
}

TEST(Darodere, SseEqualsScalarExceptExactHalves)
{
    const size_t n = 1003; // not a multiple of 8: the tail goes through the scalar form
    Buffer<float> in(n + 1);
    QRandomGenerator random(7);
    for (size_t i = 0; i < n + 1; ++i)
        in.storage[i] = float(random.bounded(1.5) - 0.2);
    // Exact halves, where the two forms differ by design.
    in.aligned()[5] = 2.5f / 65535.0f;
    in.aligned()[6] = 0.5f / 16383.0f;
    for (float white : {16383.0f, 65535.0f}) {
        Buffer<quint16> sse(n + 1);
        Buffer<quint16> scalar(n + 1);
        Darodere::convert_FTo16U(sse.aligned(), in.aligned(), white, n);
        // Same data at an unaligned destination: scalar form only.
        Darodere::convert_FTo16U(scalar.unaligned(), in.aligned(), white, n);
        int differences = 0;
        for (size_t i = 0; i < n; ++i) {
            const int a = sse.aligned()[i], b = scalar.unaligned()[i];
            if (a == b)
                continue;
            ++differences;
            EXPECT_TRUE(isExactHalf(in.aligned()[i], white)) << i << " " << in.aligned()[i];
            EXPECT_EQ(std::abs(a - b), 1);
        }
        // Short runs use the scalar form even when aligned.
        Buffer<quint16> shortRun(8);
        Darodere::convert_FTo16U(shortRun.aligned(), in.aligned(), white, 7);
        for (size_t i = 0; i < 7; ++i)
            EXPECT_EQ(shortRun.aligned()[i], scalar.unaligned()[i]) << i;
        EXPECT_LE(differences, 2);
    }
}

TEST(Darodere, SixteenBitRoundTripIsExact)
{
    for (float white : {16383.0f, 65535.0f}) {
        const size_t n = size_t(white) + 1;
        Buffer<quint16> values(n + 1);
        Buffer<quint16> shifted(n + 1);
        for (size_t i = 0; i < n; ++i) {
            values.aligned()[i] = quint16(i);
            shifted.unaligned()[i] = quint16(i);
        }
        Buffer<float> floats(n + 1);
        Buffer<quint16> back(n + 1);
        // Aligned (SSE) and unaligned (scalar) runs.
        Darodere::convert_16UToF(floats.aligned(), values.aligned(), white, n);
        Darodere::convert_FTo16U(back.aligned(), floats.aligned(), white, n);
        for (size_t i = 0; i < n; ++i)
            ASSERT_EQ(back.aligned()[i], quint16(i)) << white;
        Darodere::convert_16UToF(floats.unaligned(), shifted.unaligned(), white, n);
        Darodere::convert_FTo16U(back.unaligned(), floats.unaligned(), white, n);
        for (size_t i = 0; i < n; ++i)
            ASSERT_EQ(back.unaligned()[i], quint16(i)) << white;
    }
}

TEST(Darodere, ApplyExposure)
{
    BImage image(1, 4, 2, 3, 2, true, 1);
    const qint64 samples = image.planeBytes / 2 * 3;
    for (qint64 i = 0; i < samples; ++i)
        image.data16[i] = quint16(i % 2 ? 3 : 40000);
    Darodere::applyExposure(&image, 1.0);
    for (qint64 i = 0; i < samples; ++i)
        ASSERT_EQ(image.data16[i], i % 2 ? 6 : 65535) << i;
    Darodere::applyExposure(&image, -1.0);
    for (qint64 i = 0; i < samples; ++i)
        ASSERT_EQ(image.data16[i], i % 2 ? 3 : 32768) << i; // 3 halves up to 2 on the next step
    Darodere::applyExposure(&image, -1.0);
    for (qint64 i = 0; i < samples; i += 2)
        ASSERT_EQ(image.data16[i + 1], 2);
}

TEST(Darodere, DesaturateBlackLab16)
{
    auto fill = [](BImage& image, const std::vector<quint16>& L) {
        const qint64 plane = image.planeBytes / 2;
        for (qint64 i = 0; i < plane; ++i) {
            image.data16[i] = L[size_t(i) % L.size()];
            image.data16[plane + i] = 40000;
            image.data16[2 * plane + i] = 20000;
        }
    };
    const std::vector<quint16> L = {0, 196, 197, 702, 1207, 1208, 30000};
    BImage image(1, 7, 1, 3, 2, true, 0);
    fill(image, L);
    const qint64 plane = image.planeBytes / 2;
    Darodere::desaturateBlackLab16(&image, 0.3, 1.55); // lo 196, hi 1208
    for (qint64 i = 0; i < plane; ++i) {
        const quint16 l = image.data16[i];
        const quint16 a = image.data16[plane + i], b = image.data16[2 * plane + i];
        if (l <= 196) {
            EXPECT_EQ(a, 32768);
            EXPECT_EQ(b, 32768);
        } else if (l >= 1208) {
            EXPECT_EQ(a, 40000);
            EXPECT_EQ(b, 20000);
        } else {
            const float t = float(l - 196) * (1.0f / 1012.0f);
            EXPECT_EQ(a, quint16(int(7232.0f * t + 32768.0f))) << l;
            EXPECT_EQ(b, quint16(int(-12768.0f * t + 32768.0f))) << l;
            EXPECT_GT(a, 32768);
            EXPECT_LT(a, 40000);
        }
    }

    // A zero range has no ramp: below the threshold colour goes, above it stays.
    fill(image, L);
    Darodere::desaturateBlackLab16(&image, 0.3, 0.0);
    for (qint64 i = 0; i < plane; ++i) {
        const bool below = image.data16[i] < 196;
        EXPECT_EQ(image.data16[plane + i], below ? 32768 : 40000) << image.data16[i];
    }
    // Thresholds outside (0, 50) change nothing.
    for (double threshold : {0.0, -1.0, 50.0}) {
        fill(image, L);
        Darodere::desaturateBlackLab16(&image, threshold, 1.0);
        for (qint64 i = 0; i < plane; ++i)
            EXPECT_EQ(image.data16[plane + i], 40000);
    }
}

TEST(Darodere, SharedSrgbTableIsBuiltOnceAndMatchesLittleCms)
{
    std::vector<CGammaLut*> seen(8);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&seen, i] { seen[i] = Darodere::sRgbLut(); });
    for (auto& thread : threads)
        thread.join();
    for (CGammaLut* lut : seen)
        EXPECT_EQ(lut, seen[0]);
    ASSERT_TRUE(seen[0]->isBuilt());
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    auto* curve = static_cast<cmsToneCurve*>(cmsReadTag(srgb, cmsSigGreenTRCTag));
    for (int i = 0; i < 65536; ++i)
        ASSERT_EQ(seen[0]->linearisingTable()[i], cmsEvalToneCurve16(curve, cmsUInt16Number(i))) << i;
    cmsCloseProfile(srgb);
}

TEST(Darodere, PreApplySplineToCurve16)
{
    std::vector<quint16> curve(256);
    auto reset = [&curve] {
        for (int i = 0; i < 256; ++i)
            curve[size_t(i)] = quint16(std::min(65535.0, std::floor(std::pow(i / 255.0, 0.5) * 65535 + 0.5)));
    };
    reset();
    const std::vector<quint16> original = curve;

    Spline identity;
    identity.init({{0.0, 0.0}, {1.0, 1.0}});
    Darodere::preApplySplineToCurve16(identity, curve.data(), 256);
    EXPECT_EQ(curve, original);

    // A reversing spline applied first reads the old curve backwards.
    Spline reverse;
    reverse.init({{0.0, 1.0}, {1.0, 0.0}});
    Darodere::preApplySplineToCurve16(reverse, curve.data(), 256);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(curve[size_t(i)], original[size_t(255 - i)]) << i;

    // A spline that halves: entry i takes the old curve between entries.
    reset();
    Spline half;
    half.init({{0.0, 0.0}, {1.0, 0.5}});
    Darodere::preApplySplineToCurve16(half, curve.data(), 256);
    EXPECT_EQ(curve[0], original[0]);
    EXPECT_EQ(curve[254], original[127]);
    EXPECT_NEAR(curve[255], (original[127] + original[128]) / 2.0, 1.0);

    // Fewer than two entries: nothing to resample from.
    quint16 single = 1234;
    Darodere::preApplySplineToCurve16(identity, &single, 1);
    EXPECT_EQ(single, 1234);
}
