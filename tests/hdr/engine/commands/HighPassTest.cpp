// The high-pass command: the layer of a flat or copied picture is mid-grey,
// the strength's opacity (254 at 100, none at 0), edges gain contrast, the
// command's defaults, refusals, 8- and 16-bit twins, and the same bits at
// every thread count.
#include "engine/commands/HighPassCommand.h"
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

// A picture with a vertical step, a soft ramp and seeded texture.
template <typename T>
std::shared_ptr<BaseData<T>> highPassScene(int w, int h, unsigned seed, bool flat = false)
{
    auto image = std::make_shared<BaseData<T>>(nullptr, w, h, 3, true);
    image->create(w, h, 3, true);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                double v = flat ? 90 + 20 * c : 60 + 40.0 * y / h + (x > w / 2 ? 90 : 0) + 8 * c + int(rng() % 9);
                v = std::clamp(v, 0.0, 255.0);
                image->data()[y * image->stride() + 3 * x + c] = T(sizeof(T) == 2 ? v * 257 : v);
            }
    return image;
}

template <typename T>
std::vector<T> highPassSamples(BaseData<T> const& image)
{
    std::vector<T> out;
    for (int y = 0; y < image.height(); ++y)
        for (int i = 0; i < 3 * image.width(); ++i)
            out.push_back(image.data()[y * image.stride() + i]);
    return out;
}

// Runs the command; the result's samples.
template <typename T>
std::vector<T> highPass(BaseData<T> const& source, double radius, int strength, EJBlendMode mode)
{
    BaseData<T const> view(source.data(), source.width(), source.height(), 3);
    BaseData<T> result(nullptr, source.width(), source.height(), 3, true);
    result.create(source.width(), source.height(), 3, true);
    HighPassCommand<T const> command(&view, &result);
    command.m_radius = radius;
    command.m_strength = strength;
    command.m_blendMode = mode;
    EXPECT_TRUE(command.doImpl());
    return highPassSamples(result);
}

// The command's grey layer of a picture, built by its own steps.
template <typename T>
std::shared_ptr<BaseData<T>> highPassLayer(HighPassCommand<T const>& command, BaseData<T const> const& source,
                                           double radius)
{
    auto layer = std::make_shared<BaseData<T>>(nullptr, source.width(), source.height(), 3, true);
    layer->create(source.width(), source.height(), 3, true);
    CGaussianBlur<T> blur;
    blur.sigma = radius;
    EXPECT_TRUE(blur(*layer, source));
    command.doHighPassFilter(*layer, source);
    SColorSpecRGB spec;
    ColorUtils::getSColorSpecRGB(spec);
    BaseData<T> grey(nullptr, source.width(), source.height(), 1, true);
    grey.create(source.width(), source.height(), 1, true);
    EXPECT_TRUE(command.greyScaleDIB(*layer, grey, spec));
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
            for (int c = 0; c < 3; ++c)
                layer->data()[y * layer->stride() + 3 * x + c] = grey.data()[y * grey.stride() + x];
    return layer;
}

} // namespace

TEST(HighPassCommand, DefaultsAndRefusals)
{
    auto source = highPassScene<unsigned short>(20, 10, 1);
    BaseData<unsigned short const> view(source->data(), 20, 10, 3);
    BaseData<unsigned short> result(nullptr, 20, 10, 3, true);
    result.create(20, 10, 3, true);
    HighPassCommand<unsigned short const> command(&view, &result);
    EXPECT_EQ(command.m_radius, 1.0);
    EXPECT_TRUE(command.m_greyScale);
    EXPECT_EQ(command.m_strength, 70);
    EXPECT_EQ(command.m_blendMode, HardLight);
    BaseData<unsigned short> smaller(nullptr, 19, 10, 3, true);
    smaller.create(19, 10, 3, true);
    HighPassCommand<unsigned short const> mismatched(&view, &smaller);
    EXPECT_FALSE(mismatched.doImpl());
    // The blend refuses layers of another size; the grey step a plane of
    // another shape.
    BaseData<unsigned short> layer(nullptr, 20, 9, 3, true);
    layer.create(20, 9, 3, true);
    EXPECT_FALSE(command.doBlend(result, layer, HardLight, 178));
    SColorSpecRGB spec;
    ColorUtils::getSColorSpecRGB(spec);
    BaseData<unsigned short> wide(nullptr, 20, 10, 3, true);
    wide.create(20, 10, 3, true);
    EXPECT_FALSE(command.greyScaleDIB(result, wide, spec));
}

TEST(HighPassCommand, FlatAreasAndTinyRadiiGiveAMidGreyLayer)
{
    for (double radius : {0.0005, 2.0, 10.0, 30.0}) {
        auto flat = highPassScene<unsigned short>(41, 33, 2, true);
        BaseData<unsigned short const> view(flat->data(), 41, 33, 3);
        BaseData<unsigned short> result(nullptr, 41, 33, 3, true);
        result.create(41, 33, 3, true);
        HighPassCommand<unsigned short const> command(&view, &result);
        auto layer = highPassLayer(command, view, radius);
        for (unsigned short v : highPassSamples(*layer))
            ASSERT_NEAR(v, 32768, 1) << radius;
        // Overlay, hard and soft light leave the picture almost unchanged.
        for (EJBlendMode mode : {Overlay, HardLight, SoftLight}) {
            const auto out = highPass(*flat, radius, 100, mode);
            const auto in = highPassSamples(*flat);
            for (std::size_t i = 0; i < in.size(); ++i)
                ASSERT_NEAR(out[i], in[i], mode == SoftLight ? 257 * 2 : 2) << radius << " " << mode;
        }
    }
    // A tiny radius copies the picture into the layer: mid-grey even where
    // the picture has detail.
    auto scene = highPassScene<unsigned char>(31, 21, 3);
    BaseData<unsigned char const> view(scene->data(), 31, 21, 3);
    BaseData<unsigned char> result(nullptr, 31, 21, 3, true);
    result.create(31, 21, 3, true);
    HighPassCommand<unsigned char const> command(&view, &result);
    for (unsigned char v : highPassSamples(*highPassLayer(command, view, 0.0005)))
        ASSERT_NEAR(v, 128, 1);
}

TEST(HighPassCommand, StrengthBecomesTheLayersOpacity)
{
    auto scene = highPassScene<unsigned short>(64, 40, 4);
    BaseData<unsigned short const> view(scene->data(), 64, 40, 3);
    BaseData<unsigned short> scratch(nullptr, 64, 40, 3, true);
    scratch.create(64, 40, 3, true);
    HighPassCommand<unsigned short const> command(&view, &scratch);
    auto layer = highPassLayer(command, view, 3.0);
    auto blendAt = [&](unsigned long opacity) {
        BaseData<unsigned short> base(nullptr, 64, 40, 3, true);
        base.copy(scene.get(), true);
        EXPECT_TRUE(command.doBlend(base, *layer, HardLight, opacity));
        return highPassSamples(base);
    };
    // 70 → 178, 50 → 127, 100 → 254 (2.55 × 100 lies just below 255), 0 → 0.
    for (auto [strength, opacity] : {std::pair<int, unsigned long>{70, 178}, {50, 127}, {100, 254}, {0, 0}})
        EXPECT_EQ(highPass(*scene, 3.0, strength, HardLight), blendAt(opacity)) << strength;
    EXPECT_NE(highPass(*scene, 3.0, 100, HardLight), blendAt(255));
    EXPECT_EQ(highPass(*scene, 3.0, 0, HardLight), highPassSamples(*scene));
    // Strengths outside 0 … 100 are held there.
    EXPECT_EQ(highPass(*scene, 3.0, 250, HardLight), blendAt(254));
    EXPECT_EQ(highPass(*scene, 3.0, -5, HardLight), highPassSamples(*scene));
}

TEST(HighPassCommand, EdgesGainContrast)
{
    auto scene = highPassScene<unsigned short>(80, 20, 5, false);
    const auto in = highPassSamples(*scene);
    const auto out = highPass(*scene, 4.0, 70, HardLight);
    // Averages over rows beside the step (x = 40 | 41): the dark side gets
    // darker, the bright side brighter; far from it little changes.
    auto columnMean = [](std::vector<unsigned short> const& s, int x) {
        double sum = 0;
        for (int y = 0; y < 20; ++y)
            sum += s[std::size_t(y) * 240 + 3 * x + 1];
        return sum / 20;
    };
    EXPECT_LT(columnMean(out, 39), columnMean(in, 39) - 2000);
    EXPECT_GT(columnMean(out, 42), columnMean(in, 42) + 2000);
    EXPECT_NEAR(columnMean(out, 5), columnMean(in, 5), 1500);
}

// The 8-bit path truncates its blur and looks its grey up in a coarser
// table, and the contrast modes roughly double a layer's error: the twins
// agree to a code on average and to a few codes at the steepest pixels.
// Soft light differs by design above mid-grey: 16-bit samples keep the
// quadratic formula where 8-bit ones take the square-root branch.
TEST(HighPassCommand, EightAndSixteenBitTwinsAgree)
{
    for (double radius : {2.5, 9.9, 10.0, 25.0}) {
        for (EJBlendMode mode : {Overlay, HardLight, SoftLight}) {
            auto s8 = highPassScene<unsigned char>(73, 51, 6);
            auto s16 = highPassScene<unsigned short>(73, 51, 6);
            const auto o8 = highPass(*s8, radius, 70, mode);
            const auto o16 = highPass(*s16, radius, 70, mode);
            std::vector<double> d;
            for (std::size_t i = 0; i < o8.size(); ++i)
                d.push_back(std::abs(o16[i] / 257.0 - o8[i]));
            std::sort(d.begin(), d.end());
            double mean = 0;
            for (double v : d)
                mean += v / double(d.size());
            const double p99 = d[d.size() * 99 / 100], worst = d.back();
            std::printf("radius %.1f mode %d: twins differ by %.2f on average, %.2f at p99, %.2f at most (8-bit codes)\n",
                        radius, int(mode), mean, p99, worst);
            const bool soft = mode == SoftLight;
            EXPECT_LE(mean, soft ? 2.5 : 1.0) << radius << " " << mode;
            EXPECT_LE(p99, soft ? 7.0 : 3.0) << radius << " " << mode;
            EXPECT_LE(worst, soft ? 9.0 : 4.0) << radius << " " << mode;
        }
    }
}

TEST(HighPassCommand, SameBitsAtEveryThreadCount)
{
    auto scene16 = highPassScene<unsigned short>(301, 203, 7);
    auto scene8 = highPassScene<unsigned char>(301, 203, 8);
    for (double radius : {3.0, 9.9, 10.0, 40.0}) {
        Primitives::setRowThreadCount(1);
        const auto one16 = highPass(*scene16, radius, 70, HardLight);
        const auto one8 = highPass(*scene8, radius, 70, SoftLight);
        for (int threads : {2, 3, 8}) {
            Primitives::setRowThreadCount(threads);
            EXPECT_EQ(highPass(*scene16, radius, 70, HardLight), one16) << radius << " " << threads;
            EXPECT_EQ(highPass(*scene8, radius, 70, SoftLight), one8) << radius << " " << threads;
        }
    }
    Primitives::setRowThreadCount(0);
}
