// The shown size of a thumbnail in the view's box, by mode and rotation,
// including image sizes that are unknown or that the halvings shift to 0;
// and the rectangles of a cell's elements.
#include "ui/browser/grid/ThumbController.h"
#include "ui/browser/grid/ThumbItem.h"

#include "common/TestSupport.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <gtest/gtest.h>

TEST(ThumbControllerSize, ShownSizesByBoxModeAndRotation)
{
    const struct {
        QSize image;
        int box;
        bool upright;
        int mode;
        QSize shown;
        double scale;
    } cases[] = {
        {{6000, 4000}, 173, true, ThumbController::Grid, {173, 115}, 1.2679480},
        {{6000, 4000}, 173, false, ThumbController::Grid, {115, 173}, 1.2679480},
        {{4000, 500}, 173, true, ThumbController::Grid, {173, 45}, 1.2679480},  // height at its minimum
        {{6000, 4000}, 173, true, ThumbController::HorizontalStrip, {259, 173}, 1.2679480},
        {{6000, 4000}, 173, true, ThumbController::VerticalStrip, {173, 115}, 1.2679480},
        {{6000, 4000}, 173, true, 7, {91, 45}, 1.2679480},  // unknown mode: the minimum
        {{6000, 4000}, 95, true, ThumbController::Grid, {95, 63}, 0.9816474},
        {{6000, 4000}, 300, true, ThumbController::Grid, {300, 200}, 1.7341040},
        {{0, 0}, 173, true, ThumbController::Grid, {91, 173}, 1.2679480},  // size not known yet
        {{6000, 8}, 173, true, ThumbController::Grid, {173, 45}, 1.2679480}, // 8 >> 4 would be 0
        {{6000, 8}, 173, false, ThumbController::Grid, {91, 173}, 1.2679480},
    };
    for (const auto& c : cases) {
        double scale = 0;
        const QSize shown =
            ThumbController::CalculateThumbSize(c.image, QSize(c.box, c.box), c.upright, c.mode, scale);
        EXPECT_EQ(shown, c.shown) << c.image.width() << "x" << c.image.height() << " box " << c.box << " upright "
                                  << c.upright << " mode " << c.mode << ": " << shown.width() << "x"
                                  << shown.height();
        EXPECT_NEAR(scale, c.scale, 1e-6);
    }
}

// The element rectangles of one cell: a 3:2 picture centred in a grid cell
// of box 173, flags filling the top edge from the right, and a cell without
// a picture using the whole box at scale 1.
TEST(ThumbControllerLayout, ElementsOfAGridCell)
{
    ThumbController controller;
    ThumbItem cell(&controller, HID(1, 7));
    EXPECT_TRUE(cell.cellRect().isEmpty()) << "no size before the view sizes it";
    cell.setImage(QImage(600, 400, QImage::Format_RGB32));
    controller.setSize(QSize(173, 173));
    EXPECT_EQ(cell.cellRect(), QRectF(0, 0, 173, 173));
    const struct {
        ThumbController::Features feature;
        QRectF rect;
    } rects[] = {
        {ThumbController::Image, {0, 29, 173, 115}},
        {ThumbController::Star1, {0, 29, 11, 11}},
        {ThumbController::Star5, {44, 29, 11, 11}},
        {ThumbController::FileName, {0, 133, 173, 11}},
        {ThumbController::MasterBadge, {162, 133, 11, 11}},
        {ThumbController::StackBadge, {0, 123, 27, 27}},
        {ThumbController::StackCount, {27, 125, 11, 11}},
    };
    for (const auto& r : rects)
        EXPECT_EQ(controller.getRect(&cell, r.feature), r.rect) << int(r.feature);
    const ThumbController::Features flags[] = {ThumbController::Pick, ThumbController::Label,
                                               ThumbController::SettingsBadge};
    for (int n = 1; n <= 3; ++n) {
        controller.updateFlagRect(&cell, flags[n - 1], n);
        EXPECT_EQ(controller.getRect(&cell, flags[n - 1]).x(), 173 - 11 * n) << n;
    }

    // A strip cell takes the picture's size.
    controller.mode = ThumbController::HorizontalStrip;
    controller.setSize(QSize(173, 173));
    EXPECT_EQ(cell.cellRect(), QRectF(0, 0, 259, 173));

    ThumbItem empty(&controller, HID(1, 8));
    controller.mode = ThumbController::Grid;
    controller.setSize(QSize(173, 173));
    EXPECT_EQ(controller.getRect(&empty, ThumbController::Image), QRectF(0, 0, 173, 173));
    EXPECT_EQ(controller.getRect(&empty, ThumbController::Star2), QRectF(9, 0, 9, 9)) << "scale 1";

    ThumbItem stranger(nullptr, HID(1, 9));
    EXPECT_TRUE(controller.getRect(&stranger, ThumbController::Image).isEmpty());
    controller.updateFlagRect(&stranger, ThumbController::Pick, 1);
    EXPECT_TRUE(controller.getRect(&stranger, ThumbController::Pick).isEmpty());
}

// Every frame look at a small, a grid and a large cell: drawn as its edge
// bands it gives the pixels of the whole pixmap, over a background that
// shows any difference.
TEST(ThumbControllerFrames, TheEdgeBandsDrawAsTheWholeFrame)
{
    ThumbController controller;
    ThumbItem cell(&controller, HID(1, 7));
    const struct {
        QSize picture;
        int box;
    } sizes[] = {{{300, 200}, 173}, {{200, 300}, 72}, {{900, 600}, 400}, {{40, 40}, 8}};
    QList<int> looks = {ThumbController::Cell, ThumbController::FrameHover, ThumbController::FrameSelected};
    for (int look = 31; look <= 45; ++look)
        looks.append(look);
    for (const auto& size : sizes) {
        cell.setImage(QImage(size.picture, QImage::Format_RGB32));
        controller.setSize(QSize(size.box, size.box));
        for (int look : looks) {
            const QPixmap frame = controller.getPixmap(&cell, ThumbController::Features(look), QSize());
            ASSERT_FALSE(frame.isNull());
            QImage whole(frame.width() + 6, frame.height() + 6, QImage::Format_ARGB32_Premultiplied);
            whole.fill(QColor(40, 120, 90));
            QImage bands = whole;
            {
                QPainter painter(&whole);
                painter.drawPixmap(3, 3, frame);
            }
            {
                QPainter painter(&bands);
                ThumbController::drawFrame(&painter, QPoint(3, 3), frame);
            }
            EXPECT_EQ(bands, whole) << "box " << size.box << " look " << look << " frame " << frame.width() << "x"
                                    << frame.height();
        }
    }
}

// Cells of upright and turned pictures side by side: each size keeps its
// own frame, so painting them in turn draws no frame twice.
TEST(ThumbControllerFrames, CellsOfTwoImageSizesKeepTheirFrames)
{
    ThumbController controller;
    ThumbItem wide(&controller, HID(1, 7));
    ThumbItem tall(&controller, HID(1, 8));
    wide.setImage(QImage(300, 200, QImage::Format_RGB32));
    tall.setImage(QImage(200, 300, QImage::Format_RGB32));
    controller.setSize(QSize(173, 173));
    ASSERT_NE(controller.getRect(&wide, ThumbController::Image).size(),
              controller.getRect(&tall, ThumbController::Image).size());
    QList<qint64> first;
    for (int round = 0; round < 2; ++round) {
        for (ThumbItem* cell : {&wide, &tall, &wide}) {
            const QSizeF image = controller.getRect(cell, ThumbController::Image).size();
            const QPixmap frame = controller.getPixmap(cell, ThumbController::Cell, QSize());
            EXPECT_EQ(frame.size(), QSize(int(image.width() + 4), int(image.height() + 4)));
            if (round == 0)
                first.append(frame.cacheKey());
            else {
                EXPECT_EQ(frame.cacheKey(), first.takeFirst()) << "drawn again";
            }
        }
    }
    EXPECT_EQ(controller.getPixmap(&wide, ThumbController::Cell, QSize()).cacheKey(),
              controller.getPixmap(&wide, ThumbController::Cell, QSize()).cacheKey());
    EXPECT_NE(controller.getPixmap(&wide, ThumbController::Cell, QSize()).cacheKey(),
              controller.getPixmap(&wide, ThumbController::FrameSelected, QSize()).cacheKey())
        << "each look has its own";
}

namespace {

// A name as a painter draws it plainly: elided, cropped to its ink, the
// shadow one pixel down and right under the white text.
QImage thumbControllerTestName(const QString& name, int width, const QFont& font, const QColor& shadow)
{
    const QFontMetrics metrics(font);
    const QString text = metrics.elidedText(name, Qt::ElideMiddle, width);
    const QRect b = metrics.boundingRect(text);
    QPixmap made(b.width() + 1, b.height() + 1);
    made.fill(Qt::transparent);
    QPainter p(&made);
    p.setRenderHints(QPainter::TextAntialiasing | QPainter::Antialiasing);
    p.setFont(font);
    p.setPen(shadow);
    p.drawText(1 - b.left(), 1 - b.top(), text);
    p.setPen(Qt::white);
    p.drawText(-b.left(), -b.top(), text);
    p.end();
    return made.toImage();
}

} // namespace

TEST(ThumbControllerTexts, NamesAndCountsAreDrawnAsAPainterDrawsThemAndKept)
{
    ThumbController controller;
    const QFont base = testsupport::fixtureFont();
    const QString names[] = {
        QStringLiteral("photo_12_from_the_long_trip.dng"),
        QStringLiteral("a"),
        QStringLiteral("AVeryLongFileNameThatNeverFitsIntoTheCellAtAll_0001.nef"),
        QStringLiteral("trailing space "),
        QStringLiteral("fi ffl AV To Wa \u00dcbergr\u00f6\u00dfe.jpg"),
        QStringLiteral("\u05e9\u05dc\u05d5\u05dd.dng"),
        QStringLiteral("\u65e5\u672c\u8a9e.jpg"),
    };
    int compared = 0;
    for (int size = 7; size <= 13; size += 3)
        for (const int width : {60, 173, 300})
            for (const QString& name : names) {
                QFont font = base;
                font.setPointSize(size);
                font.setStyleStrategy(QFont::PreferAntialias);
                font.setWeight(75);
                const QColor shadow(20, 24, 28);
                const QPixmap made = controller.namePixmap(name, width, font, shadow);
                EXPECT_EQ(made.toImage(), thumbControllerTestName(name, width, font, shadow))
                    << name.toStdString() << " size " << size << " width " << width;
                EXPECT_EQ(controller.namePixmap(name, width, font, shadow).cacheKey(), made.cacheKey()) << "kept";
                ++compared;
            }
    EXPECT_EQ(compared, 63);
    // Another width, font or shadow is another drawing.
    QFont font = base;
    font.setPointSize(9);
    const QPixmap first = controller.namePixmap(names[0], 173, font, Qt::black);
    EXPECT_NE(controller.namePixmap(names[0], 60, font, Qt::black).cacheKey(), first.cacheKey());
    EXPECT_NE(controller.namePixmap(names[0], 173, font, Qt::gray).cacheKey(), first.cacheKey());
    font.setPointSize(10);
    EXPECT_NE(controller.namePixmap(names[0], 173, font, Qt::black).cacheKey(), first.cacheKey());

    // A count: white, 2 in from the left and top.
    for (const unsigned count : {3u, 12u, 140u}) {
        const QString text = QString::number(count);
        const QRect b = QFontMetrics(font).boundingRect(text);
        QPixmap expected(b.width() + 5, b.height() + 1);
        expected.fill(Qt::transparent);
        QPainter p(&expected);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(2 - b.left(), 2 - b.top(), text);
        p.end();
        const QPixmap made = controller.countPixmap(count, font);
        EXPECT_EQ(made.toImage(), expected.toImage()) << count;
        EXPECT_EQ(controller.countPixmap(count, font).cacheKey(), made.cacheKey());
    }
}

TEST(ThumbControllerTexts, ARightAlignedNumberDrawsAsThePaintersTextInItsSlot)
{
    // The rating's digits in the fonts its slot sizes give, over a busy
    // picture, at whole and half pixels: the same pixels as the painter's
    // own aligned and clipped text.
    ThumbController controller;
    QImage busy(64, 64, QImage::Format_RGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            busy.setPixel(x, y, qRgb((x * 37) & 255, (y * 53) & 255, ((x ^ y) * 11) & 255));
    const QFont base = testsupport::fixtureFont();
    int compared = 0;
    for (int t = 6; t <= 40; ++t)
        for (const double at : {3.0, 4.5})
            for (const QString& text : {QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("5"), QStringLiteral("12")}) {
                QFont font = base;
                font.setWeight(75);
                font.setPointSize(std::max(1, t <= 11 ? t - 4 : t < 15 ? t - 5 : t - 6));
                const QRectF slot(at, at - 1, t, t);
                QImage plain = busy;
                QImage drawn = busy;
                {
                    QPainter p(&plain);
                    p.setFont(font);
                    p.setPen(Qt::white);
                    p.drawText(slot, Qt::AlignRight | Qt::AlignTop, text);
                }
                {
                    QPainter p(&drawn);
                    p.setFont(font);
                    p.setPen(Qt::white);
                    controller.drawRightAligned(&p, slot, text);
                    controller.drawRightAligned(&p, QRectF(), text);
                }
                EXPECT_EQ(drawn, plain) << "slot " << t << " at " << at << " text " << text.toStdString();
                EXPECT_NE(drawn, busy);
                ++compared;
            }
    EXPECT_EQ(compared, 35 * 2 * 4);
}
