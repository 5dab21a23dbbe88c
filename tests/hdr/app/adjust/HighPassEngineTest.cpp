// The high-pass engine through the engine frame: the panel's reset options,
// the mode table, depth and size kept, the source untouched, refusals of
// null pictures and unknown mode indexes before any work, cancellation.
#include "../HDRAppTestSupport.h"

#include "app/base/HDRException.h"
#include "app/options/HighPassOptions.h"
#include "app/adjust/ImageHighPassEngine.h"
#include "engine/commands/HighPassCommand.h"

#include <gtest/gtest.h>

#include <QVariant>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace hdrtest;

namespace {

// Soft texture with a bright bar, 8 or 16 bits.
HDRImage highPassPicture(int w, int h, bool sixteen)
{
    HDRImage image(w, h, sixteen ? Format16Bit : Format8Bit);
    for (int y = 0; y < h; ++y)
        for (int i = 0; i < 3 * w; ++i) {
            const int x = i / 3;
            const double v = std::clamp(90 + 30 * std::sin(x * 0.4) * std::cos(y * 0.3) + (x > w / 2 && x < w / 2 + 6 ? 80 : 0) +
                                            (i % 3) * 12,
                                        0.0, 255.0);
            if (sixteen)
                reinterpret_cast<unsigned short*>(image.scanLine(y))[i] = static_cast<unsigned short>(v * 257);
            else
                image.scanLine(y)[i] = static_cast<unsigned char>(v);
        }
    return image;
}

// The command run directly with a mode and strength, as the engine should.
template <typename T>
std::vector<int> highPassByCommand(HDRImage const& image, double radius, int strength, HDREngine::EJBlendMode mode)
{
    HDRImage result(image.width(), image.height(), HDRImageFormat(image.format()));
    HDREngine::BaseData<T const> source(reinterpret_cast<T const*>(image.constBits()), image.width(), image.height(), 3);
    HDREngine::BaseData<T> out(reinterpret_cast<T*>(result.bits()), image.width(), image.height(), 3, false);
    HDREngine::HighPassCommand<T const> command(&source, &out);
    command.m_radius = radius;
    command.m_strength = strength;
    command.m_blendMode = mode;
    EXPECT_TRUE(command.doImpl());
    return pictureSamples(result);
}

} // namespace

TEST(HighPassEngine, ResetOptionsSharpenWithHardLightAt70Percent)
{
    const HighPassOptions reset;
    EXPECT_EQ(reset.radius, 10.0);
    EXPECT_EQ(reset.strength, 70);
    EXPECT_EQ(reset.modeIndex, 1);
    const QVariant carried = QVariant::fromValue(HighPassOptions{2.5, 40, 2});
    EXPECT_EQ(carried.value<HighPassOptions>().modeIndex, 2);
    EXPECT_EQ(carried.value<HighPassOptions>().radius, 2.5);
    for (bool sixteen : {false, true}) {
        const HDRImage source = highPassPicture(83, 61, sixteen);
        const std::vector<int> before = pictureSamples(source);
        RecordingDelegate delegate;
        const HDRImage result = ImageHighPassEngine().apply(source, reset, &delegate);
        EXPECT_EQ(delegate.kinds(), QStringLiteral("SF"));
        EXPECT_EQ(result.width(), 83);
        EXPECT_EQ(result.height(), 61);
        EXPECT_EQ(result.isHDRImage(), sixteen);
        EXPECT_EQ(pictureSamples(source), before);
        EXPECT_NE(pictureSamples(result), before);
        const std::vector<int> direct = sixteen
                                            ? highPassByCommand<unsigned short>(source, 10.0, 70, HDREngine::HardLight)
                                            : highPassByCommand<unsigned char>(source, 10.0, 70, HDREngine::HardLight);
        EXPECT_EQ(pictureSamples(result), direct);
    }
}

TEST(HighPassEngine, ModeIndexesPickOverlayHardLightAndSoftLight)
{
    const HDRImage source = highPassPicture(50, 40, true);
    const HDREngine::EJBlendMode modes[3] = {HDREngine::Overlay, HDREngine::HardLight, HDREngine::SoftLight};
    for (int index = 0; index < 3; ++index) {
        EXPECT_EQ(HighPassCommandConfigPolicy::ModeMapper[index], modes[index]);
        const HDRImage result = ImageHighPassEngine().apply(source, HighPassOptions{3.0, 55, index}, nullptr);
        EXPECT_EQ(pictureSamples(result), highPassByCommand<unsigned short>(source, 3.0, 55, modes[index])) << index;
    }
    const HDRImage overlay = ImageHighPassEngine().apply(source, HighPassOptions{3.0, 55, 0}, nullptr);
    const HDRImage soft = ImageHighPassEngine().apply(source, HighPassOptions{3.0, 55, 2}, nullptr);
    EXPECT_NE(pictureSamples(overlay), pictureSamples(soft));
}

TEST(HighPassEngine, RefusalsAndCancellation)
{
    const HDRImage source = highPassPicture(30, 20, false);
    const std::vector<int> before = pictureSamples(source);
    for (int index : {3, -1, 1000}) {
        RecordingDelegate delegate;
        EXPECT_THROW(ImageHighPassEngine().apply(source, HighPassOptions{10.0, 70, index}, &delegate),
                     InvalidArgumentException);
        EXPECT_TRUE(delegate.calls.empty()) << index;
    }
    EXPECT_EQ(failureOf([] { ImageHighPassEngine().apply(HDRImage(), HighPassOptions(), nullptr); }),
              QStringLiteral("image is invalid"));
    RecordingDelegate cancelled;
    cancelled.cancelled = true;
    EXPECT_THROW(ImageHighPassEngine().apply(source, HighPassOptions(), &cancelled), CancellationException);
    EXPECT_TRUE(cancelled.calls.empty());
    EXPECT_EQ(pictureSamples(source), before);
    // A picture of one pixel and one of one row blur like any other.
    for (QSize size : {QSize(1, 1), QSize(40, 1), QSize(1, 40)}) {
        const HDRImage tiny = highPassPicture(size.width(), size.height(), true);
        const HDRImage result = ImageHighPassEngine().apply(tiny, HighPassOptions{25.0, 100, 2}, nullptr);
        EXPECT_EQ(result.width(), size.width());
        EXPECT_EQ(result.height(), size.height());
    }
}
