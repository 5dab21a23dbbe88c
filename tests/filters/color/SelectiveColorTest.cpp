// Selective colour: the bands' text form (defaults, the written line,
// custom bands, other versions, a seeded round trip), which settings make a
// layer run, the stage against its band-weight formula over random tiles
// and settings, masks, grey pixels and region layers.
#include "filters/color/SelectiveColorFilter.h"

#include "color/ColorMath.h"
#include "core/base/BError.h"
#include "options/FactoryOptionTable.h"

#include "../ToneTestSupport.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

using namespace filtertest;
using namespace tonetest;

namespace {

using Band = CSelectiveColorData::Band;

double easeOf(double t)
{
    return t < 0.707106781187 ? t * t : 1 - (t - 1.41421356237) * (t - 1.41421356237);
}

// The band's weight for a colour, from its definition.
double weightOf(const Band& b, double h, double s, double l)
{
    const double r2 = 1.41421356237;
    const double ws = s > b.satFalloff ? 1 : easeOf(s * (1 / b.satFalloff) * r2);
    const double wl = l > b.valFalloff ? 1 : easeOf(l * (1 / b.valFalloff) * r2);
    auto wrap = [](double v) { return v > 360 ? v - 360 : v < 0 ? v + 360 : v; };
    const double up = wrap(b.deg + b.window), lo = wrap(b.deg - b.window);
    double wh = 1;
    if (!(lo <= up ? lo < h && h < up : h < up || h > lo)) {
        const double m = std::min(std::fabs(std::trunc(h - up)), std::fabs(std::trunc(h - lo)));
        wh = m > b.dist ? 0 : std::max(0.0, 1 - easeOf(m * (1 / b.dist) * r2));
    }
    return ws * wl * wh;
}

std::array<int, 3> expectedPixel(const int in[3], const CSelectiveColorData& data)
{
    double h, s, l;
    RGBtoHSL(in[0] / 65535.0, in[1] / 65535.0, in[2] / 65535.0, &h, &s, &l);
    std::array<int, 3> out{in[0], in[1], in[2]};
    double dH = 0, dS = 0, dL = 0;
    bool applied = false, masked = false;
    for (int i = 0; i < 12; ++i) {
        const Band& b = data.bands[i];
        masked = masked || b.showMask;
        if (!b.shifts())
            continue;
        const double w = weightOf(b, h, s, l);
        if (w > 0) {
            applied = true;
            dH += b.hue * w;
            dS += b.sat * 0.01 * w;
            const double lw = b.lum * 0.005 * w;
            dL += lw * lw * lw;
        }
        if (b.showMask) {
            const int m = int(w * 65535);
            const char* on[] = {"100", "110", "010", "011", "001", "101"};
            for (int k = 0; k < 3; ++k)
                out[size_t(k)] = i < 6 && on[i][k] == '0' ? 0 : m;
        }
    }
    if (applied && !masked) {
        h += dH;
        h = h > 360 ? h - 360 : h < 0 ? h + 360 : h;
        double c[3];
        HSLtoRGB(&c[0], &c[1], &c[2], h, std::clamp(s + dS, 0.0, 1.0), std::clamp(l + dL, 0.0, 1.0));
        for (int k = 0; k < 3; ++k)
            out[size_t(k)] = int(std::clamp(std::trunc(c[k] * 65535), 0.0, 65535.0));
    }
    return out;
}

// A saturated mid-light pixel of hue h.
std::array<int, 3> pixelOfHue(double h)
{
    double c[3];
    HSLtoRGB(&c[0], &c[1], &c[2], h, 1.0, 0.5);
    return {int(std::lround(c[0] * 65535)), int(std::lround(c[1] * 65535)), int(std::lround(c[2] * 65535))};
}

std::array<int, 3> runOnPixel(const std::array<int, 3>& rgb, const CSelectiveColorData& data)
{
    BImage image(1, 1, 1, 3, 2, true, 0);
    for (int k = 0; k < 3; ++k)
        sample(image, 0, 0, k) = quint16(rgb[size_t(k)]);
    SelectiveColorFilter::apply(&image, &image, data);
    return {sample(image, 0, 0, 0), sample(image, 0, 0, 1), sample(image, 0, 0, 2)};
}

Band randomBand(QRandomGenerator& random, double deg)
{
    Band b;
    b.deg = deg;
    auto pick = [&](double value, double low, double high) {
        return random.bounded(2) ? value : std::round((low + random.generateDouble() * (high - low)) * 100) / 100;
    };
    b.hue = pick(0, -180, 180);
    b.sat = pick(0, -100, 100);
    b.lum = pick(0, -100, 100);
    b.window = pick(20, 1, 60);
    b.dist = pick(30, 1, 90);
    b.satFalloff = pick(0.5, 0.01, 1);
    b.valFalloff = pick(0.15, 0.01, 1);
    b.red = random.bounded(3) ? 255 : random.bounded(256);
    b.grn = random.bounded(3) ? 255 : random.bounded(256);
    b.blu = random.bounded(3) ? 255 : random.bounded(256);
    b.showMask = random.bounded(8) == 0;
    return b;
}

// A custom centre off the fixed ones and apart from the other custom bands'.
double customCentre(int band, QRandomGenerator& random)
{
    return (band - 6) * 60 + 1 + random.bounded(59);
}

} // namespace

TEST(SelectiveColor, TextFormReadsAndWritesTheBands)
{
    CSelectiveColorData data;
    EXPECT_EQ(data.data(), QString());
    data.setData(QString());
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(data.bands[i].deg, i < 6 ? 60.0 * i : 0.0);

    data.bands[1].hue = 10;
    EXPECT_EQ(data.data(), QStringLiteral("Version = 1\nDeg = 60 ; Hue = 10 ; Sat = 0 ; Lum = 0 ; Window = 20 ; "
                                          "Dist = 30 ; SatFalloff = 0.5 ; ValFalloff = 0.15 ; Red = 255 ; Grn = 255 ; "
                                          "Blu = 255 ; ShowMask = 0 ; \n"));

    // Custom centres take the free custom bands in line order; a seventh
    // is not read. Another version reads as all defaults.
    QString text = QStringLiteral("Version = 1\n");
    for (int i = 0; i < 7; ++i)
        text += QStringLiteral("Deg = %1 ; Hue = %2 ; Sat = 0 ; Lum = 0 ; Window = 20 ; Dist = 30 ; SatFalloff = 0.5 "
                               "; ValFalloff = 0.15 ; Red = 1 ; Grn = 2 ; Blu = 3 ; ShowMask = 1 ; \n")
                    .arg(10 + i * 40)
                    .arg(i + 1);
    data.setData(text);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(data.bands[6 + i].deg, 10 + i * 40);
        EXPECT_EQ(data.bands[6 + i].hue, i + 1);
        EXPECT_TRUE(data.bands[6 + i].showMask);
        EXPECT_EQ(data.bands[6 + i].blu, 3);
        EXPECT_EQ(data.indexForHue(10 + i * 40), 6 + i);
    }
    EXPECT_EQ(data.indexForHue(250), -1);
    EXPECT_EQ(data.indexForHue(240), 4);
    EXPECT_EQ(data.bands[1].hue, 0); // reset before reading
    data.setData(QString(text).replace(QStringLiteral("Version = 1"), QStringLiteral("Version = 2")));
    EXPECT_EQ(data.data(), QString());
}

TEST(SelectiveColor, SeededRoundTripKeepsEveryBand)
{
    QRandomGenerator random(4242);
    for (int round = 0; round < 200; ++round) {
        CSelectiveColorData data;
        for (int i = 0; i < 12; ++i)
            if (random.bounded(3) == 0)
                data.bands[i] = randomBand(random, i < 6 ? 60.0 * i : customCentre(i, random));
        CSelectiveColorData back;
        back.setData(data.data());
        for (int i = 0; i < 12; ++i) {
            // Custom bands are renumbered in line order; compare by centre.
            const int j = i < 6 ? i : back.indexForHue(data.bands[i].deg);
            if (i >= 6 && data.bands[i] == Band())
                continue;
            ASSERT_GE(j, 0) << round;
            ASSERT_TRUE(back.bands[j] == data.bands[i]) << "round " << round << " band " << i << "\n"
                                                        << data.data().toStdString();
        }
    }
}

TEST(SelectiveColor, OnlyShiftsMakeALayerRun)
{
    SelectiveColorFilter filter;
    EXPECT_EQ(filter.name(), QStringLiteral("SelectiveColor"));
    auto settings = developSettings();
    PipeFor p(PipeSettings::eJpegFile, nullptr);
    auto layer = optionLayer(0);
    EXPECT_FALSE(filter.needsToRunLayer(*settings, p.pipe, layer.get()));
    CSelectiveColorData data;
    data.bands[2].window = 45;
    data.bands[3].dist = 10;
    data.bands[7].red = 4;
    ASSERT_FALSE(data.data().isEmpty());
    layer->options->setString(FactoryOption::selective_color, 0, data.data(), false);
    EXPECT_FALSE(filter.needsToRunLayer(*settings, p.pipe, layer.get()));
    data.bands[4].lum = -5;
    layer->options->setString(FactoryOption::selective_color, 0, data.data(), false);
    EXPECT_TRUE(filter.needsToRunLayer(*settings, p.pipe, layer.get()));
    SettingsLayer bare;
    EXPECT_THROW(filter.needsToRunLayer(*settings, p.pipe, &bare), BError);
}

TEST(SelectiveColor, TilesFollowTheBandWeights)
{
    SelectiveColorFilter filter;
    auto settings = developSettings();
    PipeFor p(PipeSettings::eJpegFile, nullptr);
    QRandomGenerator random(99);
    for (int round = 0; round < 12; ++round) {
        CSelectiveColorData data;
        for (int i = 0; i < 12; ++i)
            if (random.bounded(3) == 0)
                data.bands[i] = randomBand(random, i < 6 ? 60.0 * i : customCentre(i, random));
        data.bands[round % 12].hue = 25; // at least one band acts
        const int id = round % 2;
        auto layer = optionLayer(id);
        layer->options->setString(FactoryOption::selective_color, 0, data.data(), false);
        CSelectiveColorData read;
        read.setData(data.data());
        auto input = randomTile(quint32(round), 65536);
        AssetPtr<StackTile> tile = tileOf(*input);
        filter.runLayer(*settings, p.pipe, *tile, layer.get());
        EXPECT_EQ(tile->needsBlending(), id != 0);
        BImage* result = id ? tile->tempImage() : tile->image();
        for (int y = -2; y < 18; ++y)
            for (int x = -2; x < 18; ++x) {
                const int in[3] = {sample(*input, x, y, 0), sample(*input, x, y, 1), sample(*input, x, y, 2)};
                const auto out = expectedPixel(in, read);
                for (int k = 0; k < 3; ++k)
                    ASSERT_EQ(sample(*result, x, y, k), out[size_t(k)])
                        << "round " << round << " at " << x << "," << y << "\n"
                        << data.data().toStdString();
            }
    }
}

TEST(SelectiveColor, WindowsMasksAndGrey)
{
    CSelectiveColorData red;
    red.bands[0].hue = 30;
    red.bands[0].showMask = true;
    // Inside the red window on both sides of 0, nothing at 55 degrees.
    EXPECT_EQ(runOnPixel(pixelOfHue(345), red), (std::array<int, 3>{65535, 0, 0}));
    EXPECT_EQ(runOnPixel(pixelOfHue(15), red), (std::array<int, 3>{65535, 0, 0}));
    EXPECT_EQ(runOnPixel(pixelOfHue(55), red), (std::array<int, 3>{0, 0, 0}));
    // A green mask: green pixels show their weight, others go black, and
    // no band adjusts colours.
    CSelectiveColorData green;
    green.bands[2].sat = 50;
    green.bands[2].showMask = true;
    green.bands[4].hue = 40;
    EXPECT_EQ(runOnPixel(pixelOfHue(120), green), (std::array<int, 3>{0, 65535, 0}));
    EXPECT_EQ(runOnPixel(pixelOfHue(240), green), (std::array<int, 3>{0, 0, 0}));
    // Grey has no saturation: unchanged by any band.
    CSelectiveColorData all;
    for (int i = 0; i < 6; ++i)
        all.bands[i].lum = 80;
    EXPECT_EQ(runOnPixel({30000, 30000, 30000}, all), (std::array<int, 3>{30000, 30000, 30000}));
    // A shifted red pixel turns toward yellow.
    CSelectiveColorData shift;
    shift.bands[0].hue = 30;
    const auto moved = runOnPixel(pixelOfHue(0), shift);
    EXPECT_EQ(moved[0], 65535);
    EXPECT_NEAR(moved[1], 32767, 1);
}
