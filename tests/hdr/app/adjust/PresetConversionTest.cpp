// Presets to option records and back, and a preset of zeros driven through
// the real adjustment engines.
#include "../HDRAppTestSupport.h"

#include "app/images/ComposedDataSet.h"
#include "app/options/ExternalOptimizationParamsConvertor.h"
#include "app/base/HDRException.h"
#include "app/images/HDRImage.h"
#include "app/adjust/ImageOptimizeEngine.h"
#include "app/adjust/ImageVibrancyEngine.h"
#include "app/adjust/ImageWhiteBalanceEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <tuple>

namespace {

using P = ExternalOptimizationParams;

} // namespace

TEST(PresetConversion, ModeOneRoundTrip)
{
    OptimizationOptions options;
    options.setMode(OptimizationMode(1)).setStrength(20).setBlockSize(12).setDetailShadow(44);
    const P params = ExternalOptimizationParamsConvertor::fromOptions(options, WhiteBalanceOptions(), 7);
    EXPECT_EQ(params.value(P::Mode), 1);
    EXPECT_EQ(params.value(P::LocalToneStrength), 20);
    EXPECT_EQ(params.value(P::LocalToneBlock), 12);
    for (P::OptParamType key : {P::DetailShadow, P::DetailMidtone, P::DetailHighlight, P::EnableWhiteBalance})
        EXPECT_EQ(params.value(key), 0) << key;
    EXPECT_EQ(params.value(P::WBTemperature), 6500);
    EXPECT_EQ(params.value(P::WBWhitePointB), 255);
    EXPECT_EQ(params.value(P::Vibrance), 7);

    OptimizationOptions back;
    back.setDetailMidtone(-5);
    WhiteBalanceOptions whiteBalance;
    int vibrance = -1;
    ExternalOptimizationParamsConvertor::toOptions(params, back, whiteBalance, vibrance);
    EXPECT_EQ(back.mode(), 1);
    EXPECT_EQ(back.strength(), 20);
    EXPECT_EQ(back.blockSize(), 12);
    EXPECT_EQ(back.detailMidtone(), -5);  // the other mode's values stay
    EXPECT_EQ(whiteBalance.data(), nullptr);
    EXPECT_EQ(vibrance, 7);
}

TEST(PresetConversion, PresetEdgeCases)
{
    // White balance disabled: the options stay as they were.
    P disabled;
    disabled.setValue(P::WBWhitePointR, 10);
    disabled.setValue(P::WBTemperature, 3000);
    WhiteBalanceOptions whiteBalance;
    whiteBalance.setTemperature(4100);
    whiteBalance.setTint(3);
    OptimizationOptions options;
    int vibrance = 0;
    ExternalOptimizationParamsConvertor::toOptions(disabled, options, whiteBalance, vibrance);
    EXPECT_EQ(whiteBalance.temperature(), 4100);
    EXPECT_EQ(whiteBalance.tint(), 3);

    // Mode 1 without a block (read from a file that lacks it: 0) gives 8;
    // a white point of 65536 arrives as 0.
    P modeOne;
    modeOne.setValue(P::Mode, 1);
    modeOne.setValue(P::LocalToneBlock, 0);
    OptimizationOptions blockOptions;
    blockOptions.setBlockSize(30);
    ExternalOptimizationParamsConvertor::toOptions(modeOne, blockOptions, whiteBalance, vibrance);
    EXPECT_EQ(blockOptions.mode(), 1);
    EXPECT_EQ(blockOptions.blockSize(), 8);

    P wide;
    wide.setValue(P::EnableWhiteBalance, 1);
    wide.setValue(P::WBWhitePointR, 65536);
    wide.setValue(P::WBWhitePointG, 65536 + 200);
    wide.setValue(P::WBWhitePointB, 250);
    WhiteBalanceOptions wideBalance;
    ExternalOptimizationParamsConvertor::toOptions(wide, options, wideBalance, vibrance);
    int r = -1, g = -1, b = -1;
    wideBalance.getRGBWhitePoint(r, g, b);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(g, 200);
    EXPECT_EQ(b, 250);
}

// Random options and white balance through both converters: the active
// mode's values, the shared values, white balance and vibrance survive.
TEST(PresetConversion, RandomOptionsSurviveBothConverters)
{
    std::mt19937 rng(34162);
    std::uniform_int_distribution<int> value(-100, 100);
    std::uniform_int_distribution<int> coin(0, 1);
    for (int round = 0; round < 200; ++round) {
        OptimizationOptions options;
        const int mode = coin(rng);
        options.setMode(OptimizationMode(mode))
            .setCoarseContrast(value(rng))
            .setCoarseHighlight(value(rng))
            .setCoarseMidtone(value(rng))
            .setCoarseShadow(value(rng))
            .setDetailHighlight(value(rng))
            .setDetailMidtone(value(rng))
            .setDetailShadow(value(rng))
            .setStrength(value(rng) + 100)
            .setBlockSize(8 + (value(rng) + 100) / 5)
            .setGrayScaledEnable(coin(rng) == 1);
        WhiteBalanceOptions whiteBalance;
        const bool balanced = coin(rng) == 1;
        if (balanced) {
            whiteBalance.setRGBWhitePoint(static_cast<unsigned short>(150 + value(rng) / 2 + 50),
                                          static_cast<unsigned short>(200 + value(rng) / 2),
                                          static_cast<unsigned short>(200 + value(rng) / 2));
            whiteBalance.setTemperature(6500 + 30 * value(rng));
            whiteBalance.setTint(value(rng));
        }
        const int vibrance = value(rng);
        const P params = ExternalOptimizationParamsConvertor::fromOptions(options, whiteBalance, vibrance);

        OptimizationOptions back;
        WhiteBalanceOptions backBalance;
        int backVibrance = 0;
        ExternalOptimizationParamsConvertor::toOptions(params, back, backBalance, backVibrance);
        ASSERT_EQ(back.mode(), mode) << round;
        EXPECT_EQ(back.coarseContrast(), options.coarseContrast());
        EXPECT_EQ(back.coarseHighlight(), options.coarseHighlight());
        EXPECT_EQ(back.coarseMidtone(), options.coarseMidtone());
        EXPECT_EQ(back.coarseShadow(), options.coarseShadow());
        EXPECT_EQ(back.isGrayScaled(), options.isGrayScaled());
        if (mode == 1) {
            EXPECT_EQ(back.strength(), options.strength()) << round;
            EXPECT_EQ(back.blockSize(), options.blockSize()) << round;
            EXPECT_EQ(back.detailShadow(), 0);
        } else {
            EXPECT_EQ(back.detailHighlight(), options.detailHighlight()) << round;
            EXPECT_EQ(back.detailMidtone(), options.detailMidtone()) << round;
            EXPECT_EQ(back.detailShadow(), options.detailShadow()) << round;
            EXPECT_EQ(back.strength(), 0);
        }
        EXPECT_EQ(backVibrance, vibrance);
        EXPECT_EQ(backBalance.data() != nullptr, balanced) << round;
        if (balanced) {
            EXPECT_EQ(backBalance.temperature(), whiteBalance.temperature()) << round;
            EXPECT_EQ(backBalance.tint(), whiteBalance.tint()) << round;
            int r0, g0, b0, r1, g1, b1;
            whiteBalance.getRGBWhitePoint(r0, g0, b0);
            backBalance.getRGBWhitePoint(r1, g1, b1);
            EXPECT_EQ(std::make_tuple(r1, g1, b1), std::make_tuple(r0, g0, b0)) << round;
        }
        // Converting the result again gives the same preset.
        EXPECT_EQ(ExternalOptimizationParamsConvertor::fromOptions(back, backBalance, backVibrance), params) << round;
    }
}

// A preset of zeros (every field 0, block 0 included) still renders.
TEST(PresetConversion, AllZeroPresetRendersThroughTheEngines)
{
    P zeros;
    for (int key = 0; key < 18; ++key)
        zeros.setValue(P::OptParamType(key), 0);
    for (int mode : {0, 1}) {
        zeros.setValue(P::Mode, mode);
        zeros.setValue(P::EnableWhiteBalance, 1);
        OptimizationOptions options;
        WhiteBalanceOptions whiteBalance;
        int vibrance = -1;
        ExternalOptimizationParamsConvertor::toOptions(zeros, options, whiteBalance, vibrance);
        EXPECT_EQ(options.blockSize(), 8);
        const ComposedDataSet set = hdrtest::radianceRamp(64, 48);
        ImageOptimizeEngine optimize;
        const HDRImage picture = optimize.optimize(set, QSize(64, 48), options);
        ASSERT_EQ(picture.width(), 64) << mode;
        ImageWhiteBalanceEngine balance;
        const HDRImage balanced = balance.apply(picture, whiteBalance, nullptr);
        ImageVibrancyEngine vibrancy;
        const HDRImage result = vibrancy.apply(balanced, vibrance, nullptr);
        ASSERT_EQ(result.width(), 64) << mode;
        ASSERT_EQ(result.height(), 48) << mode;
        // The ramp stays a ramp: many distinct levels, not a flat field.
        std::set<int> levels;
        for (int y = 0; y < result.height(); ++y)
            for (int x = 0; x < result.width() * 3; ++x)
                levels.insert(result.scanLine(y)[x]);
        EXPECT_GT(levels.size(), 20u) << mode;
    }
}
