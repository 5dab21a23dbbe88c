// Which pictures the thumbnail view loads when, over catalogued photos with
// stored thumbnails: the cells in sight outrank the cells made ahead, which
// outrank the placed cells out of sight and every kind of background work;
// a folder just opened asks for the pictures out of sight only once those in
// sight are drawn; the cells made ahead get their pictures before they come
// into sight; and however the view jumps about, also while another thread
// writes the catalog, every cell shows its own version's picture.
// Each photo's picture spells its number in black and white blocks, so that
// a picture on the wrong cell shows. The stored thumbnails are decoded at
// the size their cells show them at.
#include "FadeHold.h"
#include "common/TestSupport.h"
#include "WriterFixture.h"

#include "catalog/engine/BSqlQuery.h"
#include "catalog/engine/BSqlTransaction.h"
#include "catalog/engine/DbManager.h"
#include "commands/selection/Commander.h"
#include "commands/selection/SelectionList.h"
#include "commands/undo/SelectionRecord.h"
#include "library/containers/NContainerAsset.h"
#include "library/containers/RefinementStrings.h"
#include "library/import/ImportManager.h"
#include "tasks/requests/BackgroundRequestor.h"
#include "tasks/requests/PreviewRequestor.h"
#include "ui/browser/grid/ThumbItem.h"
#include "ui/browser/grid/ThumbLookAhead.h"
#include "ui/browser/grid/ThumbThumbAsset.h"
#include "ui/browser/grid/ThumbView.h"
#include "ui/filter/FilterEntry.h"
#include "ui/filter/FilterSpec.h"
#include "ui/filter/ThumbFilter.h"
#include "common/EventWaits.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QMap>
#include <QScrollBar>
#include <QSemaphore>
#include <QTest>
#include <QTimeLine>
#include <QVector>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <random>
#include <thread>
#include <vector>

#include <jpeglib.h>

using namespace writertest;

namespace {

constexpr int kColumns = 4;
constexpr int kRows = 3;
constexpr int kPhotos = 240;

// A JPEG of kColumns × kRows blocks, block b white when bit b of `number` is
// set and black otherwise: 384 × 288, which its eighth, quarter and half
// divide.
constexpr int kBlock = 96;

QByteArray numberJpeg(int number)
{
    const int width = kColumns * kBlock, height = kRows * kBlock;
    std::vector<quint8> pixels(size_t(width) * size_t(height) * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int bit = (y / kBlock) * kColumns + x / kBlock;
            std::fill_n(pixels.begin() + (size_t(y) * size_t(width) + size_t(x)) * 3, 3, (number >> bit) & 1 ? 255 : 0);
        }
    }
    return testsupport::encodeJpeg(width, height, 3, JCS_RGB, pixels, 95);
}

// The number a picture spells, read at its blocks' centres; -1 for none.
int numberIn(const QImage& picture)
{
    if (picture.isNull())
        return -1;
    int number = 0;
    for (int bit = 0; bit < kColumns * kRows; ++bit) {
        const int x = int((bit % kColumns + 0.5) * picture.width() / kColumns);
        const int y = int((bit / kColumns + 0.5) * picture.height() / kRows);
        if (qGray(picture.pixel(x, y)) > 128)
            number |= 1 << bit;
    }
    return number;
}

QString photoName(int number)
{
    return QStringLiteral("n%1.jpg").arg(number, 4, 10, QLatin1Char('0'));
}

class ThumbViewLoadingTest : public WriterFixture
{
protected:
    void SetUp() override
    {
        WriterFixture::SetUp();
        openRootDatabase();
        DbManager::instance()->mount(m_catalog);
        Commander::instance()->clear();
        for (int i = 0; i < kPhotos; ++i) {
            const Version v = catalogued(photoName(i), numberJpeg(i));
            ASSERT_TRUE(v) << i;
            ASSERT_EQ(write(v), 0) << i;
            m_numberOf.insert(v->id(), i);
        }
    }
    void TearDown() override
    {
        Commander::instance()->clear();
        DbManager::instance()->unmount(m_catalog);
        WriterFixture::TearDown();
    }
    template <class Done>
    static bool spinUntil(Done done, int ms = 30000)
    {
        return testsupport::processEventsUntil(done, ms);
    }
    // A grid five cells wide and three high, bound to the folder and
    // settled.
    void bind(ThumbView& view)
    {
        view.setMode(ThumbView::Grid);
        view.resize(5 * 99 + 30, 3 * 99);
        view.show();
        QMetaObject::invokeMethod(&view, "zoomChanged", Q_ARG(int, 95));
        AssetPtr<NContainerAsset> query(new NContainerAsset);
        query->initialize(RefinementStrings(), QList<DbID>{imageFolder()->id()}, false);
        view.setContainer(query);
        ASSERT_TRUE(spinUntil([&] { return view.cellCount() == kPhotos && view.filter()->settled(); }));
        finishAnimation(view);
        ASSERT_EQ(view.columns(), 5u);
    }
    static void finishAnimation(ThumbView& view)
    {
        auto* timeLine = view.findChild<QTimeLine*>();
        if (timeLine && timeLine->state() == QTimeLine::Running) {
            timeLine->stop();
            QMetaObject::invokeMethod(&view, "animationComplete");
        }
    }
    // The bar moved and the viewport painted at once, as a scroll step
    // does, the look-ahead threads done with what it asked of them.
    static void scrollTo(ThumbView& view, int value)
    {
        view.verticalScrollBar()->setValue(value);
        view.viewport()->repaint();
        view.lookAhead()->waitIdle();
    }
    static void visibleRange(ThumbView& view, int& first, int& last)
    {
        first = view.indexAtPoint(view.visibleRect().topLeft());
        last = std::min(view.cellCount() - 1, view.indexAtPoint(view.visibleRect().bottomRight()));
    }
    // The photo number of the version of the entry at `index`; -1 for none.
    int numberAt(ThumbView& view, int index) const
    {
        return m_numberOf.value(view.entryOf(view.hidAt(index)).id, -1);
    }

    QHash<DbID, int> m_numberOf;
};

TEST_F(ThumbViewLoadingTest, CellsInSightOutrankCellsAheadWhichOutrankBackgroundWork)
{
    ThumbView view;
    bind(view);
    if (HasFatalFailure())
        return;
    const int background = std::max({ImportManager::kBasePriority, BackgroundRequestor::kBasePriority,
                                      PreviewRequestor::kBasePriority});
    QScrollBar* bar = view.verticalScrollBar();
    const int page = bar->pageStep();
    std::mt19937 random(151);
    // Down page by page, a jump, up page by page: each time the view moved
    // differently and the look-ahead thread made cells the other way.
    std::vector<int> values;
    for (int k = 1; k <= 4; ++k)
        values.push_back(k * page);
    values.push_back(bar->maximum() / 2);
    for (int k = 1; k <= 3; ++k)
        values.push_back(bar->maximum() / 2 - k * page);
    for (int k = 0; k < 4; ++k)
        values.push_back(int(random() % unsigned(bar->maximum())));
    for (int value : values) {
        scrollTo(view, value);
        int first = 0, last = 0;
        visibleRange(view, first, last);
        int lowestInSight = INT_MAX;
        int highestOutOfSight = 0;
        int placedOut = 0;
        for (int i = 0; i < view.cellCount(); ++i) {
            ThumbItem* cell = view.item(view.hidAt(i));
            if (!cell)
                continue;
            if (view.rectOfIndex(i).intersects(view.visibleRect())) {
                lowestInSight = std::min(lowestInSight, cell->basePriority());
            } else {
                highestOutOfSight = std::max(highestOutOfSight, cell->basePriority());
                ++placedOut;
            }
        }
        ASSERT_NE(lowestInSight, INT_MAX) << value;
        // The cells made ahead, nearest to sight first in either direction.
        int highestAhead = 0;
        int lowestAhead = INT_MAX;
        int made = 0;
        for (int d = 1; d < view.cellCount(); ++d) {
            for (int i : {last + d, first - d}) {
                if (i < 0 || i >= view.cellCount() || view.item(view.hidAt(i)))
                    continue;
                if (ThumbItem* cell = view.lookAhead()->madeCell(view.hidAt(i))) {
                    highestAhead = std::max(highestAhead, cell->basePriority());
                    lowestAhead = std::min(lowestAhead, cell->basePriority());
                    ++made;
                }
            }
        }
        ASSERT_GT(made, 0) << value;
        EXPECT_GT(lowestInSight, highestAhead) << "at " << value;
        EXPECT_GT(lowestAhead, background) << "at " << value;
        if (placedOut > 0) {
            EXPECT_GT(lowestInSight, highestOutOfSight) << "at " << value;
            EXPECT_GT(highestOutOfSight, background) << "at " << value;
        }
    }
}

TEST_F(ThumbViewLoadingTest, CellsMadeAheadHaveTheirPicturesBeforeTheyComeIntoSight)
{
    ThumbView view;
    bind(view);
    if (HasFatalFailure())
        return;
    const int page = view.verticalScrollBar()->pageStep();
    scrollTo(view, 2 * page);
    int first = 0, last = 0;
    visibleRange(view, first, last);
    const int span = last - first + 1;
    ASSERT_LT(last + 2 * span, kPhotos);
    // The second screen down is made ahead, outside the view and beyond the
    // margin the view places itself: its pictures come all the same, with
    // no paint or placement asking for them.
    const int ahead = last + span + 1;
    for (int i = ahead; i < ahead + span; ++i) {
        ASSERT_FALSE(view.item(view.hidAt(i))) << i;
        ASSERT_TRUE(view.lookAhead()->madeCell(view.hidAt(i))) << i;
    }
    const auto pictureOf = [&](int i) {
        ThumbItem* cell = view.lookAhead()->madeCell(view.hidAt(i));
        return cell ? cell->image() : QImage();
    };
    EXPECT_TRUE(spinUntil([&] {
        for (int i = ahead; i < ahead + span; ++i) {
            if (pictureOf(i).isNull())
                return false;
        }
        return true;
    })) << "the cells made ahead got their pictures";
    for (int i = ahead; i < ahead + span; ++i) {
        EXPECT_FALSE(view.item(view.hidAt(i))) << i << " is still outside the view";
        EXPECT_EQ(numberIn(pictureOf(i)), numberAt(view, i)) << i;
    }
    // The jump's first paint shows them.
    const double down = view.rectOfIndex(ahead).top() - view.rectOfIndex(first).top();
    scrollTo(view, view.verticalScrollBar()->value() + int(down));
    visibleRange(view, first, last);
    int shown = 0;
    int inSight = 0;
    for (int i = first; i <= last; ++i) {
        ThumbItem* cell = view.item(view.hidAt(i));
        if (!view.rectOfIndex(i).intersects(view.visibleRect()))
            continue;
        ++inSight;
        shown += cell && cell->lastPaintShowedPicture() ? 1 : 0;
    }
    EXPECT_GE(inSight, 10);
    EXPECT_GE(shown, inSight - 5) << "of " << inSight << " cells in sight, " << shown
                                  << " came with their pictures";
}

// A view that calls `painted` at the end of each of its viewport's paints,
// before anything the paint posted runs.
class PaintWatchedView : public ThumbView
{
public:
    std::function<void()> painted;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        ThumbView::paintEvent(event);
        if (painted)
            painted();
    }
};

// A folder just opened fades in the cells of its whole look-ahead area: the
// pictures and values of those out of sight are asked for only once a paint
// has drawn every cell in sight with its picture, and then they all come,
// with the fade still held at its middle.
TEST_F(ThumbViewLoadingTest, AFolderJustOpenedServesTheCellsOutOfSightOnlyOnceThoseInSightAreDrawn)
{
    PaintWatchedView view;
    view.setMode(ThumbView::Grid);
    view.resize(5 * 99 + 30, 3 * 99);
    view.show();
    QMetaObject::invokeMethod(&view, "zoomChanged", Q_ARG(int, 95));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QCoreApplication::processEvents();
    // Held once it starts, so that no end of the fade lets the cells out of
    // sight go.
    const std::shared_ptr<bool> startedFlag = gridtest::holdFadeAtItsStart(view);
    ASSERT_TRUE(startedFlag);
    const bool& started = *startedFlag;
    // At the first paint that drew every cell in sight with its picture:
    // the cells in sight and the cells out of sight (placed by the fade, or
    // made ahead) whose pictures had been asked for, or whose values had
    // been read, by then.
    bool drawn = false;
    int inSight = 0, askedInSight = 0, placedOutOfSight = 0;
    QVector<int> askedOutOfSight, readOutOfSight;
    view.painted = [&] {
        if (drawn || !started || view.cellCount() != kPhotos)
            return;
        const QMap<HID, bool> exposure = view.thumbAsset()->exposureMap();
        int seen = 0, asked = 0, placedOut = 0;
        QVector<int> early, read;
        for (int i = 0; i < view.cellCount(); ++i) {
            const HID hid = view.hidAt(i);
            ThumbItem* cell = view.item(hid);
            if (exposure.value(hid, false)) {
                if (!cell || cell->lastPaintPictureOpacity() <= 0)
                    return;
                ++seen;
                asked += cell->hasThumb() ? 1 : 0;
                continue;
            }
            placedOut += cell ? 1 : 0;
            if (!cell)
                cell = view.lookAhead()->madeCell(hid);
            if (cell && cell->hasThumb())
                early.append(i);
            if (cell && cell->hasSettings())
                read.append(i);
        }
        if (seen == 0)
            return;
        drawn = true;
        inSight = seen;
        askedInSight = asked;
        placedOutOfSight = placedOut;
        askedOutOfSight = early;
        readOutOfSight = read;
    };
    AssetPtr<NContainerAsset> query(new NContainerAsset);
    query->initialize(RefinementStrings(), QList<DbID>{imageFolder()->id()}, false);
    view.setContainer(query);
    ASSERT_TRUE(spinUntil([&] { return started && view.cellCount() == kPhotos && view.filter()->settled(); }));
    // The fade's middle: the cells draw their pictures at half opacity.
    QMetaObject::invokeMethod(&view, "setStep", Q_ARG(qreal, 0.5));
    ASSERT_TRUE(spinUntil([&] { return drawn; })) << "every cell in sight drew its picture";
    EXPECT_GE(inSight, 15);
    EXPECT_EQ(askedInSight, inSight);
    ASSERT_GT(placedOutOfSight, 0) << "the fade placed cells out of sight";
    EXPECT_TRUE(askedOutOfSight.isEmpty())
        << askedOutOfSight.size() << " cells out of sight asked first, the first at " << askedOutOfSight.value(0);
    EXPECT_TRUE(readOutOfSight.isEmpty())
        << readOutOfSight.size() << " cells out of sight read first, the first at " << readOutOfSight.value(0);
    // The look-ahead is only put off: the cells the fade placed out of
    // sight get their own pictures and values while it is still held.
    const auto placedPictured = [&] {
        for (int i = 0; i < view.cellCount(); ++i) {
            ThumbItem* cell = view.item(view.hidAt(i));
            if (cell && (cell->image().isNull() || !cell->hasSettings()))
                return false;
        }
        return true;
    };
    EXPECT_TRUE(spinUntil(placedPictured));
    EXPECT_EQ(view.findChild<QTimeLine*>()->state(), QTimeLine::NotRunning);
    for (int i = 0; i < view.cellCount(); ++i) {
        if (ThumbItem* cell = view.item(view.hidAt(i))) {
            EXPECT_EQ(numberIn(cell->image()), numberAt(view, i)) << i;
        }
    }
    QMetaObject::invokeMethod(&view, "animationComplete");
}

TEST_F(ThumbViewLoadingTest, EveryCellShowsItsOwnPictureWhereverTheViewJumpsSeeded)
{
    ThumbView view;
    bind(view);
    if (HasFatalFailure())
        return;
    QScrollBar* bar = view.verticalScrollBar();
    const int page = bar->pageStep();
    for (unsigned seed = 1; seed <= 3; ++seed) {
        std::mt19937 random(seed);
        // Bursts of page steps and jumps with no pause, then a settle: the
        // pictures of cells that came and went meanwhile must not land on
        // the cells that took their places.
        for (int burst = 0; burst < 4; ++burst) {
            for (int step = 0; step < 6; ++step) {
                const int move = int(random() % 5);
                int value = move == 0 ? int(random() % unsigned(bar->maximum() + 1))
                                      : bar->value() + (move <= 2 ? 1 : -1) * page * int(1 + random() % 2);
                value = std::max(bar->minimum(), std::min(bar->maximum(), value));
                bar->setValue(value);
                view.viewport()->repaint();
                if (random() % 2)
                    QCoreApplication::processEvents();
            }
            int first = 0, last = 0;
            const auto allShown = [&] {
                view.viewport()->repaint();
                visibleRange(view, first, last);
                for (int i = first; i <= last; ++i) {
                    ThumbItem* cell = view.item(view.hidAt(i));
                    if (view.rectOfIndex(i).intersects(view.visibleRect())
                        && (!cell || !cell->lastPaintShowedPicture()))
                        return false;
                }
                return true;
            };
            ASSERT_TRUE(spinUntil(allShown)) << "seed " << seed << " burst " << burst;
            for (int i = first; i <= last; ++i) {
                ThumbItem* cell = view.item(view.hidAt(i));
                if (!view.rectOfIndex(i).intersects(view.visibleRect()))
                    continue;
                ASSERT_TRUE(cell->version());
                EXPECT_EQ(cell->version()->id(), view.entryOf(view.hidAt(i)).id) << i;
                EXPECT_EQ(numberIn(cell->image()), numberAt(view, i))
                    << "cell " << i << ", seed " << seed << ", burst " << burst;
            }
        }
    }
}

// While another thread holds the catalog in a write (an import's batch),
// the cells that come into sight are made without reading their versions
// on the GUI thread: scroll jumps, order changes, filters and selection
// changes go on in a seeded order while the writer holds, and none of them
// waits for it. Once it lets go, every cell has its own entry's version and
// picture, in the order and with the selection the changes asked for.
TEST_F(ThumbViewLoadingTest, CellsMadeWhileTheCatalogIsWrittenTakeTheirVersionsOnceReadSeeded)
{
    ThumbView view;
    bind(view);
    if (HasFatalFailure())
        return;
    QScrollBar* bar = view.verticalScrollBar();
    const DbID heldVersion = m_numberOf.key(0);
    // The versions' names, which the view's order (by name) follows.
    QHash<quint64, QString> names;
    {
        BSqlQuery query(m_catalog, false);
        ASSERT_TRUE(query.exec(QStringLiteral("select id, name from Version")));
        while (query.next())
            names.insert(query.value(0).toULongLong(), query.value(1).toString());
    }
    ASSERT_EQ(names.size(), kPhotos);
    for (unsigned seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 random(seed);
        QSemaphore locked;
        QSemaphore release;
        std::atomic<bool> released{false};
        std::thread writer([&] {
            BSqlTransaction transaction(m_catalog, true);
            transaction.transaction();
            BSqlQuery update(m_catalog, true);
            update.prepare(QStringLiteral("update Version set rating = rating where id = ?"));
            update.addBindValue(qint64(heldVersion.row()));
            const bool ok = update.exec();
            locked.release();
            // A placement that waits for this writer waits a minute at most.
            release.tryAcquire(1, 60000);
            released = true;
            EXPECT_TRUE(ok && transaction.commit());
        });
        locked.acquire();
        bool descending = false;
        int leastRating = 0;
        for (int step = 0; step < 8; ++step) {
            switch (random() % 4) {
            case 0:
                descending = !descending;
                view.filter()->setOrders(descending ? ThumbFilter::Descending : ThumbFilter::Ascending);
                break;
            case 1:
                // Every photo is unrated: a least rating above none shows
                // nothing, and none shows them all again.
                leastRating = leastRating == 0 ? 1 : 0;
                {
                    FilterSpec spec;
                    spec.setFlagWord(leastRating == 0 ? FilterSpec::kNoCondition
                                                      : (0x3e << 1 | 0x3f << 7 | 7 << 13));
                    view.filter()->setFilterSpec(spec);
                }
                break;
            case 2: {
                SelectionList* selection = view.selection();
                selection->beginChange();
                for (int k = 0; k < 6 && view.cellCount() > 0; ++k) {
                    const HID hid = view.hidAt(int(random() % unsigned(view.cellCount())));
                    const FilterEntry entry = view.entryOf(hid);
                    if (selection->contains(hid))
                        selection->removeItem(hid);
                    else
                        selection->addItem(SelectionRecord(hid, entry.parentId, entry.id));
                }
                selection->endChange();
                break;
            }
            default:
                break;
            }
            for (int jump = 0; jump < 3; ++jump) {
                bar->setValue(int(random() % unsigned(bar->maximum() + 1)));
                view.viewport()->repaint();
                QCoreApplication::processEvents();
            }
        }
        EXPECT_FALSE(released.load()) << "a step waited for the writer";
        release.release();
        writer.join();

        if (leastRating != 0) {
            FilterSpec spec;
            spec.setFlagWord(FilterSpec::kNoCondition);
            view.filter()->setFilterSpec(spec);
        }
        ASSERT_TRUE(spinUntil([&] { return view.cellCount() == kPhotos && view.filter()->settled(); }));
        finishAnimation(view);
        int first = 0, last = 0;
        const auto allShown = [&] {
            view.viewport()->repaint();
            view.lookAhead()->waitIdle();
            visibleRange(view, first, last);
            for (int i = first; i <= last; ++i) {
                ThumbItem* cell = view.item(view.hidAt(i));
                if (view.rectOfIndex(i).intersects(view.visibleRect()) && (!cell || !cell->lastPaintShowedPicture()))
                    return false;
            }
            return true;
        };
        if (!spinUntil(allShown)) {
            for (int i = first; i <= last; ++i) {
                ThumbItem* cell = view.item(view.hidAt(i));
                ADD_FAILURE() << "cell " << i << (cell ? "" : " has no item")
                              << (cell && !cell->version() ? " has no version" : "")
                              << (cell && cell->image().isNull() ? " has no picture" : "")
                              << (cell && !cell->lastPaintShowedPicture() ? " was not painted with it" : "");
            }
            return;
        }
        // A cell placed within a second of the write took the version the
        // look-ahead held, or none, and is given its own by the checking
        // thread's read.
        EXPECT_TRUE(spinUntil([&] {
            view.lookAhead()->waitIdle();
            for (int i = 0; i < view.cellCount(); ++i) {
                ThumbItem* cell = view.item(view.hidAt(i));
                if (cell && !cell->version())
                    return false;
            }
            return true;
        }));
        for (int i = 0; i < view.cellCount(); ++i) {
            if (i > 0) {
                const QString before = names.value(view.entryOf(view.hidAt(i - 1)).id.row());
                const QString here = names.value(view.entryOf(view.hidAt(i)).id.row());
                EXPECT_TRUE(descending ? before > here : before < here) << "order at " << i;
            }
            ThumbItem* cell = view.item(view.hidAt(i));
            if (!cell)
                continue;
            ASSERT_TRUE(cell->version()) << "cell " << i;
            EXPECT_EQ(cell->version()->id(), view.entryOf(view.hidAt(i)).id) << "cell " << i;
            EXPECT_EQ(cell->isSelected(), view.selection()->contains(view.hidAt(i))) << "cell " << i;
            if (view.rectOfIndex(i).intersects(view.visibleRect())) {
                EXPECT_EQ(numberIn(cell->image()), numberAt(view, i)) << "cell " << i;
            }
        }
        if (HasFailure())
            return;
    }
}

TEST_F(ThumbViewLoadingTest, AStoredThumbnailIsDecodedAtItsCellsSizeAndAgainWhenTheCellGrows)
{
    ThumbView view;
    bind(view);
    if (HasFatalFailure())
        return;
    const auto pictureSize = [&](int box) {
        // Every cell in sight shows its own picture, decoded at the fraction
        // of 384 × 288 that covers the shown size, and no smaller.
        QSize seen;
        const bool shown = spinUntil([&] {
            view.viewport()->repaint();
            for (int i = 0; i < view.cellCount(); ++i) {
                if (!view.rectOfIndex(i).intersects(view.visibleRect()))
                    continue;
                ThumbItem* cell = view.item(view.hidAt(i));
                if (!cell || !cell->lastPaintShowedPicture())
                    return false;
                const QSize size = cell->image().size();
                // Across the zoom, a cell may show its earlier picture.
                if (size.width() < box * 96 / 100)
                    return false;
                if (numberIn(cell->image()) != numberAt(view, i))
                    return false;
                seen = size;
            }
            return true;
        });
        EXPECT_TRUE(shown) << "box " << box;
        return seen;
    };
    // A box of 95 shows 95 × 71: a quarter covers it.
    EXPECT_EQ(pictureSize(95), QSize(96, 72));
    // At a box of 180 (180 × 135) the quarter is too small: a half.
    QMetaObject::invokeMethod(&view, "zoomChanged", Q_ARG(int, 180));
    finishAnimation(view);
    EXPECT_EQ(pictureSize(180), QSize(192, 144));
}

} // namespace
