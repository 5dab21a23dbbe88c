// The thumbnail view over catalogued photos with stored thumbnails: every
// visible cell gets its picture in place, in the grid and both strips, and
// the main states are saved as pictures for a person to look at (a grid
// with a selection, the strips, an animation half-way, an empty view).
#include "WriterFixture.h"

#include "CameraTestSupport.h"
#include "DngTestWriter.h"
#include "GridWindowPixels.h"
#include "UiTestSupport.h"
#include "FadeHold.h"
#include "common/TestSupport.h"

#include "catalog/engine/BSqlQuery.h"
#include "catalog/engine/DbManager.h"
#include "commands/selection/Commander.h"
#include "commands/selection/SelectionList.h"
#include "library/containers/NContainerAsset.h"
#include "library/containers/RefinementStrings.h"
#include "library/thumbs/ThumbPathAsset.h"
#include "library/thumbs/ThumbViewItems.h"
#include "library/versions/VersionAllocator.h"
#include "library/versions/VersionAsset.h"
#include "tasks/memory/MemoryManager.h"
#include "ui/filter/FilterSpec.h"
#include "ui/filter/ThumbFilter.h"
#include "ui/browser/grid/ThumbItem.h"
#include "ui/browser/grid/ThumbLookAhead.h"
#include "ui/browser/grid/ThumbThumbAsset.h"
#include "ui/browser/grid/ThumbView.h"
#include "common/EventWaits.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGraphicsSceneHoverEvent>
#include <QPalette>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QTimeLine>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include <jpeglib.h>

using namespace writertest;

namespace {

// A DNG of a tinted gradient: the hue turns with `hue`, so neighbouring
// cells are told apart at a glance.
QByteArray tintedDng(int width, int height, double hue)
{
    dngtest::DngOptions options = dngtest::srgbCameraOptions(width, height);
    const double rgb[3] = {0.5 + 0.45 * std::cos(hue), 0.5 + 0.45 * std::cos(hue - 2.1), 0.5 + 0.45 * std::cos(hue + 2.1)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int colour = (y % 2) * 2 + (x % 2); // R G / G B
            const double channel = colour == 0 ? rgb[0] : colour == 3 ? rgb[2] : rgb[1];
            const double shade = 0.35 + 0.65 * (double(x) / width + double(height - y) / height) / 2;
            options.samples[size_t(y) * size_t(width) + size_t(x)] = quint16(std::min(1.0, channel * shade) * 50000);
        }
    return dngtest::dngBytes(options);
}

// A JPEG of a tinted gradient, as tintedDng's.
QByteArray tintedJpeg(int width, int height, double hue)
{
    std::vector<quint8> pixels(size_t(width) * size_t(height) * 3);
    const double rgb[3] = {0.5 + 0.45 * std::cos(hue), 0.5 + 0.45 * std::cos(hue - 2.1), 0.5 + 0.45 * std::cos(hue + 2.1)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double shade = 0.35 + 0.65 * (double(x) / width + double(height - y) / height) / 2;
            for (int c = 0; c < 3; ++c)
                pixels[(size_t(y) * size_t(width) + size_t(x)) * 3 + size_t(c)] = quint8(255 * rgb[c] * shade);
        }
    return testsupport::encodeJpeg(width, height, 3, JCS_RGB, pixels, 95);
}

// Holds the look-ahead's lock from another thread, as a worker visiting
// its made cells does, until released or five seconds have passed.
class LookAheadLockHolder
{
public:
    explicit LookAheadLockHolder(ThumbLookAhead& lookAhead)
        : m_thread([this, &lookAhead] {
              lookAhead.visitMadeCells([this](ThumbItem*) {
                  holding = true;
                  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
                  while (!m_released && std::chrono::steady_clock::now() < until)
                      std::this_thread::sleep_for(std::chrono::milliseconds(1));
                  timedOut = !m_released;
                  return false;
              });
          })
    {
    }
    ~LookAheadLockHolder() { release(); }
    void release()
    {
        m_released = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    std::atomic<bool> holding{false};
    std::atomic<bool> timedOut{false};

private:
    std::atomic<bool> m_released{false};
    std::thread m_thread;
};

class ThumbViewPictureTest : public WriterFixture
{
protected:
    void SetUp() override
    {
        WriterFixture::SetUp();
        // The browser shows only mounted catalogs.
        openRootDatabase();
        DbManager::instance()->mount(m_catalog);
        Commander::instance()->clear();
    }
    void TearDown() override
    {
        Commander::instance()->clear();
        DbManager::instance()->unmount(m_catalog);
        WriterFixture::TearDown();
    }
    template <class Done>
    bool spinUntil(Done done, int ms = 20000)
    {
        return testsupport::processEventsUntil(done, ms);
    }
    AssetPtr<NContainerAsset> folderContainer()
    {
        AssetPtr<NContainerAsset> query(new NContainerAsset);
        query->initialize(RefinementStrings(), QList<DbID>{imageFolder()->id()}, false);
        return query;
    }
    static void finishAnimation(ThumbView& view)
    {
        auto* timeLine = view.findChild<QTimeLine*>();
        if (timeLine && timeLine->state() == QTimeLine::Running) {
            timeLine->stop();
            QMetaObject::invokeMethod(&view, "animationComplete");
        }
    }
    // The visible cells, once each has its picture and sits at its cell.
    bool visibleCellsShown(ThumbView& view)
    {
        if (view.cellCount() == 0)
            return false;
        finishAnimation(view);
        for (int i = 0; i < view.cellCount(); ++i) {
            const QRectF cell = view.rectOfIndex(i);
            if (!cell.intersects(view.visibleRect()))
                continue;
            ThumbItem* item = view.item(view.hidAt(i));
            if (!item || item->image().isNull() || item->pos() != cell.topLeft())
                return false;
        }
        return true;
    }
    // A grid four cells wide and two high on the image folder, shown and
    // settled with every visible cell's picture.
    // `count` small catalogued JPEGs named from `prefix`, bound to `view`
    // (not shown), and the look-ahead cells of all of them in entry order.
    void bindSmallFolder(ThumbView& view, const char* prefix, int count, QVector<ThumbLookAheadCell>& cells)
    {
        const QByteArray jpeg = cameratest::makeJpeg(48, 32);
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(catalogued(QStringLiteral("%1%2.jpg").arg(QLatin1String(prefix)).arg(i, 2, 10, QLatin1Char('0')),
                                   jpeg))
                << i;
        view.setContainer(folderContainer());
        ASSERT_TRUE(spinUntil([&] { return view.cellCount() == count && view.filter()->settled(); }));
        for (int i = 0; i < count; ++i)
            cells.append({view.hidAt(i), view.entryOf(view.hidAt(i)).id, 100 - i});
    }
    void showFolderGrid(ThumbView& view, int cells)
    {
        view.setMode(ThumbView::Grid);
        view.resize(4 * 99 + 24, 2 * 99 + 40);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        QMetaObject::invokeMethod(&view, "zoomChanged", Q_ARG(int, 95));
        view.setContainer(folderContainer());
        ASSERT_TRUE(spinUntil([&] { return view.cellCount() == cells && visibleCellsShown(view); }));
    }
    // The viewport skips its own fill under the view's opaque background:
    // what it shows must be what it shows with that fill.
    static void expectSameAsWithViewportFill(ThumbView& view, const char* state)
    {
        QWidget* viewport = view.viewport();
        ASSERT_TRUE(viewport->testAttribute(Qt::WA_OpaquePaintEvent));
        const QImage skipped = viewport->grab().toImage().convertToFormat(QImage::Format_RGB32);
        viewport->setAttribute(Qt::WA_OpaquePaintEvent, false);
        const QImage filled = viewport->grab().toImage().convertToFormat(QImage::Format_RGB32);
        viewport->setAttribute(Qt::WA_OpaquePaintEvent, true);
        EXPECT_FALSE(skipped.isNull()) << state;
        EXPECT_TRUE(skipped == filled) << state;
    }
    // A plain cell leaves its frame out where the view says it would change
    // no pixel: what the view shows must be what it shows with every frame
    // drawn, both painted over magenta so that a pixel nothing paints shows.
    // The cells that left it out in the first paint.
    static QSet<HID> expectSameAsWithEveryFrame(ThumbView& view, const char* state)
    {
        const QImage skipped = uitest::paintedOver(*view.viewport(), Qt::magenta);
        QSet<HID> leftOut;
        for (QGraphicsItem* each : view.scene()->items()) {
            auto* cell = dynamic_cast<ThumbItem*>(each);
            if (cell && cell->lastPaintLeftFrameOut())
                leftOut.insert(cell->hid());
        }
        ThumbView::setUnseenFramesSkipped(false);
        const QImage drawn = uitest::paintedOver(*view.viewport(), Qt::magenta);
        ThumbView::setUnseenFramesSkipped(true);
        EXPECT_FALSE(skipped.isNull()) << state;
        // A thumbnail may arrive between two paints: the view's paint on
        // one side of the every-frame paint or the other must equal it.
        const QImage skippedAfter = uitest::paintedOver(*view.viewport(), Qt::magenta);
        EXPECT_TRUE(skipped == drawn || skippedAfter == drawn) << state;
        return leftOut;
    }
    // `cells` written JPEGs of different tints, wide and tall, so that the
    // pictures' holes differ along a row.
    void writeTintedFolder(int cells)
    {
        for (int i = 0; i < cells; ++i) {
            const bool tall = i % 3 == 2;
            const Version v = catalogued(QStringLiteral("r%1.jpg").arg(i, 2, 10, QLatin1Char('0')),
                                         tintedJpeg(tall ? 96 : 144, tall ? 144 : 96, i * 0.7));
            ASSERT_TRUE(v) << i;
            ASSERT_EQ(write(v), 0) << i;
        }
    }
    // Every cell the view holds (those in sight and a screen each way) has
    // its picture: then none arrives between a frame and its comparison.
    bool everyCellPictured(ThumbView& view)
    {
        view.lookAhead()->waitIdle();
        for (QGraphicsItem* each : view.scene()->items()) {
            auto* cell = dynamic_cast<ThumbItem*>(each);
            if (cell && cell->image().isNull())
                return false;
        }
        return view.thumbAsset()->pendingCount() == 0 && visibleCellsShown(view);
    }
};

TEST_F(ThumbViewPictureTest, VisibleCellsShowTheirThumbnailsInEveryMode)
{
    // Landscape, portrait and square pictures.
    const QSize sizes[] = {{240, 160}, {160, 240}, {200, 200}, {300, 150}};
    for (int i = 0; i < 14; ++i) {
        const QSize size = sizes[i % 4];
        const Version v =
            catalogued(QStringLiteral("p%1.dng").arg(i, 2, 10, QLatin1Char('0')), tintedDng(size.width(), size.height(), i * 0.45));
        ASSERT_TRUE(v);
        ASSERT_EQ(write(v), 0);
    }
    ThumbView view;
    view.setMode(ThumbView::Grid);
    view.resize(5 * 134 + 20, 2 * 134 + 60);
    view.show();
    QMetaObject::invokeMethod(&view, "zoomChanged", Q_ARG(int, 130));
    view.setContainer(folderContainer());
    ASSERT_TRUE(spinUntil([&] { return view.cellCount() == 14; })) << view.cellCount();
    ASSERT_TRUE(spinUntil([&] { return visibleCellsShown(view); }));
    EXPECT_EQ(view.mode(), ThumbView::Grid);
    EXPECT_EQ(view.columns(), 5u);
    // The cells the opening glide made, their versions read together: each
    // holds its own entry's version.
    for (int i = 0; i < view.cellCount(); ++i) {
        ThumbItem* cell = view.item(view.hidAt(i));
        if (cell) {
            EXPECT_TRUE(cell->version() && cell->version()->id() == view.entryOf(view.hidAt(i)).id) << i;
        }
    }
    // Grid cells take the box, whatever their picture's aspect.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(view.item(view.hidAt(i))->cellRect().size(), QSizeF(130, 130)) << i;

    view.activateThumb(view.hidAt(1), Qt::NoModifier);
    view.activateThumb(view.hidAt(3), Qt::ShiftModifier);
    QCoreApplication::processEvents();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(view.item(view.hidAt(i))->isSelected(), i >= 1 && i <= 3) << i;
    uitest::saveScreenshot(view, QStringLiteral("browser-grid"));
    // Every visible cell's centre shows its picture, not the background.
    const QImage shot = view.viewport()->grab().toImage();
    for (int i = 0; i < view.cellCount(); ++i) {
        const QPoint centre = view.mapFromScene(view.rectOfIndex(i).center());
        if (!view.viewport()->rect().contains(centre))
            continue;
        const QRgb pixel = shot.pixel(centre);
        EXPECT_TRUE(pixel != qRgb(40, 40, 40) && pixel != qRgb(0x27, 0x27, 0x27)) << i;
    }
    expectSameAsWithViewportFill(view, "grid with a selection");
    {
        // The selected cells' white frames are drawn; the plain ones in
        // sight leave theirs out.
        const QSet<HID> leftOut = expectSameAsWithEveryFrame(view, "grid with a selection");
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(leftOut.contains(view.hidAt(i)), i == 0 || i == 4) << i;
    }

    // Part-way through a re-sort (the order reversed): the cells glide
    // between their places.
    view.filter()->setOrders(ThumbFilter::Descending);
    ASSERT_TRUE(spinUntil([&] { return view.findChild<QTimeLine*>()->state() == QTimeLine::Running; }));
    view.findChild<QTimeLine*>()->stop();
    QMetaObject::invokeMethod(&view, "setStep", Q_ARG(qreal, 0.3));
    uitest::saveScreenshot(view, QStringLiteral("browser-animation-half"));
    EXPECT_TRUE(expectSameAsWithEveryFrame(view, "cells gliding").isEmpty()) << "cells may lie over one another";
    QMetaObject::invokeMethod(&view, "animationComplete");

    // The strips: each cell as wide (or high) as its picture's aspect asks.
    view.setMode(ThumbView::HorizontalStrip);
    view.resize(900, 120);
    ASSERT_TRUE(spinUntil([&] { return view.mode() == ThumbView::HorizontalStrip && visibleCellsShown(view); }));
    for (int i = 0; i + 1 < view.cellCount() && view.rectOfIndex(i + 1).intersects(view.visibleRect()); ++i) {
        ThumbItem* cell = view.item(view.hidAt(i));
        const QSize image = cell->image().size();
        EXPECT_NEAR(cell->cellRect().width(), std::max(70.0, 130.0 * image.width() / image.height()), 1.0) << i;
        EXPECT_EQ(view.rectOfIndex(i + 1).x(), int(view.rectOfIndex(i).right() + 4)) << i;
    }
    uitest::saveScreenshot(view, QStringLiteral("browser-horizontal-strip"));
    // A strip's cell may still have the box's shape while its place has
    // its picture's: then the frames are drawn, and either way the same.
    expectSameAsWithEveryFrame(view, "horizontal strip");
    {
        // Over a background of another colour the plain frames show.
        const QBrush background = view.backgroundBrush();
        view.setBackgroundBrush(QColor(60, 60, 60));
        EXPECT_TRUE(expectSameAsWithEveryFrame(view, "another background").isEmpty());
        view.setBackgroundBrush(background);
    }
    {
        ThumbView column;
        column.setMode(ThumbView::VerticalStrip);
        column.resize(150, 600);
        column.show();
        QMetaObject::invokeMethod(&column, "zoomChanged", Q_ARG(int, 130));
        column.setContainer(folderContainer());
        ASSERT_TRUE(spinUntil([&] { return column.cellCount() == 14 && visibleCellsShown(column); }));
        EXPECT_EQ(column.mode(), ThumbView::VerticalStrip);
        for (int i = 0; i + 1 < column.cellCount() && column.rectOfIndex(i + 1).intersects(column.visibleRect()); ++i)
            EXPECT_EQ(column.rectOfIndex(i + 1).y(), int(column.rectOfIndex(i).bottom() + 4)) << i;
        uitest::saveScreenshot(column, QStringLiteral("browser-vertical-strip"));
    }

    // A filter that passes nothing leaves the empty background.
    FilterSpec none;
    none.setFlagWord(0x3f << 1 | 0x3f << 7 | 2 << 13);
    none.matchAny = false;
    none.showSelected = false;
    view.setMode(ThumbView::Grid);
    view.resize(5 * 134 + 20, 2 * 134 + 60);
    view.filter()->setFilterSpec(none);
    ASSERT_TRUE(spinUntil([&] {
        finishAnimation(view);
        return view.cellCount() == 0;
    }));
    finishAnimation(view);
    QCoreApplication::processEvents();
    int cellsLeft = 0;
    for (QGraphicsItem* item : view.scene()->items())
        cellsLeft += dynamic_cast<ThumbItem*>(item) != nullptr;
    EXPECT_EQ(cellsLeft, 0);
    EXPECT_EQ(view.scene()->sceneRect().size(), view.visibleRect().size());
    uitest::saveScreenshot(view, QStringLiteral("browser-empty"));
    expectSameAsWithViewportFill(view, "empty");
    EXPECT_TRUE(spinUntil([&] { return view.thumbAsset()->pendingCount() == 0; }));
}

// While the view scrolls, the versions of the cells beyond the next
// screen the way it moves are found before those cells are made, and the
// cells made later take the very assets found; the look-ahead holds
// nothing for cells that have items, and nothing once the container goes.
TEST_F(ThumbViewPictureTest, ScrollingFindsTheVersionsAheadBeforeTheirCellsAreMade)
{
    const QByteArray jpeg = cameratest::makeJpeg(48, 32);
    constexpr int kCells = 150;
    for (int i = 0; i < kCells; ++i)
        ASSERT_TRUE(catalogued(QStringLiteral("s%1.jpg").arg(i, 3, 10, QLatin1Char('0')), jpeg)) << i;
    ThumbView view;
    view.setMode(ThumbView::Grid);
    view.resize(5 * 99 + 30, 3 * 99);
    view.show();
    QMetaObject::invokeMethod(&view, "zoomChanged", Q_ARG(int, 95));
    view.setContainer(folderContainer());
    ASSERT_TRUE(spinUntil([&] { return view.cellCount() == kCells && view.filter()->settled(); }));
    finishAnimation(view);
    ASSERT_TRUE(spinUntil([&] { return view.item(view.hidAt(0)) && view.item(view.hidAt(0))->version(); }));
    auto* versions =
        dynamic_cast<VersionAllocator*>(MemoryManager::instance()->getAllocatorByName(QStringLiteral("Version")));
    ASSERT_TRUE(versions);
    QScrollBar* bar = view.verticalScrollBar();
    const int page = bar->pageStep();
    int vf = 0;
    int vl = 0;
    // Placed at once, as a scroll step places; the margin's timer does not
    // run meanwhile.
    auto scrollTo = [&](int value) {
        bar->setValue(value);
        view.viewport()->repaint();
        view.lookAhead()->waitIdle();
        vf = view.indexAtPoint(view.visibleRect().topLeft());
        vl = view.indexAtPoint(view.visibleRect().bottomRight());
    };
    auto idAt = [&](int i) { return view.entryOf(view.hidAt(i)).id; };

    // Never shown before: found only because they lie ahead.
    scrollTo(4 * page);
    const int span = vl - vf + 1;
    ASSERT_GE(span, 15);
    ASSERT_LT(vl + 2 * span, kCells);
    QMap<int, Asset*> ahead;
    QMap<int, ThumbItem*> made;
    // The screen after the next one is found, and its cells made outside
    // the view, as well.
    for (int i = vl + 1; i <= vl + span; ++i) {
        EXPECT_FALSE(view.item(view.hidAt(i))) << i << " has no cell in the view yet";
        ASSERT_TRUE(versions->isRegistered(idAt(i))) << i << " is found ahead";
        ahead.insert(i, versions->findDeadAsset(idAt(i)).get());
        ThumbItem* cell = view.lookAhead()->madeCell(view.hidAt(i));
        ASSERT_TRUE(cell) << i << " is made ahead";
        EXPECT_EQ(cell->version().get(), ahead.value(i)) << i;
        EXPECT_FALSE(cell->scene()) << i;
        made.insert(i, cell);
    }
    EXPECT_GE(view.lookAhead()->heldCount(), span);
    scrollTo(6 * page);
    int taken = 0;
    for (auto it = ahead.cbegin(); it != ahead.cend(); ++it) {
        if (ThumbItem* cell = view.item(view.hidAt(it.key()))) {
            EXPECT_EQ(cell->version().get(), it.value()) << it.key() << " took the version found ahead";
            EXPECT_EQ(cell, made.value(it.key())) << it.key() << " is the cell made ahead";
            EXPECT_EQ(cell->thumbController(), view.controller()) << it.key();
            ++taken;
        }
    }
    EXPECT_GE(taken, span / 2);

    // Back up: now the screens above are found first.
    scrollTo(3 * page);
    int aheadAbove = 0;
    for (int i = std::max(0, vf - span); i < vf; ++i) {
        if (view.item(view.hidAt(i)))
            continue;
        EXPECT_TRUE(versions->isRegistered(idAt(i))) << i;
        ++aheadAbove;
    }
    EXPECT_GE(aheadAbove, span / 2);

    // With the margin's cells made, only the second screen the way the
    // view moved is held; with no container, nothing.
    spinUntil([] { return false; }, 300);
    view.lookAhead()->waitIdle();
    EXPECT_TRUE(view.item(view.hidAt(vf - 1)) && view.item(view.hidAt(vl + 1))) << "the margin has its cells";
    EXPECT_LE(view.lookAhead()->heldCount(), span);
    view.setContainer(AssetPtr<NContainerAsset>());
    view.lookAhead()->waitIdle();
    EXPECT_EQ(view.lookAhead()->heldCount(), 0);
}

// Opening a folder makes the cells out of sight after the fade has
// started: every cell of the look-ahead area, in sight or not, must still
// fade in with the others and end opaque at its place.
TEST_F(ThumbViewPictureTest, OpeningAFolderFadesInEveryCellOfTheLookAheadArea)
{
    const QByteArray jpeg = cameratest::makeJpeg(48, 32);
    constexpr int kCells = 60;
    for (int i = 0; i < kCells; ++i)
        ASSERT_TRUE(catalogued(QStringLiteral("f%1.jpg").arg(i, 2, 10, QLatin1Char('0')), jpeg)) << i;
    ThumbView view;
    view.setMode(ThumbView::Grid);
    view.resize(5 * 99 + 30, 3 * 99);
    view.show();
    QMetaObject::invokeMethod(&view, "zoomChanged", Q_ARG(int, 95));
    // Laid out at its size before the folder opens: the look-ahead area is
    // the one the fade's cells were made for.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QCoreApplication::processEvents();
    const QRectF lookAhead = view.lookAheadRect();
    const std::shared_ptr<bool> startedFlag = gridtest::holdFadeAtItsStart(view);
    ASSERT_TRUE(startedFlag);
    const bool& started = *startedFlag;
    view.setContainer(folderContainer());
    ASSERT_TRUE(spinUntil([&] { return started && view.cellCount() == kCells && view.filter()->settled(); }));
    ASSERT_EQ(view.lookAheadRect(), lookAhead);
    QMetaObject::invokeMethod(&view, "setStep", Q_ARG(qreal, 0.5));
    QList<int> inRange;
    int unseen = 0;
    for (int i = 0; i < kCells; ++i) {
        const QRectF place = view.rectOfIndex(i);
        if (!place.intersects(view.lookAheadRect()))
            continue;
        inRange.append(i);
        unseen += place.intersects(view.visibleRect()) ? 0 : 1;
        ThumbItem* cell = view.item(view.hidAt(i));
        ASSERT_TRUE(cell) << i;
        EXPECT_DOUBLE_EQ(cell->alpha(), 0.5) << i << " fades with the others";
    }
    ASSERT_GT(unseen, 0) << "the look-ahead area reaches past the cells in sight";
    ASSERT_LT(inRange.size(), kCells);
    QMetaObject::invokeMethod(&view, "animationComplete");
    for (int i : qAsConst(inRange)) {
        ThumbItem* cell = view.item(view.hidAt(i));
        ASSERT_TRUE(cell) << i;
        EXPECT_DOUBLE_EQ(cell->alpha(), 1.0) << i;
        EXPECT_EQ(cell->pos(), view.rectOfIndex(i).topLeft()) << i;
    }
}

// A request the look-ahead is given while the GUI thread frames a paint
// waits for the frame's end to wake the threads, and is served then.
TEST_F(ThumbViewPictureTest, TheLookAheadServesARequestOfAFrameOnceTheFrameEnds)
{
    constexpr int kCells = 12;
    ThumbView view;
    QVector<ThumbLookAheadCell> cells;
    ASSERT_NO_FATAL_FAILURE(bindSmallFolder(view, "w", kCells, cells));

    // Served once outside a frame, so that its threads are asleep.
    ThumbLookAhead lookAhead;
    lookAhead.hold(cells.mid(0, kCells / 2));
    lookAhead.waitIdle();
    ASSERT_EQ(lookAhead.heldCount(), kCells / 2);
    lookAhead.setFraming(true);
    lookAhead.hold(cells);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(lookAhead.heldCount(), kCells / 2) << "woken in the frame";
    lookAhead.setFraming(false);
    EXPECT_TRUE(spinUntil([&] { return lookAhead.heldCount() == kCells; })) << lookAhead.heldCount();
    EXPECT_TRUE(spinUntil([&] { return lookAhead.madeCell(cells.last().hid) != nullptr; }));

    // A check asked in a frame waits for the frame's end as well.
    std::atomic<int> checked{0};
    lookAhead.setChecked([&](const QVector<ThumbLookAheadCell>& asked, const QVector<BaseAssetPtr>&) {
        checked += asked.size();
    });
    lookAhead.setFraming(true);
    lookAhead.check(cells.mid(0, 3));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(checked.load(), 0) << "the checking thread was woken in the frame";
    lookAhead.setFraming(false);
    EXPECT_TRUE(spinUntil([&] { return checked.load() == 3; })) << checked.load();
}

// The GUI thread does not wait for the look-ahead's lock. While a worker
// visits the made cells (and so holds the lock), a request made in a frame
// returns at once, and the frame's end gives it to the threads, the last
// request of the frame only. The placement's look-ups come back at once
// with nothing (the placement then makes its cell, or has the version
// checked), and take what was made once the lock is free.
TEST_F(ThumbViewPictureTest, TheGuiThreadDoesNotWaitForTheLookAheadsLock)
{
    constexpr int kCells = 10;
    ThumbView view;
    QVector<ThumbLookAheadCell> cells;
    ASSERT_NO_FATAL_FAILURE(bindSmallFolder(view, "k", kCells, cells));

    ThumbLookAhead lookAhead;
    lookAhead.hold(cells.mid(0, 4));
    ASSERT_TRUE(spinUntil([&] { return lookAhead.madeCell(cells.at(0).hid) != nullptr; }));
    const HID hid = cells.at(0).hid;
    const Asset* version = lookAhead.madeCell(hid)->version().get();
    ASSERT_TRUE(version);
    const QVector<DbID> ids{cells.at(0).id, cells.at(1).id};
    LookAheadLockHolder visitor(lookAhead);
    ASSERT_TRUE(spinUntil([&] { return visitor.holding.load(); }));
    EXPECT_EQ(lookAhead.takeCell(hid, version), nullptr);
    const QVector<BaseAssetPtr> busy = lookAhead.heldVersions(ids);
    lookAhead.setFraming(true);
    lookAhead.hold(cells.mid(0, 2));
    lookAhead.hold(cells);
    // Had any of them waited for the lock, it would have returned only once
    // the visitor gave up waiting for its release.
    EXPECT_FALSE(visitor.timedOut.load()) << "a call of the GUI thread waited for the lock";
    ASSERT_EQ(busy.size(), ids.size());
    EXPECT_FALSE(busy.at(0) || busy.at(1));
    visitor.release();
    EXPECT_EQ(lookAhead.heldCount(), 4) << "served in the frame";

    const QVector<BaseAssetPtr> held = lookAhead.heldVersions(ids);
    ASSERT_EQ(held.size(), ids.size());
    EXPECT_EQ(held.at(0).get(), version);
    EXPECT_TRUE(held.at(1));
    ThumbItem* taken = lookAhead.takeCell(hid, version);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->hid(), hid);
    delete taken;

    lookAhead.setFraming(false);
    EXPECT_TRUE(spinUntil([&] { return lookAhead.heldCount() == kCells; })) << lookAhead.heldCount();
    EXPECT_TRUE(spinUntil([&] { return lookAhead.madeCell(cells.last().hid) != nullptr; }));
}

// The sidecar walk reads the view's cells without the item lock the
// GUI thread places cells under: with that lock held, it still returns
// the version of every placed cell.
TEST_F(ThumbViewPictureTest, TheSidecarWalkReadsTheCellsWithoutTheItemLock)
{
    constexpr int kCells = 8;
    ASSERT_NO_FATAL_FAILURE(writeTintedFolder(kCells));
    ThumbView view;
    ASSERT_NO_FATAL_FAILURE(showFolderGrid(view, kCells));
    auto* items = dynamic_cast<ThumbViewItems*>(view.pathAsset());
    ASSERT_TRUE(items);
    QSet<HID> placed;
    for (QGraphicsItem* each : view.scene()->items())
        if (auto* cell = dynamic_cast<ThumbItem*>(each))
            placed.insert(cell->hid());
    ASSERT_FALSE(placed.isEmpty());
    QMap<HID, AssetPtr<VersionAsset>> versions;
    std::atomic<bool> returned{false};
    std::unique_lock<std::mutex> locker(view.itemMutex());
    std::thread walk([&] {
        versions = items->itemVersions();
        returned = true;
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!returned && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(returned.load()) << "the walk waited for the item lock";
    locker.unlock();
    walk.join();
    EXPECT_EQ(QSet<HID>(versions.keyBegin(), versions.keyEnd()), placed);
    for (auto it = versions.cbegin(); it != versions.cend(); ++it)
        EXPECT_TRUE(it.value()) << it.key().handle();
}

// A scroll paints each frame with the background left out under the
// cells' opaque pictures: what the window shows after each move must be
// what a fresh paint of the same position shows with everything drawn,
// over magenta so that a pixel nothing paints shows. A missed fill leaves
// the last frame's pixels there, a picture kept from before the move shows
// at its old place; each cell's picture is its own, so neither passes for
// the right one.
TEST_F(ThumbViewPictureTest, ScrolledFramesShowWhatAFreshPaintShows)
{
    constexpr int kCells = 36;
    ASSERT_NO_FATAL_FAILURE(writeTintedFolder(kCells));
    ThumbView view;
    ASSERT_NO_FATAL_FAILURE(showFolderGrid(view, kCells));
    QScrollBar* bar = view.verticalScrollBar();
    const int page = bar->pageStep();
    ASSERT_GT(bar->maximum(), 2 * page);
    // A selected cell draws its frame over its picture's edge.
    view.activateThumb(view.hidAt(5), Qt::NoModifier);
    const struct
    {
        const char* move;
        int by;
    } moves[] = {{"a page down", page},  {"a pixel down", 1},        {"half a page down", page / 2},
                 {"a page up", -page},   {"a row down", 99},         {"a page down again", page},
                 {"three pixels up", -3}, {"to the end", 100 * page}, {"to the top", -100 * page}};
    int covers = 0;
    for (const auto& step : moves) {
        // The margin's cells are made a moment after a placement.
        ASSERT_TRUE(spinUntil([&] {
            QTest::qWait(120);
            return everyCellPictured(view);
        })) << step.move;
        bar->setValue(bar->value() + step.by);
        view.viewport()->repaint();
        covers += view.lastPaintCovers();
        EXPECT_EQ(gridtest::differingFromFreshPaint(view, QRect(), "scrolled-frame"), 0)
            << step.move << " at " << bar->value();
    }
    EXPECT_GT(covers, 0) << "the frames leave the background out under pictures";
}

// The window keeps the viewport's pixels from paint to paint, and a paint
// fills only where its last ones drew: what else changes those pixels
// (a scroll's shift of them, a widget shown or moved over the viewport, a
// resize) must leave the window showing what a fresh paint shows. Steps
// drawn at random (seeded), each painted as the event loop paints it.
TEST_F(ThumbViewPictureTest, FramesAfterShiftsWidgetsAndResizesShowWhatAFreshPaintShows)
{
    constexpr int kCells = 48;
    ASSERT_NO_FATAL_FAILURE(writeTintedFolder(kCells));
    // Stars, labels and flags, whose badges lie where neither a picture
    // nor a frame is drawn.
    {
        BSqlQuery query(m_catalog, true);
        ASSERT_TRUE(query.exec(QStringLiteral("DELETE FROM settingsDb.NewSettings WHERE layer = '0' AND name IN "
                                              "('rating', 'label', 'tag')")));
        const struct
        {
            const char* name;
            int values;
        } badges[] = {{"rating", 6}, {"label", 5}, {"tag", 3}};
        for (const auto& badge : badges) {
            ASSERT_TRUE(query.exec(QStringLiteral("INSERT INTO settingsDb.NewSettings (settingsID, layer, name, value, "
                                                  "remove) SELECT settingID, '0', '%1', id % %2, 0 FROM Version")
                                       .arg(QLatin1String(badge.name))
                                       .arg(badge.values)))
                << badge.name;
        }
    }
    ThumbView view;
    ASSERT_NO_FATAL_FAILURE(showFolderGrid(view, kCells));
    QScrollBar* bar = view.verticalScrollBar();
    // A plain widget of the view's, over the viewport when shown.
    QWidget over(&view);
    over.setAutoFillBackground(true);
    QPalette red = over.palette();
    red.setColor(QPalette::Window, Qt::red);
    over.setPalette(red);
    over.hide();
    std::mt19937 random(171);
    auto below = [&](int n) { return int(random() % unsigned(std::max(1, n))); };
    auto cellInSight = [&]() -> ThumbItem* {
        QList<ThumbItem*> cells;
        for (QGraphicsItem* each : view.scene()->items(view.visibleRect())) {
            if (auto* cell = dynamic_cast<ThumbItem*>(each))
                cells << cell;
        }
        return cells.isEmpty() ? nullptr : cells.at(below(cells.size()));
    };
    ThumbItem* hovered = nullptr;
    int inkOnly = 0;
    constexpr int kSteps = 48;
    for (int step = 0; step < kSteps; ++step) {
        QString what;
        switch (below(8)) {
        case 0: {
            // Up to two pages either way: the shorter moves shift pixels.
            const int by = below(4 * bar->pageStep()) - 2 * bar->pageStep();
            bar->setValue(bar->value() + by);
            what = QStringLiteral("scrolled by %1").arg(by);
            break;
        }
        case 7: {
            // Frames a page apart, painted at once, as a fast scroll paints
            // them: the cells coming into sight draw their badges before
            // their pictures arrive.
            const int pages = 1 + below(3);
            const int way = below(2) == 0 ? 1 : -1;
            for (int k = 0; k < pages; ++k) {
                bar->setValue(bar->value() + way * bar->pageStep());
                view.viewport()->repaint();
            }
            what = QStringLiteral("%1 pages at once").arg(way * pages);
            break;
        }
        case 1: {
            const int by = below(11) - 5;
            bar->setValue(bar->value() + by);
            what = QStringLiteral("scrolled by %1 pixels").arg(by);
            break;
        }
        case 2: {
            const QRect port = view.viewport()->geometry();
            over.setGeometry(port.x() + below(port.width() - 20), port.y() + below(port.height() - 20),
                             10 + below(120), 10 + below(80));
            over.show();
            what = QStringLiteral("a widget over the viewport at %1,%2").arg(over.x()).arg(over.y());
            break;
        }
        case 3:
            over.hide();
            what = QStringLiteral("the widget hidden");
            break;
        case 4: {
            const int dw = below(13) - 6;
            const int dh = below(13) - 6;
            view.resize(std::clamp(view.width() + dw, 4 * 99 + 10, 4 * 99 + 40),
                        std::clamp(view.height() + dh, 2 * 99 + 20, 2 * 99 + 60));
            what = QStringLiteral("resized to %1x%2").arg(view.width()).arg(view.height());
            break;
        }
        case 5: {
            // The hover bands and stars; one cell at a time.
            if (hovered && view.scene()->items().contains(hovered)) {
                QGraphicsSceneHoverEvent leave(QEvent::GraphicsSceneHoverLeave);
                view.scene()->sendEvent(hovered, &leave);
            }
            hovered = cellInSight();
            if (hovered) {
                QGraphicsSceneHoverEvent enter(QEvent::GraphicsSceneHoverEnter);
                view.scene()->sendEvent(hovered, &enter);
            }
            what = QStringLiteral("a cell hovered");
            break;
        }
        default:
            if (ThumbItem* cell = cellInSight())
                view.activateThumb(cell->hid(), Qt::NoModifier);
            what = QStringLiteral("a cell selected");
            break;
        }
        // The event loop paints what the step exposed, and the cells that
        // came into sight their pictures.
        ASSERT_TRUE(spinUntil([&] {
            QTest::qWait(60);
            return everyCellPictured(view);
        })) << what.toStdString();
        inkOnly += view.lastScreenPaintFilledOnlyInk() ? 1 : 0;
        // The widget's own pixels are not the view's.
        const QRect masked =
            over.isVisible() ? QRect(view.viewport()->mapFrom(&view, over.pos()), over.size()) : QRect();
        EXPECT_EQ(gridtest::differingFromFreshPaint(view, masked, "scrolled-frame"), 0)
            << what.toStdString() << " (step " << step << ")";
    }
    // Most paints fill only what the last ones drew.
    EXPECT_GT(inkOnly, kSteps / 3);
}

} // namespace
