// The browser's selection slots, keys, wheel and badges over generated
// catalogs: every step goes through the program's command hub and is undone
// there; ratings, flags and labels are read back from the catalog.
#include "../../filter/FilterFixture.h"

#include "UiTestSupport.h"

#include "common/TestSupport.h"

#include "catalog/engine/BSqlQuery.h"
#include "commands/selection/Commander.h"
#include "commands/selection/SelectionList.h"
#include "core/base/ChangeHub.h"
#include "options/OptionList.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "core/state/Globals.h"
#include "tasks/memory/MemoryManager.h"
#include "ui/browser/parts/LabelPopup.h"
#include "ui/browser/parts/InsertionItem.h"
#include "ui/browser/grid/ThumbController.h"
#include "ui/filter/ThumbFilter.h"
#include "ui/browser/grid/ThumbItem.h"
#include "ui/browser/grid/ThumbView.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QRandomGenerator>
#include <QSqlError>
#include <QUrl>
#include <QGraphicsSceneMouseEvent>
#include <QKeyEvent>
#include <QScrollBar>
#include <QSettings>
#include <QSlider>
#include <QTimeLine>
#include <QToolBar>
#include <QToolButton>
#include <QWheelEvent>

#include <memory>

using namespace browsertest;

namespace {

VersionFields inputFields(const QString& name, int rating = 0, int tag = 0)
{
    VersionFields f;
    f.name = name;
    f.sortdate = QStringLiteral("2020-01-01 00:00:00.000");
    f.rating = rating;
    f.tag = tag;
    return f;
}

class ThumbInputTest : public FilterTest
{
protected:
    void SetUp() override
    {
        FilterTest::SetUp();
        MemoryManager::instance();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.filePath(QStringLiteral("config")));
        m_savedGlobals = globals;
        m_globals = std::make_unique<Globals>();
        globals = m_globals.get();
        globals->systemHome = testsupport::sourceDir() + QStringLiteral("/resources");
        Commander::instance()->clear();
    }
    void TearDown() override
    {
        m_view.reset();
        Commander::instance()->clear();
        globals = m_savedGlobals;
        m_globals.reset();
        FilterTest::TearDown();
    }
    // A settled grid of `count` versions (names v0..), 600 × 400, shown or
    // not; their entries in m_h.
    ThumbView& grid(int count, bool shown = true, int width = 600)
    {
        BrowserCatalog& c = newCatalog();
        for (int i = 0; i < count; ++i)
            m_h.append(c.addVersion(inputFields(QStringLiteral("v%1").arg(i, 2, 10, QLatin1Char('0')))).entry);
        m_view = std::make_unique<ThumbView>();
        m_view->setMode(ThumbView::Grid);
        m_view->resize(width + m_view->verticalScrollBar()->sizeHint().width(), 400);
        m_view->show();
        QCoreApplication::processEvents();
        m_view->setContainer(folderQuery({c.folder}));
        settle(m_view->container(), *m_view->filter());
        if (auto* timeLine = m_view->findChild<QTimeLine*>(); timeLine && timeLine->state() == QTimeLine::Running) {
            timeLine->stop();
            QMetaObject::invokeMethod(m_view.get(), "animationComplete");
        }
        QCoreApplication::processEvents();
        if (!shown)
            m_view->hide();
        return *m_view;
    }
    // The selected cells' numbers in selection order.
    QString selected() const
    {
        QStringList out;
        for (const SelectionRecord& r : m_view->selection()->selected())
            out.append(QString::number(m_h.indexOf(r.hid)));
        return out.join(QLatin1Char(','));
    }
    int hot() const { return m_h.indexOf(m_view->selection()->hot()); }
    // Makes `cell` the only selected and hot one (none for -1), as a
    // click would.
    void select(int cell)
    {
        m_view->activateThumb(HID(), Qt::NoModifier);
        if (cell >= 0)
            m_view->activateThumb(m_h.at(cell), Qt::NoModifier);
    }
    void key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent press(QEvent::KeyPress, k, modifiers);
        QApplication::sendEvent(m_view.get(), &press);
    }

    Globals* m_savedGlobals = nullptr;
    std::unique_ptr<Globals> m_globals;
    std::unique_ptr<ThumbView> m_view;
    QList<HID> m_h;
};

TEST_F(ThumbInputTest, SelectionSlotsAreUndoableStepsEvenWhenNothingChanges)
{
    ThumbView& view = grid(6);
    Commander* hub = Commander::instance();
    struct Step
    {
        const char* name;
        std::function<void()> run;
        QString selection;
        int hot;
        QString undoText;
    };
    const Step steps[] = {
        {"none on nothing", [&] { view.selectNone(); }, "", -1, "Selection"},
        {"deselect what is not selected", [&] { view.thumbSelected(m_h.at(2), false); }, "", -1, "Deselection"},
        {"select one", [&] { view.thumbSelected(m_h.at(3), true); }, "3", 3, "Selection"},
        {"the same again", [&] { view.thumbSelected(m_h.at(3), true); }, "3", 3, "Selection"},
        {"all keeps the hot entry and adds the rest behind", [&] { view.selectAll(); }, "3,0,1,2,4,5", 3,
         "Select All"},
        {"deselect one", [&] { view.thumbSelected(m_h.at(4), false); }, "3,0,1,2,5", 3, "Deselection"},
        {"none", [&] { view.selectNone(); }, "", -1, "Selection"},
        {"all with nothing hot makes the first cell hot", [&] { view.selectAll(); }, "0,1,2,3,4,5", 0,
         "Select All"},
    };
    QStringList before;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        before.append(selected());
        const int depth = hub->index();
        s.run();
        EXPECT_EQ(selected(), s.selection);
        EXPECT_EQ(hot(), s.hot);
        EXPECT_EQ(hub->index(), depth + 1);
        EXPECT_EQ(hub->undoText(), s.undoText);
        QCoreApplication::processEvents();
        for (int i = 0; i < m_h.size(); ++i) {
            ThumbItem* cell = view.item(m_h.at(i));
            ASSERT_TRUE(cell);
            EXPECT_EQ(cell->isSelected(), view.selection()->contains(m_h.at(i))) << i;
            EXPECT_EQ(cell->isHot(), hot() == i) << i;
        }
    }
    // Undo walks back through every step (the records, in any order).
    auto sorted = [](QString text) {
        QStringList parts = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
        parts.sort();
        return parts.join(QLatin1Char(','));
    };
    for (int i = int(std::size(steps)) - 1; i >= 0; --i) {
        hub->undo();
        EXPECT_EQ(sorted(selected()), sorted(before.at(i))) << steps[i].name;
    }
}

// Select all and none over more entries than the grid has cells, mixed
// with clicks, undo, redo and scrolls that make and drop cells: after each
// step every cell shows exactly whether its entry is selected and hot.
TEST_F(ThumbInputTest, CellsFollowRandomWholeSelectionsClicksAndUndo)
{
    const quint32 seed = 20270102;
    QRandomGenerator random(seed);
    ThumbView& view = grid(150);
    Commander* hub = Commander::instance();
    const Qt::KeyboardModifiers modifiers[] = {Qt::NoModifier, Qt::ControlModifier, Qt::ShiftModifier,
                                               Qt::ControlModifier | Qt::ShiftModifier};
    bool fewerCellsThanEntries = false;
    for (int step = 0; step < 120; ++step) {
        const int action = random.bounded(7);
        SCOPED_TRACE(testing::Message() << "seed " << seed << " step " << step << " action " << action);
        switch (action) {
        case 0: view.selectAll(); break;
        case 1: view.selectNone(); break;
        case 2:
        case 3: view.activateThumb(m_h.at(random.bounded(m_h.size())), modifiers[random.bounded(4)]); break;
        case 4: hub->undo(); break;
        case 5: hub->redo(); break;
        default: {
            QScrollBar* bar = view.verticalScrollBar();
            bar->setValue(bar->minimum() + random.bounded(bar->maximum() - bar->minimum() + 1));
            break;
        }
        }
        QCoreApplication::processEvents();
        const HID hotHid = view.selection()->hotness().hid;
        int cells = 0;
        for (int i = 0; i < m_h.size(); ++i) {
            ThumbItem* cell = view.item(m_h.at(i));
            if (!cell)
                continue;
            ++cells;
            ASSERT_EQ(cell->isSelected(), view.selection()->contains(m_h.at(i))) << i;
            ASSERT_EQ(cell->isHot(), hotHid == m_h.at(i)) << i;
        }
        fewerCellsThanEntries = fewerCellsThanEntries || (cells > 0 && cells < m_h.size());
    }
    EXPECT_TRUE(fewerCellsThanEntries);
}

TEST_F(ThumbInputTest, KeysStepTheHotCellAsClicksWould)
{
    // 600 pixels of 99-pixel cells: six columns, ten cells in two rows.
    ThumbView& view = grid(10);
    ASSERT_EQ(view.columns(), 6u);
    globals->settings.setValue(QStringLiteral("/Preferences/General/ScrollLines"), 3);
    struct Case
    {
        const char* name;
        int start;
        bool shown;
        int key;
        Qt::KeyboardModifiers modifiers;
        QString selection;
        int hot;
        bool step;
    };
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const Case cases[] = {
        {"right with nothing hot takes the last cell", -1, true, Qt::Key_Right, none, "9", 9, true},
        {"left with nothing hot takes the first", -1, true, Qt::Key_Left, none, "0", 0, true},
        {"right", 4, true, Qt::Key_Right, none, "5", 5, true},
        {"right on the last cell does nothing", 9, true, Qt::Key_Right, none, "9", 9, false},
        {"left on the first does nothing", 0, true, Qt::Key_Left, none, "0", 0, false},
        {"down goes one row", 2, true, Qt::Key_Down, none, "8", 8, true},
        {"up goes one row", 7, true, Qt::Key_Up, none, "1", 1, true},
        {"down past the end does nothing", 5, true, Qt::Key_Down, none, "5", 5, false},
        {"hidden, down is the next cell", 2, false, Qt::Key_Down, none, "3", 3, true},
        {"shift extends from the last touched", 2, true, Qt::Key_Right, Qt::ShiftModifier, "2,3", 3, true},
        {"control adds the next cell", 2, true, Qt::Key_Right, Qt::ControlModifier, "2,3", 3, true},
        {"hidden, modifiers do not count", 2, false, Qt::Key_Right, Qt::ShiftModifier, "3", 3, true},
        {"home while shown leaves the selection", 5, true, Qt::Key_Home, none, "5", 5, false},
        {"home while hidden takes the first", 5, false, Qt::Key_Home, none, "0", 0, true},
        {"home while hidden on the first does nothing", 0, false, Qt::Key_Home, none, "0", 0, false},
        {"end while hidden takes the last", 1, false, Qt::Key_End, none, "9", 9, true},
        {"page down while hidden goes ScrollLines", 1, false, Qt::Key_PageDown, none, "4", 4, true},
        {"page down near the end stops at the last", 8, false, Qt::Key_PageDown, none, "9", 9, true},
        {"page up while hidden goes back", 8, false, Qt::Key_PageUp, none, "5", 5, true},
        {"page up near the start stops at the first", 1, false, Qt::Key_PageUp, none, "0", 0, true},
    };
    Commander* hub = Commander::instance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view.show();
        select(c.start);
        if (!c.shown)
            view.hide();
        const int depth = hub->index();
        key(c.key, c.modifiers);
        EXPECT_EQ(selected(), c.selection);
        EXPECT_EQ(hot(), c.hot);
        EXPECT_EQ(hub->index(), depth + (c.step ? 1 : 0));
    }
    // The workspace's next and previous image are Right and Left, also
    // while the browser is hidden.
    view.hide();
    select(3);
    view.selectNext();
    EXPECT_EQ(selected(), QStringLiteral("4"));
    view.selectPrevious();
    view.selectPrevious();
    EXPECT_EQ(selected(), QStringLiteral("2"));
    hub->undo();
    EXPECT_EQ(selected(), QStringLiteral("3"));
}

TEST_F(ThumbInputTest, PagingKeysScrollAShownGrid)
{
    ThumbView& view = grid(60);
    QScrollBar* bar = view.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    select(5);
    key(Qt::Key_End);
    EXPECT_EQ(bar->value(), bar->maximum());
    key(Qt::Key_PageUp);
    EXPECT_EQ(bar->value(), std::max(bar->minimum(), bar->maximum() - bar->pageStep()));
    key(Qt::Key_Home);
    EXPECT_EQ(bar->value(), bar->minimum());
    EXPECT_EQ(selected(), QStringLiteral("5"));
}

TEST_F(ThumbInputTest, TheWheelWithAModifierZoomsByFifteenAndStopsBelowTheTop)
{
    ThumbView& view = grid(4);
    auto* bar = new QToolBar;
    auto* slider = new QSlider(bar);
    slider->setRange(106, 300);
    bar->addWidget(slider);
    view.setThumbZoomBar(bar);
    auto wheel = [&](int delta, Qt::KeyboardModifiers modifiers) {
        const QPointF at(50, 50);
        QWheelEvent event(at, view.mapToGlobal(at.toPoint()), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.viewport(), &event);
    };
    const struct
    {
        int from;
        int delta;
        bool upZoomsIn;
        int to;
    } cases[] = {
        {200, 120, true, 215}, {295, 120, true, 299}, {299, 120, true, 299},
        {200, 120, false, 185}, {110, -120, true, 106}, {200, -240, true, 170},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " + " << c.delta << (c.upZoomsIn ? "" : " reversed"));
        globals->settings.setValue(QStringLiteral("/Preferences/wheelUpZoomsIn"), c.upZoomsIn);
        slider->setValue(c.from);
        wheel(c.delta, Qt::ControlModifier);
        EXPECT_EQ(view.thumbIndex(), c.to);
        EXPECT_EQ(slider->value(), c.to);
        EXPECT_EQ(globals->settings.value(QStringLiteral("/Browser/thumbIndex")).toInt(), c.to);
    }
    // Without a modifier the wheel scrolls and leaves the size.
    wheel(-120, Qt::NoModifier);
    EXPECT_EQ(view.thumbIndex(), 170);
}


TEST_F(ThumbInputTest, SettingsNoticesReachOnlyTheCellsOfTheListedVersions)
{
    ThumbView& view = grid(4);
    QStringList before;
    for (const HID& hid : m_h) {
        ASSERT_TRUE(view.item(hid));
        before.append(QString::number(view.item(hid)->rating()));
    }
    Settings change(true);
    change.layerByID(Settings::kBaseLayerId)->options->setInt(QStringLiteral("rating"), 0, 4);
    SnooperHub::postSettingsChanged(QList<DbID>{view.entryOf(m_h.at(1)).id, view.entryOf(m_h.at(3)).id}, &change);
    QCoreApplication::processEvents();
    QStringList ratings;
    for (const HID& hid : m_h)
        ratings.append(QString::number(view.item(hid)->rating()));
    // The others keep what they showed.
    EXPECT_EQ(ratings, QStringList({before.at(0), QStringLiteral("4"), before.at(2), QStringLiteral("4")}));
}

// Drags over the grid: synthetic drag events carrying the program's own
// selection data, sent to the viewport as the desktop would.
class ThumbDragTest : public ThumbInputTest
{
protected:
    // The drag data of these cells, as a cell's drag makes it.
    std::unique_ptr<SelectionMime> mimeOf(std::initializer_list<int> cells)
    {
        SelectionList list;
        list.beginChange();
        for (int cell : cells) {
            const FilterEntry entry = m_view->entryOf(m_h.at(cell));
            SelectionRecord record(entry.hid, entry.parentId, entry.id);
            record.flags |= SelectionRecord::Visible;
            list.addItem(record);
        }
        list.endChange();
        return std::make_unique<SelectionMime>(list);
    }
    bool enter(const QMimeData& data)
    {
        QDragEnterEvent event(QPoint(10, 10), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_view->viewport(), &event);
        return event.isAccepted();
    }
    void move(const QMimeData& data, QPointF scenePoint)
    {
        QDragMoveEvent event(m_view->mapFromScene(scenePoint), Qt::MoveAction, &data, Qt::LeftButton,
                             Qt::NoModifier);
        QApplication::sendEvent(m_view->viewport(), &event);
    }
    bool drop(const QMimeData& data, QPointF scenePoint)
    {
        QDropEvent event(m_view->mapFromScene(scenePoint), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_view->viewport(), &event);
        return event.isAccepted();
    }
    // The folder's version entries by custom order, as cell numbers.
    QString storedOrder(const BrowserCatalog& c)
    {
        BSqlQuery query(c.index, false);
        query.prepare(QStringLiteral("select hid from Container where id = ? and type = 2 and remove = 0 order by "
                                     "userOrder, hid"));
        query.addBindValue(qint64(c.folder.row()));
        QStringList out;
        if (!query.exec()) {
            ADD_FAILURE() << query.lastError().text().toStdString();
            return QString();
        }
        while (query.next())
            out.append(QString::number(m_h.indexOf(HID(c.index, quint64(query.value(0).toLongLong())))));
        return out.join(QLatin1Char(','));
    }
    double pitch() const { return m_view->thumbIndex() + 4; }
};

TEST_F(ThumbDragTest, OnlyTheProgramsOwnDragsOfAPlainFolderGridAreTaken)
{
    ThumbView& view = grid(5);
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/x.jpg"))});
    EXPECT_FALSE(enter(files)) << "files from another program";
    const auto mime = mimeOf({0});
    EXPECT_TRUE(enter(*mime));
    move(*mime, QPointF(3 * pitch(), 50));
    ASSERT_TRUE(view.insertionItem());
    EXPECT_EQ(view.insertionIndex(), 3);
    QDragLeaveEvent leave;
    QApplication::sendEvent(view.viewport(), &leave);
    EXPECT_FALSE(view.insertionItem());

    // A strip shows no marker, and a drop there does nothing.
    view.setMode(ThumbView::HorizontalStrip);
    move(*mime, QPointF(3 * pitch(), 50));
    EXPECT_FALSE(view.insertionItem());
    const int depth = Commander::instance()->index();
    EXPECT_FALSE(drop(*mime, QPointF(3 * pitch(), 50)));
    EXPECT_EQ(Commander::instance()->index(), depth);
    view.setMode(ThumbView::Grid);

    // A rating filter: no drops.
    view.filter()->setFilterSpec(specOf(0x3e, false, true));
    EXPECT_FALSE(enter(*mime));
}

TEST_F(ThumbDragTest, ADropStoresTheCustomOrderAsOneUndoableStep)
{
    BrowserCatalog& c = newCatalog();
    for (int i = 0; i < 5; ++i)
        m_h.append(c.addVersion(inputFields(QStringLiteral("v%1").arg(i))).entry);
    m_view = std::make_unique<ThumbView>();
    m_view->setMode(ThumbView::Grid);
    m_view->resize(600 + m_view->verticalScrollBar()->sizeHint().width(), 400);
    m_view->show();
    QCoreApplication::processEvents();
    m_view->setContainer(folderQuery({c.folder}));
    settle(m_view->container(), *m_view->filter());
    ASSERT_EQ(m_view->cellCount(), 5);
    ASSERT_EQ(storedOrder(c), QStringLiteral("0,1,2,3,4"));
    Commander* hub = Commander::instance();
    const struct
    {
        const char* name;
        std::initializer_list<int> dragged;
        double x;
        QString order;
    } cases[] = {
        // In the gap itself: a plain gap before cell 3.
        {"one cell into a gap", {0}, 3, "1,2,0,3,4"},
        {"past the last cell", {1}, 5.4, "0,2,3,4,1"},
        {"two cells to the front", {3, 4}, 0.05, "3,4,0,1,2"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const QString before = storedOrder(c);
        const auto mime = mimeOf(k.dragged);
        ASSERT_TRUE(enter(*mime));
        const QPointF at(k.x * pitch(), 50);
        move(*mime, at);
        const int depth = hub->index();
        EXPECT_TRUE(drop(*mime, at));
        EXPECT_FALSE(m_view->insertionItem());
        EXPECT_EQ(hub->index(), depth + 1);
        EXPECT_EQ(hub->undoText(), QStringLiteral("Thumbnail Order"));
        EXPECT_EQ(storedOrder(c), k.order);
        hub->undo();
        EXPECT_EQ(storedOrder(c), before);
        hub->redo();
        EXPECT_EQ(storedOrder(c), k.order);
        // The next case starts from the first order again.
        hub->undo();
        settle(m_view->container(), *m_view->filter());
    }
}

TEST_F(ThumbDragTest, TheMarkerLeansTowardTheStackADropWouldJoin)
{
    BrowserCatalog& c = newCatalog();
    m_h.append(c.addVersion(inputFields(QStringLiteral("a"))).entry);
    const DbID stack = c.addStack(true, 0);
    m_h.append(c.addVersion(inputFields(QStringLiteral("b1")), stack).entry);
    m_h.append(c.addVersion(inputFields(QStringLiteral("b2")), stack).entry);
    m_h.append(c.addVersion(inputFields(QStringLiteral("c"))).entry);
    m_view = std::make_unique<ThumbView>();
    m_view->setMode(ThumbView::Grid);
    m_view->resize(600 + m_view->verticalScrollBar()->sizeHint().width(), 400);
    m_view->show();
    QCoreApplication::processEvents();
    m_view->setContainer(folderQuery({c.folder}));
    settle(m_view->container(), *m_view->filter());
    ASSERT_TRUE(m_view->filter()->isAStack(stack));
    // The stack's last shown member and the loose cell after it.
    int last = -1;
    for (int i = 0; i < m_view->cellCount(); ++i)
        if (m_view->hidAt(i) != HID() && m_view->entryOf(m_view->hidAt(i)).parentId == stack)
            last = i;
    ASSERT_GE(last, 0);
    ASSERT_LT(last + 1, m_view->cellCount());
    ASSERT_NE(m_view->entryOf(m_view->hidAt(last + 1)).parentId, stack) << "a loose cell after the stack";
    const int loose = m_h.indexOf(m_view->hidAt(last + 1)) == 0 ? 3 : 0;
    const auto mime = mimeOf({loose});
    ASSERT_TRUE(enter(*mime));
    const double p = pitch();
    const struct
    {
        const char* name;
        double x;
        int side;
        double markerX;
    } cases[] = {
        {"the right half of the stack's last member", (last + 1) * p - p / 4, InsertionItem::Before, (last + 1) * p},
        {"the left half of the loose cell after it", (last + 1) * p + p / 4, InsertionItem::Gap, (last + 1) * p},
        {"in the gap itself", (last + 1) * p + 1, InsertionItem::Gap, (last + 1) * p},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        move(*mime, QPointF(k.x, 50));
        ASSERT_TRUE(m_view->insertionItem());
        EXPECT_EQ(m_view->insertionItem()->m_side, k.side);
        EXPECT_EQ(m_view->insertionIndex(), last + 1);
        EXPECT_EQ(m_view->insertionItem()->pos().x(), int(k.markerX));
    }
    move(*mime, QPointF(cases[0].x, 50));
    QImage marker(40, 120, QImage::Format_ARGB32);
    marker.fill(Qt::black);
    {
        QPainter painter(&marker);
        painter.translate(20, 60);
        m_view->insertionItem()->paint(&painter, nullptr, nullptr);
    }
    EXPECT_EQ(QColor(marker.pixel(15, 60)), QColor(Qt::white)) << "5 pixels toward the stack";
    EXPECT_EQ(QColor(marker.pixel(20, 60)), QColor(Qt::black));
    marker.save(QStringLiteral(ZANDREL_SCREENSHOT_DIR "/browser-drag-marker-before.png"));

    // The drop on that marker joins the stack: BrowserActionsTest follows
    // it through a real folder.
    QDragLeaveEvent leave;
    QApplication::sendEvent(m_view->viewport(), &leave);
}

} // namespace
