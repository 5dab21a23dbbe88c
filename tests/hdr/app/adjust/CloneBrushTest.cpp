// The clone and suntan brush options (defaults, shared records, the blend
// list, regions) and the dab engine: copies from the source point, pixels
// only under the tip and inside the image, density patterns, failures, tip
// sizes and pictures, and a seeded random sequence of dabs over every edge,
// mode and tip setting at both depths.
#include "../HDRAppTestSupport.h"

#include "app/base/HDRException.h"
#include "app/options/CloneBrushOptions.h"
#include "app/options/HighPassOptions.h"
#include "app/adjust/ImageHighPassEngine.h"
#include "app/adjust/ImageCloneBrushEngine.h"
#include "engine/retouch/BrushCommand.h"
#include "engine/kernels/BrushMask.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

using namespace hdrtest;

namespace {

// The tip's mask box as the dab lays it: value (c, r) of the box.
struct DabMask
{
    DabMask(int shape, int size, int thickness, int hardness, int rotation)
        : box(HDREngine::buildBrushTip(mask, shape, size, thickness, hardness, rotation))
    {
    }
    int width() const { return std::max(0, box.right - box.left); }
    int height() const { return std::max(0, box.bottom - box.top); }
    int at(int c, int r) const
    {
        if (c < 0 || r < 0 || c >= width() || r >= height())
            return 0;
        auto& buffer = HDREngine::brushTipBuffer(const_cast<HDREngine::CBrushMask&>(mask));
        return buffer.data()[std::size_t(box.top + r) * std::size_t(buffer.actualSize()) + std::size_t(box.left + c)];
    }
    HDREngine::CBrushMask mask;
    HDREngine::HDRRect<int> box;
};

// A picture whose every pixel differs from its neighbours.
HDRImage dabPicture(int w, int h, bool sixteen, unsigned seed = 3)
{
    HDRImage image(w, h, sixteen ? Format16Bit : Format8Bit);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
        for (int i = 0; i < 3 * w; ++i) {
            const int v = (i / 3 * 5 + y * 3 + (i % 3) * 40 + int(rng() % 7)) % 256;
            if (sixteen)
                reinterpret_cast<unsigned short*>(image.scanLine(y))[i] = static_cast<unsigned short>(v * 257 + 11);
            else
                image.scanLine(y)[i] = static_cast<unsigned char>(v);
        }
    return image;
}

int dabSample(HDRImage const& image, int x, int y, int c)
{
    if (image.isHDRImage())
        return reinterpret_cast<unsigned short const*>(image.constScanLine(y))[3 * x + c];
    return image.constScanLine(y)[3 * x + c];
}

HDRImage deepCopy(HDRImage const& image)
{
    HDRImage copy(image.width(), image.height(), HDRImageFormat(image.format()));
    for (int y = 0; y < image.height(); ++y)
        std::copy(image.constScanLine(y), image.constScanLine(y) + image.width() * (image.isHDRImage() ? 6 : 3),
                  copy.scanLine(y));
    return copy;
}

CloneBrushOptions cloneDab(QPoint source, QPoint destination, int size, int hardness = 50)
{
    CloneBrushOptions options;
    options.setSize(size).setHardness(hardness).setPoint(source, destination);
    options.setMaskSize(ImageCloneBrushEngine::getMaskSize(0, size, 100, hardness, 0));
    return options;
}

} // namespace

TEST(CloneBrushOptions, DefaultsRecordsAndTheBlendList)
{
    const CloneBrushOptions defaults;
    EXPECT_EQ(defaults.size(), 32);
    EXPECT_EQ(defaults.thickness(), 100);
    EXPECT_EQ(defaults.opacity(), 100);
    EXPECT_EQ(defaults.rotation(), 0);
    EXPECT_EQ(defaults.hardness(), 50);
    EXPECT_EQ(defaults.density(), 100);
    EXPECT_EQ(defaults.shape(), 0);
    EXPECT_EQ(defaults.blendMode(), 0);
    EXPECT_EQ(defaults.step(), 10);
    EXPECT_EQ(defaults.maskSize(), QSize(44, 44));
    EXPECT_TRUE(defaults.region().isNull());
    EXPECT_EQ(defaults.region(), QRect(QPoint(0, 0), QPoint(-1, -1)));
    EXPECT_EQ(defaults.record(), nullptr);
    QPoint source(7, 7), destination(8, 8);
    defaults.getPoint(source, destination);
    EXPECT_EQ(source, QPoint(7, 7));
    EXPECT_EQ(destination, QPoint(8, 8));

    CloneBrushOptions hard;
    hard.setHardness(80);
    EXPECT_EQ(hard.size(), 32);
    EXPECT_EQ(hard.blendMode(), 0);
    EXPECT_EQ(hard.hardness(), 80);

    const int expected[22] = {0, 1, 2, 17, 3, 18, 4, 19, 5, 20, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 21};
    for (int position = 0; position < 22; ++position)
        EXPECT_EQ(CloneBrushOptions().setBlendMode(position).blendMode(), expected[position]) << position;
    CloneBrushOptions mode;
    mode.setBlendMode(3);
    mode.setBlendMode(22);
    mode.setBlendMode(-1);
    EXPECT_EQ(mode.blendMode(), 17);

    // Copies share the record until one changes it.
    CloneBrushOptions a;
    a.setOpacity(70).setPoint(QPoint(1, 2), QPoint(100, 80)).setMaskSize(QSize(45, 44)).setStep(30);
    CloneBrushOptions b(a);
    EXPECT_EQ(a.record(), b.record());
    b.setOpacity(40);
    EXPECT_NE(a.record(), b.record());
    EXPECT_EQ(a.opacity(), 70);
    EXPECT_EQ(b.opacity(), 40);
    EXPECT_EQ(b.step(), 30);
    CloneBrushOptions c;
    c = a;
    EXPECT_EQ(c.record(), a.record());
    EXPECT_EQ(c.region(), QRect(78, 58, 45, 44));
    c.getPoint(source, destination);
    EXPECT_EQ(source, QPoint(1, 2));
    EXPECT_EQ(destination, QPoint(100, 80));
}

TEST(SuntanBrushOptions, DefaultsAndRegion)
{
    const SuntanBrushOptions none;
    EXPECT_EQ(none.brushSize(), 32);
    EXPECT_EQ(none.strength(), 50);
    EXPECT_EQ(none.point(), QPoint(0, 0));
    EXPECT_TRUE(none.region().isNull());

    SuntanBrushOptions dab(70, 20);
    EXPECT_EQ(dab.strength(), 70);
    EXPECT_EQ(dab.brushSize(), 20);
    ASSERT_NE(dab.record(), nullptr);
    EXPECT_EQ(dab.record()->hardness, 25);
    EXPECT_EQ(dab.record()->blendMode, 12);
    dab.setPoint(QPoint(10, 12));
    EXPECT_EQ(dab.region(), QRect(-10, -8, 40, 40));
    EXPECT_EQ(dab.record()->destinationX, 10);
    EXPECT_EQ(dab.record()->destinationY, 12);

    SuntanBrushOptions sized;
    sized.setBrushSize(10);
    EXPECT_EQ(sized.strength(), 100);
    // A point set first still gives a suntan record (soft light, hardness 25).
    SuntanBrushOptions pointed;
    pointed.setPoint(QPoint(5, 6));
    EXPECT_EQ(pointed.record()->blendMode, 12);
    EXPECT_EQ(pointed.record()->hardness, 25);
    SuntanBrushOptions shared(dab);
    EXPECT_EQ(shared.record(), dab.record());
    shared.setStrength(10);
    EXPECT_EQ(dab.strength(), 70);
}

TEST(CloneBrushEngine, ACloneDabCopiesFromTheSourcePointInsideItsRegion)
{
    for (bool sixteen : {false, true}) {
        HDRImage image = dabPicture(120, 100, sixteen);
        const HDRImage before = deepCopy(image);
        const CloneBrushOptions options = cloneDab(QPoint(50, 50), QPoint(60, 50), 32);
        RecordingDelegate delegate;
        ImageCloneBrushEngine().apply(image, options, &delegate);
        EXPECT_EQ(delegate.kinds(), QStringLiteral("SF"));
        const DabMask mask(0, 32, 100, 50, 0);
        const QRect region = options.region();
        EXPECT_EQ(region.size(), QSize(mask.width(), mask.height()));
        int full = 0, changed = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 120; ++x) {
                const int m = mask.at(x - region.left(), y - region.top());
                for (int c = 0; c < 3; ++c) {
                    const int now = dabSample(image, x, y, c);
                    if (now != dabSample(before, x, y, c)) {
                        ++changed;
                        ASSERT_TRUE(region.contains(x, y) && m > 0) << x << "," << y;
                    }
                    if (m == 255) {
                        ++full;
                        ASSERT_NEAR(now, dabSample(before, x - 10, y, c), sixteen ? 1 : 0) << x << "," << y;
                    }
                }
            }
        EXPECT_GT(full, 30);
        EXPECT_GT(changed, full);
    }
}

TEST(CloneBrushEngine, SuntanDabsBlendThePictureWithItselfUnderTheTip)
{
    for (bool sixteen : {false, true}) {
        HDRImage image = dabPicture(90, 70, sixteen);
        const HDRImage before = deepCopy(image);
        SuntanBrushOptions options(80, 20);
        options.setPoint(QPoint(45, 35));
        ImageCloneBrushEngine().apply(image, options, nullptr);
        const QRect region = options.region();
        int changed = 0;
        for (int y = 0; y < 70; ++y)
            for (int x = 0; x < 90; ++x)
                for (int c = 0; c < 3; ++c)
                    if (dabSample(image, x, y, c) != dabSample(before, x, y, c)) {
                        ++changed;
                        ASSERT_TRUE(region.contains(x, y));
                    }
        EXPECT_GT(changed, 100);
    }
}

// Density 50: about half the tip paints, in a pattern that changes from row
// to row and repeats for the same dab. Pixels left out keep their value: a
// bright destination is neither darkened by one (normal) nor specked black
// (dissolve) where nothing was painted.
TEST(CloneBrushEngine, DensityPaintsAboutHalfTheTipAndLeavesTheRestAlone)
{
    auto picture = [] {
        HDRImage image(200, 200, Format8Bit);
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x)
                std::fill(image.scanLine(y) + 3 * x, image.scanLine(y) + 3 * x + 3,
                          static_cast<unsigned char>(x < 100 ? 20 : 200));
        return image;
    };
    for (int position : {0, 13}) {
        CloneBrushOptions options = cloneDab(QPoint(50, 100), QPoint(150, 100), 60, 100);
        options.setDensity(50).setBlendMode(position);
        HDRImage image = picture();
        ImageCloneBrushEngine().apply(image, options, nullptr);
        HDRImage again = picture();
        ImageCloneBrushEngine().apply(again, options, nullptr);
        EXPECT_EQ(pictureSamples(image), pictureSamples(again));
        const DabMask mask(0, 60, 100, 100, 0);
        const QRect region = options.region();
        int inTip = 0, painted = 0, sameRows = 0;
        std::vector<bool> previous;
        for (int y = region.top(); y <= region.bottom(); ++y) {
            std::vector<bool> row;
            for (int x = region.left(); x <= region.right(); ++x) {
                const int v = dabSample(image, x, y, 0);
                if (mask.at(x - region.left(), y - region.top()) == 0) {
                    ASSERT_EQ(v, 200);
                    continue;
                }
                ++inTip;
                ASSERT_TRUE(v == 200 || v < 120) << x << "," << y << " " << v;
                row.push_back(v != 200);
                painted += v != 200;
            }
            if (row.size() >= 16 && row == previous)
                ++sameRows;
            previous = row;
        }
        const double share = double(painted) / inTip;
        // Dissolve at full opacity and alpha copies every pixel it keeps.
        EXPECT_GT(share, 0.4) << position;
        EXPECT_LT(share, 0.6) << position;
        EXPECT_EQ(sameRows, 0);
    }
    // Density 100 paints every non-zero mask value.
    CloneBrushOptions full = cloneDab(QPoint(50, 100), QPoint(150, 100), 60, 100);
    HDRImage image = picture();
    ImageCloneBrushEngine().apply(image, full, nullptr);
    const DabMask mask(0, 60, 100, 100, 0);
    const QRect region = full.region();
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x)
            if (mask.at(x - region.left(), y - region.top()) > 1) {
                ASSERT_LT(dabSample(image, x, y, 0), 200) << x << "," << y;
            }
}

// Each pixel inside the image takes the normal blend of its own mask value
// (a dark source over a bright destination), whichever edges the tip and
// its source box cross.
TEST(CloneBrushEngine, TipsAndSourcesOverTheEdgesPaintWhatLiesInside)
{
    auto picture = [] {
        HDRImage image(160, 120, Format8Bit);
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 160; ++x)
                std::fill(image.scanLine(y) + 3 * x, image.scanLine(y) + 3 * x + 3,
                          static_cast<unsigned char>(x < 80 ? 10 : 230));
        return image;
    };
    struct Case
    {
        QPoint source, destination;
    };
    // Tips over the top, bottom, left and right edges (sources in the dark
    // half), then sources whose boxes leave the image.
    const Case cases[] = {{{40, 2}, {120, 2}},    {{40, 117}, {120, 117}}, {{2, 60}, {82, 60}},
                          {{75, 60}, {158, 60}},  {{2, 3}, {85, 40}},      {{78, 116}, {150, 80}}};
    const DabMask mask(0, 40, 100, 60, 0);
    for (Case const& c : cases) {
        HDRImage image = picture();
        const HDRImage before = deepCopy(image);
        CloneBrushOptions options = cloneDab(c.source, c.destination, 40, 60);
        ImageCloneBrushEngine().apply(image, options, nullptr);
        const QRect region = options.region();
        const QPoint shift = c.destination - c.source;
        int painted = 0;
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 160; ++x) {
                const int m = mask.at(x - region.left(), y - region.top());
                const int sx = x - shift.x(), sy = y - shift.y();
                const bool sourceInside = sx >= 0 && sx < 160 && sy >= 0 && sy < 120;
                const int b = dabSample(before, x, y, 0);
                int expected = b;
                if (m > 0 && sourceInside) {
                    const int a = dabSample(before, sx, sy, 0);
                    const int d = std::abs(a - b);
                    const int step = (d * (m + 1) + 128) >> 8;
                    expected = a > b ? b + step : b - step;
                    ++painted;
                }
                ASSERT_EQ(dabSample(image, x, y, 0), expected)
                    << x << "," << y << " dab " << c.destination.x() << "," << c.destination.y();
            }
        EXPECT_GT(painted, 50) << c.destination.x() << "," << c.destination.y();
    }
}

TEST(CloneBrushEngine, FailuresLeaveThePictureAlone)
{
    HDRImage image = dabPicture(80, 60, true);
    const std::vector<int> before = pictureSamples(image);
    // A source a whole width to the right (or a height below).
    for (QPoint source : {QPoint(100, 30), QPoint(20, 90), QPoint(-61, 30)}) {
        const CloneBrushOptions options = cloneDab(source, QPoint(20, 30), 16);
        EXPECT_EQ(failureOf([&] { ImageCloneBrushEngine().apply(image, options, nullptr); }),
                  QStringLiteral("Unknown exception"));
        RecordingDelegate cancelled;
        cancelled.cancelled = true;
        EXPECT_THROW(ImageCloneBrushEngine().apply(image, options, &cancelled), CancellationException);
    }
    EXPECT_EQ(pictureSamples(image), before);
    HDRImage none;
    EXPECT_THROW(ImageCloneBrushEngine().apply(none, cloneDab(QPoint(1, 1), QPoint(2, 2), 8), nullptr),
                 OutOfMemoryException);
    SuntanBrushOptions suntan(50, 10);
    EXPECT_THROW(ImageCloneBrushEngine().apply(none, suntan, nullptr), OutOfMemoryException);
    // A copy whose shared record grew past its own buffer is refused.
    HDRImage grown = dabPicture(20, 20, false);
    HDRImage stale(grown);
    grown.realloc(200, 200, Format8Bit);
    EXPECT_THROW(ImageCloneBrushEngine().apply(stale, cloneDab(QPoint(50, 50), QPoint(150, 150), 40), nullptr),
                 InvalidArgumentException);
    // Options without a record: the command's zero tip at (0, 0) with
    // opacity 0 paints nothing and does not fail.
    ImageCloneBrushEngine().apply(image, CloneBrushOptions(), nullptr);
    EXPECT_EQ(pictureSamples(image), before);
}

TEST(CloneBrushEngine, TheConstantFormPaintsIntoSharedPixels)
{
    const HDRImage image = dabPicture(60, 50, false);
    const std::vector<int> before = pictureSamples(image);
    const HDRImage result = ImageCloneBrushEngine().apply(image, cloneDab(QPoint(20, 25), QPoint(35, 25), 12), nullptr);
    EXPECT_NE(pictureSamples(result), before);
    EXPECT_EQ(pictureSamples(result), pictureSamples(image));
    EXPECT_EQ(result.constBits(), image.constBits());
}

TEST(CloneBrushEngine, MaskSizesAndTipPictures)
{
    // The default tip's box is the options' default mask size.
    EXPECT_EQ(ImageCloneBrushEngine::getMaskSize(0, 32, 100, 50, 0), CloneBrushOptions().maskSize());
    for (int size : {1, 5, 32, 200, 999}) {
        const QSize first = ImageCloneBrushEngine::getMaskSize(0, size, 100, 50, 0);
        EXPECT_EQ(ImageCloneBrushEngine::getMaskSize(0, size, 100, 50, 0), first);
        EXPECT_GE(first.width(), size);
        EXPECT_EQ(ImageCloneBrushEngine::getMaskSize(0, size, 100, 100, 0).width(), size) << size;
    }
    // A thin turned square is narrower one way than the other.
    const QSize thin = ImageCloneBrushEngine::getMaskSize(1, 60, 30, 80, 0);
    EXPECT_LT(thin.width(), thin.height());
    // A tip larger than the picture shows its centre: opaque throughout.
    QImage large(21, 21, QImage::Format_ARGB32);
    large.fill(Qt::transparent);
    ImageCloneBrushEngine::createMask(0, 60, 100, 100, 0, large);
    EXPECT_EQ(qAlpha(large.pixel(10, 10)), 255);
    EXPECT_EQ(qAlpha(large.pixel(0, 0)), 255);
    EXPECT_EQ(qRed(large.pixel(10, 10)), 0);
    // A small tip is centred and leaves the corners untouched.
    QImage small(21, 21, QImage::Format_ARGB32);
    small.fill(Qt::transparent);
    ImageCloneBrushEngine::createMask(0, 9, 100, 50, 0, small);
    EXPECT_EQ(qAlpha(small.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(small.pixel(20, 20)), 0);
    EXPECT_GT(qAlpha(small.pixel(10, 10)), 200);
    EXPECT_EQ(qAlpha(small.pixel(7, 10)), qAlpha(small.pixel(13, 10)));
    QImage sheet(21 * 4, 21, QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    QImage tips[4] = {small, large, QImage(21, 21, QImage::Format_ARGB32), QImage(21, 21, QImage::Format_ARGB32)};
    tips[2].fill(Qt::transparent);
    ImageCloneBrushEngine::createMask(1, 16, 40, 70, 30, tips[2]);
    tips[3].fill(Qt::transparent);
    ImageCloneBrushEngine::createMask(0, 19, 100, 0, 0, tips[3]);
    for (int k = 0; k < 4; ++k)
        for (int y = 0; y < 21; ++y)
            for (int x = 0; x < 21; ++x) {
                const int a = qAlpha(tips[k].pixel(x, y));
                sheet.setPixel(21 * k + x, y, qRgb(255 - a, 255 - a, 255 - a));
            }
    EXPECT_TRUE(sheet.scaled(21 * 4 * 8, 21 * 8).save(screenshotPath(QStringLiteral("clone_brush_tips.png"))));
}

// Seeded sequences of dabs over every edge, mode and tip setting at both
// depths: a dab changes no pixel outside its region nor one under a zero
// mask value, and the same dab on the same picture gives the same bits.
TEST(CloneBrushEngine, RandomDabSequencesStayUnderTheirTips)
{
    std::mt19937 rng(20261219);
    for (bool sixteen : {false, true}) {
        HDRImage image = dabPicture(97, 83, sixteen, 9);
        for (int dab = 0; dab < 60; ++dab) {
            const int shape = int(rng() % 2);
            const int size = dab % 10 == 0 ? 1 + int(rng() % 999) : 1 + int(rng() % 60);
            const int hardness = int(rng() % 101), thickness = 1 + int(rng() % 100), rotation = int(rng() % 360);
            CloneBrushOptions options;
            options.setShape(shape).setSize(size).setHardness(hardness).setThickness(thickness).setRotation(rotation);
            options.setOpacity(1 + int(rng() % 100)).setDensity(1 + int(rng() % 100)).setBlendMode(int(rng() % 22));
            const QPoint destination(int(rng() % 140) - 20, int(rng() % 120) - 20);
            const QPoint source(destination.x() + int(rng() % 120) - 60, destination.y() + int(rng() % 100) - 50);
            options.setPoint(source, destination);
            options.setMaskSize(ImageCloneBrushEngine::getMaskSize(shape, size, thickness, hardness, rotation));
            const HDRImage before = deepCopy(image);
            HDRImage twin = deepCopy(image);
            const bool apart = std::abs(destination.x() - source.x()) >= 97 || std::abs(destination.y() - source.y()) >= 83;
            try {
                ImageCloneBrushEngine().apply(image, options, nullptr);
                ImageCloneBrushEngine().apply(twin, options, nullptr);
            } catch (HDRException const& e) {
                ASSERT_TRUE(apart) << e.message().toStdString();
                continue;
            }
            ASSERT_FALSE(apart);
            ASSERT_EQ(pictureSamples(image), pictureSamples(twin)) << dab;
            const DabMask mask(shape, size, thickness, hardness, rotation);
            const QRect region = options.region();
            for (int y = 0; y < 83; ++y)
                for (int x = 0; x < 97; ++x)
                    for (int c = 0; c < 3; ++c)
                        if (dabSample(image, x, y, c) != dabSample(before, x, y, c)) {
                            ASSERT_TRUE(region.contains(x, y) && mask.at(x - region.left(), y - region.top()) > 0)
                                << "dab " << dab << " pixel " << x << "," << y << " size " << size;
                        }
        }
    }
}

TEST(CloneBrushEngine, DabsOnDifferentPicturesRunAtOnce)
{
    std::vector<HDRImage> pictures;
    for (int k = 0; k < 4; ++k)
        pictures.push_back(dabPicture(120, 90, k % 2 == 1, unsigned(k)));
    std::vector<std::vector<int>> alone;
    for (int k = 0; k < 4; ++k) {
        HDRImage copy = deepCopy(pictures[std::size_t(k)]);
        CloneBrushOptions options = cloneDab(QPoint(40, 45), QPoint(70 + k, 45), 30);
        options.setBlendMode(k % 2 ? 13 : 16).setDensity(60);
        ImageCloneBrushEngine().apply(copy, options, nullptr);
        alone.push_back(pictureSamples(copy));
    }
    std::vector<std::thread> threads;
    for (int k = 0; k < 4; ++k)
        threads.emplace_back([&, k] {
            CloneBrushOptions options = cloneDab(QPoint(40, 45), QPoint(70 + k, 45), 30);
            options.setBlendMode(k % 2 ? 13 : 16).setDensity(60);
            ImageCloneBrushEngine().apply(pictures[std::size_t(k)], options, nullptr);
        });
    for (auto& thread : threads)
        thread.join();
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(pictureSamples(pictures[std::size_t(k)]), alone[std::size_t(k)]) << k;
}

// A high-pass run (8-bit soft light, on the row threads) and dissolve dabs
// at once give the results they give alone; run alone under
// ThreadSanitizer it is the blend tables' first use as well.
TEST(CloneBrushEngine, DabsAndAHighPassRunAtOnce)
{
    const HDRImage sharpenSource = dabPicture(300, 200, false, 21);
    HDRImage dabbed = dabPicture(150, 100, true, 22);
    HDRImage dabbedAlone = deepCopy(dabbed);
    CloneBrushOptions options = cloneDab(QPoint(40, 50), QPoint(90, 50), 40);
    options.setBlendMode(13).setOpacity(60);
    std::vector<int> sharpened;
    std::thread sharpen([&] {
        sharpened = pictureSamples(ImageHighPassEngine().apply(sharpenSource, HighPassOptions{3.0, 80, 2}, nullptr));
    });
    for (int k = 0; k < 5; ++k)
        ImageCloneBrushEngine().apply(dabbed, options, nullptr);
    sharpen.join();
    for (int k = 0; k < 5; ++k)
        ImageCloneBrushEngine().apply(dabbedAlone, options, nullptr);
    EXPECT_EQ(pictureSamples(dabbed), pictureSamples(dabbedAlone));
    EXPECT_EQ(sharpened, pictureSamples(ImageHighPassEngine().apply(sharpenSource, HighPassOptions{3.0, 80, 2}, nullptr)));
}
