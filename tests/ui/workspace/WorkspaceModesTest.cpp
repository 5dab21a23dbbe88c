// The workspace in the program's own window: its eight view modes place the
// panels in the splitters (never as windows of their own), the layout is
// saved as panels are resized, the main window's view modes show and hide
// panels, and the workspace's settings come back as they were left; the
// viewer's panel paints its own ground.
#include "../UiTestSupport.h"

#include "common/TestSupport.h"

#include "commands/selection/Commander.h"
#include "core/state/ModeSettings.h"
#include "ui/base/ScreenGeometry.h"
#include "ui/base/ZandrelStyle.h"
#include "ui/browser/grid/ThumbView.h"
#include "ui/dialogs/FramelessDialog.h"
#include "ui/frame/TarvelMainWindow.h"
#include "ui/frame/TarvelMenuBar.h"
#include "ui/frame/TarvelToolBar.h"
#include "ui/mainwindow/WorkspaceKeys.h"
#include "ui/widgets/PosEditableSplitter.h"
#include "ui/frame/UberWindow.h"

#include <QAction>
#include <QDataStream>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QList>
#include <QMainWindow>
#include <QPushButton>
#include <QWheelEvent>

#include <memory>
#include <random>

namespace {

// Passes every event of the program through the workspace keys, as the
// application object does.
class KeyWatcher : public QObject
{
public:
    KeyWatcher() { qApp->installEventFilter(this); }
    ~KeyWatcher() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* receiver, QEvent* event) override { return filterWorkspaceKey(receiver, event); }
};

class WorkspaceModesTest : public uitest::UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        globals->userHome = m_dir.path();
        globals->systemHome = testsupport::sourceDir() + QStringLiteral("/resources");
        m_screens.geometries = {QRect(0, 0, 1600, 1000)};
        m_screens.available = {QRect(0, 0, 1600, 1000)};
        ScreenGeometry::install(&m_screens);
        Commander::instance()->clear();
    }
    void TearDown() override
    {
        m_frame.reset();
        Commander::instance()->clear();
        ScreenGeometry::install(nullptr);
        UiFixture::TearDown();
    }
    // The main window with its workspace in the frame, shown at 1280 x 800.
    UberWindow* start()
    {
        m_main = new TarvelMainWindow;
        m_main->tarvelMenuBar()->newBrowser();
        m_frame = std::make_unique<FramelessDialog>();
        m_main->setParent(m_frame.get());
        m_frame->addWidget(m_main);
        m_frame->setGeometry(0, 0, 1280, 800);
        m_frame->show();
        settle();
        return m_main->topWindow();
    }
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }
    // Every panel and the inner main window sit in the frame's window.
    void expectNothingTopLevel(UberWindow* w)
    {
        QWidget* const parts[] = {w->panel(0), w->panel(1), w->panel(2), w->thumbMainWindow(), w};
        for (QWidget* part : parts) {
            EXPECT_FALSE(part->isWindow()) << part->objectName().toStdString();
            EXPECT_EQ(part->window(), m_frame.get()) << part->objectName().toStdString();
        }
    }
    QList<QWidget*> innerOrder(UberWindow* w)
    {
        QList<QWidget*> order;
        for (int i = 0; i < w->innerSplitter()->count(); ++i)
            order << w->innerSplitter()->widget(i);
        return order;
    }

    ScreenLayout m_screens;
    std::unique_ptr<FramelessDialog> m_frame;
    TarvelMainWindow* m_main = nullptr;
};

TEST_F(WorkspaceModesTest, EachModePlacesEveryPanelInTheSplitters)
{
    UberWindow* w = start();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->viewMode(), 5) << "start-up turns mode 1 into its twin";
    // By mode: the inner splitter's orientation, its panels in order, the
    // panels hidden.
    const struct
    {
        Qt::Orientation orientation;
        int first, second;
        bool hidden[3];
    } modes[] = {
        {Qt::Vertical, 2, 1, {true, true, false}},    {Qt::Vertical, 2, 1, {false, false, false}},
        {Qt::Vertical, 2, 1, {true, false, false}},   {Qt::Vertical, 2, 1, {true, true, false}},
        {Qt::Horizontal, 1, 2, {true, true, false}},  {Qt::Horizontal, 1, 2, {false, false, false}},
        {Qt::Vertical, 2, 1, {true, false, false}},   {Qt::Vertical, 2, 1, {true, true, false}},
    };
    for (int m : {0, 1, 2, 3, 4, 5, 6, 7, 4, 0}) {
        SCOPED_TRACE(testing::Message() << "mode " << m);
        w->setView(m, true);
        settle();
        EXPECT_EQ(w->viewMode(), m);
        EXPECT_EQ(w->innerSplitter()->orientation(), modes[m].orientation);
        EXPECT_EQ(innerOrder(w), QList<QWidget*>({w->panel(modes[m].first), w->panel(modes[m].second)}));
        ASSERT_EQ(w->splitter()->count(), 2);
        EXPECT_EQ(w->splitter()->widget(0), w->panel(0)) << "the left panel stays first";
        EXPECT_EQ(w->splitter()->widget(1), w->thumbMainWindow());
        for (int panel = 0; panel < 3; ++panel)
            EXPECT_EQ(w->panel(panel)->isHidden(), modes[m].hidden[panel]) << "panel " << panel;
        expectNothingTopLevel(w);
        EXPECT_TRUE(w->panel(2)->isVisible()) << "the viewer shows in every mode";
    }
    w->setView(1, true);
    settle();
    uitest::saveScreenshot(*m_frame, QStringLiteral("workspace-mode-1"));
    w->setView(5, true);
    settle();
    uitest::saveScreenshot(*m_frame, QStringLiteral("workspace-mode-5"));
}

TEST_F(WorkspaceModesTest, ResizingSavesTheViewUnlessTheLayoutIsLocked)
{
    UberWindow* w = start();
    ASSERT_TRUE(w);
    // Mode 5 saved: its twin flag says so, and mode 1 shares its outer sizes.
    w->splitter()->changeSplitterPos(320, 1);
    settle();
    EXPECT_TRUE(prefs().value(QStringLiteral("/UberWindow/alt1")).toBool());
    const QList<int> outer = w->splitter()->sizes();
    EXPECT_EQ(outer.first(), 320);
    EXPECT_EQ(globals->modeSettings[5].outerSizes, outer);
    EXPECT_EQ(globals->modeSettings[1].outerSizes, outer);
    EXPECT_EQ(globals->modeSettings[5].innerSizes, w->innerSplitter()->sizes());
    EXPECT_TRUE(prefs().contains(QStringLiteral("/UberWindow/outerGeometry")));
    EXPECT_TRUE(prefs().contains(QStringLiteral("/MainWindow/Geometry")));

    w->setView(1);
    settle();
    EXPECT_EQ(w->splitter()->sizes(), outer) << "the twin's outer sizes";
    w->splitter()->changeSplitterPos(360, 1);
    settle();
    EXPECT_FALSE(prefs().value(QStringLiteral("/UberWindow/alt1")).toBool());
    EXPECT_EQ(globals->modeSettings[5].outerSizes.first(), 360);

    // Locked: a drag changes no record, and the same mode without force
    // keeps the dragged sizes; forced, the record's come back.
    prefs().setValue(QStringLiteral("/Preferences/layout"), true);
    const QList<int> saved = globals->modeSettings[1].outerSizes;
    w->splitter()->changeSplitterPos(480, 1);
    settle();
    EXPECT_EQ(globals->modeSettings[1].outerSizes, saved);
    const QList<int> dragged = w->splitter()->sizes();
    EXPECT_NE(dragged, saved);
    w->setView(1);
    settle();
    EXPECT_EQ(w->splitter()->sizes(), dragged);
    w->setView(1, true);
    settle();
    EXPECT_EQ(w->splitter()->sizes(), saved);
    // Closing still saves the workspace's own settings.
    prefs().remove(QStringLiteral("/UberWindow/outerGeometry"));
    w->close();
    EXPECT_TRUE(prefs().contains(QStringLiteral("/UberWindow/outerGeometry")));
}

TEST_F(WorkspaceModesTest, TheStoredSelectionComesBackEntryByEntry)
{
    const struct
    {
        const char* selection;
        const char* hot;
        QList<HID> selected;
        HID hotHid;
    } cases[] = {
        {"1,5||x,6|2,7,8|3,9", "3,9", {HID(1, 5), HID(3, 9)}, HID(3, 9)},
        {"x,1|,|7", "3,9", {}, HID()},
        {"-1,4", "", {HID(quint64(-1), 4)}, HID()},
        {"4,12", "4,x", {HID(4, 12)}, HID()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selection);
        UberWindow* w = start();
        ASSERT_TRUE(w);
        prefs().setValue(QStringLiteral("/UberWindow/thumbViewSelection"), QLatin1String(c.selection));
        prefs().setValue(QStringLiteral("/UberWindow/thumbViewHotness"), QLatin1String(c.hot));
        w->restoreSettings();
        EXPECT_EQ(w->thumbView()->itemsToSelect(), c.selected);
        EXPECT_EQ(w->thumbView()->itemToMakeHot(), c.hotHid);
    }
}

TEST_F(WorkspaceModesTest, TheStandardViewKeysFollowOnlyTheStandardView)
{
    UberWindow* w = start();
    ASSERT_TRUE(w);
    const QString modeKey = QStringLiteral("/UberWindow/thumbViewModeViewStandard");
    const QString splitterKey = QStringLiteral("/UberWindow/innerGeometryViewStandard");
    w->saveSettings();
    EXPECT_EQ(prefs().value(modeKey).toInt(), int(w->thumbView()->mode()));
    prefs().setValue(modeKey, 77);
    prefs().setValue(splitterKey, QByteArray("kept"));
    for (int action : {51, 47}) {
        m_main->action(action)->trigger();
        settle();
        w->saveSettings();
        EXPECT_EQ(prefs().value(modeKey).toInt(), 77) << action;
        EXPECT_EQ(prefs().value(splitterKey).toByteArray(), QByteArray("kept")) << action;
    }
    m_main->action(49)->trigger();
    settle();
    w->saveSettings();
    // Stored with the sizes the splitter shows.
    QDataStream read(prefs().value(splitterKey).toByteArray());
    read.setVersion(QDataStream::Qt_5_0);
    qint32 marker = 0;
    qint32 version = 0;
    QList<int> sizes;
    read >> marker >> version >> sizes;
    EXPECT_EQ(read.status(), QDataStream::Ok);
    EXPECT_EQ(sizes, w->innerSplitter()->sizes());
}

TEST_F(WorkspaceModesTest, TheWorkspaceCountNeverGoesBelowZero)
{
    for (int stored : {3, 0, -2}) {
        SCOPED_TRACE(stored);
        prefs().setValue(QStringLiteral("/UberWindow/count"), stored - 1);
        auto* w = new UberWindow(nullptr, "UberWindow", Qt::WindowFlags());
        EXPECT_EQ(prefs().value(QStringLiteral("/UberWindow/count")).toInt(), stored);
        delete w;
        EXPECT_EQ(prefs().value(QStringLiteral("/UberWindow/count")).toInt(), stored > 0 ? stored - 1 : stored);
    }
}

// The viewer's panel keeps its dark ground under the program's style sheet
// and without one, and carries no sheet beyond the program's: a sheet of
// its own made every widget of the viewer a style sheet's to polish and
// consult at every size hint and paint.
TEST_F(WorkspaceModesTest, TheViewerPanelPaintsItsGroundWithoutASheetOfItsOwn)
{
    ZandrelStyle::Style* const program = globals->style;
    for (bool styled : {true, false}) {
        SCOPED_TRACE(styled ? "the program's style sheet" : "no style sheet");
        globals->style = styled ? program : nullptr;
        UberWindow* w = start();
        auto* panel = w->findChild<QWidget*>(QStringLiteral("viewerPanel"));
        ASSERT_NE(panel, nullptr);
        EXPECT_TRUE(panel->styleSheet().isEmpty() || (program && panel->styleSheet() == program->styleSheet()))
            << panel->styleSheet().left(200).toStdString();
        // Inside the layout's margin, beside the viewer.
        const QImage ground = panel->grab(QRect(0, 0, 8, 8)).toImage();
        EXPECT_EQ(ground.pixelColor(3, 3), QColor(0x1a, 0x1b, 0x1e));
        m_frame.reset();
    }
    globals->style = program;
}

TEST_F(WorkspaceModesTest, WheelEventsOnTheWorkspaceStopThere)
{
    UberWindow* w = start();
    ASSERT_TRUE(w);
    QWheelEvent wheel(QPointF(5, 5), w->mapToGlobal(QPoint(5, 5)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    wheel.ignore();
    QCoreApplication::sendEvent(w, &wheel);
    EXPECT_TRUE(wheel.isAccepted());
}

TEST_F(WorkspaceModesTest, TheKeysLeaveTheImageOnlyViewAndHoldThePan)
{
    UberWindow* w = start();
    ASSERT_TRUE(w);
    KeyWatcher keys;
    const auto press = [](QObject* receiver, int key, QEvent::Type type = QEvent::KeyPress) {
        QKeyEvent event(type, key, Qt::NoModifier, key == Qt::Key_Space ? QStringLiteral(" ") : QString());
        QCoreApplication::sendEvent(receiver, &event);
        return event.isAccepted();
    };
    // Escape after a double click's image-only view returns to where it
    // came from; after an explicit image view it changes nothing.
    m_main->doThumbView();
    m_main->setImageOnlyMode();
    EXPECT_TRUE(w->panel(1)->isHidden());
    press(m_main, Qt::Key_Escape);
    EXPECT_EQ(m_main->viewMode(), TarvelMainWindow::ThumbnailViewMode);
    EXPECT_FALSE(m_main->imageOnlyMode());
    m_main->doImageView();
    press(m_main, Qt::Key_Escape);
    EXPECT_EQ(m_main->viewMode(), TarvelMainWindow::ImageViewMode);

    // Space pans while held, except in a text field; a button does not
    // see it.
    TarvelToolBar* bar = w->imageToolBar();
    const int before = int(bar->cursorMode());
    QLineEdit field(w);
    press(&field, Qt::Key_Space);
    EXPECT_FALSE(m_main->panOverrideActive());
    QPushButton button(w);
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, [&clicks] { ++clicks; });
    press(&button, Qt::Key_Space);
    EXPECT_TRUE(m_main->panOverrideActive());
    EXPECT_EQ(int(bar->cursorMode()), 1);
    press(&button, Qt::Key_Space, QEvent::KeyRelease);
    EXPECT_FALSE(m_main->panOverrideActive());
    EXPECT_EQ(int(bar->cursorMode()), before);
    EXPECT_EQ(clicks, 0);
    // An end without a begin leaves the tool alone.
    m_main->endPanOverride();
    EXPECT_EQ(int(bar->cursorMode()), before);
}

// Random sequences of the user's layout commands on the real window: no
// panel ever becomes a window, odd layouts keep the viewer above, the main
// window's (mode, previous, image-only) follows a model of its rules, and
// the records survive saving and loading.
TEST_F(WorkspaceModesTest, RandomLayoutCommandsKeepTheInvariants)
{
    UberWindow* w = start();
    ASSERT_TRUE(w);
    KeyWatcher keys;
    std::mt19937 random(20261231);
    using Mode = TarvelMainWindow::viewModes;
    Mode mode = m_main->viewMode();
    Mode previous = m_main->previousViewMode();
    bool imageOnly = false;
    const auto apply = [&](Mode next) {
        previous = mode;
        mode = next;
        imageOnly = false;
    };
    int workspaceMode = w->viewMode();
    for (int step = 0; step < 160; ++step) {
        const int choice = int(random() % 10);
        SCOPED_TRACE(testing::Message() << "step " << step << " choice " << choice);
        switch (choice) {
        case 0:
            m_main->action(47)->trigger();
            apply(TarvelMainWindow::ImageViewMode);
            break;
        case 1:
            m_main->action(49)->trigger();
            apply(TarvelMainWindow::StandardViewMode);
            break;
        case 2:
            m_main->action(51)->trigger();
            apply(TarvelMainWindow::ThumbnailViewMode);
            break;
        case 3: {
            const bool both = !w->panel(1)->isHidden() && !w->panel(2)->isHidden();
            m_main->action(61)->trigger();
            if (both)
                workspaceMode = (workspaceMode + 4) % 8;
            break;
        }
        case 4: {
            const int panel = int(random() % 3);
            w->togglePanel(panel, random() % 2 == 0);
            break;
        }
        case 5: {
            PosEditableSplitter* splitter = random() % 2 ? w->splitter() : w->innerSplitter();
            splitter->changeSplitterPos(int(50 + random() % 700), 1);
            break;
        }
        case 6:
            m_main->action(random() % 2 ? 76 : 77)->trigger();
            break;
        case 7: {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(m_main, &escape);
            if (imageOnly)
                apply(previous);
            break;
        }
        case 8:
            m_main->setImageOnlyMode();
            apply(TarvelMainWindow::ImageViewMode);
            imageOnly = true;
            break;
        default:
            m_main->restoreLastViewMode();
            apply(previous);
            break;
        }
        settle();
        ASSERT_EQ(m_main->viewMode(), mode);
        ASSERT_EQ(m_main->previousViewMode(), previous);
        ASSERT_EQ(m_main->imageOnlyMode(), imageOnly);
        ASSERT_EQ(w->viewMode(), workspaceMode);
        expectNothingTopLevel(w);
        if (w->layoutValue() % 2 != 0) {
            ASSERT_EQ(innerOrder(w), QList<QWidget*>({w->panel(2), w->panel(1)}));
        }
        if (HasFailure())
            return;
    }
    ModeSettings::saveAllModes();
    ModeSettings loaded[ModeSettings::kModeCount];
    ModeSettings::loadAll(prefs(), loaded);
    for (int m = 0; m < ModeSettings::kModeCount; ++m) {
        SCOPED_TRACE(m);
        const ModeSettings& kept = globals->modeSettings[m];
        if (!kept.isLoaded())
            continue;
        EXPECT_EQ(loaded[m].layout, kept.layout);
        EXPECT_EQ(loaded[m].size, kept.size);
        EXPECT_EQ(loaded[m].outerSizes, kept.outerSizes.mid(0, 2));
        QList<int> inner = kept.innerSizes.mid(0, 3);
        if ((m == 1 || m == 5) && inner.size() >= 2 && inner.at(1) == 0) {
            inner.removeAll(0);
            if (!inner.isEmpty())
                inner << inner.first();
        }
        EXPECT_EQ(loaded[m].innerSizes, inner);
        for (int panel = 0; panel < 3; ++panel) {
            EXPECT_EQ(loaded[m].panelPlacement[panel], kept.panelPlacement[panel]);
            EXPECT_EQ(loaded[m].panelHidden[panel], kept.panelHidden[panel]);
        }
    }
}

} // namespace
