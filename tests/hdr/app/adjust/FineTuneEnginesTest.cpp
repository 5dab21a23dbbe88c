// The brightness and contrast and the fill light and clarity engines on 8-
// and 16-bit pictures: a new image, the source untouched, settings out of
// range refused.
#include "../HDRAppTestSupport.h"

#include "app/base/HDRException.h"
#include "app/adjust/ImageAdjustBrightContrastEngine.h"
#include "app/adjust/ImageAdjustFillLightClarityEngine.h"
#include "engine/commands/AdjustBrightContrastCommand.h"

#include <gtest/gtest.h>

#include <vector>

using namespace hdrtest;

namespace {

HDRImage fineTuneEnginesRamp(bool sixteen)
{
    HDRImage image(7, 5, sixteen ? Format16Bit : Format8Bit);
    for (int y = 0; y < 5; ++y)
        for (int i = 0; i < 21; ++i) {
            const int v = (y * 21 + i) * (sixteen ? 617 : 2);
            if (sixteen)
                reinterpret_cast<unsigned short*>(image.scanLine(y))[i] = static_cast<unsigned short>(v);
            else
                image.scanLine(y)[i] = static_cast<unsigned char>(v);
        }
    return image;
}

} // namespace

TEST(AdjustBrightContrastEngine, NewPictureThroughTheCurveAtBothDepths)
{
    for (bool sixteen : {false, true}) {
        const HDRImage source = fineTuneEnginesRamp(sixteen);
        const std::vector<int> before = pictureSamples(source);
        RecordingDelegate delegate;
        const HDRImage result = ImageAdjustBrightContrastEngine().adjust(source, {40, 30}, &delegate);
        ASSERT_EQ(result.width(), 7);
        ASSERT_EQ(result.height(), 5);
        EXPECT_EQ(result.format(), source.format());
        EXPECT_EQ(pictureSamples(source), before);
        const auto table = HDREngine::brightContrastTable(sixteen ? 65535 : 255, 40, 30);
        const std::vector<int> after = pictureSamples(result);
        for (std::size_t i = 0; i < before.size(); ++i)
            ASSERT_EQ(after[i], table[std::size_t(before[i])]) << "sample " << i;
        EXPECT_NE(after, before);
    }
}

TEST(AdjustBrightContrastEngine, SettingsOutOfRangeFail)
{
    const struct
    {
        int brightness, contrast;
    } cases[] = {{256, 0}, {-256, 0}, {0, 101}, {0, -101}};
    for (bool sixteen : {false, true})
        for (auto const& c : cases)
            EXPECT_EQ(failureOf([&] {
                          ImageAdjustBrightContrastEngine().adjust(fineTuneEnginesRamp(sixteen), {c.brightness, c.contrast}, nullptr);
                      }),
                      QStringLiteral("Unknown exception"))
                << c.brightness << ", " << c.contrast;
}

TEST(AdjustFillLightClarityEngine, LiftsShadowsIntoANewPicture)
{
    for (bool sixteen : {false, true}) {
        const HDRImage source = fineTuneEnginesRamp(sixteen);
        const std::vector<int> before = pictureSamples(source);
        EXPECT_EQ(pictureSamples(ImageAdjustFillLightClarityEngine().adjust(source, {0, 0}, nullptr)), before);
        RecordingDelegate delegate;
        const HDRImage result = ImageAdjustFillLightClarityEngine().adjust(source, {90, 0}, &delegate);
        EXPECT_EQ(result.format(), source.format());
        EXPECT_EQ(pictureSamples(source), before);
        const std::vector<int> after = pictureSamples(result);
        ASSERT_EQ(after.size(), before.size());
        for (std::size_t i = 0; i < after.size(); ++i)
            ASSERT_GE(after[i], before[i]) << "sample " << i;
        EXPECT_NE(after, before);
        ASSERT_FALSE(delegate.calls.empty());
        EXPECT_EQ(delegate.calls.back().kind, 'F');
    }
}
