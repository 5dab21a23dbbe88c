// White balance settings (shared records, the white point's temperature),
// the white balance and vibrancy engines on pictures (a new image, refusals,
// cancellation) and the automatic white point.
#include "../HDRAppTestSupport.h"

#include "app/base/HDRException.h"
#include "app/adjust/ImageAutoWhitePointEngine.h"
#include "app/adjust/ImageVibrancyEngine.h"
#include "app/adjust/ImageWhiteBalanceEngine.h"
#include "app/options/WhiteBalanceOptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace hdrtest;

TEST(WhiteBalanceOptions, DefaultsSharingAndTheWhitePoint)
{
    const WhiteBalanceOptions none;
    EXPECT_EQ(none.temperature(), 6500);
    EXPECT_EQ(none.tint(), 0);
    EXPECT_EQ(none.sensitivity(), 100);
    int r = -1, g = -1, b = -1;
    none.getRGBWhitePoint(r, g, b);
    EXPECT_EQ(r, -1);  // no record: nothing written

    WhiteBalanceOptions a;
    a.setTint(30);
    WhiteBalanceOptions copy = a;
    copy.setTemperature(4000);
    EXPECT_EQ(a.temperature(), 6500);
    EXPECT_EQ(copy.tint(), 30);
    a.getRGBWhitePoint(r, g, b);
    EXPECT_EQ(r + g + b, 3 * 255);

    // Any grey is the D50 white of the default colour space; pure red has no
    // temperature, so the white point itself is used.
    const struct
    {
        unsigned short r, g, b;
        int temperature, tint;
    } cases[] = {{128, 128, 128, 5001, 6}, {255, 255, 255, 5001, 6}, {255, 0, 0, 0, 0}};
    for (auto const& c : cases) {
        WhiteBalanceOptions o;
        o.setTemperature(7000);
        o.setRGBWhitePoint(c.r, c.g, c.b);
        EXPECT_EQ(o.temperature(), c.temperature) << c.r << ", " << c.g << ", " << c.b;
        EXPECT_EQ(o.tint(), c.tint) << c.r << ", " << c.g << ", " << c.b;
        o.getRGBWhitePoint(r, g, b);
        EXPECT_EQ(r, c.r);
        EXPECT_EQ(b, c.b);
    }
}

TEST(WhiteBalanceEngine, NewPictureRefusalsAndCancellation)
{
    for (bool sixteen : {false, true}) {
        HDRImage image(9, 120, sixteen ? Format16Bit : Format8Bit);
        for (int y = 0; y < 120; ++y)
            for (int i = 0; i < 9 * 3 * (sixteen ? 2 : 1); ++i)
                image.scanLine(y)[i] = static_cast<unsigned char>(40 + y + i);
        const int rowBytes = 9 * 3 * (sixteen ? 2 : 1);
        std::vector<unsigned char> before;
        for (int y = 0; y < 120; ++y)
            before.insert(before.end(), image.constScanLine(y), image.constScanLine(y) + rowBytes);
        WhiteBalanceOptions warm;
        warm.setTemperature(3200);
        RecordingDelegate delegate;
        const HDRImage result = ImageWhiteBalanceEngine().apply(image, warm, &delegate);
        EXPECT_EQ(result.width(), 9);
        EXPECT_EQ(result.height(), 120);
        EXPECT_EQ(result.format(), image.format());
        bool changed = false;
        for (int y = 0; y < 120; ++y) {
            ASSERT_TRUE(std::equal(image.constScanLine(y), image.constScanLine(y) + rowBytes, &before[size_t(y * rowBytes)]));
            changed = changed ||
                      !std::equal(image.constScanLine(y), image.constScanLine(y) + rowBytes, result.constScanLine(y));
        }
        EXPECT_TRUE(changed);
        ASSERT_FALSE(delegate.calls.empty());
        EXPECT_EQ(delegate.calls.back().kind, 'F');
        for (size_t i = 1; i < delegate.calls.size(); ++i)
            ASSERT_LE(delegate.calls[i - 1].value, delegate.calls[i].value);

        struct CancelAt : RecordingDelegate
        {
            void reportProgressAsync(int v, ProgressRange const& r, QString const& t) override
            {
                RecordingDelegate::reportProgressAsync(v, r, t);
                cancelled = v >= 50;
            }
        } cancelling;
        EXPECT_THROW(ImageWhiteBalanceEngine().apply(image, warm, &cancelling), CancellationException);
        CancelAt again;
        EXPECT_THROW(ImageVibrancyEngine().apply(image, 40, &again), CancellationException);
        // Vibrancy -100 greys every pixel; the source stays.
        const HDRImage grey = ImageVibrancyEngine().apply(image, -100, nullptr);
        EXPECT_EQ(grey.format(), image.format());
        for (int y = 0; y < 120; y += 17)
            for (int x = 0; x < 9; ++x) {
                int v[3];
                for (int c = 0; c < 3; ++c)
                    v[c] = sixteen ? reinterpret_cast<unsigned short const*>(grey.constScanLine(y))[3 * x + c] / 257
                                   : grey.constScanLine(y)[3 * x + c];
                ASSERT_LE(std::max({v[0], v[1], v[2]}) - std::min({v[0], v[1], v[2]}), 2) << x << ", " << y;
            }
        ASSERT_TRUE(std::equal(image.constScanLine(0), image.constScanLine(0) + rowBytes, &before[0]));
    }
    EXPECT_THROW(ImageWhiteBalanceEngine().apply(HDRImage(), WhiteBalanceOptions(), nullptr), InvalidArgumentException);
}

TEST(AutoWhitePoint, ImageUnitsOrTheCallersValues)
{
    const struct
    {
        bool sixteen;
        unsigned short grey;
        short expected[3];
    } cases[] = {{false, 128, {128, 128, 128}}, {true, 0x4000, {0x4000, 0x4000, 0x4000}}, {false, 3, {255, 239, 239}}};
    for (auto const& c : cases) {
        HDRImage image(5, 4, c.sixteen ? Format16Bit : Format8Bit);
        for (int y = 0; y < 4; ++y)
            for (int i = 0; i < 15; ++i) {
                if (c.sixteen)
                    reinterpret_cast<unsigned short*>(image.scanLine(y))[i] = c.grey;
                else
                    image.scanLine(y)[i] = static_cast<unsigned char>(c.grey);
            }
        short white[3] = {255, 239, 239};
        ImageAutoWhitePointEngine().calculateWhitePoint(image, white, nullptr);
        EXPECT_EQ(white[0], c.expected[0]) << c.grey;
        EXPECT_EQ(white[2], c.expected[2]) << c.grey;
    }
    short white[3] = {255, 239, 239};
    EXPECT_THROW(ImageAutoWhitePointEngine().calculateWhitePoint(HDRImage(), white, nullptr), InvalidArgumentException);
}
