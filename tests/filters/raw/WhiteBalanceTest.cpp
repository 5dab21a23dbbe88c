// White balance: the factors of each path, the refusal of unusable factors,
// the pixel pass and the stage's decisions.
#include "core/base/BError.h"
#include "filters/raw/WhiteBalanceFilter.h"
#include "filters/raw/WhiteBalanceMath.h"
#include "image/BImage.h"
#include "options/FactoryOptionTable.h"
#include "options/OptionList.h"
#include "pipe/engine/PipeSettings.h"
#include "settings/ProcessingSettings.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "tasks/memory/MemoryManager.h"

#include <gtest/gtest.h>

#include <lcms2.h>

#include <cmath>
#include <mutex>

using namespace WhiteBalanceMath;

TEST(WhiteBalanceMath, PresetFactors)
{
    PresetInput same;
    same.preset[0] = 0.5f, same.preset[1] = 0.25f, same.preset[2] = 0.4f;
    std::copy(same.preset, same.preset + 3, same.asShot);
    Factors f = rawPreset(same);
    EXPECT_FLOAT_EQ(f.red, 1.0f);
    EXPECT_FLOAT_EQ(f.blue, 1.0f);

    PresetInput warmer = same;
    warmer.preset[0] = 1.0f; // twice the as-shot red
    warmer.preset[1] = 0.5f; // green doubled too: relative to green, red stays
    f = rawPreset(warmer);
    EXPECT_FLOAT_EQ(f.red, 1.0f);
    EXPECT_FLOAT_EQ(f.blue, 0.5f);

    // After a clicked white, the as-shot red and blue come from the click.
    PresetInput clicked = same;
    clicked.clickedBefore = true;
    clicked.whiteRed = 200, clicked.whiteGreen = 100, clicked.whiteBlue = 0; // blue 0 counts as 1
    clicked.gainRed = 1.0f, clicked.gainBlue = 0.004f;
    f = rawPreset(clicked);
    EXPECT_FLOAT_EQ(f.red, (0.5f / (100.0f / 200.0f * 1.0f)) / (0.25f / 0.25f));
    EXPECT_FLOAT_EQ(f.blue, 0.4f / (100.0f * 0.004f));
}

TEST(WhiteBalanceMath, UnusableFactorsAreRefused)
{
    // Multipliers never read stay -1; all three at -1 would give positive
    // factors, so the multipliers themselves are checked.
    const float unset[3] = {-1.0f, -1.0f, -1.0f};
    const float oneMissing[3] = {0.5f, 0.0f, 0.4f};
    const float fine[3] = {0.5f, 0.25f, 0.4f};
    EXPECT_FALSE(checkMultipliers(unset, QStringLiteral("as-shot")).isEmpty());
    EXPECT_TRUE(checkMultipliers(unset, QStringLiteral("as-shot")).contains(QLatin1String("as-shot")));
    EXPECT_FALSE(checkMultipliers(oneMissing, QStringLiteral("preset")).isEmpty());
    EXPECT_TRUE(checkMultipliers(fine, QStringLiteral("preset")).isEmpty());
    PresetInput zeroGreen;
    zeroGreen.preset[1] = 0.0f;
    const int noGreen[3] = {60000, 0, 50000};
    const float own[3] = {1, 1, 1};
    const struct {
        const char* what;
        Factors f;
    } cases[] = {
        {"as-shot unset on one side", [] {
             PresetInput in;
             in.preset[0] = 0.5f, in.preset[1] = 0.25f, in.preset[2] = 0.4f;
             in.asShot[0] = -1.0f;
             return rawPreset(in);
         }()},
        {"zero preset green", rawPreset(zeroGreen)},
        {"zero illuminant green", renderedTemperature(noGreen)},
        {"zero illuminant green raw", rawTemperature(noGreen, own, own)},
        {"nan", Factors{std::nanf(""), 1.0f}},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(checkFactors(c.f).isEmpty()) << c.what;
    EXPECT_TRUE(checkFactors(Factors{1.5f, 0.7f}).isEmpty());
}

TEST(WhiteBalanceMath, ApplyScalesRedAndBlueAndClips)
{
    MemoryManager::instance();
    BImage source(1, 3, 2, 3, 2, true, 1);
    BImage destination(1, 3, 2, 3, 2, true, 1);
    const int rows = 4, cols = 5;
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < cols; ++x)
                reinterpret_cast<quint16*>(source.data8 + y * source.rowBytes + c * source.planeBytes)[x] =
                    quint16(c == 0 ? 60000 : 1000 + x);
    apply(source, destination, Factors{1.5f, 0.5f});
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) { // the pad is scaled as well
            auto at = [&](int c) {
                return reinterpret_cast<quint16*>(destination.data8 + y * destination.rowBytes
                                                  + c * destination.planeBytes)[x];
            };
            ASSERT_EQ(at(0), 65535);
            ASSERT_EQ(at(1), 1000 + x);
            ASSERT_EQ(at(2), (1000 + x) / 2);
        }
}

TEST(WhiteBalanceMath, IlluminantInProfile)
{
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    int rgb[3] = {0, 0, 0};
    QString error;
    // The sRGB profile's white is D50-adapted; a 5000 K light is close to
    // neutral in it, a 3000 K light is much redder than blue.
    ASSERT_TRUE(illuminantInProfile(srgb, 5000, 0, rgb, error)) << error.toStdString();
    EXPECT_NEAR(double(rgb[0]) / rgb[1], 1.0, 0.08);
    EXPECT_NEAR(double(rgb[2]) / rgb[1], 1.0, 0.12);
    ASSERT_TRUE(illuminantInProfile(srgb, 3000, 0, rgb, error));
    EXPECT_GT(rgb[0], rgb[2]);
    cmsCloseProfile(srgb);

    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr); // no colorants
    EXPECT_FALSE(illuminantInProfile(lab, 5000, 0, rgb, error));
    EXPECT_FALSE(error.isEmpty());
    cmsCloseProfile(lab);
}

namespace {

struct LayerFixture
{
    LayerFixture()
    {
        static std::once_flag once;
        std::call_once(once, [] {
            if (!OptionList::s_table)
                OptionList::buildFactoryDefaults(true);
        });
        Settings source(true);
        settings = std::make_unique<ProcessingSettings>(&source);
        layer = settings->layerByID(0);
    }
    std::unique_ptr<ProcessingSettings> settings;
    SettingsLayer* layer = nullptr;
};

} // namespace

TEST(WhiteBalanceFilter, AsShotSkipsAndUnknownFileTypeFails)
{
    LayerFixture f;
    ASSERT_TRUE(f.layer && f.layer->options);
    WhiteBalanceFilter filter;
    PipeSettings pipe(0, false, nullptr, nullptr);
    f.layer->options->setInt(FactoryOption::whitetype, 0, 8, false);
    EXPECT_FALSE(filter.needsToRunLayer(*f.settings, pipe, f.layer));
    f.layer->options->setInt(FactoryOption::whitetype, 0, 2, false);
    EXPECT_TRUE(filter.needsToRunLayer(*f.settings, pipe, f.layer));
    EXPECT_FALSE(filter.needsToRunLayer(*f.settings, pipe, nullptr));

    pipe.fileType = 3;
    StackTile* noTile = nullptr;
    try {
        filter.runLayer(*f.settings, pipe, *noTile, f.layer);
        FAIL() << "no error";
    } catch (const BError& e) {
        EXPECT_EQ(e.type(), BError::eBadFileType);
        EXPECT_TRUE(e.message().endsWith(QLatin1String("3"))) << e.message().toStdString();
    }
}
