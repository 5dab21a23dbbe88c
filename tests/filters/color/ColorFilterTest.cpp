// The colour-balance stage against its formula over random tiles for
// combinations of gains, hue, saturation, vibrance and model, the named
// colours it must produce, which layers run, and region layers blending
// through their mask in place.
#include "filters/color/ColorFilter.h"

#include "color/ColorMath.h"
#include "core/base/BError.h"
#include "options/FactoryOptionTable.h"

#include "../ToneTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace filtertest;
using namespace tonetest;

namespace {

using Amounts = ColorFilter::Amounts;

// One sample from the stage's formula: gains, model round trip, blend.
void colorFilterExpectedPixel(const int in[3], int alpha, const Amounts& a, int out[3])
{
    const float gains[3] = {1.0f + float(a.red) / 100.0f, 1.0f + float(a.green) / 100.0f,
                            1.0f + float(a.blue) / 100.0f};
    const float inv = float(1.0 / 65535.0);
    double c[3];
    for (int k = 0; k < 3; ++k)
        c[k] = float(in[k] * gains[k]) * inv;
    double h, s, x;
    if (a.useHSL)
        RGBtoHSL(c[0], c[1], c[2], &h, &s, &x);
    else
        RGBtoHSV(c[0], c[1], c[2], &h, &s, &x);
    if (a.vibe)
        s += double(float(1 - s)) * s * (float(a.vibe) * 0.8f / 100.0f);
    s *= float(a.sat + 100) / 100.0f;
    h += a.hue;
    h = h > 360 ? h - 360 : h;
    h = h < 0 ? h + 360 : h;
    s = std::min(s, 1.0);
    x = std::min(x, 1.0);
    if (a.useHSL)
        HSLtoRGB(&c[0], &c[1], &c[2], h, s, x);
    else
        HSVtoRGB(&c[0], &c[1], &c[2], h, s, x);
    for (int k = 0; k < 3; ++k) {
        const double v = std::clamp(c[k], 0.0, 1.0);
        out[k] = alpha == 0       ? in[k]
                 : alpha == 65535 ? int(v * 65535)
                                  : int((long long)(in[k] * double(65535 - alpha) + v * 65535 * alpha) >> 16);
    }
}

void setAmounts(OptionList* options, const Amounts& a)
{
    options->setInt(FactoryOption::red, 0, a.red, false);
    options->setInt(FactoryOption::green, 0, a.green, false);
    options->setInt(FactoryOption::blue, 0, a.blue, false);
    options->setInt(FactoryOption::hue, 0, a.hue, false);
    options->setInt(FactoryOption::sat, 0, a.sat, false);
    options->setInt(FactoryOption::vibe, 0, a.vibe, false);
    options->setBool(FactoryOption::useHSL, 0, a.useHSL, false);
}

// The stage on one pixel of a base layer.
std::array<int, 3> onePixel(int r, int g, int b, const Amounts& a)
{
    BImage image(1, 1, 1, 3, 2, true, 0);
    const int in[3] = {r, g, b};
    for (int k = 0; k < 3; ++k)
        sample(image, 0, 0, k) = quint16(in[k]);
    ColorFilter::apply(&image, nullptr, a);
    return {sample(image, 0, 0, 0), sample(image, 0, 0, 1), sample(image, 0, 0, 2)};
}

} // namespace

TEST(ColorFilter, TilesFollowTheFormulaInBothModels)
{
    ColorFilter filter;
    auto settings = developSettings();
    PipeFor p(PipeSettings::eJpegFile, nullptr);
    const Amounts cases[] = {
        {100, 0, 0, 0, 0, 0, false},   {0, -40, 25, 0, 0, 0, true}, {0, 0, 0, 180, 0, 0, false},
        {0, 0, 0, -90, 30, 0, true},   {0, 0, 0, 0, -100, 0, false}, {0, 0, 0, 0, 0, 60, true},
        {10, 20, -30, 45, 20, -50, false}, {50, 50, 50, 300, 100, 100, true},
    };
    const auto alpha = alphaMask(77);
    for (const Amounts& a : cases)
        for (int id : {0, 2}) {
            auto layer = optionLayer(id);
            setAmounts(layer->options, a);
            ASSERT_TRUE(filter.needsToRunLayer(*settings, p.pipe, layer.get()));
            auto input = randomTile(quint32(a.hue + a.red + id), 65536);
            AssetPtr<StackTile> tile = tileOf(*input, alpha.get(), 2);
            tile->setNeedsBlending(id != 0);
            filter.runLayer(*settings, p.pipe, *tile, layer.get());
            // Region layers blend themselves: nothing is left to blend.
            EXPECT_FALSE(tile->needsBlending());
            for (int y = -2; y < 18; ++y)
                for (int x = -2; x < 18; ++x) {
                    const int in[3] = {sample(*input, x, y, 0), sample(*input, x, y, 1), sample(*input, x, y, 2)};
                    int out[3];
                    colorFilterExpectedPixel(in, id ? sample(*alpha, x, y, 0) : 65535, a, out);
                    for (int k = 0; k < 3; ++k)
                        ASSERT_EQ(sample(*tile->image(), x, y, k), out[k])
                            << "case hue " << a.hue << " red " << a.red << " layer " << id << " at " << x << ","
                            << y << " plane " << k;
                }
        }
}

TEST(ColorFilter, NamedColoursAndSkippedLayers)
{
    // Saturation −100 keeps the value (but for the truncation), greying
    // the pixel.
    const auto grey = onePixel(40000, 20000, 10000, {0, 0, 0, 0, -100, 0, false});
    EXPECT_NEAR(grey[0], 40000, 1);
    EXPECT_TRUE(grey[0] == grey[1] && grey[1] == grey[2]);
    // Hue 180 turns pure red into pure cyan.
    EXPECT_EQ(onePixel(65535, 0, 0, {0, 0, 0, 180, 0, 0, false}), (std::array<int, 3>{0, 65535, 65535}));
    // Red +100 on mid grey: red reaches white, green and blue stay at half.
    const auto tinted = onePixel(32768, 32768, 32768, {100, 0, 0, 0, 0, 0, false});
    EXPECT_EQ(tinted[0], 65535);
    EXPECT_NEAR(tinted[1], 32767, 1);
    EXPECT_NEAR(tinted[2], 32767, 1);
    // A grey pixel stays grey under saturation and vibrance in both models.
    for (bool hsl : {false, true}) {
        const auto kept = onePixel(30000, 30000, 30000, {0, 0, 0, 40, 80, 70, hsl});
        EXPECT_NEAR(kept[0], 30000, 1) << hsl;
        EXPECT_TRUE(kept[0] == kept[1] && kept[1] == kept[2]) << hsl;
    }

    ColorFilter filter;
    EXPECT_EQ(filter.name(), QStringLiteral("Color"));
    auto settings = developSettings();
    PipeFor p(PipeSettings::eJpegFile, nullptr);
    auto layer = optionLayer(0);
    layer->options->setBool(FactoryOption::useHSL, 0, true, false);
    EXPECT_FALSE(filter.needsToRunLayer(*settings, p.pipe, layer.get()));
    for (int id : {int(FactoryOption::red), int(FactoryOption::hue), int(FactoryOption::vibe)}) {
        auto one = optionLayer(0);
        one->options->setInt(id, 0, -5, false);
        EXPECT_TRUE(filter.needsToRunLayer(*settings, p.pipe, one.get())) << id;
    }
    SettingsLayer bare;
    EXPECT_THROW(filter.needsToRunLayer(*settings, p.pipe, &bare), BError);
    AssetPtr<StackTile> tile = tileOf(*randomTile(1, 100));
    EXPECT_THROW(filter.runLayer(*settings, p.pipe, *tile, &bare), BError);
}
