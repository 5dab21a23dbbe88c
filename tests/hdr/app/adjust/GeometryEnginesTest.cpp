// The geometry engines through the engine frame: straighten, crop, quarter
// turns and thinify on pictures made here (value = f(x, y) for exact
// geometry), their result allocation, refusals and cancellation.
#include "../HDRAppTestSupport.h"

#include "app/run/AllocManagerCommandAllocateTrait.h"
#include "app/options/CropOptions.h"
#include "app/base/HDRException.h"
#include "app/run/HDRImageAllocManager.h"
#include "app/adjust/ImageCropEngine.h"
#include "app/adjust/ImageRotate90Engine.h"
#include "app/adjust/ImageStraightenEngine.h"
#include "app/adjust/ImageThinifyEngine.h"
#include "app/options/StraightenOptions.h"
#include "app/options/ThinifyOptions.h"
#include "engine/transform/Rotate90Command.h"
#include "engine/transform/StraightenCommand.h"

#include <gtest/gtest.h>

#include <QLineF>

#include <cmath>
#include <thread>
#include <vector>

using namespace hdrtest;
using HDREngine::HDRRect;
using HDREngine::StraightenGeometry;

namespace {

// Channel c of pixel (x, y) = a pattern no two nearby pixels share.
int geometryValue(int x, int y, int c, bool sixteen)
{
    const int v = (x * 7 + y * 13 + c * 50) % 250 + 3;
    return sixteen ? v * 257 + (x % 200) : v;
}

HDRImage geometryPicture(int w, int h, bool sixteen)
{
    HDRImage image(w, h, sixteen ? Format16Bit : Format8Bit);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                if (sixteen)
                    reinterpret_cast<unsigned short*>(image.scanLine(y))[x * 3 + c] =
                        static_cast<unsigned short>(geometryValue(x, y, c, true));
                else
                    image.scanLine(y)[x * 3 + c] = static_cast<unsigned char>(geometryValue(x, y, c, false));
            }
    return image;
}

int geometrySample(HDRImage const& image, int x, int y, int c)
{
    if (image.isHDRImage())
        return reinterpret_cast<unsigned short const*>(image.constScanLine(y))[x * 3 + c];
    return image.constScanLine(y)[x * 3 + c];
}

std::vector<int> geometrySamples(HDRImage const& image)
{
    std::vector<int> out;
    for (int y = 0; y < image.height(); ++y)
        for (int i = 0; i < image.width() * 3; ++i)
            out.push_back(geometrySample(image, i / 3, y, i % 3));
    return out;
}

StraightenOptions straightenLine(QLineF const& line, StraightenOptions::RotateMode mode, bool crop)
{
    StraightenOptions options;
    options.setLine(line);
    options.setMode(mode);
    options.setCropImage(crop);
    return options;
}

// A line leaning by `degrees` from upright, to be made vertical.
QLineF geometryLean(double degrees)
{
    return QLineF(0, 100, 100 * std::tan(degrees * M_PI / 180), 0);
}

} // namespace

TEST(GeometryEngines, StraightenAngles)
{
    using HDREngine::keRotateAuto;
    using HDREngine::keRotateMakeHorizontal;
    using HDREngine::keRotateMakeVertical;
    EXPECT_NEAR(StraightenGeometry::calculateAngle({0, 10}, {100, 0}, keRotateMakeHorizontal), 354.2894, 1e-4);
    EXPECT_NEAR(StraightenGeometry::calculateAngle({100, 0}, {0, 10}, keRotateMakeHorizontal), 354.2894, 1e-4);
    EXPECT_NEAR(StraightenGeometry::calculateAngle({0, 100}, {10, 0}, keRotateMakeVertical), 5.7106, 1e-4);
    EXPECT_NEAR(StraightenGeometry::calculateAngle({0, 0}, {10, 10}, keRotateAuto), 360 - 45 - 1e-6, 1e-9);
    EXPECT_NEAR(StraightenGeometry::calculateAngle({0, 10}, {10, 0}, keRotateAuto), 45 - 1e-6, 1e-9);
    EXPECT_EQ(StraightenGeometry::calculateAngle({0, 0}, {100, 5e-7}, keRotateAuto), 0.0);
    EXPECT_EQ(StraightenGeometry::calculateAngle({3, 0}, {3, 50}, keRotateMakeVertical), 0.0);
    EXPECT_EQ(StraightenGeometry::calculateAngle({0, 4}, {50, 4}, keRotateMakeHorizontal), 0.0);
    EXPECT_EQ(StraightenGeometry::normalizedAngle(360 - 1e-7), 359.99);
    EXPECT_EQ(StraightenGeometry::normalizedAngle(-30), 330);
    EXPECT_EQ(StraightenGeometry::normalizedAngle(725), 5);
}

TEST(GeometryEngines, StraightenCropRectanglesOfAThreeByTwoThousandPicture)
{
    struct Case
    {
        double angle;
        HDRRect<int> expected;
    } const cases[] = {
        {5, {251, 240, 2912, 2014}},    {60, {998, 871, 2234, 2727}},  {0, {0, 0, 3000, 2000}},
        {45, {1203, 920, 2333, 2616}},  {44.999999, {920, 1203, 2616, 2333}},
    };
    for (Case const& c : cases) {
        HDRRect<int> out{0, 0, 0, 0};
        ASSERT_TRUE(StraightenGeometry::calculateCropRectangle({0, 0, 3000, 2000}, c.angle, out)) << c.angle;
        EXPECT_EQ(out.left, c.expected.left) << c.angle;
        EXPECT_EQ(out.top, c.expected.top) << c.angle;
        EXPECT_EQ(out.right, c.expected.right) << c.angle;
        EXPECT_EQ(out.bottom, c.expected.bottom) << c.angle;
    }
    HDRRect<int> none{1, 1, 1, 1};
    EXPECT_FALSE(StraightenGeometry::calculateCropRectangle({0, 0, 0, 2000}, 5, none));
    EXPECT_EQ(none.right, 0);
}

TEST(GeometryEngines, StraightenTurnsOntoWhiteAndCropsToTheLargestRectangle)
{
    const HDRImage big = geometryPicture(3000, 2000, false);
    ImageStraightenEngine engine;
    const HDRImage turned = engine.adjust(big, straightenLine(geometryLean(5), StraightenOptions::MakeVertical, false),
                                          nullptr);
    EXPECT_EQ(turned.width(), 3163);
    EXPECT_EQ(turned.height(), 2254);
    EXPECT_FALSE(turned.isHDRImage());
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(geometrySample(turned, 0, 0, c), 255);
        EXPECT_EQ(geometrySample(turned, 3162, 2253, c), 255);
    }
    const HDRImage cropped = engine.adjust(big, straightenLine(geometryLean(5), StraightenOptions::MakeVertical, true),
                                           nullptr);
    EXPECT_EQ(cropped.width(), 2661);
    EXPECT_EQ(cropped.height(), 1774);
    // Every pixel of the crop shows the picture, none the white canvas.
    for (int y = 0; y < cropped.height(); y += 7)
        for (int x : {0, cropped.width() / 2, cropped.width() - 1})
            ASSERT_LT(geometrySample(cropped, x, y, 1), 255) << x << "," << y;

    // A hair above level: a turn of 0.01 degree, one pixel more each way.
    const HDRImage small = geometryPicture(301, 200, true);
    const HDRImage hair = engine.adjust(
        small, straightenLine(QLineF(0, 50, 300, 50 - 1e-3), StraightenOptions::MakeHorizontal, false), nullptr);
    EXPECT_EQ(hair.width(), 302);
    EXPECT_EQ(hair.height(), 201);
    EXPECT_TRUE(hair.isHDRImage());
}

TEST(GeometryEngines, NoTurnGivesTheSourceBackCroppedOrNot)
{
    for (bool sixteen : {false, true}) {
        const HDRImage source = geometryPicture(37, 23, sixteen);
        for (bool crop : {false, true}) {
            const HDRImage level = ImageStraightenEngine().adjust(
                source, straightenLine(QLineF(2, 9, 30, 9 + 1e-7), StraightenOptions::Auto, crop), nullptr);
            EXPECT_EQ(geometrySamples(level), geometrySamples(source)) << sixteen << crop;
        }
        const HDRImage unset = ImageStraightenEngine().adjust(source, StraightenOptions(), nullptr);
        EXPECT_EQ(geometrySamples(unset), geometrySamples(source));
    }
}

TEST(GeometryEngines, StraightenOptionsShareAndStoreModes)
{
    StraightenOptions a;
    EXPECT_EQ(a.mode(), StraightenOptions::Auto);
    EXPECT_FALSE(a.isCropImage());
    EXPECT_EQ(a.line(), QLineF(0, 0, 0, 0));
    a.setMode(StraightenOptions::MakeHorizontal);
    StraightenOptions b = a;
    b.setMode(StraightenOptions::MakeVertical);
    b.setCropImage(true);
    EXPECT_EQ(a.mode(), StraightenOptions::MakeHorizontal);
    EXPECT_FALSE(a.isCropImage());
    EXPECT_EQ(b.mode(), StraightenOptions::MakeVertical);
    b.setMode(StraightenOptions::RotateMode(3));
    EXPECT_EQ(b.mode(), StraightenOptions::Auto);
    EXPECT_TRUE(b.isCropImage());
}

TEST(GeometryEngines, CropSizesExactFramesAndBlackOutsideThePicture)
{
    for (bool sixteen : {false, true}) {
        const HDRImage source = geometryPicture(400, 300, sixteen);
        ImageCropEngine engine;
        const HDRImage odd = engine.adjust(source, CropOptions(QRect(10, 20, 301, 201), 0), nullptr);
        EXPECT_EQ(odd.width(), 300);
        EXPECT_EQ(odd.height(), 200);
        EXPECT_EQ(odd.isHDRImage(), sixteen);
        const HDRImage thin = engine.adjust(source, CropOptions(QRect(50, 50, 1, 40), 0), nullptr);
        EXPECT_EQ(thin.width(), 2);
        EXPECT_EQ(thin.height(), 40);
        const HDRImage none = engine.adjust(source, CropOptions(), nullptr);
        EXPECT_EQ(none.width(), 2);
        EXPECT_EQ(none.height(), 2);

        const HDRImage exact = engine.adjust(source, CropOptions(QRect(30, 40, 100, 60), 0), nullptr);
        ASSERT_EQ(exact.width(), 100);
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 100; ++x)
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(geometrySample(exact, x, y, c), geometryValue(x + 30, y + 40, c, sixteen));

        // Half the frame lies left of the picture: black there.
        const HDRImage beyond = engine.adjust(source, CropOptions(QRect(-20, 10, 40, 30), 0), nullptr);
        ASSERT_EQ(beyond.width(), 40);
        EXPECT_EQ(geometrySample(beyond, 5, 5, 0), 0);
        EXPECT_EQ(geometrySample(beyond, 25, 5, 0), geometryValue(5, 15, 0, sixteen));

        // A turned frame: upright content of the source's size, the
        // frame's centre where the source's was.
        const HDRImage turned = engine.adjust(source, CropOptions(QRect(100, 100, 120, 80), 12), nullptr);
        EXPECT_EQ(turned.width(), 120);
        EXPECT_EQ(turned.height(), 80);
    }
}

TEST(GeometryEngines, QuarterTurns)
{
    for (bool sixteen : {false, true}) {
        const HDRImage source = geometryPicture(7, 4, sixteen);
        ImageRotate90Engine engine;
        const HDRImage ccw = engine.rotate(source, 1, nullptr);
        ASSERT_EQ(ccw.width(), 4);
        ASSERT_EQ(ccw.height(), 7);
        EXPECT_EQ(geometrySample(ccw, 0, 0, 2), geometryValue(6, 0, 2, sixteen));  // right column on top
        EXPECT_EQ(geometrySample(ccw, 3, 6, 1), geometryValue(0, 3, 1, sixteen));
        const HDRImage cw = engine.rotate(source, 0, nullptr);
        EXPECT_EQ(geometrySample(cw, 0, 0, 0), geometryValue(0, 3, 0, sixteen));  // left column, bottom up
        EXPECT_EQ(geometrySamples(engine.rotate(source, 5, nullptr)), geometrySamples(ccw));
        EXPECT_EQ(geometrySamples(engine.rotate(cw, 1, nullptr)), geometrySamples(source));
        HDRImage four = source;
        for (int i = 0; i < 4; ++i)
            four = engine.rotate(four, 0, nullptr);
        EXPECT_EQ(geometrySamples(four), geometrySamples(source));

        const HDRImage line = geometryPicture(1, 9, sixteen);
        const HDRImage lying = engine.rotate(line, 0, nullptr);
        EXPECT_EQ(lying.width(), 9);
        EXPECT_EQ(lying.height(), 1);
    }
}

TEST(GeometryEngines, ThinifyKeepsTheSizeAndStrengthZeroTheSource)
{
    for (bool sixteen : {false, true}) {
        const HDRImage source = geometryPicture(61, 17, sixteen);
        ImageThinifyEngine engine;
        EXPECT_EQ(geometrySamples(engine.apply(source, ThinifyOptions(0, 50), nullptr)), geometrySamples(source));
        const HDRImage slim = engine.apply(source, ThinifyOptions(0.3, 40), nullptr);
        EXPECT_EQ(slim.width(), 61);
        EXPECT_EQ(slim.height(), 17);
        EXPECT_NE(geometrySamples(slim), geometrySamples(source));
        // The first and last columns stay in place.
        for (int y = 0; y < 17; ++y) {
            EXPECT_EQ(geometrySample(slim, 0, y, 0), geometrySample(source, 0, y, 0));
            EXPECT_EQ(geometrySample(slim, 60, y, 1), geometrySample(source, 60, y, 1));
        }
    }
}

TEST(GeometryEngines, EmptyPicturesCancellationAndRefusals)
{
    EXPECT_EQ(failureOf([] { ImageThinifyEngine().apply(HDRImage(), ThinifyOptions(0.2, 50), nullptr); }),
              QStringLiteral("image is invalid"));
    const QString empty = QStringLiteral("invalid width or height to be allocated");
    EXPECT_EQ(failureOf([] { ImageStraightenEngine().adjust(HDRImage(), StraightenOptions(), nullptr); }), empty);
    EXPECT_EQ(failureOf([] { ImageCropEngine().adjust(HDRImage(), CropOptions(), nullptr); }), empty);
    EXPECT_EQ(failureOf([] { ImageRotate90Engine().rotate(HDRImage(), 0, nullptr); }), empty);
    // A frame of negative size crops to nothing, which the image refuses.
    const HDRImage source = geometryPicture(20, 20, false);
    EXPECT_EQ(failureOf([&] { ImageCropEngine().adjust(source, CropOptions(QRect(5, 5, -6, 4), 0), nullptr); }),
              empty);

    RecordingDelegate cancelled;
    cancelled.cancelled = true;
    EXPECT_THROW(ImageRotate90Engine().rotate(source, 1, &cancelled), CancellationException);
    EXPECT_THROW(ImageCropEngine().adjust(source, CropOptions(QRect(0, 0, 8, 8), 3), &cancelled),
                 CancellationException);
    EXPECT_THROW(ImageThinifyEngine().apply(source, ThinifyOptions(0.2, 50), &cancelled), CancellationException);
    RecordingDelegate watching;
    ImageStraightenEngine().adjust(source, straightenLine(geometryLean(3), StraightenOptions::MakeVertical, true),
                                   &watching);
    EXPECT_FALSE(watching.calls.empty());
}

TEST(GeometryEngines, ResultAllocationBorrowsTheTargetImage)
{
    HDRImage target;
    HDRImageAllocManager<unsigned short> deep(&target);
    HDREngine::BaseData<unsigned short>* buffer = deep.alloc(5, 3, 3);
    EXPECT_TRUE(target.isHDRImage());
    EXPECT_EQ(target.width(), 5);
    EXPECT_EQ(target.height(), 3);
    EXPECT_EQ(buffer->format(), 6);
    EXPECT_EQ(buffer->bitCount(), 48);
    EXPECT_EQ(buffer->stride(), 16);  // 15 samples rounded to an even count
    EXPECT_EQ(reinterpret_cast<unsigned char*>(buffer->data()), target.bits());
    EXPECT_FALSE(buffer->ownsData());
    HDREngine::BaseData<unsigned short>* second = deep.alloc(2, 2, 3);
    EXPECT_EQ(deep.buffer(), second);
    EXPECT_EQ(target.width(), 2);

    HDRImageAllocManager<unsigned char> none;
    EXPECT_EQ(failureOf([&] { none.alloc(4, 4, 3); }), QStringLiteral("null alloc image"));
    HDRImage shallow;
    HDRImageAllocManager<unsigned char> flat(&shallow);
    EXPECT_EQ(failureOf([&] { flat.alloc(0, 4, 3); }), QStringLiteral("invalid width or height to be allocated"));

    const HDRImage source = geometryPicture(5, 2, false);
    HDRImage result;
    AllocManagerCommandAllocateTrait<unsigned char, HDREngine::Rotate90Command<unsigned char const>> trait;
    std::unique_ptr<HDREngine::Rotate90Command<unsigned char const>> command(trait.allocate(source, result));
    EXPECT_EQ(trait.sourceData()->format(), 3);
    EXPECT_EQ(trait.sourceData()->bitCount(), 24);
    EXPECT_EQ(trait.sourceData()->stride(), 16);  // 15 bytes to a multiple of 4
    EXPECT_EQ(trait.sourceData()->data(), source.constBits());
    EXPECT_EQ(trait.target(), &result);
    EXPECT_EQ(command->m_pAllocManager, &trait);
    EXPECT_EQ(command->m_ppResultData, nullptr);
}

TEST(GeometryEngines, TwoEnginesAtOnceGiveWhatEachGivesAlone)
{
    const HDRImage source = geometryPicture(203, 157, true);
    const StraightenOptions turn = straightenLine(geometryLean(7), StraightenOptions::MakeVertical, true);
    const ThinifyOptions slim(0.4, 60);
    const std::vector<int> turnedAlone = geometrySamples(ImageStraightenEngine().adjust(source, turn, nullptr));
    const std::vector<int> slimAlone = geometrySamples(ImageThinifyEngine().apply(source, slim, nullptr));
    const std::vector<int> croppedAlone =
        geometrySamples(ImageCropEngine().adjust(source, CropOptions(QRect(20, 30, 121, 80), -9), nullptr));
    std::vector<int> turned, slimmed, cropped;
    std::thread a([&] {
        for (int i = 0; i < 3; ++i)
            turned = geometrySamples(ImageStraightenEngine().adjust(source, turn, nullptr));
    });
    std::thread b([&] {
        for (int i = 0; i < 3; ++i)
            slimmed = geometrySamples(ImageThinifyEngine().apply(source, slim, nullptr));
    });
    std::thread c([&] {
        for (int i = 0; i < 3; ++i)
            cropped = geometrySamples(ImageCropEngine().adjust(source, CropOptions(QRect(20, 30, 121, 80), -9), nullptr));
    });
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(turned, turnedAlone);
    EXPECT_EQ(slimmed, slimAlone);
    EXPECT_EQ(cropped, croppedAlone);
}
