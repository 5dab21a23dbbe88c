// The retouch engines through the engine frame, on scenes made here in both
// depths with odd widths and seeded noise: a red pupil with a catch-light,
// iris and skin; the same pupil grey; a dark spot on a textured gradient;
// yellowish teeth with dark gaps under red gums. Quality goals, edges, the
// exact copies, failures, thread counts, and a seeded random run of clicks
// that must leave everything outside each engine's area alone.
#include "../HDRAppTestSupport.h"

#include "app/base/HDRException.h"
#include "app/adjust/ImageBlemishFixerEngine.h"
#include "app/adjust/ImageRedEyeEngine.h"
#include "app/adjust/ImageToothBrushEngine.h"
#include "engine/colour/ColorUtils.h"
#include "engine/kernels/FillSelMask.h"
#include "primitives/RowThreads.h"

#include <gtest/gtest.h>

#include <QVariant>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <thread>
#include <vector>

using namespace hdrtest;

namespace {

// A scene as 8-bit-scale colours (0 ... 255, fractional), written at either
// depth with seeded noise of about `noise` codes.
struct RetouchScene
{
    int w, h;
    std::function<void(int x, int y, double rgb[3])> paint;

    HDRImage image(bool sixteen, double noise = 1.0, unsigned seed = 7) const
    {
        HDRImage out(w, h, sixteen ? Format16Bit : Format8Bit);
        std::mt19937 random(seed);
        std::normal_distribution<double> normal(0, noise);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                double rgb[3];
                paint(x, y, rgb);
                for (int c = 0; c < 3; ++c) {
                    const double v = std::clamp(rgb[c] + (noise > 0 ? normal(random) : 0.0), 0.0, 255.0);
                    if (sixteen)
                        reinterpret_cast<unsigned short*>(out.scanLine(y))[3 * x + c] =
                            static_cast<unsigned short>(std::lround(v * 257));
                    else
                        out.scanLine(y)[3 * x + c] = static_cast<unsigned char>(std::lround(v));
                }
            }
        return out;
    }
};

// A sample in 8-bit units.
double sampleAt(HDRImage const& image, int x, int y, int c)
{
    if (image.isHDRImage())
        return reinterpret_cast<unsigned short const*>(image.constScanLine(y))[3 * x + c] / 257.0;
    return image.constScanLine(y)[3 * x + c];
}

bool samePixel(HDRImage const& a, HDRImage const& b, int x, int y)
{
    for (int c = 0; c < 3; ++c)
        if (sampleAt(a, x, y, c) != sampleAt(b, x, y, c))
            return false;
    return true;
}

double chromaAt(HDRImage const& image, int x, int y)
{
    HDREngine::SColorSpecRGB spec;
    HDREngine::ColorUtils::getSColorSpecRGB(spec);
    double L, a, b;
    HDREngine::ColorUtils::RGBDtoLab(sampleAt(image, x, y, 0) / 255, sampleAt(image, x, y, 1) / 255,
                                     sampleAt(image, x, y, 2) / 255, L, a, b, spec);
    return std::hypot(a, b);
}

double distanceTo(int x, int y, double cx, double cy)
{
    return std::hypot(x - cx, y - cy);
}

const int kEyeX = 60, kEyeY = 50, kPupil = 8, kIris = 16;

RetouchScene eyeScene(bool red, int w = 121, int h = 101, int cx = kEyeX, int cy = kEyeY)
{
    return RetouchScene{w, h, [=](int x, int y, double rgb[3]) {
                            const double d = distanceTo(x, y, cx, cy);
                            const double* c;
                            static const double pupilRed[3] = {170, 35, 40}, pupilGrey[3] = {60, 60, 60},
                                                light[3] = {250, 250, 250}, iris[3] = {95, 70, 50},
                                                skin[3] = {215, 170, 150};
                            if (distanceTo(x, y, cx - 3, cy - 3) <= 1.5)
                                c = light;
                            else if (d <= kPupil)
                                c = red ? pupilRed : pupilGrey;
                            else if (d <= kIris)
                                c = iris;
                            else
                                c = skin;
                            std::copy(c, c + 3, rgb);
                        }};
}

const int kSpotX = 40, kSpotY = 36, kSpot = 6;

RetouchScene blemishScene(bool withSpot)
{
    return RetouchScene{81, 73, [=](int x, int y, double rgb[3]) {
                            const double texture = 4 * std::sin(0.9 * x) * std::sin(0.7 * y);
                            const double base = 90 + 0.8 * x + 0.4 * y + texture;
                            const double dark = withSpot && distanceTo(x, y, kSpotX, kSpotY) <= kSpot ? 50 : 0;
                            rgb[0] = base + 40 - dark;
                            rgb[1] = base + 10 - dark;
                            rgb[2] = base - dark;
                        }};
}

// Teeth 18 pixels wide between 3-pixel dark gaps, rows 20 to 55, red gums
// elsewhere.
bool toothGap(int x)
{
    return x % 21 >= 18;
}

RetouchScene teethScene()
{
    return RetouchScene{121, 61, [](int x, int y, double rgb[3]) {
                            static const double gum[3] = {170, 60, 70}, gap[3] = {70, 50, 45},
                                                tooth[3] = {225, 205, 150};
                            const double* c = y < 20 || y > 55 ? gum : toothGap(x) ? gap : tooth;
                            std::copy(c, c + 3, rgb);
                        }};
}

} // namespace

TEST(RetouchEngines, RedEyeQuality)
{
    for (bool sixteen : {false, true}) {
        SCOPED_TRACE(sixteen ? "16-bit" : "8-bit");
        const HDRImage source = eyeScene(true).image(sixteen);
        const std::vector<int> before = pictureSamples(source);
        RecordingDelegate delegate;
        const HDRImage result =
            ImageRedEyeEngine().apply(source, RedEyeOptions(QPoint(kEyeX, kEyeY), 2 * kPupil), &delegate);
        EXPECT_EQ(delegate.kinds(), QStringLiteral("SF"));
        EXPECT_EQ(result.isHDRImage(), sixteen);
        EXPECT_EQ(pictureSamples(source), before);
        double chroma = 0;
        int pupil = 0, changed = 0;
        double worstOutside = 0;
        for (int y = 0; y < source.height(); ++y)
            for (int x = 0; x < source.width(); ++x) {
                const double d = distanceTo(x, y, kEyeX, kEyeY);
                if (d <= kPupil && distanceTo(x, y, kEyeX - 3, kEyeY - 3) > 2.5) {
                    ++pupil;
                    chroma += chromaAt(result, x, y);
                    changed += samePixel(source, result, x, y) ? 0 : 1;
                } else if (d > 1.3 * kPupil) {
                    for (int c = 0; c < 3; ++c)
                        worstOutside =
                            std::max(worstOutside, std::fabs(sampleAt(result, x, y, c) - sampleAt(source, x, y, c)));
                }
            }
        RecordProperty(sixteen ? "redeye_chroma16" : "redeye_chroma8", QString::number(chroma / pupil).toStdString());
        EXPECT_LE(chroma / pupil, 10.0);
        EXPECT_GE(changed, 0.9 * pupil);
        EXPECT_LE(worstOutside, 2.0);
        // Repeatable.
        EXPECT_EQ(pictureSamples(ImageRedEyeEngine().apply(source, RedEyeOptions(QPoint(kEyeX, kEyeY), 16), nullptr)),
                  pictureSamples(result));
    }
}

// The 8- and 16-bit twins of one scene follow the same steps: their results
// agree to the twins' own rounding.
TEST(RetouchEngines, EightAndSixteenBitTwinsAgree)
{
    const HDRImage plain = eyeScene(true).image(false, 0), deep = eyeScene(true).image(true, 0);
    const RedEyeOptions options(QPoint(kEyeX, kEyeY), 2 * kPupil);
    const HDRImage a = ImageRedEyeEngine().apply(plain, options, nullptr);
    const HDRImage b = ImageRedEyeEngine().apply(deep, options, nullptr);
    double worst = 0;
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x)
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::fabs(sampleAt(a, x, y, c) - sampleAt(b, x, y, c)));
    EXPECT_LE(worst, 2.0);
}

TEST(RetouchEngines, RedEyeGreyEyeEdgesAndSmallSizes)
{
    for (bool sixteen : {false, true}) {
        SCOPED_TRACE(sixteen ? "16-bit" : "8-bit");
        // A grey eye keeps its values but for the conversions' precision.
        const HDRImage grey = eyeScene(false).image(sixteen, 0);
        const HDRImage greyResult = ImageRedEyeEngine().apply(grey, RedEyeOptions(QPoint(kEyeX, kEyeY), 16), nullptr);
        for (int y = 0; y < grey.height(); ++y)
            for (int x = 0; x < grey.width(); ++x)
                if (distanceTo(x, y, kEyeX, kEyeY) <= kPupil) {
                    for (int c = 0; c < 3; ++c)
                        ASSERT_NEAR(sampleAt(greyResult, x, y, c), sampleAt(grey, x, y, c), 1.0) << x << "," << y;
                }
        // Eyes at each edge: only the mask square changes, and nothing
        // beyond the image is recoloured (the square is clamped at the left
        // and top, keeps its side at the right and bottom).
        const struct {
            int cx, cy;
        } eyes[] = {{3, 50}, {60, 2}, {117, 50}, {60, 98}, {1, 1}, {119, 99}};
        for (auto const& e : eyes) {
            const HDRImage source = eyeScene(true, 121, 101, e.cx, e.cy).image(sixteen);
            const double size = 16;
            const HDRImage result = ImageRedEyeEngine().apply(source, RedEyeOptions(QPoint(e.cx, e.cy), size), nullptr);
            const int x0 = std::max(0, int(e.cx - size)), y0 = std::max(0, int(e.cy - size));
            for (int y = 0; y < source.height(); ++y)
                for (int x = 0; x < source.width(); ++x)
                    if (x < x0 || y < y0 || x >= x0 + 32 || y >= y0 + 32) {
                        ASSERT_TRUE(samePixel(source, result, x, y)) << e.cx << "," << e.cy << " at " << x << "," << y;
                    }
        }
        // Sizes below 1 give the exact copy; sides 2 and 3 change at most
        // half way.
        const HDRImage source = eyeScene(true).image(sixteen);
        for (double size : {0.0, 0.5, 0.99, -4.0})
            EXPECT_EQ(pictureSamples(ImageRedEyeEngine().apply(source, RedEyeOptions(QPoint(kEyeX, kEyeY), size), nullptr)),
                      pictureSamples(source))
                << size;
        for (double size : {1.0, 1.5}) {
            const HDRImage small = ImageRedEyeEngine().apply(source, RedEyeOptions(QPoint(kEyeX, kEyeY), size), nullptr);
            const double full = chromaAt(source, kEyeX, kEyeY);
            EXPECT_GT(chromaAt(small, kEyeX, kEyeY), 0.3 * full) << size;
        }
    }
}

TEST(RetouchEngines, BlemishQuality)
{
    for (bool sixteen : {false, true}) {
        SCOPED_TRACE(sixteen ? "16-bit" : "8-bit");
        const HDRImage clean = blemishScene(false).image(sixteen, 1.0, 3);
        const HDRImage source = blemishScene(true).image(sixteen, 1.0, 3);
        const std::vector<int> before = pictureSamples(source);
        RecordingDelegate delegate;
        const HDRImage result =
            ImageBlemishFixerEngine().apply(source, BlemishFixerOptions(100, 20, QPoint(kSpotX, kSpotY)), &delegate);
        EXPECT_EQ(delegate.kinds(), QStringLiteral("SF"));
        EXPECT_EQ(pictureSamples(source), before);
        double error[3] = {0, 0, 0};
        int spot = 0;
        for (int y = 0; y < source.height(); ++y)
            for (int x = 0; x < source.width(); ++x) {
                const double d = distanceTo(x, y, kSpotX, kSpotY);
                if (d <= kSpot) {
                    ++spot;
                    for (int c = 0; c < 3; ++c)
                        error[c] += sampleAt(result, x, y, c) - sampleAt(clean, x, y, c);
                } else if (d > 10.5) {
                    ASSERT_TRUE(samePixel(source, result, x, y)) << x << "," << y;
                }
            }
        for (int c = 0; c < 3; ++c) {
            RecordProperty((sixteen ? "blemish_error16_" : "blemish_error8_") + std::to_string(c),
                           QString::number(error[c] / spot).toStdString());
            EXPECT_LE(std::fabs(error[c] / spot), 3.0) << c;
        }
        // Strength 99 blends the rebuilt samples with the old ones.
        const HDRImage blended =
            ImageBlemishFixerEngine().apply(source, BlemishFixerOptions(99, 20, QPoint(kSpotX, kSpotY)), nullptr);
        const double old = sampleAt(source, kSpotX, kSpotY, 0), rebuilt = sampleAt(result, kSpotX, kSpotY, 0);
        // (the write-back truncates: within one code)
        EXPECT_NEAR(sampleAt(blended, kSpotX, kSpotY, 0), old + 0.99 * (rebuilt - old), sixteen ? 1.0 / 257 : 1.0);
        EXPECT_NE(rebuilt, old);
        // A uniform area keeps its values.
        const RetouchScene flat{41, 39, [](int, int, double rgb[3]) { rgb[0] = rgb[1] = rgb[2] = 120; }};
        const HDRImage uniform = flat.image(sixteen, 0);
        EXPECT_EQ(pictureSamples(ImageBlemishFixerEngine().apply(uniform, BlemishFixerOptions(100, 20, QPoint(20, 19)),
                                                                 nullptr)),
                  pictureSamples(uniform));
    }
}

TEST(RetouchEngines, BlemishBordersAndSmallImages)
{
    for (bool sixteen : {false, true}) {
        SCOPED_TRACE(sixteen ? "16-bit" : "8-bit");
        const HDRImage source = blemishScene(true).image(sixteen, 1.0, 9);
        // Clicks at the border: the patch is mirrored, only spot pixels
        // inside the image change.
        for (QPoint click : {QPoint(0, 0), QPoint(80, 36), QPoint(40, 72), QPoint(-5, 80)}) {
            const BlemishFixerOptions options(100, 20, click);
            const HDRImage result = ImageBlemishFixerEngine().apply(source, options, nullptr);
            for (int y = 0; y < source.height(); ++y)
                for (int x = 0; x < source.width(); ++x)
                    if (std::abs(x - click.x()) > 10 || std::abs(y - click.y()) > 10) {
                        ASSERT_TRUE(samePixel(source, result, x, y)) << click.x() << "," << click.y();
                    }
        }
        // A brush far larger than the image: mirrored over and over.
        const RetouchScene tiny{20, 20, [](int x, int y, double rgb[3]) {
                                    rgb[0] = 100 + 3 * x;
                                    rgb[1] = 80 + 2 * y;
                                    rgb[2] = distanceTo(x, y, 10, 10) < 3 ? 10 : 90;
                                }};
        const HDRImage small = tiny.image(sixteen);
        const HDRImage rebuilt = ImageBlemishFixerEngine().apply(small, BlemishFixerOptions(100, 500, QPoint(10, 10)),
                                                                 nullptr);
        EXPECT_EQ(rebuilt.width(), 20);
        // 7 pixels wide or high: unchanged.
        for (QSize size : {QSize(7, 30), QSize(30, 7)}) {
            const RetouchScene thin{size.width(), size.height(), [](int x, int, double rgb[3]) {
                                        rgb[0] = rgb[1] = rgb[2] = x == 3 ? 10 : 200;
                                    }};
            const HDRImage image = thin.image(sixteen);
            EXPECT_EQ(pictureSamples(ImageBlemishFixerEngine().apply(image, BlemishFixerOptions(100, 6, QPoint(3, 3)),
                                                                     nullptr)),
                      pictureSamples(image));
        }
        // Options never set: the command refuses.
        BlemishFixerOptions unset;
        unset.setSpotCentre(QPoint(-1, -1));
        unset.setPatchCentre(QPoint(-1, -1));
        unset.setPatchRadius(0);
        unset.setSpotRadius(0);
        unset.setStrength(0);
        EXPECT_EQ(failureOf([&] { ImageBlemishFixerEngine().apply(source, unset, nullptr); }),
                  QStringLiteral("Unknown exception"));
    }
}

TEST(RetouchEngines, ToothbrushQualityAndEyeDrop)
{
    for (bool sixteen : {false, true}) {
        SCOPED_TRACE(sixteen ? "16-bit" : "8-bit");
        const HDRImage source = teethScene().image(sixteen);
        const std::vector<int> before = pictureSamples(source);
        RecordingDelegate delegate;
        const HDRImage result = ImageToothBrushEngine().apply(source, ToothbrushOptions(100, 30, 38), &delegate);
        EXPECT_EQ(delegate.kinds(), QStringLiteral("SF"));
        EXPECT_EQ(pictureSamples(source), before);
        double chromaBefore = 0, chromaAfter = 0;
        for (int y = 22; y <= 53; ++y)
            for (int x = 23; x <= 36; ++x) {
                chromaBefore += chromaAt(source, x, y);
                chromaAfter += chromaAt(result, x, y);
            }
        RecordProperty(sixteen ? "tooth_ratio16" : "tooth_ratio8",
                       QString::number(chromaAfter / chromaBefore).toStdString());
        EXPECT_LE(chromaAfter, 0.3 * chromaBefore);
        // Gaps, gums and the other teeth stay.
        for (int y = 0; y < source.height(); ++y)
            for (int x = 0; x < source.width(); ++x)
                if (y < 20 || y > 55 || toothGap(x) || x < 21 || x >= 39) {
                    ASSERT_TRUE(samePixel(source, result, x, y)) << x << "," << y;
                }
        // The eye drop is the same whitening.
        EXPECT_EQ(pictureSamples(ImageToothBrushEngine().apply(source, EyeDropOptions(100, 30, 38), nullptr)),
                  pictureSamples(result));
        // Strength 0: unchanged but a success.
        EXPECT_EQ(pictureSamples(ImageToothBrushEngine().apply(source, ToothbrushOptions(0, 30, 38), nullptr)), before);
        // Clicks outside fail with the source untouched.
        for (QPoint p : {QPoint(121, 10), QPoint(10, -1), QPoint(-1, 0), QPoint(0, 61)})
            EXPECT_EQ(failureOf([&] { ImageToothBrushEngine().apply(source, ToothbrushOptions(50, p.x(), p.y()), nullptr); }),
                      QStringLiteral("Unknown exception"));
        EXPECT_EQ(pictureSamples(source), before);
    }
}

TEST(RetouchEngines, ToothbrushSelectionIsFourConnectedAndBoundedByItsStack)
{
    // A diagonal neighbour of the same colour is not selected.
    const RetouchScene diagonal{9, 9, [](int x, int y, double rgb[3]) {
                                    const bool tooth = (x == 4 && y == 4) || (x == 5 && y == 5);
                                    rgb[0] = tooth ? 230 : 40;
                                    rgb[1] = tooth ? 200 : 120;
                                    rgb[2] = tooth ? 140 : 40;
                                }};
    const HDRImage d = diagonal.image(false, 0);
    const HDRImage whitened = ImageToothBrushEngine().apply(d, ToothbrushOptions(100, 4, 4), nullptr);
    EXPECT_FALSE(samePixel(d, whitened, 4, 4));
    EXPECT_TRUE(samePixel(d, whitened, 5, 5));

    // A comb of more teeth than the stack holds stops short.
    const int teeth = 70000;
    const RetouchScene comb{2 * teeth + 1, 4, [](int x, int y, double rgb[3]) {
                                const bool tooth = y == 0 || x % 2 == 0;
                                rgb[0] = tooth ? 230 : 30;
                                rgb[1] = tooth ? 200 : 30;
                                rgb[2] = tooth ? 140 : 200;
                            }};
    const HDRImage c = comb.image(false, 0);
    const HDRImage combed = ImageToothBrushEngine().apply(c, ToothbrushOptions(100, 0, 0), nullptr);
    int unreached = 0;
    for (int x = 0; x < c.width(); x += 2)
        unreached += samePixel(c, combed, x, 3) ? 1 : 0;
    EXPECT_GT(unreached, 0);
    EXPECT_LT(unreached, teeth);
    for (int x = 0; x < c.width(); ++x)
        ASSERT_FALSE(samePixel(c, combed, x, 0)) << x;
}

TEST(RetouchEngines, NullImagesAndCancellation)
{
    EXPECT_EQ(failureOf([] { ImageRedEyeEngine().apply(HDRImage(), RedEyeOptions(QPoint(1, 1), 10), nullptr); }),
              QStringLiteral("image is invalid"));
    EXPECT_EQ(failureOf([] { ImageBlemishFixerEngine().apply(HDRImage(), BlemishFixerOptions(), nullptr); }),
              QStringLiteral("image is invalid"));
    EXPECT_EQ(failureOf([] { ImageToothBrushEngine().apply(HDRImage(), ToothbrushOptions(), nullptr); }),
              QStringLiteral("image is invalid"));
    EXPECT_EQ(failureOf([] { ImageToothBrushEngine().apply(HDRImage(), EyeDropOptions(), nullptr); }),
              QStringLiteral("image is invalid"));
    const HDRImage source = eyeScene(true).image(false);
    RecordingDelegate cancelled;
    cancelled.cancelled = true;
    EXPECT_THROW(ImageRedEyeEngine().apply(source, RedEyeOptions(QPoint(kEyeX, kEyeY), 16), &cancelled),
                 CancellationException);
    EXPECT_THROW(ImageBlemishFixerEngine().apply(source, BlemishFixerOptions(100, 20, QPoint(5, 5)), &cancelled),
                 CancellationException);
    EXPECT_THROW(ImageToothBrushEngine().apply(source, ToothbrushOptions(50, 5, 5), &cancelled),
                 CancellationException);
    EXPECT_TRUE(cancelled.calls.empty());
    // The records travel in variants.
    const QVariant v = QVariant::fromValue(RedEyeOptions(QPoint(3, 4), 12.5));
    EXPECT_EQ(v.value<RedEyeOptions>().x(), 3);
    EXPECT_EQ(v.value<RedEyeOptions>().size(), 12.5);
    EXPECT_EQ(QVariant::fromValue(EyeDropOptions(20, 1, 2)).value<EyeDropOptions>().strength(), 20);
    EXPECT_FALSE(QVariant::fromValue(EyeDropOptions()).canConvert<ToothbrushOptions>());
    const BlemishFixerOptions b(100, 21, QPoint(7, 8));
    EXPECT_EQ(b.spotRadius(), 10);
    EXPECT_EQ(b.patchRadius(), 21);
}

TEST(RetouchEngines, SameBitsOnAnyThreadCount)
{
    const HDRImage eye = eyeScene(true).image(true);
    const HDRImage spot = blemishScene(true).image(true);
    const HDRImage teeth = teethScene().image(true);
    auto everything = [&] {
        std::vector<std::vector<int>> out;
        out.push_back(pictureSamples(ImageRedEyeEngine().apply(eye, RedEyeOptions(QPoint(kEyeX, kEyeY), 16), nullptr)));
        for (int brush : {20, 110})
            out.push_back(pictureSamples(
                ImageBlemishFixerEngine().apply(spot, BlemishFixerOptions(100, brush, QPoint(kSpotX, kSpotY)), nullptr)));
        out.push_back(pictureSamples(ImageToothBrushEngine().apply(teeth, ToothbrushOptions(80, 30, 38), nullptr)));
        return out;
    };
    Primitives::setRowThreadCount(1);
    const auto serial = everything();
    for (int threads : {2, 3, 8}) {
        Primitives::setRowThreadCount(threads);
        EXPECT_TRUE(everything() == serial) << threads << " threads";
    }
    Primitives::setRowThreadCount(0);
}

// Two engines at once (the blemish fixer and the clustering hand rows to the
// shared row threads): the same results as one after the other.
TEST(RetouchEngines, TwoEnginesAtOnce)
{
    const HDRImage eye = eyeScene(true).image(true);
    const HDRImage spot = blemishScene(true).image(false);
    const RedEyeOptions red(QPoint(kEyeX, kEyeY), 40);
    const BlemishFixerOptions blemish(100, 60, QPoint(kSpotX, kSpotY));
    const std::vector<int> eyeAlone = pictureSamples(ImageRedEyeEngine().apply(eye, red, nullptr));
    const std::vector<int> spotAlone = pictureSamples(ImageBlemishFixerEngine().apply(spot, blemish, nullptr));
    std::vector<int> eyeTogether, spotTogether;
    std::thread first([&] { eyeTogether = pictureSamples(ImageRedEyeEngine().apply(eye, red, nullptr)); });
    std::thread second([&] { spotTogether = pictureSamples(ImageBlemishFixerEngine().apply(spot, blemish, nullptr)); });
    first.join();
    second.join();
    EXPECT_TRUE(eyeTogether == eyeAlone);
    EXPECT_TRUE(spotTogether == spotAlone);
}

// Random clicks of every engine on random scenes: nothing outside the
// engine's area changes and the source never does.
TEST(RetouchEngines, RandomClicksStayInsideTheirAreas)
{
    std::mt19937 rng(2024);
    HDREngine::SColorSpecRGB spec;
    HDREngine::ColorUtils::getSColorSpecRGB(spec);
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        const int w = 9 + int(rng() % 60), h = 9 + int(rng() % 50);
        const bool sixteen = rng() % 2;
        const int blobs = 1 + int(rng() % 5);
        std::vector<double> blob(size_t(blobs) * 6);
        for (double& v : blob)
            v = double(rng() % 256);
        const RetouchScene scene{w, h, [&](int x, int y, double rgb[3]) {
                                     const int k = int(std::hypot(x - blob[0] * w / 256, y - blob[1] * h / 256) / 6) %
                                                   blobs;
                                     for (int c = 0; c < 3; ++c)
                                         rgb[c] = blob[size_t(k) * 6 + 3 + c];
                                 }};
        const HDRImage source = scene.image(sixteen, 2.0, unsigned(round));
        const std::vector<int> before = pictureSamples(source);
        const int x = int(rng() % (w + 20)) - 10, y = int(rng() % (h + 20)) - 10;
        const int size = 1 + int(rng() % 500), strength = int(rng() % 101);

        const HDRImage eye = ImageRedEyeEngine().apply(source, RedEyeOptions(QPoint(x, y), size / 4.0), nullptr);
        const double s = size / 4.0;
        const int side = int(2 * s), x0 = std::max(0, int(x - s)), y0 = std::max(0, int(y - s));
        const int brush = 1 + int(rng() % 60);
        const HDRImage fixed = ImageBlemishFixerEngine().apply(source, BlemishFixerOptions(strength, brush, QPoint(x, y)),
                                                               nullptr);
        const int r = brush / 2;
        for (int py = 0; py < h; ++py)
            for (int px = 0; px < w; ++px) {
                if (px < x0 || py < y0 || px >= x0 + side || py >= y0 + side) {
                    ASSERT_TRUE(samePixel(source, eye, px, py)) << "red eye " << px << "," << py;
                }
                if (std::abs(px - x) > r || std::abs(py - y) > r) {
                    ASSERT_TRUE(samePixel(source, fixed, px, py)) << "blemish " << px << "," << py;
                }
            }
        if (x >= 0 && y >= 0 && x < w && y < h) {
            const HDRImage white = ImageToothBrushEngine().apply(source, ToothbrushOptions(strength, x, y), nullptr);
            // The selection's box, from the same fill on the source.
            std::vector<int> samples = pictureSamples(source);
            HDREngine::HDRRect<int> box{0, 0, 0, 0};
            HDREngine::BaseData<unsigned char> mask;
            mask.create(w, h, 1, true);
            if (sixteen) {
                HDREngine::BaseData<unsigned short const> data(
                    reinterpret_cast<unsigned short const*>(source.constBits()), w, h, 3);
                HDREngine::BaseData<unsigned short> view(const_cast<unsigned short*>(data.data()), w, h, 3, false);
                HDREngine::CGenerateFillSelMask<unsigned short>::BuildContiguousMatchColorMask(
                    {x, y}, view, mask, {0, 0, 0, 0}, nullptr, 10, 15, 10,
                    HDREngine::DataRowIterator<unsigned short>(view, y, x), box, spec);
            } else {
                HDREngine::BaseData<unsigned char const> data(source.constBits(), w, h, 3);
                HDREngine::BaseData<unsigned char> view(const_cast<unsigned char*>(data.data()), w, h, 3, false);
                HDREngine::CGenerateFillSelMask<unsigned char>::BuildContiguousMatchColorMask(
                    {x, y}, view, mask, {0, 0, 0, 0}, nullptr, 10, 15, 10,
                    HDREngine::DataRowIterator<unsigned char>(view, y, x), box, spec);
            }
            EXPECT_FALSE(box.isEmpty());
            for (int py = 0; py < h; ++py)
                for (int px = 0; px < w; ++px)
                    if (px < box.left || py < box.top || px >= box.right || py >= box.bottom ||
                        !mask.data()[py * mask.stride() + px]) {
                        ASSERT_TRUE(samePixel(source, white, px, py)) << "toothbrush " << px << "," << py;
                    }
        }
        ASSERT_EQ(pictureSamples(source), before);
    }
}
