// One cell as it paints itself: its frame, picture, placeholder, badges and
// hover bands at the places its controller gives, at scale 1 and 2; and a
// stack's outline around its members' cells.
#include "UiTestSupport.h"

#include "common/TestSupport.h"
#include "library/base/FileWatcher.h"
#include "library/thumbs/ThumbQImageAsset.h"
#include "ui/browser/grid/StackItem.h"
#include "ui/browser/grid/ThumbController.h"
#include "ui/browser/grid/ThumbItem.h"
#include "ui/browser/grid/ThumbView.h"

#include <QDir>
#include <QFile>
#include <QGraphicsScene>
#include <QGraphicsSceneHoverEvent>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <thread>

namespace {

class ThumbItemTest : public uitest::UiFixture
{
protected:
    // Names and counts are drawn in faces that every machine has.
    testsupport::ApplicationFont m_font{testsupport::fixtureFont()};

    void SetUp() override
    {
        UiFixture::SetUp();
        globals->systemHome = testsupport::sourceDir() + QStringLiteral("/resources");
        m_view = std::make_unique<ThumbView>();
    }
    void TearDown() override
    {
        m_cells.clear();
        m_view.reset();
        UiFixture::TearDown();
    }
    // A grid cell of box 173 with a picture of `picture` pixels (none when
    // empty) and the values given.
    ThumbItem* cell(QSize picture, int rotation = 0)
    {
        auto owned = std::make_unique<ThumbItem>(m_view->controller(), HID(1, quint64(m_cells.size() + 1)));
        ThumbItem* item = owned.get();
        m_cells.push_back(std::move(owned));
        m_view->controller()->setSize(QSize(173, 173));
        item->setSettings(QStringLiteral("autorotate"), rotation);
        // Its master's own version, no master badge.
        item->setMasterVersionHid(item->hid(), true);
        if (!picture.isEmpty()) {
            QImage image(picture, QImage::Format_RGB32);
            image.fill(QColor(30, 60, 200));
            item->setImage(image);
        }
        return item;
    }
    static QImage painted(ThumbItem* item, double scale = 1)
    {
        QImage shot(int(173 * scale), int(173 * scale), QImage::Format_RGB32);
        shot.fill(Qt::black);
        QPainter painter(&shot);
        painter.scale(scale, scale);
        item->paint(&painter, nullptr, nullptr);
        return shot;
    }
    // The cell at 40, 40 of a canvas with room around it, over grey.
    static QImage canvas(ThumbItem* item, double scale)
    {
        const int side = int(item->cellRect().width() * scale + item->cellRect().height() * scale) + 120;
        QImage shot(side, side, QImage::Format_ARGB32_Premultiplied);
        shot.fill(QColor(90, 90, 90));
        QPainter painter(&shot);
        painter.translate(40, 40);
        painter.scale(scale, scale);
        item->paint(&painter, nullptr, nullptr);
        return shot;
    }
    void hover(ThumbItem* item, bool on)
    {
        m_scene.addItem(item);
        QGraphicsSceneHoverEvent event(on ? QEvent::GraphicsSceneHoverEnter : QEvent::GraphicsSceneHoverLeave);
        m_scene.sendEvent(item, &event);
        m_scene.removeItem(item);
    }
    // How many pixels of `rect` (device pixels) satisfy `test`.
    template <class Test>
    static int count(const QImage& shot, const QRectF& rect, Test test)
    {
        int n = 0;
        const QRect r = rect.toAlignedRect() & shot.rect();
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                n += test(QColor(shot.pixel(x, y))) ? 1 : 0;
        return n;
    }
    static bool yellow(const QColor& c) { return c.red() > 180 && c.green() > 140 && c.blue() < 120; }
    static bool white(const QColor& c) { return c.red() > 200 && c.green() > 200 && c.blue() > 200; }
    static bool red(const QColor& c) { return c.red() > 150 && c.green() < 110 && c.blue() < 110; }
    static bool picture(const QColor& c) { return c == QColor(30, 60, 200); }
    QRectF rectOf(ThumbItem* item, ThumbController::Features feature)
    {
        return m_view->controller()->getRect(item, feature);
    }

    std::unique_ptr<ThumbView> m_view;
    std::vector<std::unique_ptr<ThumbItem>> m_cells;
    QGraphicsScene m_scene;
};

TEST_F(ThumbItemTest, ThePictureFillsItsImageAreaAtEveryScaleAndTurn)
{
    const struct {
        const char* name;
        QSize picture;
        int rotation;
        double scale;
        QRectF image; // in the cell, before the scale
    } cases[] = {
        {"3:2 at scale 1", {300, 200}, 0, 1, {0, 29, 173, 115}},
        {"3:2 at scale 2", {300, 200}, 0, 2, {0, 29, 173, 115}},
        {"a quarter turn shows it upright", {300, 200}, 1, 1, {29, 0, 115, 173}},
        {"half a turn keeps its shape", {300, 200}, 2, 1, {0, 29, 173, 115}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ThumbItem* item = cell(c.picture, c.rotation);
        EXPECT_EQ(rectOf(item, ThumbController::Image), c.image);
        const QImage shot = painted(item, c.scale);
        EXPECT_TRUE(item->lastPaintShowedPicture());
        const QRectF device(c.image.x() * c.scale, c.image.y() * c.scale, c.image.width() * c.scale,
                            c.image.height() * c.scale);
        // Inside the area the picture, one pixel outside it nothing of it.
        EXPECT_EQ(count(shot, device.adjusted(1, 1, -1, -1), picture),
                  int((device.width() - 2) * (device.height() - 2)));
        EXPECT_EQ(count(shot, QRectF(0, 0, shot.width(), shot.height()), picture),
                  count(shot, device, picture));
        EXPECT_GE(count(shot, device, picture), int((device.width() - 1) * (device.height() - 1)));
    }
}

TEST_F(ThumbItemTest, FramesBadgesAndBandsAsTheValuesSay)
{
    // A fresh cell (values unset, no picture) paints only its dark frame.
    ThumbItem* fresh = cell(QSize());
    fresh->setSettings(QStringLiteral("autorotate"), -1);
    fresh->setVersion(AssetPtr<VersionAsset>());
    QImage shot = painted(fresh);
    EXPECT_EQ(count(shot, shot.rect(), [](const QColor& c) { return c != Qt::black; }),
              count(shot, shot.rect(), [](const QColor& c) {
                  return c != Qt::black && c.red() == c.green() && c.green() == c.blue() && c.red() < 60;
              }));
    EXPECT_GT(count(shot, QRectF(0, 0, 173, 3), [](const QColor& c) { return c != Qt::black; }), 100);

    // Selected: the frame turns white.
    ThumbItem* chosen = cell(QSize(300, 200));
    chosen->setSelected(true);
    shot = painted(chosen);
    EXPECT_GT(count(shot, QRectF(0, 24, 173, 5), white), 150) << "above the picture";

    // Rating 3 not hovered: "3" in white in slot 1, one lit star in slot 2.
    ThumbItem* rated = cell(QSize(300, 200));
    rated->setSettings(QStringLiteral("rating"), 3);
    shot = painted(rated);
    EXPECT_GT(count(shot, rectOf(rated, ThumbController::Star1), white), 3);
    EXPECT_GT(count(shot, rectOf(rated, ThumbController::Star2), yellow), 10);
    EXPECT_EQ(count(shot, rectOf(rated, ThumbController::Star3), yellow), 0);
    // Hovered: five slots, three lit; and the dark bands over the picture.
    hover(rated, true);
    shot = painted(rated);
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(count(shot, rectOf(rated, ThumbController::Features(ThumbController::Star1 + k)), yellow) > 10, k < 3)
            << "slot " << k + 1;
    const QRectF band = rectOf(rated, ThumbController::HoverTop);
    EXPECT_LT(QColor(shot.pixel(int(band.center().x()), int(band.top()) + 1)).blue(), 120) << "darkened";
    hover(rated, false);

    // Settings, pick and a red label read from the right edge in that order.
    ThumbItem* flagged = cell(QSize(300, 200));
    flagged->setSettings(QStringLiteral("hasSettings"), 1);
    flagged->setSettings(QStringLiteral("cropon"), 1);
    flagged->setSettings(QStringLiteral("tag"), 1);
    flagged->setSettings(QStringLiteral("label"), 1);
    shot = painted(flagged);
    const QRectF slot = rectOf(flagged, ThumbController::Pick);
    const double s = slot.width();
    const double edge = rectOf(flagged, ThumbController::Image).right();
    const QRectF first(edge - s, slot.y(), s, s);
    EXPECT_GT(count(shot, first, white), 4) << "the settings badge rightmost";
    EXPECT_GT(count(shot, first.translated(-s, 0), white), 4) << "the pick flag next";
    EXPECT_GT(count(shot, first.translated(-2 * s, 0), red), 4) << "the red label third";
    EXPECT_EQ(count(shot, first.translated(-3 * s, 0), red), 0);

    // The states side by side, for a person to look at.
    hover(rated, true);
    QImage row(4 * 173, 173, QImage::Format_RGB32);
    QPainter painter(&row);
    int x = 0;
    for (ThumbItem* each : {fresh, chosen, rated, flagged}) {
        painter.drawImage(x, 0, painted(each));
        x += 173;
    }
    painter.end();
    QDir().mkpath(QStringLiteral(ZANDREL_SCREENSHOT_DIR));
    EXPECT_TRUE(row.save(QStringLiteral(ZANDREL_SCREENSHOT_DIR "/thumb-cell-states.png")));
}

// The view repaints a cell, and finds the cells a paint reaches, by their
// bounding rectangles: whatever a cell draws past its place (the frame's
// ring, a stack top's badge, the name under a strip's picture) must lie
// inside its rectangle, or a repaint of the cell leaves those pixels as
// they were. Its place alone takes clicks.
TEST_F(ThumbItemTest, EverythingACellPaintsLiesInItsBoundingRectangle)
{
    const struct {
        const char* name;
        int mode;
        int box;
        QSize picture; // empty: none, the cross
        unsigned stack;
        bool hovered;
        double scale;
        bool reachesPast; // seen to draw outside its place
    } cases[] = {
        {"grid, landscape", ThumbController::Grid, 173, {300, 200}, 0, false, 1, true},
        {"grid, portrait stack top, hovered", ThumbController::Grid, 198, {200, 300}, 12, true, 1, true},
        {"strip stack top", ThumbController::HorizontalStrip, 198, {300, 200}, 5, false, 1, true},
        {"strip, hovered, its name", ThumbController::HorizontalStrip, 130, {300, 200}, 0, true, 1, true},
        {"strip without a picture", ThumbController::HorizontalStrip, 150, {}, 3, true, 1, true},
        {"vertical strip at scale 2", ThumbController::VerticalStrip, 120, {200, 300}, 2, true, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_view->controller()->mode = c.mode;
        ThumbItem* item = cell(QSize());
        m_view->controller()->setSize(QSize(c.box, c.box));
        if (c.picture.isEmpty()) {
            item->setImage(QImage());
        } else {
            QImage image(c.picture, QImage::Format_RGB32);
            image.fill(QColor(30, 60, 200));
            item->setImage(image);
        }
        item->setFilename(QStringLiteral("a rather long name of a picture.jpg"));
        item->setSettings(QStringLiteral("rating"), 4);
        item->setSettings(QStringLiteral("label"), 2);
        item->setSelected(true);
        item->setStackCount(c.stack);
        if (c.hovered)
            hover(item, true);
        // A paint at the scale learns it; the bounds follow at the next layout.
        canvas(item, c.scale);
        m_view->controller()->updateImageSize(item);
        const QImage shot = [&] {
            const int side = int((item->boundingRect().width() + item->boundingRect().height()) * c.scale) + 120;
            QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::magenta);
            QPainter painter(&image);
            painter.translate(40, 40);
            painter.scale(c.scale, c.scale);
            item->paint(&painter, nullptr, nullptr);
            return image;
        }();
        const auto inCanvas = [&](const QRectF& r) {
            return QRectF(40 + r.x() * c.scale, 40 + r.y() * c.scale, r.width() * c.scale, r.height() * c.scale)
                .toAlignedRect();
        };
        const QRect bounds = inCanvas(item->boundingRect());
        const QRect place = inCanvas(item->cellRect());
        int outside = 0;
        int pastPlace = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                if (QColor(shot.pixel(x, y)) == QColor(Qt::magenta))
                    continue;
                outside += bounds.contains(x, y) ? 0 : 1;
                pastPlace += place.contains(x, y) ? 0 : 1;
            }
        EXPECT_EQ(outside, 0) << "painted outside the bounding rectangle";
        if (c.reachesPast) {
            EXPECT_GT(pastPlace, 0) << "the case draws past its place";
        }
        EXPECT_TRUE(item->contains(item->cellRect().center()));
        EXPECT_FALSE(item->contains(item->cellRect().bottomRight() + QPointF(1, 1))) << "only its place is hit";
        if (c.hovered)
            hover(item, false);
    }
}

TEST_F(ThumbItemTest, AKeptCellPicturePaintsAsDrawingEveryPartDoes)
{
    // Seeded cells of every look, box, mode, turn and view scale: painted
    // plainly, then kept (the first paint makes the picture, the second
    // reuses it), then after one changed value. Every paint must give the
    // plain paint's pixels, on a canvas that shows what reaches past the
    // cell.
    const QSize pictures[] = {{300, 200}, {200, 300}, {900, 60}, {173, 115}};
    const int boxes[] = {72, 173, 300};
    std::mt19937 random(20261219);
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    auto plain = [&](ThumbItem* item, double scale) {
        ThumbItem::setLookCacheEnabled(false);
        const QImage shot = canvas(item, scale);
        ThumbItem::setLookCacheEnabled(true);
        return shot;
    };
    int kept = 0;
    QList<QImage> shown;
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        const int box = boxes[pick(3)];
        m_view->controller()->mode = pick(3);
        const double scale = pick(3) == 0 ? 2 : 1;
        globals->alwaysDisplayFilename = pick(2) == 0;
        auto owned = std::make_unique<ThumbItem>(m_view->controller(), HID(1, quint64(round + 1)));
        ThumbItem* item = owned.get();
        m_cells.push_back(std::move(owned));
        item->setSettings(QStringLiteral("autorotate"), pick(4));
        item->setFilename(QStringLiteral("photo_%1_of_a_long_walk.dng").arg(round));
        const QSize size = pictures[pick(4)];
        QImage image(size, QImage::Format_RGB32);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                image.setPixel(x, y, qRgb((x * 7 + round) & 255, (y * 5) & 255, ((x ^ y) * 3) & 255));
        item->setImage(image);
        auto change = [&](int which) {
            switch (which) {
            case 0: item->setSettings(QStringLiteral("rating"), pick(6)); break;
            case 1: item->setSettings(QStringLiteral("tag"), pick(3)); break;
            case 2: item->setSettings(QStringLiteral("label"), pick(6)); break;
            case 3: item->setSettings(QStringLiteral("hasSettings"), pick(2)); break;
            case 4: item->setSettings(QStringLiteral("cropon"), pick(2)); break;
            case 5: item->setMasterVersionHid(pick(2) ? item->hid() : HID(1, 999), pick(2) == 0); break;
            case 6: item->setStackCount(unsigned(pick(2) * (1 + pick(12)))); break;
            case 7: item->setSelected(pick(2) == 0); break;
            case 8: item->setFilename(QStringLiteral("renamed_%1.tif").arg(pick(1000))); break;
            case 9:
                item->setSettings(QStringLiteral("autorotate"), pick(4));
                m_view->controller()->updateImageSize(item);
                break;
            default: item->setImage(image.mirrored()); break;
            }
        };
        for (int k = 0; k < 9; ++k)
            change(k);
        m_view->controller()->setSize(QSize(box, box));
        const QImage expected = plain(item, scale);
        EXPECT_FALSE(item->lastPaintKept());
        EXPECT_EQ(canvas(item, scale), expected) << "the first paint, part by part";
        EXPECT_FALSE(item->lastPaintKept());
        EXPECT_EQ(canvas(item, scale), expected) << "the second alike, part by part again";
        EXPECT_FALSE(item->lastPaintKept());
        EXPECT_EQ(canvas(item, scale), expected) << "the third alike, which keeps its picture";
        kept += item->lastPaintKept() ? 1 : 0;
        if (shown.size() < 6 && scale == 1)
            shown.append(expected);
        EXPECT_EQ(canvas(item, scale), expected) << "the paint that reuses it";
        // Every value in turn, in a seeded order, each followed by a paint.
        int order[11] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
        std::shuffle(std::begin(order), std::end(order), random);
        for (int which : order) {
            change(which);
            const QImage changed = canvas(item, scale);
            const QImage again = canvas(item, scale);
            const QImage thrice = canvas(item, scale);
            const QImage expectedNow = plain(item, scale);
            EXPECT_EQ(changed, expectedNow) << "after change " << which;
            EXPECT_EQ(again, expectedNow) << "painted again after change " << which;
            EXPECT_EQ(thrice, expectedNow) << "painted a third time, kept, after change " << which;
        }
    }
    EXPECT_GT(kept, 25) << "cells showing their picture keep it";
    // Some of the looks side by side, for a person to look at.
    int width = 0;
    int height = 0;
    for (const QImage& each : qAsConst(shown)) {
        width += each.width();
        height = std::max(height, each.height());
    }
    QImage row(std::max(1, width), std::max(1, height), QImage::Format_RGB32);
    row.fill(Qt::black);
    QPainter painter(&row);
    int x = 0;
    for (const QImage& each : qAsConst(shown)) {
        painter.drawImage(x, 0, each);
        x += each.width();
    }
    painter.end();
    QDir().mkpath(QStringLiteral(ZANDREL_SCREENSHOT_DIR));
    EXPECT_TRUE(row.save(QStringLiteral(ZANDREL_SCREENSHOT_DIR "/thumb-cells-kept.png")));

    // What follows the pointer, and a cell fading in, are drawn part by part.
    ThumbItem* item = cell(QSize(300, 200));
    hover(item, true);
    canvas(item, 1);
    EXPECT_FALSE(item->lastPaintKept()) << "hovered";
    hover(item, false);
    item->setAlpha(0.5);
    canvas(item, 1);
    EXPECT_FALSE(item->lastPaintKept()) << "half opaque";
    item->setAlpha(1);
    canvas(item, 1);
    canvas(item, 1);
    EXPECT_FALSE(item->lastPaintKept()) << "two paints alike are drawn part by part";
    canvas(item, 1);
    EXPECT_TRUE(item->lastPaintKept());
}

TEST_F(ThumbItemTest, APictureWithClearPixelsPaintsAlikeEveryTimeUnderItsBadges)
{
    // Badges, the rating and the name lie over the picture; where its
    // pixels are partly clear they blend onto it and the view's background
    // together. However often the cell is painted alike, at either scale,
    // every paint gives the pixels of drawing every part.
    const struct {
        const char* name;
        QSize size;
        bool gradient; // alpha running from clear to opaque, else one alpha
    } cases[] = {
        {"evenly half clear, landscape", {300, 200}, false},
        {"clear to opaque, portrait", {200, 300}, true},
    };
    globals->alwaysDisplayFilename = true;
    for (const auto& c : cases) {
        for (const double scale : {1.0, 2.0}) {
            SCOPED_TRACE(testing::Message() << c.name << " at scale " << scale);
            ThumbItem* item = cell(QSize());
            QImage image(c.size, QImage::Format_ARGB32_Premultiplied);
            image.fill(QColor(200, 40, 40, 120));
            const int span = c.size.width() + c.size.height();
            for (int y = 0; c.gradient && y < c.size.height(); ++y)
                for (int x = 0; x < c.size.width(); ++x)
                    image.setPixelColor(x, y, QColor(40, 160, 90, (x + y) * 255 / span));
            item->setImage(image);
            item->setFilename(QStringLiteral("see_through_%1.png").arg(m_cells.size()));
            item->setSettings(QStringLiteral("rating"), 4);
            item->setSettings(QStringLiteral("tag"), 1);
            item->setSettings(QStringLiteral("label"), 2);
            item->setSettings(QStringLiteral("hasSettings"), 1);
            item->setSettings(QStringLiteral("cropon"), 1);
            item->setStackCount(7);
            item->setMasterVersionHid(HID(1, 999), false);
            ThumbItem::setLookCacheEnabled(false);
            const QImage expected = canvas(item, scale);
            ThumbItem::setLookCacheEnabled(true);
            for (int paint = 1; paint <= 4; ++paint)
                EXPECT_EQ(canvas(item, scale), expected) << "paint " << paint;
        }
    }
}

TEST_F(ThumbItemTest, ANameDrawnOnAWorkerPaintsAsTheCellsOwnDrawing)
{
    // Seeded cells of every box, mode, turn, picture shape and view scale,
    // given their names drawn on another thread in the look they report,
    // against twins of another view that draw their names in their paint.
    // Some are painted before (their scale is known), some get a picture
    // of another shape after the name (the look given no longer holds).
    ThumbView plainView;
    globals->alwaysDisplayFilename = true;
    const QSize pictures[] = {{300, 200}, {200, 300}, {900, 60}, {173, 115}};
    const int boxes[] = {72, 173, 300};
    const QString names[] = {QStringLiteral("photo_%1_of_a_long_walk_by_the_river.dng"), QStringLiteral("a%1"),
                             QStringLiteral("\u00dcbergr\u00f6\u00dfe_%1 fi AV To.jpg"),
                             QStringLiteral("\u65e5\u672c\u8a9e_%1.jpg")};
    std::mt19937 random(20261220);
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    int taken = 0;
    int redrawn = 0;
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        const int box = boxes[pick(3)];
        const int mode = pick(3);
        const double scale = pick(3) == 0 ? 2 : 1;
        const int rotation = pick(4);
        const QString name = names[pick(4)].arg(round);
        const bool paintedBefore = pick(2) == 0;
        const bool pictureAfter = pick(4) == 0;
        QImage image(pictures[pick(4)], QImage::Format_RGB32);
        image.fill(QColor(40 + round, 90, 160));
        m_view->controller()->mode = plainView.controller()->mode = mode;
        ThumbItem* item = cell(QSize(), rotation);
        ThumbItem twin(plainView.controller(), item->hid());
        twin.setSettings(QStringLiteral("autorotate"), rotation);
        twin.setMasterVersionHid(twin.hid(), true);
        for (ThumbItem* each : {item, &twin}) {
            if (!pictureAfter)
                each->setImage(image);
            each->thumbController()->setSize(QSize(box, box));
        }
        if (paintedBefore)
            canvas(item, scale);
        ThumbController::NameLook look;
        ASSERT_TRUE(item->nameLook(look)) << "a laid-out cell that shows its name";
        QImage drawn;
        std::thread worker([&] { drawn = ThumbController::nameImage(name, look); });
        worker.join();
        item->setFilename(name, drawn, look);
        twin.setFilename(name);
        if (pictureAfter) {
            const QImage other = image.scaled(image.height(), image.width());
            item->setImage(other);
            twin.setImage(other);
        }
        const int before = m_view->controller()->namesDrawn();
        EXPECT_EQ(canvas(item, scale), canvas(&twin, scale));
        const bool took = m_view->controller()->namesDrawn() == before;
        (took ? taken : redrawn) += 1;
        if (paintedBefore && !pictureAfter) {
            EXPECT_TRUE(took) << "the look given holds: the drawing is taken";
        }
    }
    EXPECT_GT(taken, 15);
    EXPECT_GT(redrawn, 3);
}

TEST_F(ThumbItemTest, AnEmptyPictureShowsACrossOnceItsTurnIsKnown)
{
    ThumbItem* item = cell(QSize());
    item->setImage(QImage());
    const QRectF image = rectOf(item, ThumbController::Image);
    const int centre = count(painted(item), QRectF(image.center() - QPointF(2, 2), QSizeF(4, 4)), white);
    EXPECT_GT(centre, 4) << "the diagonals cross in the middle";
    EXPECT_FALSE(item->lastPaintShowedPicture()) << "a cross is no picture";
    item->setSettings(QStringLiteral("autorotate"), -1);
    EXPECT_EQ(count(painted(item), image, white), 0) << "nothing while the turn is unknown";
}

// The view saves no painter state around its items: a cell drawn part by
// part (a cross, hover bands, badges and a name) puts back what it changed.
TEST_F(ThumbItemTest, ACellLeavesThePainterAsItFoundIt)
{
    globals->alwaysDisplayFilename = true;
    ThumbItem* crossed = cell(QSize());
    crossed->setImage(QImage());
    ThumbItem* hovered = cell(QSize(173, 115));
    hovered->setFilename(QStringLiteral("a name.jpg"));
    hovered->setSettings(QStringLiteral("rating"), 3);
    hover(hovered, true);
    for (ThumbItem* item : {crossed, hovered}) {
        QImage shot(173, 173, QImage::Format_RGB32);
        shot.fill(Qt::black);
        QPainter painter(&shot);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        const QPen pen(QColor(10, 200, 30), 2.5, Qt::DashLine);
        const QBrush brush(QColor(200, 10, 30), Qt::Dense3Pattern);
        QFont font(QStringLiteral("Sans"));
        font.setPointSizeF(17.5);
        painter.setPen(pen);
        painter.setBrush(brush);
        painter.setFont(font);
        const QPainter::RenderHints hints = painter.renderHints();
        const QFont set = painter.font();
        item->paint(&painter, nullptr, nullptr);
        EXPECT_EQ(painter.renderHints(), hints);
        EXPECT_TRUE(painter.pen() == pen);
        EXPECT_TRUE(painter.brush() == brush);
        EXPECT_TRUE(painter.font() == set);
    }
    globals->alwaysDisplayFilename = false;
}

// A cell made ahead of the view and let go unplaced never had the watcher's
// records of its entry, which a placed cell of the entry may hold by then;
// a placed cell's end forgets them.
TEST(ThumbItemWatch, OnlyACellThatWasPlacedForgetsItsEntrysWatchedFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("watched.jpg"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("a");
    }
    FileWatcher* watcher = FileWatcher::instance();
    watcher->clear();
    const HID hid(1, 77);
    watcher->addItems({{path, {hid, DbID(1, 78), QString()}}});
    ASSERT_TRUE(watcher->isWatched(hid));
    ThumbController controller;
    delete new ThumbItem(nullptr, hid);
    EXPECT_TRUE(watcher->isWatched(hid)) << "a cell never placed";
    auto* adopted = new ThumbItem(nullptr, hid);
    adopted->adopt(&controller);
    EXPECT_TRUE(controller.items.contains(adopted));
    delete adopted;
    EXPECT_FALSE(controller.items.contains(adopted));
    EXPECT_FALSE(watcher->isWatched(hid)) << "a cell placed through adopt";
    watcher->addItems({{path, {hid, DbID(1, 78), QString()}}});
    delete new ThumbItem(&controller, hid);
    EXPECT_FALSE(watcher->isWatched(hid)) << "a cell made for the view";
    watcher->clear();
}

TEST_F(ThumbItemTest, ATurnHandedOverBeforeTheViewHearsOfItPaintsTurnedFromTheWorkersCopy)
{
    // The picture came before its turn changed; the data worker makes the
    // shown copy for the new turn and hands the turn over, and the cell
    // paints before the view's queued update has laid it out again.
    const QRectF upright(0, 25, 173, 123);
    const QRectF quarter(25, 0, 123, 173);
    const struct {
        const char* name;
        int from;
        int to;
        QRectF before;
        QRectF after;
    } cases[] = {
        {"unknown to a quarter turn", -1, 1, upright, quarter},
        {"upright to three quarters", 0, 3, upright, quarter},
        {"a quarter to a half turn", 1, 2, quarter, upright},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ThumbItem* item = cell(QSize(168, 120), c.from);
        ASSERT_EQ(rectOf(item, ThumbController::Image), c.before);
        painted(item);
        QImage source;
        QSize size;
        ASSERT_TRUE(item->expectTurn(c.to, source, size));
        EXPECT_EQ(size, c.after.size().toSize());
        item->setShownCopy(source, ThumbQImageAsset::shownPicture(source, c.to, size.width(), size.height()), c.to);
        item->setSettings(QStringLiteral("autorotate"), c.to);

        const QImage shot = painted(item);
        EXPECT_EQ(rectOf(item, ThumbController::Image), c.after);
        EXPECT_FALSE(item->lastPaintScaled()) << "the worker's copy is drawn as it is";
        EXPECT_EQ(count(shot, c.after.adjusted(1, 1, -1, -1), picture),
                  int((c.after.width() - 2) * (c.after.height() - 2)));
        EXPECT_EQ(count(shot, QRectF(0, 0, 173, 173), picture), count(shot, c.after, picture))
            << "nothing of the picture outside its turned area";
    }
}

TEST_F(ThumbItemTest, AStackOutlineRunsAroundItsMembersCells)
{
    const struct {
        const char* name;
        bool expanded;
        QList<QRectF> cells; // in screen order
        QList<QPointF> corners; // points the outline passes near
    } cases[] = {
        {"closed: around the first cell", false, {{100, 50, 177, 177}, {281, 50, 177, 177}},
         {{98 + 6, 48}, {279, 48 + 6}, {98 + 6, 229}}},
        {"open on one row: around all three", true, {{0, 0, 100, 100}, {104, 0, 100, 100}, {208, 0, 100, 100}},
         {{-2 + 6, -2}, {310 - 6, -2}, {310, 102 - 6}}},
        {"open over two rows: stepped", true, {{208, 0, 100, 100}, {0, 104, 100, 100}},
         {{206 + 6, -2}, {310, 102 - 6}, {102 + 6, 100}, {102, 206 - 6}, {-2, 102 + 6}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QList<HID> members;
        for (int i = 0; i < c.cells.size(); ++i)
            members.prepend(HID(7, quint64(i + 1)));
        StackItem stack(nullptr, DbID(7, 1));
        stack.setExpanded(c.expanded);
        stack.setRectSource([&](const HID& hid) { return c.cells.value(int(hid.handle()) - 1); });
        stack.setHids(members);
        const QPainterPath outline = stack.path().translated(stack.pos());
        const QRectF expected = [&] {
            QRectF all;
            for (int i = 0; i < (c.expanded ? c.cells.size() : 1); ++i)
                all |= c.cells.at(i).adjusted(-2, -2, 2, 2);
            return all;
        }();
        EXPECT_EQ(outline.boundingRect(), expected);
        for (const QPointF& p : c.corners) {
            bool near = false;
            for (int i = 0; i < outline.elementCount(); ++i)
                near = near || QLineF(QPointF(outline.elementAt(i)), p).length() < 0.01;
            EXPECT_TRUE(near) << p.x() << "," << p.y();
        }
    }
}


QImage pixelsOf(const QImage& image)
{
    return image;
}

QImage pixelsOf(const QPixmap& pixmap)
{
    return pixmap.toImage();
}

// A frame drawn as filled opaque runs and blended partly clear ones gives
// the pixels of its edge bands drawn as they are, over noise that shows any
// difference, into every format a painter draws on and into pixmaps, for
// the cell frames and for made frames that take or refuse the runs. The
// runs are taken for the targets a view paints on (its backing store, a
// kept pixmap) while the painter draws plainly at a whole pixel, and never
// otherwise.
TEST(ThumbItemFrames, AFrameFilledByItsRunsGivesTheBandsPixels)
{
    ThumbController controller;
    ThumbItem cell(&controller, HID(1, 7));
    struct Frame
    {
        QString name;
        QPixmap pixmap;
        bool fills;
    };
    std::vector<Frame> frames;
    QList<int> looks = {ThumbController::Cell, ThumbController::FrameHover, ThumbController::FrameSelected};
    for (int look = 31; look <= 45; ++look)
        looks.append(look);
    // Every look at the grid's box, three at the others.
    const struct {
        QSize picture;
        int box;
        int looks;
    } sizes[] = {{{300, 200}, 173, looks.size()}, {{200, 300}, 72, 3}, {{900, 600}, 400, 3}, {{40, 40}, 8, 3}};
    for (const auto& size : sizes) {
        cell.setImage(QImage(size.picture, QImage::Format_RGB32));
        controller.setSize(QSize(size.box, size.box));
        for (int look : looks.mid(0, size.looks))
            frames.push_back({QStringLiteral("look %1 box %2").arg(look).arg(size.box),
                              controller.getPixmap(&cell, ThumbController::Features(look), QSize()), true});
    }
    auto made = [&](QSize size, const std::function<QColor(int, int)>& colour) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                image.setPixelColor(x, y, colour(x, y));
        return QPixmap::fromImage(image);
    };
    const int b = ThumbController::kFrameBand;
    // Two colours, clear gaps and half clear pixels in the bands, and an
    // opaque inside, which the bands leave out.
    frames.push_back({QStringLiteral("two colours, opaque inside"), made(QSize(40, 30), [&](int x, int y) {
                          const bool band = x < b || y < b || x >= 40 - b || y >= 30 - b;
                          if (!band)
                              return QColor(250, 0, 0);
                          if ((x >= 25 && x < 28) || (y >= 12 && y < 14))
                              return QColor(Qt::transparent);
                          if (x == 1 || y == 29 || (x == 30 && y == 0))
                              return QColor(90, 20, 140, 70 + x + y);
                          return x < 20 && y < 20 ? QColor(10, 200, 30) : QColor(0, 0, 255);
                      }),
                      true});
    frames.push_back({QStringLiteral("smaller than two bands"), made(QSize(5, 6), [&](int x, int y) {
                          return QColor::fromHsv((x * 40 + y * 9) % 360, 200, 200);
                      }),
                      true});
    frames.push_back({QStringLiteral("too many runs"), made(QSize(60, 60), [&](int x, int y) {
                          return (x + y) % 2 ? QColor(255, 255, 0) : QColor(0, 255, 255);
                      }),
                      false});

    const struct {
        const char* name;
        std::function<void(QPainter&)> set;
        bool plain;
    } painters[] = {
        {"plain", [](QPainter&) {}, true},
        {"antialiased", [](QPainter& p) { p.setRenderHint(QPainter::Antialiasing); }, true},
        {"old-style rounding", [](QPainter& p) { p.setRenderHint(QPainter::Qt4CompatiblePainting); }, true},
        {"partly outside", [](QPainter& p) { p.translate(-9, -4); }, true},
        {"clipped", [](QPainter& p) { p.setClipRect(QRect(10, 8, 37, 23)); }, true},
        {"clipped to a region",
         [](QPainter& p) { p.setClipRegion(QRegion(0, 0, 12, 40) + QRegion(20, 5, 30, 7)); }, true},
        {"viewport moved",
         [](QPainter& p) {
             const QRect all(0, 0, p.device()->width(), p.device()->height());
             p.setWindow(all);
             p.setViewport(all.translated(2, -1));
         },
         true},
        {"half a pixel over", [](QPainter& p) { p.translate(0.5, 0); }, false},
        {"scaled", [](QPainter& p) { p.scale(2, 2); }, false},
        {"viewport scaled",
         [](QPainter& p) { p.setViewport(0, 0, p.device()->width() * 2, p.device()->height()); }, false},
        {"half opaque", [](QPainter& p) { p.setOpacity(0.5); }, false},
        {"added", [](QPainter& p) { p.setCompositionMode(QPainter::CompositionMode_Plus); }, false},
    };

    // Both ways onto copies of `background`; true when the runs were taken.
    auto compare = [&](const auto& background, const Frame& frame, const auto& state, const std::string& where) {
        auto expected = background.copy(0, 0, frame.pixmap.width() + 6, frame.pixmap.height() + 6);
        auto filled = expected;
        {
            QPainter painter(&expected);
            state.set(painter);
            ThumbController::drawFrame(&painter, QPoint(3, 3), frame.pixmap);
        }
        bool took = false;
        {
            QPainter painter(&filled);
            state.set(painter);
            took = ThumbItem::drawFrame(&painter, QPoint(3, 3), frame.pixmap);
        }
        EXPECT_TRUE(pixelsOf(filled) == pixelsOf(expected)) << where;
        if (!state.plain || !frame.fills) {
            EXPECT_FALSE(took) << where;
        }
        return took;
    };
    std::mt19937 random(20261220);
    std::uniform_int_distribution<int> byte(0, 255);
    QImage noise(420, 420, QImage::Format_ARGB32);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixelColor(x, y, QColor(byte(random), byte(random), byte(random), byte(random)));
    for (int f = QImage::Format_Mono; f < QImage::NImageFormats; ++f) {
        const auto format = QImage::Format(f);
        const QImage background = noise.convertToFormat(format);
        QImage probe = background;
        if (!QPainter(&probe).isActive())
            continue;
        const bool viewTarget = format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied;
        for (const Frame& frame : frames) {
            ASSERT_FALSE(frame.pixmap.isNull()) << frame.name.toStdString();
            for (const auto& state : painters) {
                const std::string where =
                    frame.name.toStdString() + ", " + state.name + ", format " + std::to_string(f);
                const bool took = compare(background, frame, state, where);
                if (viewTarget && state.plain && frame.fills) {
                    EXPECT_TRUE(took) << where;
                }
            }
        }
    }
    // A kept picture's pixmap and an opaque one.
    for (const QPixmap& background : {QPixmap::fromImage(noise.convertToFormat(QImage::Format_ARGB32_Premultiplied)),
                                      QPixmap::fromImage(noise.convertToFormat(QImage::Format_RGB32))}) {
        for (const Frame& frame : frames) {
            for (const auto& state : painters) {
                const std::string where = frame.name.toStdString() + ", " + state.name + ", pixmap";
                EXPECT_EQ(compare(background, frame, state, where), state.plain && frame.fills) << where;
            }
        }
    }
}

// A view's paint onto its window's backing store takes the runs.
TEST(ThumbItemFrames, AShownWidgetsPaintFillsTheRuns)
{
    ThumbController controller;
    ThumbItem cell(&controller, HID(1, 7));
    cell.setImage(QImage(QSize(300, 200), QImage::Format_RGB32));
    controller.setSize(QSize(173, 173));
    const QPixmap frame = controller.getPixmap(&cell, ThumbController::Cell, QSize());
    struct Pane : QWidget
    {
        QPixmap frame;
        int paints = 0;
        int took = 0;
        void paintEvent(QPaintEvent*) override
        {
            QPainter painter(this);
            ++paints;
            took += ThumbItem::drawFrame(&painter, QPoint(3, 3), frame) ? 1 : 0;
        }
    } pane;
    pane.frame = frame;
    pane.resize(frame.size() + QSize(6, 6));
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    pane.repaint();
    ASSERT_GT(pane.paints, 0);
    EXPECT_EQ(pane.took, pane.paints);
}

} // namespace
