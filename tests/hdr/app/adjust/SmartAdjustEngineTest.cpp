// The one-click correction engine: options shared until written, settings
// out of range refused through the engine frame, sharpening only for an
// amount, suggestions of the matching sample type, null and empty pictures,
// cancellation, and two engines at once.
#include "../HDRAppTestSupport.h"

#include "app/base/HDRException.h"
#include "app/adjust/ImageSmartAdjustEngine.h"
#include "engine/commands/SmartAdjustCommand.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

using namespace hdrtest;

namespace {

// Gradients with an edge down the middle and a warm tint.
HDRImage smartEnginePicture(bool sixteen, int width = 33, int height = 21)
{
    HDRImage image(width, height, sixteen ? Format16Bit : Format8Bit);
    const double full = sixteen ? 65535 : 255;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double v = (x < width / 2 ? 0.2 : 0.6) + 0.3 * y / height;
            const double rgb[3] = {std::min(1.0, v * 1.1), v, v * 0.85};
            for (int c = 0; c < 3; ++c) {
                const int code = int(std::lround(rgb[c] * full));
                if (sixteen)
                    reinterpret_cast<unsigned short*>(image.scanLine(y))[3 * x + c] = static_cast<unsigned short>(code);
                else
                    image.scanLine(y)[3 * x + c] = static_cast<unsigned char>(code);
            }
        }
    return image;
}

SmartAdjustOptions smartEngineOptions(int sharpening)
{
    auto* data = new SmartAdjustOptionsData;
    data->m_record.m_sharpening = sharpening;
    return SmartAdjustOptions(data);
}

} // namespace

TEST(SmartAdjustOptions, DefaultsSettersAndCopies)
{
    SmartAdjustOptions none;
    EXPECT_EQ(none.record(), nullptr);
    EXPECT_EQ(none.whitePoint(), 100);
    for (int v : {none.blackPoint(), none.brightness(), none.shadow(), none.highlight(), none.saturation()})
        EXPECT_EQ(v, 0);

    SmartAdjustOptions a;
    a.setBlackPoint(150);  // stored as given; the command refuses it
    EXPECT_EQ(a.blackPoint(), 150);
    EXPECT_EQ(a.whitePoint(), 100);
    SmartAdjustOptions b = a;
    EXPECT_EQ(b.record(), a.record());  // shared until written
    b.setBrightness(-40);
    b.setShadow(10);
    b.setHighlight(-20);
    b.setSaturation(30);
    b.setWhitePoint(90);
    EXPECT_EQ(a.brightness(), 0);
    EXPECT_EQ(a.whitePoint(), 100);
    EXPECT_EQ(b.brightness(), -40);
    EXPECT_EQ(b.shadow(), 10);
    EXPECT_EQ(b.highlight(), -20);
    EXPECT_EQ(b.saturation(), 30);
    EXPECT_EQ(b.blackPoint(), 150);
    EXPECT_NE(b.record(), a.record());
    a = b;
    EXPECT_EQ(a.whitePoint(), 90);
}

TEST(SmartAdjustEngine, SettingsInAndOutOfRange)
{
    struct Case
    {
        const char* name;
        int black, white, brightness, shadow, highlight, saturation;
        bool passes;
    } const cases[] = {
        {"defaults", 0, 100, 0, 0, 0, 0, true},
        {"black 150", 150, 100, 0, 0, 0, 0, false},
        {"black equal to white", 50, 50, 0, 0, 0, 0, false},
        {"negative black", -1, 100, 0, 0, 0, 0, false},
        {"white above 100", 0, 101, 0, 0, 0, 0, false},
        {"brightness -100", 0, 100, -100, 0, 0, 0, true},
        {"brightness 100", 10, 90, 100, 0, 0, 0, true},
        {"brightness -101", 0, 100, -101, 0, 0, 0, false},
        {"shadow 101", 0, 100, 0, 101, 0, 0, false},
        {"highlight -101", 0, 100, 0, 0, -101, 0, false},
        {"saturation 101", 0, 100, 0, 0, 0, 101, false},
        {"everything at an end", 99, 100, 100, -100, 100, -100, true},
    };
    for (bool sixteen : {false, true}) {
        const HDRImage source = smartEnginePicture(sixteen);
        const std::vector<int> before = pictureSamples(source);
        for (auto const& c : cases) {
            SmartAdjustOptions options;
            options.setBlackPoint(c.black);
            options.setWhitePoint(c.white);
            options.setBrightness(c.brightness);
            options.setShadow(c.shadow);
            options.setHighlight(c.highlight);
            options.setSaturation(c.saturation);
            HDRImage result;
            const QString failure = failureOf([&] { result = ImageSmartAdjustEngine().adjust(source, options, nullptr); });
            SCOPED_TRACE(testing::Message() << c.name << (sixteen ? " 16-bit" : " 8-bit"));
            if (c.passes) {
                EXPECT_EQ(failure, "<no failure>");
                EXPECT_EQ(result.imageSize(), source.imageSize());
                EXPECT_EQ(result.format(), source.format());
            } else {
                EXPECT_EQ(failure, "Unknown exception");
            }
            EXPECT_EQ(pictureSamples(source), before);
        }
        // Options without a record apply the defaults: about the identity.
        const std::vector<int> same = pictureSamples(ImageSmartAdjustEngine().adjust(source, {}, nullptr));
        for (std::size_t i = 0; i < same.size(); ++i)
            ASSERT_LE(std::abs(same[i] - before[i]), 1) << i;
    }
}

TEST(SmartAdjustEngine, SharpensOnlyForAnAmount)
{
    for (bool sixteen : {false, true}) {
        const HDRImage source = smartEnginePicture(sixteen);
        const auto plain = pictureSamples(ImageSmartAdjustEngine().adjust(source, smartEngineOptions(0), nullptr));
        const auto none = pictureSamples(ImageSmartAdjustEngine().adjust(source, {}, nullptr));
        EXPECT_EQ(plain, none);
        const auto sharp = pictureSamples(ImageSmartAdjustEngine().adjust(source, smartEngineOptions(80), nullptr));
        // Across the edge (columns 15 | 16 of row 10) the dark side darkens
        // and the light side lightens; flat areas stay.
        const int row = 10 * 33 * 3;
        EXPECT_LT(sharp[std::size_t(row + 15 * 3 + 1)], plain[std::size_t(row + 15 * 3 + 1)]);
        EXPECT_GT(sharp[std::size_t(row + 16 * 3 + 1)], plain[std::size_t(row + 16 * 3 + 1)]);
        EXPECT_NEAR(sharp[std::size_t(row + 5 * 3 + 1)], plain[std::size_t(row + 5 * 3 + 1)], sixteen ? 600 : 3);
    }
}

TEST(SmartAdjustEngine, SuggestionsOfTheMatchingSampleType)
{
    for (bool sixteen : {false, true}) {
        const HDRImage picture = smartEnginePicture(sixteen, 64, 48);
        const SmartAdjustOptions options = ImageSmartAdjustEngine::getSuggestedOptions(picture);
        ASSERT_NE(options.record(), nullptr);
        HDREngine::SmartAdjust direct;
        if (sixteen) {
            HDREngine::BaseData<unsigned short const> view(reinterpret_cast<unsigned short const*>(picture.constBits()),
                                                           64, 48, 3);
            HDREngine::SmartAdjustCommand<unsigned short const>::smartAdjustPreProcess(direct, view);
        } else {
            HDREngine::BaseData<unsigned char const> view(picture.constBits(), 64, 48, 3);
            HDREngine::SmartAdjustCommand<unsigned char const>::smartAdjustPreProcess(direct, view);
        }
        EXPECT_EQ(std::memcmp(options.record(), &direct, sizeof direct), 0);
        HDREngine::SmartAdjust const& r = *options.record();
        EXPECT_EQ(options.blackPoint(), r.m_suggestedBlackPoint);
        EXPECT_EQ(options.whitePoint(), r.m_suggestedWhitePoint);
        EXPECT_EQ(options.brightness(), r.m_suggestedBrightness);
        EXPECT_EQ(options.shadow(), r.m_suggestedShadow);
        EXPECT_EQ(options.highlight(), r.m_suggestedHighlight);
        EXPECT_EQ(options.saturation(), r.m_suggestedSaturation);
        EXPECT_EQ(r.m_sharpening, r.m_suggestedSharpening);
        for (auto const& bin : r.m_balanceBins)
            EXPECT_EQ(bin.count, 0);
        // The suggestions apply.
        EXPECT_EQ(failureOf([&] { ImageSmartAdjustEngine().adjust(picture, options, nullptr); }), "<no failure>");
    }
}

TEST(SmartAdjustEngine, NullAndEmptyPictures)
{
    const HDRImage null;
    EXPECT_THROW(ImageSmartAdjustEngine::getSuggestedOptions(null), InvalidArgumentException);
    EXPECT_EQ(failureOf([&] { ImageSmartAdjustEngine::getSuggestedOptions(null); }), "image is invalid");
    EXPECT_EQ(failureOf([&] { ImageSmartAdjustEngine().adjust(null, {}, nullptr); }), "image is invalid");

    const HDRImage empty(new unsigned char[0], 0, 0, 0, Format16Bit, HDRBaseImage());
    ASSERT_EQ(empty.width(), 0);
    const SmartAdjustOptions defaults = ImageSmartAdjustEngine::getSuggestedOptions(empty);
    ASSERT_NE(defaults.record(), nullptr);
    EXPECT_EQ(defaults.whitePoint(), 100);
    EXPECT_EQ(defaults.brightness(), 0);
    EXPECT_EQ(defaults.record()->m_sharpening, 0);
    EXPECT_EQ(defaults.record()->m_deltaEMean, 0);
    ASSERT_FALSE(empty.isNull());
    const HDRImage result = ImageSmartAdjustEngine().adjust(empty, defaults, nullptr);
    EXPECT_FALSE(result.isNull());
    EXPECT_TRUE(result.isHDRImage());
    EXPECT_EQ(result.width(), 0);
    EXPECT_EQ(result.height(), 0);
}

TEST(SmartAdjustEngine, ProgressAndCancellation)
{
    const HDRImage picture = smartEnginePicture(true, 40, 300);
    RecordingDelegate delegate;
    ImageSmartAdjustEngine().adjust(picture, smartEngineOptions(30), &delegate);
    const QString kinds = delegate.kinds();
    EXPECT_TRUE(kinds.startsWith('S'));
    EXPECT_TRUE(kinds.endsWith('F'));
    EXPECT_TRUE(kinds.contains('P'));

    struct CancelAt : RecordingDelegate
    {
        void reportProgressAsync(int v, ProgressRange const& r, QString const& t) override
        {
            RecordingDelegate::reportProgressAsync(v, r, t);
            cancelled = v >= 30;
        }
    } cancelling;
    EXPECT_THROW(ImageSmartAdjustEngine().adjust(picture, smartEngineOptions(30), &cancelling), CancellationException);
    RecordingDelegate before;
    before.cancelled = true;
    EXPECT_THROW(ImageSmartAdjustEngine().adjust(picture, {}, &before), CancellationException);
}

TEST(SmartAdjustEngine, TwoEnginesAtOnce)
{
    const HDRImage deep = smartEnginePicture(true, 90, 70);
    const HDRImage flat = smartEnginePicture(false, 90, 70);
    const SmartAdjustOptions deepOptions = ImageSmartAdjustEngine::getSuggestedOptions(deep);
    const SmartAdjustOptions flatOptions = ImageSmartAdjustEngine::getSuggestedOptions(flat);
    const auto deepAlone = pictureSamples(ImageSmartAdjustEngine().adjust(deep, deepOptions, nullptr));
    const auto flatAlone = pictureSamples(ImageSmartAdjustEngine().adjust(flat, flatOptions, nullptr));
    std::vector<int> deepTogether, flatTogether;
    SmartAdjustOptions deepAgain, flatAgain;
    std::thread one([&] {
        deepAgain = ImageSmartAdjustEngine::getSuggestedOptions(deep);
        deepTogether = pictureSamples(ImageSmartAdjustEngine().adjust(deep, deepAgain, nullptr));
    });
    std::thread two([&] {
        flatAgain = ImageSmartAdjustEngine::getSuggestedOptions(flat);
        flatTogether = pictureSamples(ImageSmartAdjustEngine().adjust(flat, flatAgain, nullptr));
    });
    one.join();
    two.join();
    EXPECT_EQ(deepTogether, deepAlone);
    EXPECT_EQ(flatTogether, flatAlone);
    EXPECT_EQ(std::memcmp(deepAgain.record(), deepOptions.record(), sizeof(HDREngine::SmartAdjust)), 0);
    EXPECT_EQ(std::memcmp(flatAgain.record(), flatOptions.record(), sizeof(HDREngine::SmartAdjust)), 0);
}
