#include "../UiTestSupport.h"

#include "common/TestSupport.h"

#include "ui/browser/parts/FilterWidget.h"
#include "ui/widgets/CFloatingTool.h"
#include "ui/frame/TarvelMainWindow.h"
#include "ui/frame/TarvelMenuBar.h"
#include "ui/frame/TarvelToolBar.h"
#include "ui/frame/ThumbZoomBar.h"
#include "ui/frame/TopToolBar.h"
#include "ui/regions/CRegionManagerView.h"
#include "ui/widgets/IconGroupButton.h"
#include "ui/tools/ImageCursorMode.h"
#include "ui/frame/UberWindow.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>
#include <QSlider>
#include <QToolButton>

#include <memory>
#include <random>

namespace {

using uitest::UiFixture;
using Mode = TarvelToolBar::cursorModes;

// The image tool bar over the main window's actions, with a record of its
// four signals in the order they came.
class ImageToolBarTest : public UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        globals->userHome = m_dir.path();
        globals->systemHome = testsupport::sourceDir() + QStringLiteral("/resources");
        m_window = std::make_unique<TarvelMainWindow>();
        m_host = std::make_unique<QWidget>();
        m_bar = new TarvelToolBar(m_host.get());
        connect(m_bar, &TarvelToolBar::cropToolEnabled, [this](bool on) { record("crop", on); });
        connect(m_bar, &TarvelToolBar::redeyeToolEnabled, [this](bool on) { record("redeye", on); });
        connect(m_bar, &TarvelToolBar::straightenEnabled, [this](bool on) { record("straighten", on); });
        connect(m_bar, &TarvelToolBar::cursorModeChanged, [this](Mode mode) { record("mode", mode); });
    }
    void TearDown() override
    {
        m_host.reset();
        m_window.reset();
        UiFixture::TearDown();
    }
    static void connect(TarvelToolBar* bar, void (TarvelToolBar::*signal)(bool), std::function<void(bool)> slot)
    {
        QObject::connect(bar, signal, slot);
    }
    static void connect(TarvelToolBar* bar, void (TarvelToolBar::*signal)(Mode), std::function<void(Mode)> slot)
    {
        QObject::connect(bar, signal, slot);
    }
    void record(const char* name, int value) { m_signals << QStringLiteral("%1:%2").arg(QLatin1String(name)).arg(value); }
    QString takeSignals()
    {
        const QString text = m_signals.join(QLatin1Char(' '));
        m_signals.clear();
        return text;
    }
    int stored() { return prefs().value(QStringLiteral("LastRun/CursorMode"), -99).toInt(); }
    // Shows the bar once, as a workspace does, and forgets what that said.
    void startInPan()
    {
        m_host->show();
        m_signals.clear();
    }

    std::unique_ptr<TarvelMainWindow> m_window;
    std::unique_ptr<QWidget> m_host;
    TarvelToolBar* m_bar = nullptr;
    QStringList m_signals;
};

TEST_F(ImageToolBarTest, FirstShowGoesThroughNoModeToPan)
{
    prefs().setValue(QStringLiteral("LastRun/CursorMode"), 3);
    // Before the first show the stored mode answers.
    EXPECT_EQ(m_bar->cursorMode(), TarvelToolBar::CropMode);
    m_host->show();
    EXPECT_EQ(takeSignals(), QStringLiteral("crop:0 mode:-1 mode:1"));
    EXPECT_EQ(m_bar->cursorMode(), TarvelToolBar::PanMode);
    EXPECT_EQ(m_bar->modeStackDepth(), 1);
    EXPECT_TRUE(m_window->action(62)->isChecked());
    m_host->hide();
    m_host->show();
    EXPECT_EQ(takeSignals(), QString()) << "only the first show";
}

// Each step: a call, then the mode, the stored value, the signals in order,
// the stack depth, whether the crop panel is shown and the checked actions.
TEST_F(ImageToolBarTest, ModeChangesOverridesAndRestores)
{
    startInPan();
    struct Step
    {
        std::function<void(TarvelToolBar*)> call;
        int mode;
        QString signalText;
        int depth;
        bool cropPanel;
        int checkedId; // 0: the hidden action, -1: none of the five
    };
    auto set = [](int mode, bool over = false) {
        return [mode, over](TarvelToolBar* bar) { bar->setCursorMode(Mode(mode), over); };
    };
    auto restore = [](TarvelToolBar* bar) { bar->restoreCursorMode(); };
    const Step steps[] = {
        {set(3), 3, QStringLiteral("crop:1 mode:3"), 1, true, 66},
        // Choosing crop again hides its panel and reports no change.
        {set(3), 3, QString(), 1, false, 66},
        {set(3), 3, QString(), 1, true, 66},
        // The held pan key: only the mode, the panel stays.
        {set(1, true), 1, QStringLiteral("mode:1"), 2, true, 62},
        // A second press pushes nothing.
        {set(1, true), 1, QString(), 2, true, 62},
        {restore, 3, QStringLiteral("mode:3"), 1, true, 66},
        {set(4), 4, QStringLiteral("crop:0 redeye:1 mode:4"), 1, false, 68},
        {set(6), 6, QStringLiteral("redeye:0 straighten:1 mode:6"), 1, false, 70},
        // A curves point picker over straightening.
        {set(101, true), 101, QStringLiteral("mode:101"), 2, false, 0},
        {restore, 6, QStringLiteral("mode:6"), 1, false, 70},
        // Values outside the table select no tool but are kept.
        {set(5), 5, QStringLiteral("straighten:0 mode:5"), 1, false, 0},
        {set(0), 0, QStringLiteral("mode:0"), 1, false, 0},
        {set(11), 11, QStringLiteral("mode:11"), 1, false, 0},
        // Emptying the stack falls back to pan.
        {restore, 1, QStringLiteral("mode:1"), 0, false, 62},
        {restore, 1, QString(), 0, false, 62},
    };
    int row = 0;
    for (const Step& step : steps) {
        step.call(m_bar);
        EXPECT_EQ(int(m_bar->cursorMode()), step.mode) << row;
        EXPECT_EQ(stored(), step.mode) << row;
        EXPECT_EQ(takeSignals(), step.signalText) << row;
        EXPECT_EQ(m_bar->modeStackDepth(), step.depth) << row;
        EXPECT_EQ(m_bar->cropPanel()->isVisible(), step.cropPanel) << row;
        for (int id : {62, 64, 66, 68, 70})
            EXPECT_EQ(m_window->action(id)->isChecked(), id == step.checkedId) << row << " action " << id;
        EXPECT_EQ(m_bar->noToolAction()->isChecked(), step.checkedId == 0) << row;
        EXPECT_FALSE(m_bar->regionAction()->isChecked()) << row;
        ++row;
    }
}

TEST_F(ImageToolBarTest, AnUnchangedStoredModeNeitherPushesNorSignals)
{
    prefs().setValue(QStringLiteral("LastRun/CursorMode"), 6);
    m_bar->setCursorMode(TarvelToolBar::StraightenMode, true);
    EXPECT_EQ(m_bar->modeStackDepth(), 0);
    m_bar->setCursorMode(TarvelToolBar::StraightenMode, false);
    EXPECT_EQ(m_bar->modeStackDepth(), 1);
    EXPECT_EQ(takeSignals(), QString());
    EXPECT_EQ(stored(), 6);
}

// The layer manager view is made when its panel first opens, by a region
// tool or the Layers button: the cursor modes that came before reach it as
// they reach a view made at start, whatever their order.
TEST_F(ImageToolBarTest, TheLayerViewMadeLateHoldsTheToolRowOfOneMadeAtStart)
{
    const Mode modes[] = {TarvelToolBar::PanMode,          TarvelToolBar::ClickWhiteMode,
                          TarvelToolBar::CropMode,         TarvelToolBar::RedeyeMode,
                          TarvelToolBar::StraightenMode,   TarvelToolBar::CircleRegionMode,
                          TarvelToolBar::PolygonRegionMode, TarvelToolBar::CurveRegionMode,
                          TarvelToolBar::BrushRegionMode};
    const Mode rowModes[] = {TarvelToolBar::PanMode, TarvelToolBar::CircleRegionMode, TarvelToolBar::PolygonRegionMode,
                             TarvelToolBar::CurveRegionMode, TarvelToolBar::BrushRegionMode};
    auto row = [&](const CRegionManagerView& view) {
        int checked = 0;
        for (Mode mode : rowModes) {
            if (view.toolGroup()->checkedButton() && view.toolGroup()->checkedButton() == view.toolGroup()->button(mode))
                checked = mode;
        }
        return QStringLiteral("checked %1, exclusive %2, last region %3")
            .arg(checked)
            .arg(view.toolGroup()->exclusive())
            .arg(view.lastRegionMode());
    };
    std::mt19937 random(20270101);
    int madeLate = 0;
    for (int round = 0; round < 40; ++round) {
        m_host.reset();
        m_window = std::make_unique<TarvelMainWindow>();
        m_host = std::make_unique<QWidget>();
        m_bar = new TarvelToolBar(m_host.get());
        TopToolBar* top = m_window->topToolBar();
        CRegionManagerView atStart(nullptr, top->regionManager());
        QObject::connect(m_bar, &TarvelToolBar::cursorModeChanged, &atStart, &CRegionManagerView::changeCursorMode);
        startInPan();
        QStringList path;
        for (int step = 0, steps = int(random() % 7); step < steps; ++step) {
            const Mode mode = modes[random() % (sizeof modes / sizeof *modes)];
            path << QString::number(mode);
            m_bar->setCursorMode(mode);
        }
        const QString where = QStringLiteral("after modes ") + path.join(QLatin1Char(' '));
        if (!top->layersPanel()->widgetMade()) {
            ++madeLate;
            top->layersButton()->setChecked(true);
        }
        ASSERT_TRUE(top->layersPanel()->isVisible()) << qPrintable(where);
        ASSERT_TRUE(top->layersPanel()->widgetMade()) << qPrintable(where);
        CRegionManagerView* late = top->regionManagerView();
        ASSERT_NE(late, nullptr);
        EXPECT_EQ(row(*late), row(atStart)) << qPrintable(where);
        top->layersButton()->setChecked(false);
    }
    EXPECT_GT(madeLate, 5) << "the seed should leave the panel closed until the end in some rounds";
}

TEST_F(ImageToolBarTest, RegionModesUseTheRegionButtonAndOpenTheLayers)
{
    startInPan();
    TopToolBar* top = m_window->topToolBar();
    CRegionManagerView* layers = top->regionManagerView();
    // The bar's modes reach the layer manager view: crop leaves none of its
    // tool buttons checked.
    m_bar->setCursorMode(TarvelToolBar::CropMode);
    EXPECT_EQ(layers->toolGroup()->checkedButton(), nullptr);
    takeSignals();

    // From the menu, as a user picks it: the region action's group.
    m_window->action(73)->trigger();
    EXPECT_EQ(m_bar->cursorMode(), TarvelToolBar::PolygonRegionMode);
    EXPECT_EQ(takeSignals(), QStringLiteral("crop:0 mode:8"));
    EXPECT_FALSE(m_window->action(66)->isChecked());
    EXPECT_TRUE(m_window->action(73)->isChecked());
    EXPECT_TRUE(m_bar->regionAction()->isChecked());
    EXPECT_EQ(m_bar->regionAction()->data().toInt(), 8);
    EXPECT_TRUE(top->layersButton()->isChecked());
    EXPECT_EQ(layers->toolGroup()->checkedButton(), layers->toolGroup()->button(TarvelToolBar::PolygonRegionMode));
    EXPECT_EQ(layers->lastRegionMode(), TarvelToolBar::PolygonRegionMode);

    // Back to pan through the region button: the region action stays
    // checked in the menu, the button keeps its mode.
    m_bar->regionAction()->trigger();
    EXPECT_EQ(m_bar->cursorMode(), TarvelToolBar::PanMode);
    EXPECT_FALSE(m_bar->regionAction()->isChecked());
    EXPECT_TRUE(m_window->action(73)->isChecked());
    EXPECT_TRUE(m_window->action(62)->isChecked());
    top->layersButton()->setChecked(false);
    m_bar->regionAction()->trigger();
    EXPECT_EQ(m_bar->cursorMode(), TarvelToolBar::PolygonRegionMode);
    EXPECT_TRUE(top->layersButton()->isChecked());

    // A restore into a region mode does not open the layers.
    m_bar->setCursorMode(TarvelToolBar::PanMode, true);
    top->layersButton()->setChecked(false);
    m_bar->restoreCursorMode();
    EXPECT_EQ(m_bar->cursorMode(), TarvelToolBar::PolygonRegionMode);
    EXPECT_FALSE(top->layersButton()->isChecked());

    // The menu's pan entry selects pan through its data.
    m_window->action(63)->trigger();
    EXPECT_EQ(m_bar->cursorMode(), TarvelToolBar::PanMode);
    EXPECT_TRUE(m_window->action(62)->isChecked());
}

TEST_F(ImageToolBarTest, ZoomLabelsAndEnabling)
{
    const QStringList expected = {"3%",   "4%",   "6%",   "9%",   "13%",  "18%",  "25%",  "35%",  "50%",
                                  "71%",  "100%", "141%", "200%", "283%", "400%", "566%", "800%"};
    for (int i = -10; i <= 6; ++i)
        EXPECT_EQ(TarvelToolBar::zoomString(i), expected.at(i + 10)) << i;
    m_bar->zoomRangeChanged(-10, 6);
    m_bar->zoomChanged(1);
    EXPECT_EQ(m_bar->zoomSlider()->value(), 1);
    EXPECT_EQ(m_bar->zoomLabel()->text(), QStringLiteral("141%"));
    // The label follows the slider's value when the range moves.
    m_bar->zoomRangeChanged(-4, 2);
    EXPECT_EQ(m_bar->zoomLabel()->text(), QStringLiteral("141%"));
    EXPECT_EQ(m_bar->zoomSlider()->minimum(), -4);

    m_bar->setEnabled(false);
    for (int id : {62, 64, 66, 68, 70, 72, 73, 74, 75})
        EXPECT_FALSE(m_window->action(id)->isEnabled()) << id;
    EXPECT_TRUE(m_bar->isEnabled()) << "the bar itself stays usable";
    m_bar->setEnabled(true);
    EXPECT_TRUE(m_window->action(75)->isEnabled());
    // The bar holds the view toggles and no crop panel call fails.
    EXPECT_TRUE(m_bar->actions().contains(m_window->action(83)));
    EXPECT_TRUE(m_bar->actions().contains(m_window->action(86)));
    m_bar->fitCrop();
    m_bar->cropReloadSizes();
}

// The tool panels' entry (the click-white button, the curves' pickers)
// reaches the workspace's own bar.
TEST_F(ImageToolBarTest, ToolPanelsSetTheWorkspaceBarsMode)
{
    EXPECT_FALSE(setImageCursorMode(TarvelToolBar::ClickWhiteMode, false)) << "no workspace yet";
    m_window->tarvelMenuBar()->newBrowser();
    TarvelToolBar* bar = m_window->topWindow()->imageToolBar();
    EXPECT_TRUE(setImageCursorMode(TarvelToolBar::ClickWhiteMode, false));
    EXPECT_EQ(bar->cursorMode(), TarvelToolBar::ClickWhiteMode);
    EXPECT_TRUE(setImageCursorMode(TarvelToolBar::GreyPointMode, true));
    EXPECT_EQ(bar->cursorMode(), TarvelToolBar::GreyPointMode);
    bar->restoreCursorMode();
    EXPECT_EQ(bar->cursorMode(), TarvelToolBar::ClickWhiteMode);
}

class BrowserToolBarTest : public ImageToolBarTest
{
};

TEST_F(BrowserToolBarTest, FilterToolTipsNameTheRestrictedCriteria)
{
    TopToolBar* top = m_window->topToolBar();
    QSignalSpy pushed(top, &TopToolBar::setFilterSpec);
    struct Case
    {
        quint32 word;
        bool matchAny;
        const char* tip;
    };
    const quint32 allRatings = 0x3fu << 1, allLabels = 0x3fu << 7, allTags = 0x7u << 13;
    const Case cases[] = {
        {0, false, "Show Filter Tool"},
        {0xffff, false, "Show Filter Tool"},
        // Two of the three flags.
        {1 | allRatings | allLabels | (0x3u << 13), false, "Filtering by Tag"},
        {(0x3u << 1) | (0x1u << 7) | allTags, true, "Filtering by Rating or Label"},
        {(0x3u << 1) | (0x1u << 7) | (0x1u << 13), false, "Filtering by Rating and Label and Tag"},
        // Only the any-rating bit differs: no criterion is restricted.
        {1 | allRatings | allLabels | allTags, false, "Show Filter Tool"},
    };
    for (const Case& c : cases) {
        FilterSpec spec;
        spec.setFlagWord(c.word);
        spec.matchAny = c.matchAny;
        top->customFilterChanged(spec);
        EXPECT_EQ(top->filterButton()->toolTip(), QLatin1String(c.tip)) << c.word;
        ASSERT_FALSE(pushed.isEmpty());
        EXPECT_EQ(pushed.takeLast().at(0).value<FilterSpec>().flagWord(), c.word);
    }
}

TEST_F(BrowserToolBarTest, SortKeyAndOrderPersistAndReachTheFilters)
{
    TopToolBar* top = m_window->topToolBar();
    QSignalSpy order(top, &TopToolBar::setOrder);
    QSignalSpy sort(top, &TopToolBar::setSort1);
    QSignalSpy filter(top, &TopToolBar::setFilterSpec);
    top->orderButton()->setChecked(true);
    EXPECT_TRUE(prefs().value(QStringLiteral("LastRun/SortDescending")).toBool());
    ASSERT_EQ(order.size(), 1);
    EXPECT_EQ(order.takeFirst().at(0).toInt(), int(ThumbFilter::Descending));
    top->setSortCombo(5);
    EXPECT_EQ(top->sortCombo()->currentIndex(), 5);
    EXPECT_EQ(prefs().value(QStringLiteral("LastRun/SortMode")).toInt(), 5);
    ASSERT_EQ(sort.size(), 1);
    EXPECT_EQ(sort.takeFirst().at(0).toInt(), 5);

    // A new thumbnail filter starts with the bar's choices.
    top->pushAll();
    ASSERT_EQ(order.size(), 1);
    EXPECT_EQ(order.at(0).at(0).toInt(), int(ThumbFilter::Descending));
    ASSERT_EQ(sort.size(), 1);
    EXPECT_EQ(sort.at(0).at(0).toInt(), 5);
    EXPECT_EQ(filter.size(), 1);

    // The next window reads the stored choices back.
    m_host.reset();
    m_window = std::make_unique<TarvelMainWindow>();
    EXPECT_EQ(m_window->topToolBar()->sortCombo()->currentIndex(), 5);
    EXPECT_TRUE(m_window->topToolBar()->orderButton()->isChecked());
}

// The filter's controls are made when its panel first opens: the filter
// a new browser gets before then is the one the controls start with, and
// controls made late reach the browser as ones made at start.
TEST_F(BrowserToolBarTest, TheFilterPushedBeforeItsPanelOpensIsTheOneItsControlsStartWith)
{
    for (bool keptSelected : {false, true}) {
        globals->settings.setValue(QStringLiteral("/Dialogs/Filter/selectionOn"), keptSelected);
        m_host.reset();
        m_window = std::make_unique<TarvelMainWindow>();
        TopToolBar* top = m_window->topToolBar();
        QSignalSpy pushed(top, &TopToolBar::setFilterSpec);
        top->pushAll();
        ASSERT_EQ(pushed.size(), 1);
        const FilterSpec before = pushed.takeFirst().at(0).value<FilterSpec>();
        EXPECT_EQ(before.showSelected, keptSelected);

        // Opened from its menu entry, or asked for.
        if (keptSelected) {
            m_window->action(124)->trigger();
            EXPECT_TRUE(top->filterPanel()->widgetMade());
        }
        FilterWidget* controls = top->filterWidget();
        ASSERT_TRUE(controls);
        const FilterSpec made = controls->currentSpec();
        EXPECT_EQ(before.flagWord(), made.flagWord()) << keptSelected;
        EXPECT_EQ(before.matchAny, made.matchAny) << keptSelected;
        EXPECT_EQ(before.showSelected, made.showSelected) << keptSelected;

        auto* threeStars = controls->findChild<QToolButton*>(QStringLiteral("stars3"));
        ASSERT_TRUE(threeStars);
        threeStars->click();
        ASSERT_FALSE(pushed.isEmpty());
        const quint32 chosen = pushed.takeLast().at(0).value<FilterSpec>().flagWord();
        EXPECT_NE(chosen, before.flagWord());
        EXPECT_EQ(chosen, controls->currentSpec().flagWord());
        pushed.clear();
        top->pushAll();
        ASSERT_EQ(pushed.size(), 1);
        EXPECT_EQ(pushed.takeFirst().at(0).value<FilterSpec>().flagWord(), chosen);
    }
}

TEST_F(BrowserToolBarTest, PanelsFollowTheirButtons)
{
    startInPan();
    TopToolBar* top = m_window->topToolBar();
    m_window->action(124)->trigger();
    EXPECT_TRUE(top->filterPanel()->isVisible());
    EXPECT_TRUE(top->filterButton()->isChecked());
    m_window->action(124)->trigger();
    EXPECT_FALSE(top->filterPanel()->isVisible());
    EXPECT_FALSE(top->filterButton()->isChecked());
    top->layersButton()->setChecked(true);
    EXPECT_TRUE(top->layersPanel()->isVisible());
    top->layersPanel()->close();
    EXPECT_FALSE(top->layersButton()->isChecked());
}

TEST(ThumbZoomBarTest, TheSliderClampsAndTurnsWithTheBar)
{
    ThumbZoomBar bar;
    EXPECT_EQ(bar.objectName(), QStringLiteral("ThumbZoomBar"));
    EXPECT_EQ(bar.parent(), nullptr);
    for (int asked : {0, 105, 106, 200, 300, 301, 5000}) {
        bar.slider()->setValue(asked);
        EXPECT_EQ(bar.slider()->value(), qBound(106, asked, 300)) << asked;
    }
    bar.setOrientation(Qt::Vertical);
    EXPECT_EQ(bar.slider()->orientation(), Qt::Vertical);
    EXPECT_EQ(bar.slider()->maximumHeight(), 55);
    EXPECT_EQ(bar.slider()->minimumWidth(), 0);
    bar.setOrientation(Qt::Horizontal);
    EXPECT_EQ(bar.orientation(), Qt::Horizontal);
    EXPECT_EQ(bar.slider()->maximumWidth(), 48);
    EXPECT_EQ(bar.slider()->maximumHeight(), QWIDGETSIZE_MAX);
}

TEST_F(BrowserToolBarTest, ScreenshotsOfTheSizeBarBothWays)
{
    for (Qt::Orientation orientation : {Qt::Horizontal, Qt::Vertical}) {
        ThumbZoomBar bar;
        // A dark strip as the thumbnail view gives it.
        bar.setStyleSheet(QStringLiteral("QToolBar { background: #26282c; }"));
        bar.setOrientation(orientation);
        bar.slider()->setValue(180);
        bar.adjustSize();
        bar.show();
        QApplication::processEvents();
        EXPECT_FALSE(bar.firstLabel()->pixmap(Qt::ReturnByValue).isNull());
        uitest::saveScreenshot(bar, orientation == Qt::Horizontal ? QStringLiteral("thumb-size-bar-horizontal")
                                                                  : QStringLiteral("thumb-size-bar-vertical"));
    }
}

} // namespace
