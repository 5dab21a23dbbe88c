// The thumbnail view over generated catalogs: stored mode and size, the
// screen order with its stack gaps, grid and strip geometry, cells created
// for the look-ahead range and placed at their cells, clicks as undoable
// selection steps through the program's command hub, the animation stepped
// by hand, the pane's size choosing grid or strip, and the image count.
#include "../../filter/FilterFixture.h"

#include "GridWindowPixels.h"
#include "UiTestSupport.h"

#include "TaskTestSupport.h"

#include "common/EventWaits.h"
#include "common/TestSupport.h"

#include "catalog/engine/DbManager.h"
#include "commands/selection/Commander.h"
#include "commands/selection/SelectionList.h"
#include "commands/undo/BUndoCommand.h"
#include "library/containers/NContainerAsset.h"
#include "ui/filter/ThumbFilter.h"
#include "core/state/Globals.h"
#include "tasks/assets/AssetHub.h"
#include "tasks/store/AssetManager.h"
#include "tasks/memory/ItemSizeTable.h"
#include "tasks/memory/MemoryManager.h"
#include "ui/base/ZandrelStyle.h"
#include "ui/browser/grid/CImageCountWidget.h"
#include "ui/browser/grid/StackItem.h"
#include "ui/browser/grid/ThumbDataAsset.h"
#include "ui/browser/grid/ThumbController.h"
#include "ui/browser/grid/ThumbItem.h"
#include "ui/browser/grid/ThumbLookAhead.h"
#include "ui/browser/grid/ThumbThumbAsset.h"
#include "ui/browser/grid/ThumbView.h"
#include "ui/widgets/PosEditableSplitter.h"
#include "ui/frame/TarvelMainWindow.h"
#include "ui/frame/TarvelMenuBar.h"
#include "ui/frame/UberWindow.h"

#include <QCoreApplication>
#include <QApplication>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QThread>
#include <QMenu>
#include <QDrag>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QAction>
#include <QSlider>
#include <QSplitter>
#include <QStandardPaths>
#include <QTest>
#include <QTimeLine>
#include <QToolBar>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <mutex>
#include <sqlite3.h>
#include <thread>

using namespace browsertest;

namespace {

VersionFields viewFields(const QString& name, int rating = 0)
{
    VersionFields f;
    f.name = name;
    f.sortdate = QStringLiteral("2020-01-01 00:00:00.000");
    f.rating = rating;
    return f;
}

class ThumbViewTest : public FilterTest
{
protected:
    void SetUp() override
    {
        FilterTest::SetUp();
        // The view's workers come from the memory manager's allocators.
        MemoryManager::instance();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.filePath(QStringLiteral("config")));
        m_savedGlobals = globals;
        m_globals = std::make_unique<Globals>();
        globals = m_globals.get();
        // The shipped badge pictures, so that cells draw their badges
        // whatever other tests left beside the test program.
        globals->systemHome = testsupport::sourceDir() + QStringLiteral("/resources");
        Commander::instance()->clear();
    }
    void TearDown() override
    {
        Commander::instance()->clear();
        globals = m_savedGlobals;
        m_globals.reset();
        FilterTest::TearDown();
    }

    // A shown view of `query` in `mode`, its viewport `width` × `height`,
    // settled and not animating.
    std::unique_ptr<ThumbView> showView(const Query& query, ThumbView::Mode mode, int width, int height,
                                        QWidget* parent = nullptr)
    {
        auto view = std::make_unique<ThumbView>(parent);
        view->setMode(mode);
        view->resize(width + view->verticalScrollBar()->sizeHint().width(), height);
        view->show();
        QCoreApplication::processEvents();
        view->setContainer(query);
        settleView(*view);
        return view;
    }
    // A shown view of 240 versions of one new catalog's folder (names four
    // apart, for batches to land between them), five grid columns by three
    // rows; with `ratings`, each rated at random.
    std::unique_ptr<ThumbView> spacedNamesGrid(BrowserCatalog& c, std::mt19937* ratings)
    {
        QList<VersionFields> fields;
        for (int i = 0; i < 240; ++i)
            fields.append(viewFields(QStringLiteral("v%1").arg(i * 4, 4, 10, QLatin1Char('0')),
                                     ratings ? int((*ratings)() % 6) : 0));
        c.addVersions(fields);
        return showView(folderQuery({c.folder}), ThumbView::Grid, 5 * 99 + 10, 3 * 99);
    }
    // A batch of 1-12 new versions named to land together at a random place
    // among those of spacedNamesGrid(); with `ratings`, each rated at random.
    QList<QPair<HID, DbID>> addSpacedBatch(BrowserCatalog& c, std::mt19937& random, int& made, bool ratings)
    {
        QList<QPair<HID, DbID>> batch;
        const int count = 1 + int(random() % 12);
        const int at = int(random() % 1000);
        for (int k = 0; k < count; ++k) {
            const QString name = QStringLiteral("v%1n%2").arg(at, 4, 10, QLatin1Char('0')).arg(made++);
            const GeneratedEntry added = c.addVersion(viewFields(name, ratings ? int(random() % 6) : 0));
            batch.append(qMakePair(added.entry, added.version));
        }
        return batch;
    }
    // A shown 600 × 400 grid of one new catalog's versions of these names;
    // their entries in `h`.
    std::unique_ptr<ThumbView> gridOf(std::initializer_list<const char*> names, QList<HID>& h)
    {
        BrowserCatalog& c = newCatalog();
        for (const char* name : names)
            h.append(c.addVersion(viewFields(QLatin1String(name))).entry);
        return showView(folderQuery({c.folder}), ThumbView::Grid, 600, 400);
    }
    void settleView(ThumbView& view)
    {
        settle(view.container(), *view.filter());
        finishAnimation(view);
        QCoreApplication::processEvents();
    }
    static void finishAnimation(ThumbView& view)
    {
        auto* timeLine = view.findChild<QTimeLine*>();
        if (timeLine && timeLine->state() == QTimeLine::Running) {
            timeLine->stop();
            QMetaObject::invokeMethod(&view, "animationComplete");
        }
    }
    static QStringList cells(const ThumbView& view)
    {
        QStringList out;
        for (const HID& hid : view.order())
            out.append(hid == HID() ? QStringLiteral("-") : QString::number(hid.handle()));
        return out;
    }
    // Items exist exactly for the non-empty cells of the look-ahead range,
    // each at its cell; selected and hot as the list says.
    static void expectItemsMatchCells(ThumbView& view)
    {
        // The look-ahead cells come 100 ms after the visible ones.
        tasktest::waitUntil([&] {
            QCoreApplication::processEvents();
            return itemsMatchCells(view);
        });
        itemsMatchCells(view, true);
    }
    static bool itemsMatchCells(ThumbView& view, bool report = false)
    {
        // The range runs from the cell at the look-ahead area's top-left
        // corner to the one at its bottom-right corner.
        const QRectF area = view.lookAheadRect();
        int first = 0;
        int last = 0;
        if (view.mode() == ThumbView::Grid) {
            const double pitch = view.thumbIndex() + 4;
            auto at = [&](double x, double y) { return int(view.columns()) * int((y - 2) / pitch) + int((x - 2) / pitch); };
            first = at(area.left(), area.top());
            last = at(area.right(), area.bottom());
        } else {
            first = view.indexAtPoint(area.topLeft());
            last = view.indexAtPoint(area.bottomRight());
        }
        QSet<HID> expected;
        for (int i = std::max(0, first); i <= std::min(last, view.cellCount() - 1); ++i) {
            if (view.hidAt(i) != HID())
                expected.insert(view.hidAt(i));
        }
        QSet<HID> actual;
        for (QGraphicsItem* item : view.scene()->items()) {
            auto* cell = dynamic_cast<ThumbItem*>(item);
            if (!cell)
                continue;
            actual.insert(cell->hid());
            const bool placed = cell->pos() == view.rectOf(cell->hid()).topLeft();
            const bool selected = cell->isSelected() == view.selection()->contains(cell->hid());
            const bool hot = cell->isHot() == (view.selection()->hot() == cell->hid());
            if (!report && !(placed && selected && hot))
                return false;
            EXPECT_TRUE(placed) << cell->hid().handle();
            EXPECT_TRUE(selected) << cell->hid().handle();
            EXPECT_TRUE(hot) << cell->hid().handle();
        }
        if (report) {
            EXPECT_EQ(actual, expected);
        }
        return actual == expected;
    }

    // One seeded run of the random changes on a catalog of its own.
    void randomChangesKeepItemsInStep(unsigned seed);

    Globals* m_savedGlobals = nullptr;
    std::unique_ptr<Globals> m_globals;
};

TEST_F(ThumbViewTest, StoredModeAndSizeAreReadAndClamped)
{
    {
        ThumbView view;
        EXPECT_EQ(view.mode(), ThumbView::HorizontalStrip);
        EXPECT_EQ(view.thumbIndex(), 95) << "the default 14 is raised to the range";
    }
    for (const auto& c : {std::make_pair(600, 500), std::make_pair(50, 95), std::make_pair(173, 173)}) {
        globals->settings.setValue(QStringLiteral("/Browser/thumbIndex"), c.first);
        ThumbView view;
        EXPECT_EQ(view.thumbIndex(), c.second) << c.first;
        EXPECT_EQ(view.controller()->size(), QSize(c.second, c.second));
    }

    globals->settings.setValue(QStringLiteral("/Browser/ThumbViewMode"), int(ThumbView::VerticalStrip));
    ThumbView view;
    EXPECT_EQ(view.mode(), ThumbView::VerticalStrip);
    globals->settings.remove(QStringLiteral("/Browser/ThumbViewMode"));
    view.setMode(ThumbView::VerticalStrip);
    EXPECT_FALSE(globals->settings.contains(QStringLiteral("/Browser/ThumbViewMode"))) << "no change, no write";

    // Toggle twice, restore: back to the mode before the second toggle.
    view.setModeToggle(ThumbView::Grid, false);
    view.setModeToggle(ThumbView::HorizontalStrip, false);
    view.setModeToggle(ThumbView::Grid, true);
    EXPECT_EQ(view.mode(), ThumbView::Grid);
    view.setMode(ThumbView::VerticalStrip);
    view.setModeToggle(ThumbView::Grid, true);
    EXPECT_EQ(view.mode(), ThumbView::VerticalStrip) << "nothing remembered any more";
    EXPECT_EQ(globals->settings.value(QStringLiteral("/Browser/ThumbViewMode")).toInt(), 2);
}

TEST_F(ThumbViewTest, OpenStacksStartOnANewRowOnlyWhenTheyDoNotFit)
{
    BrowserCatalog& c = newCatalog();
    QList<GeneratedEntry> loose;
    for (const char* name : {"a", "b", "c"})
        loose.append(c.addVersion(viewFields(QLatin1String(name))));
    const DbID open3 = c.addStack(true, 0);
    for (const char* name : {"d1", "d2", "d3"})
        c.addVersion(viewFields(QLatin1String(name)), open3);
    const DbID closed = c.addStack(false, 0);
    const GeneratedEntry closedTop = c.addVersion(viewFields(QStringLiteral("e1")), closed);
    c.addVersion(viewFields(QStringLiteral("e2")), closed);
    // 5 columns of 95 + 4.
    auto view = showView(folderQuery({c.folder}), ThumbView::Grid, 5 * 99 + 10, 600);
    ASSERT_EQ(view->columns(), 5u);
    const QStringList shown = cells(*view);
    ASSERT_EQ(shown.size(), 3 + 2 + 3 + 1) << shown.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(shown.mid(3, 2), QStringList({"-", "-"})) << "two gaps put the open stack on the second row";
    EXPECT_EQ(shown.at(8), QString::number(closedTop.entry.handle())) << "a closed stack shows its first member";
    EXPECT_EQ(view->rectOfIndex(5), QRectF(2, 99 + 2, 95, 95));
    EXPECT_EQ(view->rectOfIndex(4), QRectF(4 * 99 + 2, 2, 95, 95));
    for (int i = 0; i < shown.size(); ++i) {
        if (shown.at(i) != QLatin1String("-")) {
            EXPECT_EQ(view->indexAtPoint(view->rectOfIndex(i).center()), i);
        }
    }

    // Cell items: the closed stack's top counts its members, others 0; a
    // stack item for each stack with items.
    ThumbItem* top = view->item(closedTop.entry);
    ASSERT_TRUE(top);
    EXPECT_EQ(top->stackCount(), 2u);
    EXPECT_EQ(view->item(loose.first().entry)->stackCount(), 0u);
    EXPECT_EQ(view->stackItems().keys(), QList<DbID>({open3, closed}));
    EXPECT_EQ(view->stackItems().value(closed)->hids().size(), 2);
    EXPECT_TRUE(view->stackItems().value(open3)->expanded());
    expectItemsMatchCells(*view);

    // Four columns: 3 + 3 does not fit in the first row either; with six
    // columns it does and no gap is made.
    view->resize(6 * 99 + 10 + view->verticalScrollBar()->sizeHint().width(), 600);
    settleView(*view);
    ASSERT_EQ(view->columns(), 6u);
    EXPECT_FALSE(cells(*view).contains(QStringLiteral("-"))) << cells(*view).join(QLatin1Char(' ')).toStdString();
    expectItemsMatchCells(*view);

    // Narrower than one cell pitch: still one column.
    view->resize(60 + view->verticalScrollBar()->sizeHint().width(), 600);
    settleView(*view);
    view->setMode(ThumbView::Grid);
    settleView(*view);
    EXPECT_GE(view->columns(), 1u);
}

TEST_F(ThumbViewTest, StripCellsAccumulateAndARefreshedCellShiftsTheRestOnce)
{
    BrowserCatalog& c = newCatalog();
    QList<GeneratedEntry> entries;
    for (int i = 0; i < 6; ++i)
        entries.append(c.addVersion(viewFields(QStringLiteral("s%1").arg(i))));
    ItemSizeTable& sizes = AssetManager::instance()->itemSizeTable();
    const QSize images[] = {{300, 200}, {200, 200}, {200, 300}, {300, 200}, {300, 200}, {300, 200}};
    const Query query = folderQuery({c.folder});
    auto view = showView(query, ThumbView::HorizontalStrip, 900, 110);
    for (int i = 0; i < 6; ++i)
        sizes.set(entries.at(i).entry, {unsigned(images[i].width()), unsigned(images[i].height()), true});
    view->setContainer(query); // a new binding forgets the computed places
    settleView(*view);
    ASSERT_EQ(view->cellCount(), 6);
    // Height 95: 142 wide, 95 wide, then a tall image at the minimum width
    // of 70 (badges must fit).
    EXPECT_EQ(view->rectOfIndex(0), QRectF(2, 2, 142, 95));
    EXPECT_EQ(view->rectOfIndex(1), QRectF(148, 2, 95, 95));
    EXPECT_EQ(view->rectOfIndex(2).x(), 148 + 95 + 4);
    EXPECT_EQ(view->columns(), std::numeric_limits<unsigned>::max());

    int placeEvents = 0;
    struct Counter : QObject
    {
        int* count;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == PlaceEvent::eventType())
                ++*count;
            return false;
        }
    } counter;
    counter.count = &placeEvents;
    view->installEventFilter(&counter);
    // The first cell's image turns out three times as wide as high, the
    // second's square as known: only the first moves the others.
    ThumbItem* first = view->item(entries.at(0).entry);
    ThumbItem* second = view->item(entries.at(1).entry);
    ASSERT_TRUE(first && second);
    first->setImage(QImage(600, 200, QImage::Format_RGB32));
    second->setImage(QImage(200, 200, QImage::Format_RGB32));
    EXPECT_EQ(view->rectOfIndex(0), QRectF(2, 2, 285, 95));
    EXPECT_EQ(view->rectOfIndex(1).x(), 2 + 285 + 4);
    EXPECT_EQ(view->rectOfIndex(5).x(), 2 + 285 + 4 + 95 + 4 + 70 + 4 + 142 + 4 + 142 + 4);
    ItemSizeTable::ItemSize stored;
    ASSERT_TRUE(sizes.get(entries.at(0).entry, &stored));
    EXPECT_EQ(stored.width, 600u);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(placeEvents, 1) << "one placement for both refreshes";
    EXPECT_EQ(second->pos().x(), 2 + 285 + 4) << "the placement moved the cell";
    view->removeEventFilter(&counter);
}

// A strip cell's place is the cell's own size whatever came before: no
// picture known (the box), a picture that came and went, and a size
// changed while the grid showed. Each place starts where the one before
// ends, and each cell stands on its place.
TEST_F(ThumbViewTest, StripPlacesAreTheCellsOwnThroughPicturesModesAndSizes)
{
    BrowserCatalog& c = newCatalog();
    for (int i = 0; i < 6; ++i)
        c.addVersion(viewFields(QStringLiteral("p%1").arg(i)));
    auto view = showView(folderQuery({c.folder}), ThumbView::HorizontalStrip, 900, 110);
    ASSERT_EQ(view->mode(), ThumbView::HorizontalStrip);
    auto cellOf = [&](int index) { return view->item(view->hidAt(index)); };
    const struct
    {
        const char* what;
        std::function<void()> change;
    } steps[] = {
        {"no picture known", [] {}},
        {"a wide picture", [&] { cellOf(1)->setImage(QImage(600, 200, QImage::Format_RGB32)); }},
        {"the picture gone", [&] { cellOf(1)->setImage(QImage()); }},
        {"a size changed in the grid",
         [&] {
             view->setMode(ThumbView::Grid);
             settleView(*view);
             QMetaObject::invokeMethod(view.get(), "zoomChanged", Q_ARG(int, 120));
             settleView(*view);
             view->setMode(ThumbView::HorizontalStrip);
         }},
        {"a tall picture", [&] { cellOf(0)->setImage(QImage(200, 300, QImage::Format_RGB32)); }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        QCoreApplication::processEvents();
        settleView(*view);
        ASSERT_EQ(view->cellCount(), 6);
        ASSERT_TRUE(cellOf(0)) << "the first cell is in sight";
        for (int i = 0; i < view->cellCount(); ++i) {
            const QRectF place = view->rectOfIndex(i);
            if (i > 0) {
                EXPECT_EQ(place.x(), view->rectOfIndex(i - 1).right() + 4) << i;
            }
            if (ThumbItem* cell = cellOf(i)) {
                EXPECT_EQ(cell->pos(), place.topLeft()) << i;
                EXPECT_EQ(cell->cellRect().size(), place.size()) << i;
            }
        }
    }
}

TEST_F(ThumbViewTest, StripBisectionFindsTheCellAWalkFinds)
{
    BrowserCatalog& c = newCatalog();
    QList<VersionFields> fields;
    for (int i = 0; i < 300; ++i)
        fields.append(viewFields(QStringLiteral("v%1").arg(i, 4, 10, QLatin1Char('0'))));
    const QList<GeneratedEntry> entries = c.addVersions(fields);
    std::mt19937 random(20261219);
    ItemSizeTable& sizes = AssetManager::instance()->itemSizeTable();
    for (const GeneratedEntry& e : entries)
        sizes.set(e.entry, {unsigned(50 + random() % 900), unsigned(50 + random() % 900), random() % 2 == 0});
    for (ThumbView::Mode mode : {ThumbView::HorizontalStrip, ThumbView::VerticalStrip}) {
        SCOPED_TRACE(int(mode));
        // Only one row or column fits: the pane stays a strip.
        auto view = showView(folderQuery({c.folder}), mode, mode == ThumbView::HorizontalStrip ? 800 : 100,
                             mode == ThumbView::HorizontalStrip ? 110 : 800);
        ASSERT_EQ(view->mode(), mode);
        ASSERT_EQ(view->cellCount(), 300);
        const bool vertical = mode == ThumbView::VerticalStrip;
        const double end = vertical ? view->rectOfIndex(299).bottom() : view->rectOfIndex(299).right();
        for (int k = 0; k < 400; ++k) {
            const double along = std::uniform_real_distribution<double>(-10, end + 50)(random);
            const QPointF point = vertical ? QPointF(20, along) : QPointF(along, 20);
            int walked = 299;
            for (int i = 0; i < 300; ++i) {
                const QRectF r = view->rectOfIndex(i);
                if (vertical ? point.y() < r.bottom() : point.x() < r.right()) {
                    walked = i;
                    break;
                }
            }
            ASSERT_EQ(view->indexAtPoint(point), walked) << along;
        }
    }
}

// A container whose listing ended before the view bound it, its notice of
// the entries still on the way, gives the filter both the container's
// result and that notice of the same entries: each must count once, in the
// same cells as a binding that heard of them only once.
TEST_F(ThumbViewTest, AListingThatEndsBeforeTheFilterRegistersGivesTheSameCells)
{
    BrowserCatalog& c = newCatalog();
    for (const char* name : {"d", "a", "c", "b", "e"})
        c.addVersion(viewFields(QLatin1String(name)));
    const DbID stack = c.addStack(true, 0);
    for (const char* name : {"b1", "b0"})
        c.addVersion(viewFields(QLatin1String(name)), stack);
    auto reference = showView(folderQuery({c.folder}), ThumbView::Grid, 600, 400);
    ASSERT_EQ(reference->cellCount(), 7);

    const Query listed = folderQuery({c.folder});
    listed->waitRedispatch()->unlock();
    // No events run while the listing ends: its notice stays in the hub.
    QElapsedTimer clock;
    clock.start();
    while (!(listed->valid() && !listed->isQueued()) && clock.elapsed() < 10000)
        QThread::msleep(1);
    ASSERT_TRUE(listed->valid());
    ASSERT_TRUE(AssetHub::instance()->hasPending()) << "the notice has not come yet";
    ASSERT_EQ(listed->children(), reference->container()->children());

    auto view = showView(listed, ThumbView::Grid, 600, 400);
    EXPECT_EQ(cells(*view), cells(*reference));
    EXPECT_EQ(output(*view->filter()), output(*reference->filter()));
    expectSameAsRecomputed(listed, *view->filter());
    expectItemsMatchCells(*view);
}

TEST_F(ThumbViewTest, ScreenOrderPutsShownRecordsFirst)
{
    BrowserCatalog& c = newCatalog();
    const GeneratedEntry a = c.addVersion(viewFields(QStringLiteral("a")));
    const GeneratedEntry b = c.addVersion(viewFields(QStringLiteral("b")));
    auto view = showView(folderQuery({c.folder}), ThumbView::Grid, 500, 400);
    const SelectionRecord gone1(HID(c.index, 999991), c.folder, DbID(c.index, 1));
    const SelectionRecord gone2(HID(c.index, 999992), c.folder, DbID(c.index, 2));
    const SelectionRecord shownB(b.entry, b.holder, b.version);
    const SelectionRecord shownA(a.entry, a.holder, a.version);
    const QList<SelectionRecord> ordered = view->screenOrder({gone1, shownB, gone2, shownA});
    ASSERT_EQ(ordered.size(), 4);
    EXPECT_EQ(ordered.at(0).hid, a.entry);
    EXPECT_EQ(ordered.at(1).hid, b.entry);
    EXPECT_EQ(ordered.at(2).hid, gone1.hid);
    EXPECT_EQ(ordered.at(3).hid, gone2.hid);
}

TEST_F(ThumbViewTest, ClicksAreUndoableSelectionSteps)
{
    BrowserCatalog& c = newCatalog();
    QList<HID> h;
    for (const char* name : {"a", "b", "c", "d", "e"})
        h.append(c.addVersion(viewFields(QLatin1String(name))).entry);
    auto view = showView(folderQuery({c.folder}), ThumbView::Grid, 600, 400);
    ASSERT_EQ(view->cellCount(), 5);
    Commander* hub = Commander::instance();
    SelectionList* list = view->selection();
    auto selected = [&] {
        QStringList out;
        for (const SelectionRecord& r : list->selected())
            out.append(QString::number(h.indexOf(r.hid)));
        std::sort(out.begin(), out.end());
        return out.join(QLatin1Char(','));
    };
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    struct Step
    {
        const char* name;
        int cell; // -1: empty space
        Qt::KeyboardModifiers modifiers;
        QString selection;
        int hot;
        int lastTouched;
        bool pushes;
    };
    const Step steps[] = {
        {"plain click", 1, none, "1", 1, 1, true},
        {"the same click changes nothing", 1, none, "1", 1, 1, false},
        {"shift extends from the last touched", 3, Qt::ShiftModifier, "1,2,3", 3, 3, true},
        {"control adds", 0, Qt::ControlModifier, "0,1,2,3", 0, 0, true},
        {"control on a selected cell removes it, hot stays", 2, Qt::ControlModifier, "0,1,3", 0, 2, true},
        {"plain click on a selected cell keeps the others", 3, none, "0,1,3", 3, 3, true},
        // The hot record goes with the range; the list moves the mark.
        {"shift+control on a selected cell removes the range", 1, Qt::ShiftModifier | Qt::ControlModifier, "0", 0,
         1, true},
        {"empty space clears the selection", -1, none, "", -1, -1, true},
        {"shift without a last touched entry is a plain click", 4, Qt::ShiftModifier, "4", 4, 4, true},
    };
    int depth = hub->count();
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        view->activateThumb(s.cell < 0 ? HID() : h.at(s.cell), s.modifiers);
        EXPECT_EQ(selected(), s.selection);
        EXPECT_EQ(h.indexOf(list->hot()), s.hot);
        EXPECT_EQ(h.indexOf(list->lastTouched()), s.lastTouched);
        EXPECT_EQ(hub->count(), depth + (s.pushes ? 1 : 0));
        if (s.pushes) {
            EXPECT_EQ(hub->undoText(), QStringLiteral("Selection"));
        }
        depth = hub->count();
        QCoreApplication::processEvents();
        expectItemsMatchCells(*view);
    }
    // Undo walks back: after the clearing, the single "0" again.
    hub->undo();
    EXPECT_EQ(selected(), QStringLiteral(""));
    hub->undo();
    EXPECT_EQ(selected(), QStringLiteral("0"));
    EXPECT_EQ(h.indexOf(list->lastTouched()), 1);
    QCoreApplication::processEvents();
    expectItemsMatchCells(*view);

    // Mouse clicks reach the same selection through the scene: on a cell,
    // then on the empty space after the last one.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                      view->mapFromScene(view->rectOfIndex(2).center()));
    EXPECT_EQ(selected(), QStringLiteral("2"));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      view->mapFromScene(view->rectOfIndex(4).center()));
    EXPECT_EQ(selected(), QStringLiteral("2,4"));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                      view->mapFromScene(view->rectOfIndex(4).center() + QPointF(0, 99)));
    EXPECT_EQ(selected(), QStringLiteral(""));

    // A click on an entry that has no cell (a cell leaving in an animation)
    // is ignored.
    const int at = hub->index();
    view->activateThumb(HID(c.index, 987654), none);
    EXPECT_EQ(hub->index(), at);
    EXPECT_EQ(selected(), QStringLiteral(""));
}

TEST_F(ThumbViewTest, TheMouseOnACellSelectsItAndADoubleClickOnItsPictureOpensIt)
{
    TarvelMainWindow main;
    // The image-only view hides the workspace's thumbnails.
    main.tarvelMenuBar()->newBrowser();
    QSignalSpy fits(main.action(TarvelMainWindow::ToggleFitAction), &QAction::triggered);
    QList<HID> h;
    auto view = gridOf({"a", "b", "c", "d"}, h);
    ASSERT_EQ(view->cellCount(), 4);
    SelectionList* list = view->selection();
    auto at = [&](int cell, ThumbController::Features feature) {
        ThumbItem* item = view->item(h.at(cell));
        return view->mapFromScene(item->mapToScene(view->controller()->getRect(item, feature).center()));
    };
    const struct {
        int cell;
        Qt::KeyboardModifiers modifiers;
        int selected;
        int hot;
    } clicks[] = {{0, Qt::NoModifier, 1, 0}, {2, Qt::ShiftModifier, 3, 2}, {1, Qt::ControlModifier, 2, 2},
                  {3, Qt::NoModifier, 1, 3}};
    for (const auto& click : clicks) {
        QTest::mouseClick(view->viewport(), Qt::LeftButton, click.modifiers, at(click.cell, ThumbController::Image));
        EXPECT_EQ(list->selected().size(), click.selected) << click.cell;
        EXPECT_EQ(list->hot(), h.at(click.hot));
        EXPECT_TRUE(view->item(h.at(click.hot))->isHot());
    }
    // A double click as the window system sends it: a click, then the
    // second press as a double click, then its release.
    auto doubleClick = [&](QPoint p) {
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, p);
        QMouseEvent second(QEvent::MouseButtonDblClick, p, view->viewport()->mapToGlobal(p), Qt::LeftButton,
                           Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view->viewport(), &second);
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, p);
    };
    // A double click on a star leaves the view; on the picture it shows the
    // photo alone, fitted.
    doubleClick(at(1, ThumbController::Star3));
    EXPECT_FALSE(main.imageOnlyMode());
    EXPECT_EQ(fits.count(), 0);
    doubleClick(at(1, ThumbController::Image));
    EXPECT_EQ(list->hot(), h.at(1));
    EXPECT_TRUE(main.imageOnlyMode());
    EXPECT_EQ(main.viewMode(), TarvelMainWindow::ImageViewMode);
    EXPECT_EQ(fits.count(), 2);
}

TEST_F(ThumbViewTest, DragsCarryTheCellOrTheSelectionAndTheMenuSelectsFirst)
{
    QList<HID> h;
    auto view = gridOf({"a", "b", "c", "d", "e"}, h);
    ASSERT_EQ(view->cellCount(), 5);
    // Pictures for the cells, drawn once so that each has its shown pixmap.
    for (const HID& hid : h) {
        QImage picture(120, 80, QImage::Format_RGB32);
        picture.fill(QColor(40, 160, 90));
        view->item(hid)->setImage(picture);
    }
    // Drawn once the data pass told the turns.
    tasktest::waitUntil([&] {
        QCoreApplication::processEvents();
        return std::all_of(h.begin(), h.end(), [&](const HID& hid) { return view->item(hid)->autorotate() != -1; });
    });
    view->viewport()->grab();
    struct Dragged
    {
        QList<HID> hids;
        QImage picture;
    };
    QList<Dragged> drags;
    QList<std::pair<HID, DbID>> menuTargets;
    ThumbItem::Runners runners;
    runners.drag = [&](QDrag& drag) {
        Dragged d;
        for (const SelectionRecord& r : static_cast<const SelectionMime*>(drag.mimeData())->list().visible())
            d.hids.append(r.hid);
        std::sort(d.hids.begin(), d.hids.end());
        d.picture = drag.pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
        drags.append(d);
    };
    runners.menu = [&](QMenu&, const QPoint&) -> QAction* {
        menuTargets.append({view->contextHid(), view->contextId()});
        return nullptr;
    };
    ThumbItem::installRunners(runners);
    auto centre = [&](int cell) { return view->mapFromScene(view->rectOf(h.at(cell)).center()); };
    auto drag = [&](int cell, Qt::KeyboardModifiers modifiers) {
        const QPoint from = centre(cell);
        QTest::mousePress(view->viewport(), Qt::LeftButton, modifiers, from);
        const QPoint to = from + QPoint(QApplication::startDragDistance() + 4, 0);
        QMouseEvent move(QEvent::MouseMove, to, view->viewport()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                         modifiers);
        QCoreApplication::sendEvent(view->viewport(), &move);
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, modifiers, to);
    };
    // Three selected; a drag of one of them carries all three with "3" in
    // the corner; a drag of an unselected cell carries that cell alone.
    view->activateThumb(h.at(0), Qt::NoModifier);
    view->activateThumb(h.at(2), Qt::ShiftModifier);
    ASSERT_EQ(view->selection()->visible().size(), 3);
    drag(1, Qt::NoModifier);
    drag(4, Qt::NoModifier);
    ASSERT_EQ(drags.size(), 2);
    EXPECT_EQ(drags[0].hids, (QList<HID>{h.at(0), h.at(1), h.at(2)}));
    EXPECT_EQ(drags[1].hids, QList<HID>{h.at(4)});
    const QImage& counted = drags[0].picture;
    ASSERT_FALSE(counted.isNull());
    EXPECT_EQ(counted.size(), drags[1].picture.size());
    EXPECT_EQ(qAlpha(drags[1].picture.pixel(5, 5)), 192) << "three quarters opaque";
    // The count's box, light grey at its outer edge, in the corner only.
    const QColor edge(counted.pixel(counted.width() - 3, counted.height() - 3));
    EXPECT_GT(edge.red(), 150);
    EXPECT_EQ(edge.red(), edge.green());
    EXPECT_EQ(counted.pixel(5, 5), drags[1].picture.pixel(5, 5));

    // A right click on an unselected cell selects it before its menu opens.
    // These entries have no version asset: the menu has no version target.
    QTest::mouseClick(view->viewport(), Qt::RightButton, Qt::NoModifier, centre(3));
    QContextMenuEvent menu(QContextMenuEvent::Mouse, centre(3), view->viewport()->mapToGlobal(centre(3)));
    QCoreApplication::sendEvent(view->viewport(), &menu);
    ASSERT_EQ(menuTargets.size(), 1);
    ASSERT_FALSE(view->item(h.at(3))->version());
    EXPECT_EQ(menuTargets[0].first, HID());
    EXPECT_FALSE(menuTargets[0].second.isComplete());
    EXPECT_EQ(view->selection()->selected().size(), 1);
    EXPECT_EQ(view->selection()->hot(), h.at(3));
    ThumbItem::installRunners({});
}

TEST_F(ThumbViewTest, FilesAreCheckedASecondAfterAPlacementOrFiveAfterBrowsingAFolder)
{
    BrowserCatalog& c = newCatalog();
    for (const char* name : {"a", "b", "c"})
        c.addVersion(viewFields(QLatin1String(name)));
    auto view = showView(folderQuery({c.folder}), ThumbView::Grid, 600, 400);
    const QTimer& timer = view->watcherTimer();
    ASSERT_TRUE(timer.isActive());
    EXPECT_EQ(timer.interval(), 1000);
    EXPECT_TRUE(timer.isSingleShot()) << "one check at a time";
    // It fires once and stays idle until the next placement.
    EXPECT_TRUE(tasktest::waitUntil([&] {
        QCoreApplication::processEvents();
        return !timer.isActive();
    }));
    QTest::qWait(200);
    EXPECT_FALSE(timer.isActive());
    view->setMode(ThumbView::VerticalStrip);
    ASSERT_TRUE(timer.isActive());
    EXPECT_EQ(timer.interval(), 1000);
    // Binding a browsed folder (the temporary catalog's) waits five seconds,
    // even over a pending one-second check.
    const DbIndex saved = DbManager::s_tmpDb;
    DbManager::s_tmpDb = c.index;
    AssetPtr<NContainerAsset> browsed(new NContainerAsset);
    browsed->initialize(c.folder);
    view->setContainer(browsed);
    DbManager::s_tmpDb = saved;
    ASSERT_EQ(browsed->ownId().catalog(), c.index);
    EXPECT_TRUE(timer.isActive());
    EXPECT_EQ(timer.interval(), 5000);
}

TEST_F(ThumbViewTest, NewVersionsBecomeTheSelectionOnceShown)
{
    BrowserCatalog& c = newCatalog();
    const GeneratedEntry a = c.addVersion(viewFields(QStringLiteral("a")));
    auto view = showView(folderQuery({c.folder}), ThumbView::Grid, 600, 400);
    const HID later(c.index, 777777);
    view->setSpecialVersions({later});
    view->selectSpecialVersions();
    EXPECT_TRUE(view->selection()->selected().isEmpty()) << "not shown yet: kept for later";
    view->setSpecialVersions({a.entry, later});
    view->selectSpecialVersions();
    ASSERT_EQ(view->selection()->selected().size(), 1);
    EXPECT_EQ(view->selection()->selected().first().hid, a.entry);
    EXPECT_EQ(Commander::instance()->undoText(), QStringLiteral("Select version"));
    view->selectSpecialVersions();
    EXPECT_EQ(Commander::instance()->count(), 1) << "the list was emptied";
}

// New versions wait to be selected while the step that made them is the last
// one done; once the user undoes it or takes another step, selecting them
// would land on top of that step (and take away its redo), so they are let go.
TEST_F(ThumbViewTest, NewVersionsWaitingToShowAreLetGoOnceTheHistoryMovesOn)
{
    BrowserCatalog& c = newCatalog();
    const GeneratedEntry a = c.addVersion(viewFields(QStringLiteral("a")));
    auto view = showView(folderQuery({c.folder}), ThumbView::Grid, 600, 400);
    Commander* hub = Commander::instance();
    const struct
    {
        const char* name;
        std::function<void()> then;
        bool selected;
    } cases[] = {
        {"nothing else done", [] {}, true},
        {"another step", [&] { hub->push(new BUndoCommand(QStringLiteral("Other"))); }, false},
        {"its step undone", [&] { hub->undo(); }, false},
        {"its step undone and redone", [&] { hub->undo(); hub->redo(); }, false},
        {"the history cleared", [&] { hub->clear(); }, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        view->selectNone();
        hub->clear();
        ASSERT_TRUE(hub->push(new BUndoCommand(QStringLiteral("New Version"))));
        view->setSpecialVersions({a.entry});
        k.then();
        const int index = hub->index();
        const QString top = hub->undoText();
        view->selectSpecialVersions();
        EXPECT_TRUE(view->specialVersions().isEmpty());
        if (k.selected) {
            EXPECT_EQ(hub->index(), index + 1);
            EXPECT_EQ(hub->undoText(), QStringLiteral("Select version"));
            ASSERT_EQ(view->selection()->selected().size(), 1);
            EXPECT_EQ(view->selection()->selected().first().hid, a.entry);
        } else {
            EXPECT_EQ(hub->index(), index) << "nothing pushed";
            EXPECT_EQ(hub->undoText(), top);
            EXPECT_TRUE(view->selection()->selected().isEmpty());
        }
    }
}

TEST_F(ThumbViewTest, ReorderingGlidesNearCellsAndEmptyingWaitsForItsFade)
{
    BrowserCatalog& c = newCatalog();
    QList<GeneratedEntry> entries;
    for (int i = 0; i < 40; ++i)
        entries.append(c.addVersion(viewFields(QStringLiteral("n%1").arg(i, 2, 10, QLatin1Char('0')), i % 6)));
    auto view = showView(folderQuery({c.folder}), ThumbView::Grid, 5 * 99 + 10, 2 * 99);
    auto* timeLine = view->findChild<QTimeLine*>();
    ASSERT_TRUE(timeLine);
    const HID firstBefore = view->hidAt(0);

    // Name descending: the first cell glides from its old place to its new.
    view->filter()->setOrders(ThumbFilter::Descending);
    settle(view->container(), *view->filter());
    ASSERT_EQ(timeLine->state(), QTimeLine::Running);
    EXPECT_EQ(timeLine->duration(), 500);
    ThumbItem* moving = view->item(view->hidAt(0));
    ASSERT_TRUE(moving);
    // The glide runs on the clock: on a busy machine it may be well under
    // way by now, so its start is set rather than read wherever it got to.
    QMetaObject::invokeMethod(view.get(), "setStep", Q_ARG(qreal, 0.0));
    const QPointF from = moving->pos();
    QMetaObject::invokeMethod(view.get(), "setStep", Q_ARG(qreal, 0.5));
    // Half-way, at the whole pixel nearest: there a cell paints as at rest.
    const QPointF middle = (from + view->rectOfIndex(0).topLeft()) / 2;
    const QPointF half(std::round(middle.x()), std::round(middle.y()));
    EXPECT_EQ(moving->pos(), half);
    // A scroll meanwhile, far enough to bring another row into sight, places
    // the cells it shows; the gliding ones stay on their glide.
    QScrollBar* bar = view->verticalScrollBar();
    bar->setValue(bar->value() + 50);
    view->viewport()->repaint();
    EXPECT_EQ(moving->pos(), half) << "put at its place by the scroll's placement";
    bar->setValue(0);
    view->viewport()->repaint();
    for (StackItem* stack : view->stackItems())
        EXPECT_FALSE(stack->isVisible());

    // A second order at once finishes the first at its end state.
    view->filter()->setOrders(ThumbFilter::Ascending);
    settle(view->container(), *view->filter());
    EXPECT_EQ(view->hidAt(0), firstBefore);
    finishAnimation(*view);
    expectItemsMatchCells(*view);

    // A filter that hides everything fades out in 250 ms; a change during
    // the fade waits for its end.
    view->filter()->setFilterSpec(specOf(0x3f << 1 | 0x3f << 7 | 2 << 13, false, false)); // flag 1 only: none
    settle(view->container(), *view->filter());
    EXPECT_EQ(view->cellCount(), 0);
    ASSERT_EQ(timeLine->state(), QTimeLine::Running);
    EXPECT_EQ(timeLine->duration(), 250);
    view->filter()->setFilterSpec(specOf(0, false, true));
    settle(view->container(), *view->filter());
    EXPECT_EQ(view->cellCount(), 0) << "deferred while the fade runs";
    finishAnimation(*view);
    EXPECT_EQ(view->cellCount(), 40) << "the owed placement ran";
    finishAnimation(*view);
    QCoreApplication::processEvents();
    expectItemsMatchCells(*view);
}

TEST_F(ThumbViewTest, WhileCellsGlideTheWorkersServeThoseThatLandOnScreenFirst)
{
    BrowserCatalog& c = newCatalog();
    for (int i = 0; i < 40; ++i)
        c.addVersion(viewFields(QStringLiteral("g%1").arg(i, 2, 10, QLatin1Char('0'))));
    ThumbView view;
    view.setMode(ThumbView::Grid);
    view.resize(5 * 99 + 10 + view.verticalScrollBar()->sizeHint().width(), 2 * 99);
    view.show();
    QCoreApplication::processEvents();
    auto* timeLine = view.findChild<QTimeLine*>();
    ASSERT_TRUE(timeLine);
    // Each glide is stretched as it starts, so that it still runs when the
    // filter has settled however long that takes on a busy machine; the
    // test ends it itself.
    QObject::connect(timeLine, &QTimeLine::stateChanged, timeLine, [timeLine](QTimeLine::State state) {
        if (state == QTimeLine::Running)
            timeLine->setDuration(600000);
    });
    view.setContainer(folderQuery({c.folder}));
    // The opening fades the cells in, but the container's own information
    // may come after the filter's first pass and place the same order again,
    // which ends that glide early: the glides looked at are the reorders of
    // a settled view.
    settle(view.container(), *view.filter());
    finishAnimation(view);
    settle(view.container(), *view.filter());
    finishAnimation(view);
    // Both workers hold one entry per cell item: true exactly where the
    // cell's place in the new order meets the screen.
    auto expectLandingMap = [&](const char* glide) {
        ASSERT_EQ(timeLine->state(), QTimeLine::Running) << glide;
        const QMap<HID, bool> map = view.thumbAsset()->exposureMap();
        int cells = 0;
        int landing = 0;
        for (QGraphicsItem* item : view.scene()->items()) {
            auto* cell = dynamic_cast<ThumbItem*>(item);
            if (!cell)
                continue;
            ++cells;
            const bool lands = view.rectOf(cell->hid()).intersects(view.visibleRect());
            landing += lands;
            EXPECT_TRUE(map.contains(cell->hid())) << glide << " " << cell->hid().handle();
            EXPECT_EQ(map.value(cell->hid()), lands) << glide << " " << cell->hid().handle();
        }
        EXPECT_EQ(map.size(), cells) << glide;
        EXPECT_GT(landing, 0) << glide;
        EXPECT_LT(landing, cells) << glide;
        EXPECT_EQ(view.dataAsset()->exposureMap(), map) << glide;
    };
    // Reversed, the cells on screen glide away and the last ones come in;
    // back again, the first cell glides onto the screen.
    const HID first = view.hidAt(0);
    for (const ThumbFilter::SortOrder order : {ThumbFilter::Descending, ThumbFilter::Ascending}) {
        const bool back = order == ThumbFilter::Ascending;
        view.filter()->setOrders(order);
        settle(view.container(), *view.filter());
        ASSERT_EQ(view.hidAt(0) == first, back);
        expectLandingMap(back ? "return" : "reversal");
        EXPECT_EQ(view.thumbAsset()->exposureMap().value(first), back) << "the first cell lands on the screen";
        finishAnimation(view);
    }
}

TEST_F(ThumbViewTest, ScrollingMakesVisibleCellsThenTheMarginAndDropsFarOnes)
{
    BrowserCatalog& c = newCatalog();
    QList<VersionFields> fields;
    for (int i = 0; i < 400; ++i)
        fields.append(viewFields(QStringLiteral("r%1").arg(i, 3, 10, QLatin1Char('0'))));
    c.addVersions(fields);
    auto view = showView(folderQuery({c.folder}), ThumbView::Grid, 5 * 99 + 10, 3 * 99);
    auto countItems = [&] {
        int n = 0;
        for (QGraphicsItem* item : view->scene()->items())
            n += dynamic_cast<ThumbItem*>(item) != nullptr;
        return n;
    };
    tasktest::waitUntil([&] {
        QCoreApplication::processEvents();
        return countItems() > 15;
    });
    expectItemsMatchCells(*view);
    const int atTop = countItems();
    EXPECT_LE(atTop, 5 * 8) << "only the look-ahead rows";

    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum() / 2);
    QCoreApplication::processEvents();
    view->viewport()->repaint();
    const int visibleFirst = view->indexAtPoint(view->visibleRect().topLeft() + QPointF(3, 3));
    EXPECT_TRUE(view->item(view->hidAt(visibleFirst))) << "visible cells at once";
    tasktest::waitUntil([&] {
        QCoreApplication::processEvents();
        return view->item(view->hidAt(std::max(0, visibleFirst - 5 * 3)));
    });
    expectItemsMatchCells(*view);
    EXPECT_FALSE(view->item(view->hidAt(0))) << "far cells are gone";
}

// What the look-ahead is handed to let go, it lets go on its own thread.
TEST_F(ThumbViewTest, TheLookAheadEndsARetiredCellAndItsAssetsOnAThreadOfItsOwn)
{
    struct Noted : tasktest::TestAsset
    {
        explicit Noted(std::thread::id* where) : where(where) {}
        ~Noted() override { *where = std::this_thread::get_id(); }
        std::thread::id* where;
    };
    struct NotedItem : ThumbItem
    {
        explicit NotedItem(std::thread::id* where) : ThumbItem(nullptr, HID(1, 5)), where(where) {}
        ~NotedItem() override { *where = std::this_thread::get_id(); }
        std::thread::id* where;
    };
    std::thread::id assetEnded, itemEnded;
    ThumbLookAhead lookAhead;
    {
        auto* item = new NotedItem(&itemEnded);
        QVector<BaseAssetPtr> assets = item->retire();
        assets.append(BaseAssetPtr(new Noted(&assetEnded)));
        lookAhead.dispose(item, std::move(assets));
    }
    lookAhead.waitIdle();
    for (const std::thread::id& where : {assetEnded, itemEnded}) {
        EXPECT_NE(where, std::thread::id());
        EXPECT_NE(where, std::this_thread::get_id());
    }
}

// While the GUI thread places and paints a frame, the retired cells wait,
// up to a backlog; after the frame they end.
TEST_F(ThumbViewTest, TheLookAheadEndsRetiredCellsBetweenFramesUnlessTheyPileUp)
{
    struct CountedItem : ThumbItem
    {
        explicit CountedItem(std::atomic<int>* ended) : ThumbItem(nullptr, HID(1, 5)), ended(ended) {}
        ~CountedItem() override { ++*ended; }
        std::atomic<int>* ended;
    };
    std::atomic<int> ended{0};
    ThumbLookAhead lookAhead;
    const auto disposeOne = [&] {
        auto* item = new CountedItem(&ended);
        lookAhead.dispose(item, item->retire());
    };
    lookAhead.setFraming(true);
    disposeOne();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(ended.load(), 0) << "ended during the frame";
    lookAhead.setFraming(false);
    EXPECT_TRUE(tasktest::waitUntil([&] { return ended.load() == 1; }));

    // A frame that lasts while a backlog piles up does not hold it.
    lookAhead.setFraming(true);
    for (int i = 0; i < ThumbLookAhead::kEndBacklog; ++i)
        disposeOne();
    EXPECT_TRUE(tasktest::waitUntil([&] { return ended.load() > 1; })) << "a full backlog waited for the frame";
    lookAhead.setFraming(false);
    lookAhead.waitIdle();
    EXPECT_EQ(ended.load(), 1 + ThumbLookAhead::kEndBacklog);
}

TEST_F(ThumbViewTest, PaneSizeChoosesGridOrStrip)
{
    BrowserCatalog& c = newCatalog();
    for (int i = 0; i < 12; ++i)
        c.addVersion(viewFields(QStringLiteral("p%1").arg(i)));
    QSplitter splitter(Qt::Horizontal);
    splitter.resize(900, 600);
    auto* filler = new QWidget;
    ThumbView* view = nullptr;
    {
        auto owned = std::make_unique<ThumbView>(nullptr);
        view = owned.release();
    }
    splitter.addWidget(view);
    splitter.addWidget(filler);
    view->setMode(ThumbView::Grid);
    splitter.show();
    view->setContainer(folderQuery({c.folder}));
    settleView(*view);

    struct Case
    {
        const char* name;
        Qt::Orientation orientation;
        QList<int> sizes;
        ThumbView::Mode mode;
    };
    const Case cases[] = {
        {"wide pane under a horizontal splitter", Qt::Horizontal, {600, 300}, ThumbView::Grid},
        {"one column fits: vertical strip", Qt::Horizontal, {80, 820}, ThumbView::VerticalStrip},
        {"dragged wide again: grid", Qt::Horizontal, {600, 300}, ThumbView::Grid},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        splitter.setOrientation(cs.orientation);
        // A strip keeps its width except while the handle is held.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(splitter.handle(1), &press);
        splitter.setSizes(cs.sizes);
        QCoreApplication::processEvents();
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(splitter.handle(1), &release);
        QCoreApplication::processEvents();
        EXPECT_EQ(view->mode(), cs.mode);
    }
    // Turning the splitter turns a strip with it.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(splitter.handle(1), &press);
    // A drag resizes step by step; a grid takes the splitter's orientation
    // at the first step and narrows to a strip at the next.
    splitter.setSizes({300, 600});
    QCoreApplication::processEvents();
    splitter.setSizes({80, 820});
    QCoreApplication::processEvents();
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(splitter.handle(1), &release);
    QCoreApplication::processEvents();
    ASSERT_EQ(view->mode(), ThumbView::VerticalStrip);
    splitter.setOrientation(Qt::Vertical);
    QCoreApplication::processEvents();
    EXPECT_EQ(view->mode(), ThumbView::HorizontalStrip);
}

TEST_F(ThumbViewTest, TheSliderZoomsAndIsStored)
{
    BrowserCatalog& c = newCatalog();
    for (int i = 0; i < 8; ++i)
        c.addVersion(viewFields(QStringLiteral("z%1").arg(i)));
    auto view = showView(folderQuery({c.folder}), ThumbView::Grid, 800, 600);
    auto* bar = new QToolBar;
    auto* slider = new QSlider(bar);
    slider->setRange(106, 300);
    bar->addWidget(slider);
    view->setThumbZoomBar(bar);
    EXPECT_EQ(bar->parentWidget(), view.get());
    slider->setValue(173);
    settleView(*view);
    EXPECT_EQ(view->thumbIndex(), 173);
    EXPECT_EQ(globals->settings.value(QStringLiteral("/Browser/thumbIndex")).toInt(), 173);
    EXPECT_EQ(view->rectOfIndex(1), QRectF(177 + 2, 2, 173, 173));
    EXPECT_EQ(view->columns(), unsigned(view->visibleRect().width() / 177));
    expectItemsMatchCells(*view);
}

// A size bar handed to the view takes the orientation of the view's mode,
// turning only when the mode lays it the other way: each turn lays the bar
// out again.
TEST_F(ThumbViewTest, TheSizeBarTurnsOnlyWhenItsModeLaysItTheOtherWay)
{
    BrowserCatalog& c = newCatalog();
    c.addVersion(viewFields(QStringLiteral("b0")));
    const struct
    {
        ThumbView::Mode mode;
        QSize size;
        Qt::Orientation expected;
        int turns;
    } cases[] = {
        {ThumbView::Grid, {800, 600}, Qt::Horizontal, 0},
        {ThumbView::VerticalStrip, {150, 600}, Qt::Horizontal, 0},
        {ThumbView::HorizontalStrip, {900, 110}, Qt::Vertical, 1},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(int(each.mode));
        auto view = showView(folderQuery({c.folder}), each.mode, each.size.width(), each.size.height());
        auto* bar = new QToolBar;
        auto* slider = new QSlider(Qt::Horizontal, bar);
        bar->addWidget(slider);
        int turns = 0;
        QObject::connect(bar, &QToolBar::orientationChanged, [&turns] { ++turns; });
        view->setThumbZoomBar(bar);
        ASSERT_EQ(view->mode(), each.mode);
        EXPECT_EQ(bar->orientation(), each.expected);
        EXPECT_EQ(slider->orientation(), each.expected);
        EXPECT_EQ(turns, each.turns);
    }
}

// The seeds of the random view test: ZANDREL_THUMBVIEW_SEEDS (comma
// separated) replays others; the default ones include those that once let
// items drift from their cells after a resize or a zoom.
QList<unsigned> thumbViewRandomSeeds()
{
    QList<unsigned> seeds;
    const QString given = qEnvironmentVariable("ZANDREL_THUMBVIEW_SEEDS");
    for (const QString& part : given.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const unsigned seed = part.trimmed().toUInt(&ok);
        if (ok)
            seeds.append(seed);
        else
            ADD_FAILURE() << "ZANDREL_THUMBVIEW_SEEDS holds " << part.toStdString() << ", not a seed";
    }
    return seeds.isEmpty() ? QList<unsigned>{1219, 7, 9, 11, 13, 18, 39} : seeds;
}

// Sorts, filters, scrolls, resizes, zooms, clicks and mode changes in a
// seeded order, animations cut short by the next change: once settled,
// items exist for exactly the look-ahead cells, each at its cell, selected
// and hot as the list says, and stack items for the stacks with items.
TEST_F(ThumbViewTest, RandomChangesKeepItemsInStepWithTheCells)
{
    for (const unsigned seed : thumbViewRandomSeeds()) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        randomChangesKeepItemsInStep(seed);
        if (HasFailure())
            break;
    }
}

void ThumbViewTest::randomChangesKeepItemsInStep(unsigned seed)
{
    BrowserCatalog& c = newCatalog();
    QList<VersionFields> fields;
    for (int i = 0; i < 90; ++i)
        fields.append(viewFields(QStringLiteral("m%1").arg(i, 3, 10, QLatin1Char('0')), i % 6));
    c.addVersions(fields);
    for (int s = 0; s < 3; ++s) {
        const DbID stack = c.addStack(s != 1, 0);
        for (int k = 0; k < 3 + s; ++k)
            c.addVersion(viewFields(QStringLiteral("m%1s%2").arg(s * 30 + 5).arg(k), k % 6), stack);
    }
    auto view = showView(folderQuery({c.folder}), ThumbView::Grid, 5 * 99 + 10, 3 * 99);
    std::mt19937 random(seed);
    int framesLeftOut = 0;
    // The background left out under pictures, and the cells that filled it
    // themselves (a picture with clear pixels covers nothing).
    int coversLeftOut = 0;
    int coversFilled = 0;
    for (int step = 0; step < 60; ++step) {
        const int action = int(random() % 7);
        SCOPED_TRACE(QStringLiteral("step %1 action %2").arg(step).arg(action).toStdString());
        switch (action) {
        case 0:
            view->filter()->setOrders(random() % 2 ? ThumbFilter::Descending : ThumbFilter::Ascending);
            break;
        case 1: {
            // Ratings from a random least one up.
            const int least = int(random() % 6);
            quint32 ratings = 0;
            for (int r = least; r <= 5; ++r)
                ratings |= 1u << (r + 1);
            view->filter()->setFilterSpec(specOf(ratings | 0x3f << 7 | 7 << 13, false, false));
            break;
        }
        case 2:
            view->verticalScrollBar()->setValue(int(random() % unsigned(view->verticalScrollBar()->maximum() + 1)));
            view->horizontalScrollBar()->setValue(
                int(random() % unsigned(view->horizontalScrollBar()->maximum() + 1)));
            break;
        case 3:
            view->resize(int(300 + random() % 500), int(200 + random() % 300));
            break;
        case 4:
            QMetaObject::invokeMethod(view.get(), "zoomChanged", Q_ARG(int, int(95 + random() % 120)));
            break;
        case 5:
            if (view->cellCount() > 0)
                view->activateThumb(view->hidAt(int(random() % unsigned(view->cellCount()))),
                                    random() % 3 == 0 ? Qt::ShiftModifier : Qt::NoModifier);
            break;
        default:
            view->setMode(ThumbView::Mode(random() % 3));
            break;
        }
        // Half the changes land while the previous animation still runs.
        if (random() % 2 == 0) {
            settle(view->container(), *view->filter());
            continue;
        }
        settleView(*view);
        view->viewport()->repaint();
        finishAnimation(*view);
        expectItemsMatchCells(*view);
        {
            // Pictures come for some cells, as the thumbnail worker hands
            // them over: opaque ones of two shapes, one with clear pixels,
            // and none.
            for (QGraphicsItem* each : view->scene()->items()) {
                auto* cell = dynamic_cast<ThumbItem*>(each);
                if (!cell || random() % 3 != 0)
                    continue;
                const int kind = int(random() % 4);
                QImage image(kind == 1 ? QSize(60, 90) : QSize(90, 60),
                             kind == 2 ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
                image.fill(kind == 2 ? QColor(200, 40, 40, 120) : QColor::fromHsv(int(random() % 360), 160, 200));
                cell->setImage(kind == 3 ? QImage() : image);
            }
            // What the changes scheduled reaches the window as the event
            // loop paints it: the window then shows what a fresh paint
            // shows (the workers, whose pictures and values may still come,
            // idle first). A repaint takes a few turns of the event loop
            // (the scene's pass, the update request, the paint), each
            // posted by the one before, and a placement the view follows
            // up 100 ms after a change may come after them; one never
            // scheduled never comes.
            const auto workersIdle = [&] {
                view->lookAhead()->waitIdle();
                return view->thumbAsset()->pendingCount() == 0 && view->dataAsset()->valid();
            };
            ASSERT_TRUE(testsupport::processEventsUntil(workersIdle, 20000));
            QCoreApplication::processEvents();
            int differing = gridtest::differingFromFreshPaint(*view, QRect(), "random-changes");
            QElapsedTimer waited;
            waited.start();
            while (differing != 0 && waited.elapsed() < 20000) {
                testsupport::processEventsFor(20);
                differing = gridtest::differingFromFreshPaint(*view, QRect(), "random-changes");
            }
            EXPECT_EQ(differing, 0) << "in the window";
            // The plain frames the settled view leaves out would change no
            // pixel of it, stacks' outlines, selections and pictures
            // included; painted over magenta, a pixel that nothing paints
            // shows.
            const QImage shown = uitest::paintedOver(*view->viewport(), Qt::magenta);
            coversLeftOut += view->lastPaintCovers();
            for (QGraphicsItem* each : view->scene()->items()) {
                auto* cell = dynamic_cast<ThumbItem*>(each);
                framesLeftOut += cell && cell->lastPaintLeftFrameOut() ? 1 : 0;
                coversFilled += cell && cell->lastPaintFilledCover() ? 1 : 0;
            }
            ThumbView::setUnseenFramesSkipped(false);
            const QImage drawn = uitest::paintedOver(*view->viewport(), Qt::magenta);
            ThumbView::setUnseenFramesSkipped(true);
            // A cell's thumbnail asset may end on its worker between two
            // paints (a missing thumbnail then shows its placeholder): the
            // view's paint on one side of the every-frame paint or the
            // other must equal it.
            const QImage shownAfter = uitest::paintedOver(*view->viewport(), Qt::magenta);
            EXPECT_TRUE(shown == drawn || shownAfter == drawn) << "with every frame drawn";
        }
        for (auto it = view->stackItems().cbegin(); it != view->stackItems().cend(); ++it) {
            bool hasItem = false;
            for (const HID& member : it.value()->hids())
                hasItem = hasItem || view->item(member);
            EXPECT_TRUE(hasItem) << "stack " << it.key().row();
        }
        if (HasFailure())
            break;
    }
    EXPECT_GT(framesLeftOut, 0) << "settled views leave plain frames out";
    EXPECT_GT(coversLeftOut, 0) << "settled views leave the background under pictures out";
    EXPECT_GT(coversFilled, 0) << "cells whose pictures do not cover fill it themselves";
}

// What a placement of the filter's output from scratch gives, without
// stacks: a cell for every version entry in output order, each indexed at
// its place and holding its entry.
static void expectOrderPlacedFromTheOutput(ThumbView& view)
{
    QVector<HID> expected;
    const QVector<FilterEntry>* entries = view.filter()->entries();
    for (int k = 0; entries && k < view.filter()->shownCount(); ++k)
        if (entries->at(k).kind == FilterEntry::VersionEntry)
            expected.append(entries->at(k).hid);
    ASSERT_EQ(view.order(), expected);
    for (int i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(view.indexOf(expected.at(i)), i);
        ASSERT_EQ(view.entryOf(expected.at(i)).hid, expected.at(i)) << i;
    }
}

// Batches of new versions (each landing anywhere in the name order), filter
// and order changes and scrolls in a seeded order, the view painted between
// them and half of them published while the last one still glides: after
// each, the order, its index and the cells are those of a placement from
// scratch, and at the end those of a fresh view of the folder.
TEST_F(ThumbViewTest, PublishedBatchesDuringAScrollSettleAsAFreshPlacementSeeded)
{
    for (const unsigned seed : {3u, 17u, 2024u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        BrowserCatalog& c = newCatalog();
        std::mt19937 random(seed);
        auto view = spacedNamesGrid(c, &random);
        const Query query = folderQuery({c.folder});
        ThumbFilter* filter = view->filter();
        ThumbFilter::SortOrder order = ThumbFilter::Ascending;
        int made = 0;
        for (int step = 0; step < 40; ++step) {
            const int action = int(random() % 6);
            SCOPED_TRACE(QStringLiteral("step %1 action %2").arg(step).arg(action).toStdString());
            if (action <= 2) {
                // Between, before or after the names already there.
                filter->containerChildrenAdded(query, addSpacedBatch(c, random, made, true));
            } else if (action == 3) {
                const int least = int(random() % 4);
                quint32 ratings = 0;
                for (int r = least; r <= 5; ++r)
                    ratings |= 1u << (r + 1);
                filter->setFilterSpec(specOf(ratings | 0x3f << 7 | 7 << 13, false, false));
            } else if (action == 4) {
                order = random() % 2 ? ThumbFilter::Descending : ThumbFilter::Ascending;
                filter->setOrders(order);
            } else if (view->cellCount() > 0) {
                view->activateThumb(view->hidAt(int(random() % unsigned(view->cellCount()))), Qt::NoModifier);
            }
            QScrollBar* bar = view->verticalScrollBar();
            bar->setValue(int(random() % unsigned(bar->maximum() + 1)));
            view->viewport()->repaint();
            if (random() % 2 == 0) {
                settle(view->container(), *filter);
                view->viewport()->repaint();
                continue;
            }
            settleView(*view);
            expectOrderPlacedFromTheOutput(*view);
            expectItemsMatchCells(*view);
            if (HasFailure())
                return;
        }
        settleView(*view);
        expectOrderPlacedFromTheOutput(*view);
        expectItemsMatchCells(*view);
        // A new container reads the folder's entries from the catalog.
        auto fresh = showView(folderQuery({c.folder}), ThumbView::Grid, 5 * 99 + 10, 3 * 99);
        fresh->filter()->setFilterSpec(filter->m_filterSpec);
        fresh->filter()->setOrders(order);
        settleView(*fresh);
        fresh->verticalScrollBar()->setValue(view->verticalScrollBar()->value());
        settleView(*fresh);
        EXPECT_EQ(fresh->order(), view->order());
        for (int i = 0; i < view->cellCount(); ++i)
            ASSERT_EQ(fresh->rectOfIndex(i), view->rectOfIndex(i)) << i;
        expectItemsMatchCells(*fresh);
    }
}

// Many batches in a row with no placement from scratch between them, as an
// import's are, some adding versions anywhere in the name order and some
// taking shown ones out (a run of them, or a few apart), the grid scrolled
// between them: after each, the order and every cell's index are those of a
// placement of the output from scratch, and the items sit at their cells.
TEST_F(ThumbViewTest, BatchesAddedAndRemovedAnywhereKeepTheIndicesOfAFreshPlacementSeeded)
{
    for (const unsigned seed : {8u, 77u, 4096u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        BrowserCatalog& c = newCatalog();
        std::mt19937 random(seed);
        auto view = spacedNamesGrid(c, nullptr);
        const Query query = folderQuery({c.folder});
        ThumbFilter* filter = view->filter();
        int made = 0;
        for (int step = 0; step < 70; ++step) {
            SCOPED_TRACE(step);
            const QVector<FilterEntry>* entries = filter->entries();
            const int shown = entries ? filter->shownCount() : 0;
            if (random() % 5 < 3 || shown < 40) {
                filter->containerChildrenAdded(query, addSpacedBatch(c, random, made, false));
            } else {
                QList<QPair<HID, DbID>> batch;
                const int count = 1 + int(random() % 10);
                const bool run = random() % 2 == 0;
                const int from = int(random() % unsigned(shown - count));
                for (int k = 0; k < count; ++k) {
                    const FilterEntry& e = entries->at(run ? from + k : int(random() % unsigned(shown)));
                    if (e.kind == FilterEntry::VersionEntry && !batch.contains(qMakePair(e.hid, e.id)))
                        batch.append(qMakePair(e.hid, e.id));
                }
                filter->containerChildrenRemoved(query, batch);
            }
            QScrollBar* bar = view->verticalScrollBar();
            bar->setValue(int(random() % unsigned(bar->maximum() + 1)));
            settleView(*view);
            expectOrderPlacedFromTheOutput(*view);
            expectItemsMatchCells(*view);
            if (HasFailure())
                return;
        }
    }
}

// The data worker stores a cell's values without a repaint of the cell and
// asks for one of the whole view when its pass ends. A rendering of the view
// elsewhere meanwhile (a drag's picture, a grab) must not take that repaint
// away: the window then kept the cell as it was before its turn came, its
// picture never shown.
TEST_F(ThumbViewTest, AWholeViewRepaintAskedForSurvivesARenderingOfTheViewMeanwhile)
{
    BrowserCatalog& c = newCatalog();
    for (int i = 0; i < 6; ++i)
        c.addVersion(viewFields(QStringLiteral("w%1").arg(i)));
    auto view = showView(folderQuery({c.folder}), ThumbView::Grid, 600, 400);
    ASSERT_TRUE(testsupport::processEventsUntil(
        [&] {
            view->lookAhead()->waitIdle();
            return view->thumbAsset()->pendingCount() == 0 && view->dataAsset()->valid();
        },
        20000));
    ThumbItem* cell = view->item(view->hidAt(0));
    ASSERT_TRUE(cell);
    // A picture before the cell's turn is known: painted without it.
    cell->setSettings(QStringLiteral("autorotate"), -1);
    QImage picture(90, 60, QImage::Format_RGB32);
    picture.fill(QColor(40, 90, 200));
    cell->setImage(picture);
    for (int turn = 0; turn < 4; ++turn)
        QCoreApplication::processEvents();
    ASSERT_FALSE(cell->lastPaintShowedPicture());
    // The turn comes as the worker hands it over, then the view's repaint.
    cell->setSettings(QStringLiteral("autorotate"), 0);
    view->noteValuesInSight();
    emit view->doSceneUpdate();
    uitest::paintedOver(*view->viewport(), Qt::magenta);
    int differing = 0;
    for (int turn = 0; turn < 4 && (turn == 0 || differing != 0); ++turn) {
        QCoreApplication::processEvents();
        differing = gridtest::differingFromFreshPaint(*view, QRect(), "view-repaint-kept");
    }
    EXPECT_EQ(differing, 0) << "the window shows the cell's picture";
}

// The view's workers idle, and what they posted handled: the repaints
// of the cells they delivered too, so that no part of the viewport is
// left to be painted.
bool settleGridWorkers(ThumbView& view)
{
    const bool idle = testsupport::processEventsUntil(
        [&] {
            view.lookAhead()->waitIdle();
            return view.thumbAsset()->pendingCount() == 0 && view.dataAsset()->valid();
        },
        20000);
    testsupport::processEventsFor(150);
    return idle;
}

// Whether `region` holds all of `widget`.
bool coversWidget(const QWidget& widget, const QRegion& region)
{
    return QRegion(widget.rect()).subtracted(region).isEmpty();
}

// The regions of the paints a widget gets while it is installed on it.
struct ViewportPaints : QObject
{
    QVector<QRegion> regions;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            regions.append(static_cast<QPaintEvent*>(event)->region());
        return false;
    }
};

// A scroll's frame paints the whole viewport with the cells placed for it;
// what the data worker then delivers for the cells brought ahead of the
// view, out of sight, changes nothing on the screen. Neither may cost a
// second paint of the whole viewport: each would be as long as the frame
// itself, on the GUI thread, at every page of a scroll.
TEST_F(ThumbViewTest, AScrolledFrameAndValuesOutOfSightAskForNoSecondWholePaint)
{
    BrowserCatalog& c = newCatalog();
    auto view = spacedNamesGrid(c, nullptr);
    const auto settleWorkers = [&] { return settleGridWorkers(*view); };
    ASSERT_TRUE(settleWorkers());
    ViewportPaints recorder;
    QWidget* viewport = view->viewport();
    viewport->installEventFilter(&recorder);
    const auto coversViewport = [&](const QRegion& region) { return coversWidget(*viewport, region); };
    const auto wholePaintsAfterTheFirst = [&] {
        return int(std::count_if(recorder.regions.begin() + 1, recorder.regions.end(), coversViewport));
    };
    QScrollBar* bar = view->verticalScrollBar();
    for (int page = 1; page <= 3; ++page) {
        SCOPED_TRACE(page);
        recorder.regions.clear();
        bar->setValue(bar->value() + bar->pageStep());
        viewport->repaint();
        ASSERT_FALSE(recorder.regions.isEmpty());
        ASSERT_TRUE(coversViewport(recorder.regions[0])) << "the frame paints it all";
        // The cells brought ahead get their values meanwhile.
        ASSERT_TRUE(settleWorkers());
        QString paints;
        for (const QRegion& region : qAsConst(recorder.regions)) {
            const QRect r = region.boundingRect();
            paints += QStringLiteral(" %1x%2+%3+%4/%5")
                          .arg(r.width())
                          .arg(r.height())
                          .arg(r.x())
                          .arg(r.y())
                          .arg(region.rectCount());
        }
        EXPECT_EQ(wholePaintsAfterTheFirst(), 0) << "paints:" << paints.toStdString();
    }
    viewport->removeEventFilter(&recorder);
}

// A scroll step shorter than the viewport shifts the window's pixels of it
// and exposes only what came into sight: painted as the event loop paints
// it, the step draws that strip and the cells its placement adds, never the
// whole viewport again. At a display's rate (a sixth of a page a frame)
// the whole viewport was painted after every step, six times what the
// steps exposed.
TEST_F(ThumbViewTest, ScrollStepsPaintWhatTheyExposeNotTheWholeViewport)
{
    BrowserCatalog& c = newCatalog();
    auto view = spacedNamesGrid(c, nullptr);
    ASSERT_TRUE(settleGridWorkers(*view));
    ViewportPaints recorder;
    QWidget* viewport = view->viewport();
    viewport->installEventFilter(&recorder);
    QScrollBar* bar = view->verticalScrollBar();
    const int step = std::max(1, bar->pageStep() / 6);
    ASSERT_GT(bar->maximum(), 12 * step);
    const int viewportArea = viewport->width() * viewport->height();
    for (int k = 1; k <= 12; ++k) {
        SCOPED_TRACE(k);
        // Anything still due when the step comes (a cell's repaint posted
        // on a loaded machine) makes Qt paint the whole viewport instead of
        // moving its pixels: it is painted first.
        QEvent due(QEvent::UpdateRequest);
        QCoreApplication::sendEvent(viewport->window(), &due);
        recorder.regions.clear();
        bar->setValue(bar->value() + (k <= 8 ? step : -step));
        // The frame, then what it posted (the scene's repaint of the cells
        // it placed), as the event loop goes on.
        testsupport::processEventsFor(60);
        ASSERT_FALSE(recorder.regions.isEmpty()) << "the step is painted";
        EXPECT_EQ(recorder.regions[0].boundingRect().height(), step) << "the first paint is the exposed strip";
        qint64 painted = 0;
        for (const QRegion& region : qAsConst(recorder.regions)) {
            EXPECT_FALSE(coversWidget(*viewport, region)) << "a paint of the whole viewport";
            for (const QRect& r : region)
                painted += qint64(r.width()) * r.height();
        }
        EXPECT_LT(painted, viewportArea / 2);
    }
    viewport->removeEventFilter(&recorder);
}

// The runs of the data pass's statements (the reads of the cells' values
// that join the container entries to their versions), by connection and
// text, as traced on every connection opened while `recording` holds: how
// many ran, and how many of those were the first run of a statement
// prepared for it.
struct DataPassRuns
{
    struct Runs
    {
        int runs = 0;
        int firsts = 0;
    };
    static DataPassRuns& instance()
    {
        static DataPassRuns runs;
        return runs;
    }
    static int traced(unsigned, void*, void* statement, void*)
    {
        DataPassRuns& self = instance();
        if (!self.recording.load())
            return 0;
        auto* handle = static_cast<sqlite3_stmt*>(statement);
        const QString sql = QString::fromUtf8(sqlite3_sql(handle));
        if (!sql.startsWith(QLatin1String("select C.hid")) || !sql.contains(QLatin1String(" JOIN ")))
            return 0;
        // The count of runs before this one: 0 for a statement new to it.
        const bool first = sqlite3_stmt_status(handle, SQLITE_STMTSTATUS_RUN, 0) == 0;
        std::lock_guard<std::mutex> locker(self.lock);
        Runs& runs = self.byText[qMakePair(quintptr(sqlite3_db_handle(handle)), sql)];
        ++runs.runs;
        runs.firsts += first ? 1 : 0;
        return 0;
    }
    static int opened(sqlite3* db, char**, const sqlite3_api_routines*)
    {
        sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &DataPassRuns::traced, nullptr);
        return SQLITE_OK;
    }
    bool anyRanTwice()
    {
        std::lock_guard<std::mutex> locker(lock);
        for (const Runs& runs : qAsConst(byText))
            if (runs.runs >= 2)
                return true;
        return false;
    }

    std::atomic<bool> recording{false};
    std::mutex lock;
    QMap<QPair<quintptr, QString>, Runs> byText;
};

TEST_F(ThumbViewTest, EachThreadsConnectionPreparesTheDataPassStatementsOnce)
{
    // Views of one folder, one after another, until a thread has run one
    // of the pass's statements twice: the workers take the passes in turn.
    // Every connection the catalog opens is traced, each worker's included.
    DataPassRuns& traced = DataPassRuns::instance();
    traced.byText.clear();
    traced.recording = true;
    ASSERT_EQ(sqlite3_auto_extension(reinterpret_cast<void (*)()>(&DataPassRuns::opened)), SQLITE_OK);
    BrowserCatalog& c = newCatalog();
    for (int i = 0; i < 8; ++i)
        c.addVersion(viewFields(QStringLiteral("p%1").arg(i)));
    for (int shown = 0; shown < 40 && !traced.anyRanTwice(); ++shown) {
        auto view = showView(folderQuery({c.folder}), ThumbView::Grid, 600, 400);
        ASSERT_TRUE(testsupport::processEventsUntil(
            [&] {
                view->lookAhead()->waitIdle();
                ThumbItem* cell = view->item(view->hidAt(0));
                return cell && cell->hasSettings() && view->dataAsset()->valid();
            },
            20000));
    }
    traced.recording = false;
    sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&DataPassRuns::opened));
    ASSERT_TRUE(traced.anyRanTwice()) << "no thread ran a pass twice";
    for (auto it = traced.byText.cbegin(); it != traced.byText.cend(); ++it)
        EXPECT_EQ(it.value().firsts, 1) << it.value().runs << " runs on one connection of "
                                        << it.key().second.toStdString();
}

TEST_F(ThumbViewTest, ImageCountTexts)
{
    BrowserCatalog& c = newCatalog();
    QList<HID> h;
    for (int i = 0; i < 6; ++i)
        h.append(c.addVersion(viewFields(QStringLiteral("c%1").arg(i), i < 2 ? 5 : 0)).entry);
    auto label = std::make_unique<CImageCountWidget>();
    EXPECT_EQ(label->text(), QStringLiteral("0 image(s)")) << "no browser window";
    EXPECT_EQ(globals->imageCountWidget.data(), label.get());

    // The workspace's browser on the catalog's folder.
    UberWindow window(nullptr, "UberWindow", Qt::WindowFlags());
    globals->topWindow = &window;
    ThumbView* view = window.thumbView();
    ASSERT_TRUE(view);
    EXPECT_EQ(window.panel(UberWindow::ThumbnailPlace), view);
    view->setContainer(folderQuery({c.folder}));
    window.setView(1);
    window.setGeometry(0, 0, 1600, 700);
    settleView(*view);
    EXPECT_EQ(label->text(), QStringLiteral("6 image(s)"));
    EXPECT_TRUE(view->isVisible());
    uitest::saveScreenshot(window, QStringLiteral("browser-workspace"));

    view->activateThumb(h.at(0), Qt::NoModifier);
    view->activateThumb(h.at(2), Qt::ShiftModifier);
    EXPECT_EQ(label->text(), QStringLiteral("3 selected of 6 image(s)"));
    // Rating 5 only: two pass; the selected count still holds the hidden one.
    view->filter()->setFilterSpec(specOf(0x20 << 1 | 0x3f << 7 | 7 << 13, false, false));
    settleView(*view);
    EXPECT_EQ(label->text(), QStringLiteral("3 selected of 2 image(s) (4 hidden)"));
    uitest::saveScreenshot(*label, QStringLiteral("image-count"));

    // A label that goes before the views is forgotten, not called.
    label.reset();
    EXPECT_EQ(globals->imageCountWidget.data(), nullptr);
    // One made after the view made the filter the next folder takes still
    // counts that folder.
    {
        finishAnimation(*view);
        QCoreApplication::processEvents();
        CImageCountWidget later;
        view->setContainer(folderQuery({c.folder}));
        settleView(*view);
        EXPECT_EQ(later.text(), QStringLiteral("3 selected of 6 image(s)"));
    }
    EXPECT_EQ(globals->imageCountWidget.data(), nullptr);
    view->activateThumb(h.at(1), Qt::NoModifier);
    view->filter()->setFilterSpec(specOf(0, false, true));
    settleView(*view);
    ThumbView another;
    another.setContainer(view->container());
    settleView(another);
    EXPECT_EQ(another.cellCount(), 6);
    globals->topWindow = nullptr;
}

} // namespace
