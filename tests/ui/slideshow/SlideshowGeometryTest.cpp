// Where a slideshow view puts the pads, the frame, the image and the
// captions, and the zoom that fits a slide: the worked cases, the caption
// positions, and the guards for views too small for their pads or frame.
#include "SlideshowTestSupport.h"

#include "ui/slideshow/CSlideshowController.h"
#include "ui/slideshow/CSlideshowSettings.h"
#include "ui/slideshow/SlideshowGeometry.h"

#include <QRect>

#include <cmath>

namespace {

using S = CSlideshowSettings;

QString rectText(const QRect& r)
{
    return QStringLiteral("(%1,%2)-(%3,%4)").arg(r.left()).arg(r.top()).arg(r.right()).arg(r.bottom());
}

TEST(SlideshowGeometry, FramesAndImagesFitTheAspectInsideThePads)
{
    S settings;
    struct Case
    {
        const char* name;
        QSize view, image;
        bool frameVisible;
        QRect pad, frame, image_;
        double zoom;
    };
    const Case cases[] = {
        {"landscape, defaults", {1000, 700}, {3000, 2000}, true, QRect(QPoint(50, 50), QPoint(949, 649)),
         QRect(QPoint(55, 50), QPoint(944, 649)), QRect(QPoint(65, 60), QPoint(934, 639)), 0.29},
        {"frame hidden", {1000, 700}, {3000, 2000}, false, QRect(QPoint(50, 50), QPoint(949, 649)),
         QRect(QPoint(55, 50), QPoint(944, 649)), QRect(QPoint(55, 50), QPoint(944, 649)), 890.0 / 3000.0},
        // Narrower than the area: full pad height, centred across.
        {"portrait", {1000, 700}, {2000, 3000}, true, QRect(QPoint(50, 50), QPoint(949, 649)),
         QRect(QPoint(297, 50), QPoint(703, 649)), QRect(QPoint(307, 60), QPoint(693, 639)), 580.0 / 3000.0},
        // Wider than the area: full pad width, centred up and down.
        {"panorama", {1000, 700}, {4000, 1000}, true, QRect(QPoint(50, 50), QPoint(949, 649)),
         QRect(QPoint(50, 230), QPoint(949, 469)), QRect(QPoint(60, 240), QPoint(939, 459)), 880.0 / 4000.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.setFrameVisible(c.frameVisible);
        EXPECT_EQ(rectText(SlideshowGeometry::padRect(c.view, settings)), rectText(c.pad));
        EXPECT_EQ(rectText(SlideshowGeometry::frameRect(c.view, settings, c.image)), rectText(c.frame));
        const QRect image = SlideshowGeometry::imageViewRect(c.view, settings, c.image);
        EXPECT_EQ(rectText(image), rectText(c.image_));
        const double zoom = SlideshowGeometry::fitZoom(image, c.image);
        EXPECT_NEAR(zoom, c.zoom, 1e-12);
        // The whole image fits, and fills the image rect one way.
        const QRect scaled = SlideshowGeometry::scaledImageRect(c.image, zoom);
        EXPECT_EQ(scaled.topLeft(), QPoint(0, 0));
        EXPECT_LE(scaled.width(), image.width());
        EXPECT_LE(scaled.height(), image.height());
        EXPECT_TRUE(scaled.width() == image.width() || scaled.height() == image.height());
    }
    settings.setFrameVisible(true);
    EXPECT_EQ(SlideshowGeometry::scaledImageRect({3000, 2000}, 0.29).size(), QSize(870, 580));
    EXPECT_NEAR(SlideshowGeometry::fitZoom(QRect(QPoint(55, 50), QPoint(944, 649)), {3000, 2000}), 0.2967, 5e-5);
    // A small image is enlarged to fit.
    EXPECT_DOUBLE_EQ(SlideshowGeometry::fitZoom(QRect(0, 0, 870, 580), {87, 58}), 10.0);
}

TEST(SlideshowGeometry, CaptionsSitFivePixelsInOrCentred)
{
    const QRect area(QPoint(65, 60), QPoint(934, 639)); // 870 x 580
    // A text 41 wide and 17 high whose glyphs start 1 right of the origin
    // and 13 above the baseline.
    const QRect bounds(1, -13, 41, 17);
    struct Case
    {
        int position;
        QPoint drawn; // top-left of the drawn text
    };
    const int centreX = 65 + 870 / 2 - 41 / 2;
    const int middleY = 60 + 580 / 2 - 17 / 2;
    const Case cases[] = {{S::kTopLeft, {70, 65}},
                          {S::kTopCenter, {centreX, 65}},
                          {S::kTopRight, {934 - 41 - 5 + 1, 65}},
                          {S::kMidLeft, {70, middleY}},
                          {S::kMidCenter, {centreX, middleY}},
                          {S::kMidRight, {934 - 41 - 5 + 1, middleY}},
                          {S::kBottomLeft, {70, 639 - 17 - 5 + 1}},
                          {S::kBottomCenter, {centreX, 639 - 17 - 5 + 1}},
                          {S::kBottomRight, {934 - 41 - 5 + 1, 639 - 17 - 5 + 1}},
                          // No known combination: top left.
                          {0, {70, 65}},
                          {S::kTop, {70, 65}},
                          {99, {70, 65}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        const QRect placed = SlideshowGeometry::textRect(area, bounds, c.position);
        EXPECT_EQ(placed.size(), bounds.size());
        // The rect's corner is the baseline origin; the glyphs sit at the
        // bounds' offset from it.
        EXPECT_EQ(placed.topLeft() + bounds.topLeft(), c.drawn);
    }
    // Bottom right ends 5 pixels inside the area's right and bottom edges.
    const QRect drawn = SlideshowGeometry::textRect(area, bounds, S::kBottomRight).translated(bounds.topLeft());
    EXPECT_EQ(area.right() - drawn.right(), 5);
    EXPECT_EQ(area.bottom() - drawn.bottom(), 5);
    const QRect centred = SlideshowGeometry::textRect(area, bounds, S::kMidCenter).translated(bounds.topLeft());
    EXPECT_LE(std::abs(centred.center().x() - area.center().x()), 1);
    EXPECT_LE(std::abs(centred.center().y() - area.center().y()), 1);
}

// Pads or margins that leave less than a pixel, and images without a size,
// give an empty image rect and no frame, never a negative size or NaN; the
// stored values stay as they are.
TEST(SlideshowGeometry, NoRoomGivesEmptyRectsAndNoNaN)
{
    struct Case
    {
        const char* name;
        QSize view, image;
        int pad, frame;
        bool empty;
    };
    const Case cases[] = {
        {"pads 300 on 600 x 600", {600, 600}, {3000, 2000}, 300, 10, true},
        {"pads 299 on 600 x 600 without a frame", {600, 600}, {3000, 2000}, 299, 0, false},
        {"frame 99 on a small view", {250, 250}, {3000, 2000}, 50, 99, true},
        {"frame 74 leaves a pixel", {250, 250}, {3000, 2000}, 50, 74, false},
        {"a zero-size image", {1000, 700}, {0, 0}, 50, 10, true},
        {"an image of no height", {1000, 700}, {3000, 0}, 50, 10, true},
        {"pads past any view", {1000, 700}, {3000, 2000}, 2000000000, 10, true},
        {"negative pads", {1000, 700}, {3000, 2000}, -2000000000, 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        S settings;
        for (auto setter : {&S::setTopPad, &S::setBottomPad, &S::setLeftPad, &S::setRightPad})
            (settings.*setter)(c.pad);
        settings.setFrameWidth(c.frame);
        settings.setFrameHeight(c.frame);
        const QRect frame = SlideshowGeometry::frameRect(c.view, settings, c.image);
        const QRect image = SlideshowGeometry::imageViewRect(c.view, settings, c.image);
        const double zoom = SlideshowGeometry::fitZoom(image, c.image);
        EXPECT_FALSE(std::isnan(zoom));
        EXPECT_EQ(frame.isEmpty(), c.empty) << rectText(frame).toStdString();
        EXPECT_EQ(image.isEmpty(), c.empty) << rectText(image).toStdString();
        if (c.empty) {
            EXPECT_EQ(zoom, 0.0);
            EXPECT_TRUE(SlideshowGeometry::scaledImageRect(c.image, zoom).isEmpty());
        } else {
            EXPECT_GE(image.width(), 1);
            EXPECT_GE(image.height(), 1);
            EXPECT_TRUE(QRect(QPoint(0, 0), c.view).contains(image));
            EXPECT_GT(zoom, 0.0);
        }
        EXPECT_EQ(settings.topPad(), c.pad);
        EXPECT_EQ(settings.frameWidth(), c.frame);
    }
}

TEST(SlideshowGeometry, WithoutAViewTheControllerZoomsOneToOne)
{
    slideshowtest::prepareProgramState();
    CSlideshowController controller;
    EXPECT_EQ(controller.zoom(), 1.0);
    EXPECT_TRUE(controller.imageViewRect().isNull());
    EXPECT_EQ(controller.imageSize(AssetPtr<VersionAsset>()), QSize(-1, -1));
}

} // namespace
