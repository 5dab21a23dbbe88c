// The fill-light stage against its formula on JPEG and camera RAW sources,
// the base layer's range for adjustment layers, the worked example, and the
// cases where it does not run or cannot.
#include "filters/tone/FillLightFilter.h"

#include "core/base/BError.h"
#include "options/FactoryOptionTable.h"
#include "settings/ProcessingSettings.h"

#include "../ToneTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace filtertest;
using namespace tonetest;

namespace {

std::array<int, 3> fillLightExpectedPixel(const int in[3], double amount, float range, int white)
{
    const int m = std::max(in[0], in[1]);
    const int level = m < int(0.8f * float(in[2])) ? (in[2] + m) / 2 : m;
    const float r = std::clamp(1.0f - float(level) * (1.0f / float(white)) / range, 0.0f, 1.0f);
    const float f = float(std::pow(std::pow(2.0, amount), double(r * r)));
    std::array<int, 3> out;
    for (int k = 0; k < 3; ++k)
        out[size_t(k)] = int(std::clamp(std::trunc(float(in[k]) * f), 0.0f, float(white)));
    return out;
}

} // namespace

TEST(FillLight, TilesFollowTheGainFormula)
{
    FillLightFilter filter;
    EXPECT_EQ(filter.name(), QStringLiteral("FillLight"));
    struct Case
    {
        int fileType;
        double amount;
        double range; // NaN: the layer has none of its own
        int layer;
    };
    const Case cases[] = {
        {PipeSettings::eJpegFile, 1.0, 0.25, 0},   {PipeSettings::eRawFile, 1.0, 0.25, 0},
        {PipeSettings::eTiffFile, -1.5, 0.6, 0},   {PipeSettings::eRawFile, 2.5, 1.0, 1},
        {PipeSettings::eJpegFile, 0.7, std::nan(""), 1},
    };
    for (const Case& c : cases) {
        auto settings = developSettings();
        settings->layerByID(0)->options->setDouble(FactoryOption::fillrange, 0, 0.4, false);
        FakeReader reader;
        PipeFor p(c.fileType, &reader);
        auto layer = optionLayer(c.layer);
        layer->options->setDouble(FactoryOption::fillamount, 0, c.amount, false);
        if (!std::isnan(c.range))
            layer->options->setDouble(FactoryOption::fillrange, 0, c.range, false);
        const float range = std::isnan(c.range) ? 0.4f : float(c.range);
        ASSERT_TRUE(filter.needsToRunLayer(*settings, p.pipe, layer.get()));
        const int white = c.fileType == PipeSettings::eRawFile ? 16383 : 65535;
        auto input = randomTile(quint32(c.amount * 10), c.fileType == PipeSettings::eRawFile ? 16384 : 65536);
        AssetPtr<StackTile> tile = tileOf(*input);
        filter.runLayer(*settings, p.pipe, *tile, layer.get());
        EXPECT_EQ(tile->needsBlending(), c.layer != 0);
        BImage* result = c.layer ? tile->tempImage() : tile->image();
        for (int y = -2; y < 18; ++y)
            for (int x = -2; x < 18; ++x) {
                const int in[3] = {sample(*input, x, y, 0), sample(*input, x, y, 1), sample(*input, x, y, 2)};
                const auto out = fillLightExpectedPixel(in, c.amount, range, white);
                for (int k = 0; k < 3; ++k)
                    ASSERT_EQ(sample(*result, x, y, k), out[size_t(k)])
                        << "amount " << c.amount << " type " << c.fileType << " at " << x << "," << y;
            }
    }
}

TEST(FillLight, WorkedValuesAndWhenItDoesNotRun)
{
    auto one = [](int r, int g, int b, double amount, float range, int white) {
        BImage image(1, 1, 1, 3, 2, true, 0);
        sample(image, 0, 0, 0) = quint16(r);
        sample(image, 0, 0, 1) = quint16(g);
        sample(image, 0, 0, 2) = quint16(b);
        FillLightFilter::apply(&image, &image, amount, range, white);
        return std::array<int, 3>{sample(image, 0, 0, 0), sample(image, 0, 0, 1), sample(image, 0, 0, 2)};
    };
    EXPECT_EQ(one(0, 0, 0, 1, 0.25f, 65535), (std::array<int, 3>{0, 0, 0}));
    const double r = 1 - 1000 / (65535 * 0.25);
    EXPECT_NEAR(one(1000, 1000, 1000, 1, 0.25f, 65535)[0], 1000 * std::pow(2.0, r * r), 1.0);
    EXPECT_EQ(one(20000, 17000, 100, 2, 0.25f, 65535), (std::array<int, 3>{20000, 17000, 100}));
    EXPECT_EQ(one(1000, 1000, 1000, 6, 0.5f, 16383)[1], 16383); // limited to RAW white

    FillLightFilter filter;
    auto settings = developSettings();
    FakeReader reader;
    PipeFor p(PipeSettings::eJpegFile, &reader);
    auto layer = optionLayer(0);
    EXPECT_FALSE(filter.needsToRunLayer(*settings, p.pipe, layer.get()));
    layer->options->setDouble(FactoryOption::fillamount, 0, 1.0, false);
    layer->options->setDouble(FactoryOption::fillrange, 0, 0.0, false);
    EXPECT_FALSE(filter.needsToRunLayer(*settings, p.pipe, layer.get()));
    layer->options->setDouble(FactoryOption::fillrange, 0, std::nan(""), false);
    EXPECT_FALSE(filter.needsToRunLayer(*settings, p.pipe, layer.get()));
    SettingsLayer bare;
    EXPECT_THROW(filter.needsToRunLayer(*settings, p.pipe, &bare), BError);
    // No camera reader: the run fails rather than guessing the white.
    layer->options->setDouble(FactoryOption::fillrange, 0, 0.3, false);
    PipeFor noReader(PipeSettings::eJpegFile, nullptr);
    AssetPtr<StackTile> tile = tileOf(*randomTile(2, 1000));
    try {
        filter.runLayer(*settings, noReader.pipe, *tile, layer.get());
        ADD_FAILURE() << "ran without a reader";
    } catch (const BError& e) {
        EXPECT_EQ(e.type(), BError::eNullCameraReader);
    }
}
