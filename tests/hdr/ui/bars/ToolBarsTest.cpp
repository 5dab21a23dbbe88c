// The image tool bars, the status bar they write their tips to, the pop-up
// tool button, the shaded dock panel and the item delegate.
#include "../UITestSupport.h"

#include "app/images/HDRImage.h"
#include "app/scene/view/HDRImageScene.h"
#include "app/scene/phases/PhaseHDRImageScenePivot.h"
#include "ui/bars/ImageToolBars.h"
#include "ui/widgets/controls/ShadowWidget.h"
#include "ui/widgets/controls/StatusBar.h"
#include "ui/widgets/controls/StyledItemDelegate.h"
#include "ui/widgets/controls/ToolPopButton.h"

#include <QHoverEvent>
#include <QPainter>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

void toolBarHover(QWidget* widget, QEvent::Type type, QPoint const& pos)
{
    QHoverEvent event(type, pos, QPoint(-1, -1));
    QApplication::sendEvent(widget, &event);
}

QPoint toolBarActionCentre(QToolBar& bar, QAction* action)
{
    return bar.widgetForAction(action)->geometry().center();
}

TEST(StatusBarTest, ActionStartAndEnd)
{
    QMainWindow window;
    auto* bar = new StatusBar;
    window.setStatusBar(bar);
    window.resize(700, 80);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(bar->statusLabel()->text(), "Brivora:For Help, press F1");
    EXPECT_EQ(bar->property("name").toString(), "statusbar");
    EXPECT_FALSE(bar->isSizeGripEnabled());
    bar->updateImageInfo("Image: 4000 x 3000 x RGB - 16 bits/channel");
    EXPECT_TRUE(bar->progressBar()->isHidden());
    EXPECT_TRUE(uitest::saveShot(&window, "hdr_ui_statusbar_idle.png"));

    bar->notifyActionStarted(QString(), 5);
    bar->notifyProgressValueChanged(42);
    EXPECT_EQ(bar->statusLabel()->text(), "Press ESC to Abort\t");
    EXPECT_FALSE(bar->progressBar()->isHidden());
    EXPECT_TRUE(bar->imageInfoLabel()->isHidden());
    EXPECT_EQ(bar->progressBar()->value(), 42);
    EXPECT_TRUE(uitest::saveShot(&window, "hdr_ui_statusbar_busy.png"));

    bar->notifyActionEnd();
    EXPECT_EQ(bar->statusLabel()->text(), QString());
    EXPECT_FALSE(bar->imageInfoLabel()->isHidden());
    EXPECT_TRUE(bar->progressBar()->isHidden());
}

TEST(StatusBarTest, EscapeAnywhereInTheWindowCancels)
{
    QMainWindow window;
    auto* bar = new StatusBar;
    window.setStatusBar(bar);
    auto* edit = new QLabel("centre");
    edit->setFocusPolicy(Qt::StrongFocus);
    window.setCentralWidget(edit);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    edit->setFocus();
    QSignalSpy cancelled(bar, &StatusBar::cancelled);
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_EQ(cancelled.count(), 1);
}

class ToolBarHoverTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.setStatusBar(status);
        bar = new ColoredPanRightSideToolBar;
        window.addToolBar(Qt::BottomToolBarArea, bar);
        unmarked = new QAction("plain", bar);
        unmarked->setStatusTip("plain tip");
        bar->insertAction(bar->actions.zoomNormalAction, unmarked);
        window.resize(900, 200);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        notifier = std::make_unique<StatusBarNotifier>(status);
    }

    QMainWindow window;
    StatusBar* status = new StatusBar;
    ColoredPanRightSideToolBar* bar = nullptr;
    QAction* unmarked = nullptr;
    std::unique_ptr<StatusBarNotifier> notifier;
};

TEST_F(ToolBarHoverTest, TipsFollowThePointerAndClearOffMarkedActions)
{
    bar->actions.zoomInAction->setEnabled(true);
    toolBarHover(bar, QEvent::HoverMove, toolBarActionCentre(*bar, bar->actions.zoomInAction));
    EXPECT_EQ(status->statusLabel()->text(), "Brivora:For Help, press F1") << "no notifier: nothing written";

    bar->setStatusBarNotifier(notifier.get());
    toolBarHover(bar, QEvent::HoverMove, toolBarActionCentre(*bar, bar->actions.zoomInAction));
    EXPECT_EQ(status->statusLabel()->text(), "Zoom in(increases apparent size)");
    toolBarHover(bar, QEvent::HoverMove, toolBarActionCentre(*bar, unmarked));
    EXPECT_EQ(status->statusLabel()->text(), QString());
    toolBarHover(bar, QEvent::HoverMove, toolBarActionCentre(*bar, bar->actions.fitWindowAction));
    EXPECT_EQ(status->statusLabel()->text(), "Zoom the current image to fit the window size");
    toolBarHover(bar, QEvent::HoverMove, QPoint(bar->width() - 3, bar->height() / 2));
    EXPECT_EQ(status->statusLabel()->text(), QString()) << "over no action";
    toolBarHover(bar, QEvent::HoverMove, toolBarActionCentre(*bar, bar->actions.fitWindowAction));
    toolBarHover(bar, QEvent::HoverLeave, QPoint(-1, -1));
    EXPECT_EQ(status->statusLabel()->text(), QString());

    // Once the notifier dies the bar writes nothing.
    toolBarHover(bar, QEvent::HoverMove, toolBarActionCentre(*bar, bar->actions.zoomInAction));
    notifier.reset();
    EXPECT_EQ(bar->statusBarNotifier(), nullptr);
    toolBarHover(bar, QEvent::HoverLeave, QPoint(-1, -1));
    EXPECT_EQ(status->statusLabel()->text(), "Zoom in(increases apparent size)");
}

TEST_F(ToolBarHoverTest, NotifierOutlivingItsStatusBarWritesNothing)
{
    bar->setStatusBarNotifier(notifier.get());
    delete status;
    EXPECT_EQ(notifier->statusBar(), nullptr);
    toolBarHover(bar, QEvent::HoverMove, toolBarActionCentre(*bar, bar->actions.zoomInAction));
    toolBarHover(bar, QEvent::HoverLeave, QPoint(-1, -1));
}

TEST(ImageViewingToolBarTest, MergeLayoutStartsDisabledInTheMiddle)
{
    ColoredPanRightSideToolBar bar;
    ImageViewingToolBarActions& a = bar.actions;
    for (QAction* action : {a.zoomNormalAction, a.fitWindowAction, a.zoomOutAction, a.zoomInAction,
                            static_cast<QAction*>(a.panAction)})
        EXPECT_FALSE(action->isEnabled()) << action->toolTip().toStdString();
    EXPECT_FALSE(a.zoomSlider->isEnabled());
    EXPECT_EQ(a.zoomSlider->value(), 25);
    EXPECT_EQ(a.zoomSlider->width(), 100);
    EXPECT_TRUE(a.fitWindowAction->isCheckable());
    EXPECT_TRUE(a.panAction->showProxyViewEnable());
    EXPECT_FALSE(a.panAction->isCheckable());
    // Order: 100 %, fit, separator, out, slider, in, separator, pan button.
    const QList<QAction*> items = bar.QWidget::actions();
    ASSERT_EQ(items.size(), 8);
    EXPECT_EQ(items[0], a.zoomNormalAction);
    EXPECT_EQ(items[1], a.fitWindowAction);
    EXPECT_TRUE(items[2]->isSeparator());
    EXPECT_EQ(items[3], a.zoomOutAction);
    EXPECT_EQ(bar.widgetForAction(items[4]), a.zoomSlider);
    EXPECT_EQ(items[5], a.zoomInAction);
    EXPECT_EQ(bar.widgetForAction(items[7]), a.panAction->toolButton());
    EXPECT_EQ(a.panAction->statusTip(), "Pan Tool: Use to pan large images");
    bar.resize(bar.sizeHint());
    EXPECT_TRUE(uitest::saveShot(&bar, "hdr_ui_toolbar_merge.png"));
}

TEST(ImageViewingToolBarTest, FineTuneLayoutAndManipulatingBar)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* viewing = new FitViewNextToColoredPan;
    auto* manip = new ColoredImageManipulateToolBar;
    layout->addWidget(viewing);
    layout->addWidget(manip);
    ImageViewingToolBarActions& a = viewing->actions;
    EXPECT_FALSE(a.zoomNormalAction->isCheckable());
    EXPECT_FALSE(a.fitWindowAction->isCheckable());
    EXPECT_TRUE(a.panAction->isEnabled());
    EXPECT_TRUE(a.panAction->isCheckable());
    EXPECT_FALSE(a.panAction->showProxyViewEnable());
    EXPECT_EQ(viewing->widgetForAction(viewing->QWidget::actions()[2]), a.panAction->toolButton());
    // The fine-tune pan switch ignores the viewer's pan state.
    a.panAction->onSetEnabled(false);
    EXPECT_TRUE(a.panAction->isEnabled());

    ImageManipulateToolBarActions& m = manip->actions;
    EXPECT_TRUE(m.rotateLeftAction->isEnabled());
    EXPECT_FALSE(m.undoAction->isEnabled());
    ASSERT_EQ(m.undoAction->shortcuts().size(), 2);
    EXPECT_EQ(m.undoAction->shortcut(), QKeySequence(Qt::ALT | Qt::Key_Backspace));
    EXPECT_EQ(m.undoAction->shortcuts()[1], QKeySequence(Qt::CTRL | Qt::Key_Z));
    EXPECT_EQ(m.redoAction->shortcuts()[0], QKeySequence(Qt::SHIFT | Qt::ALT | Qt::Key_Backspace));
    EXPECT_EQ(m.redoAction->shortcuts()[1], QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Z));
    EXPECT_TRUE(m.redoAction->property("SyncStatusBar").toBool());
    EXPECT_TRUE(manip->QWidget::actions()[2]->isSeparator());

    // Undo answers both of its shortcuts.
    m.undoAction->setEnabled(true);
    QSignalSpy undone(m.undoAction, &QAction::triggered);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_Backspace, Qt::AltModifier);
    QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(undone.count(), 2);
    EXPECT_TRUE(uitest::saveShot(&window, "hdr_ui_toolbar_finetune.png"));
}

TEST(ImageViewingConnectionPolicyTest, FitStaysCheckedAndViewerZoomsMoveTheSlider)
{
    HDRImage image(1600, 1200, Format8Bit);
    for (int y = 0; y < image.height(); ++y)
        std::fill_n(image.scanLine(y), 3 * image.width(), (unsigned char)90);
    DefaultPhaseHDRImageScenePivot pivot{new HDRImageScene};
    pivot.setImage(new PhaseImage(image, PhaseHDRImageScenePivot::Initialized));
    QCoreApplication::processEvents();
    HDRImageViewer viewer;
    viewer.resize(400, 300);
    ColoredPanRightSideToolBar bar;
    ImageViewingConnectionPolicy<HDRImageViewer> policy(&viewer);
    policy.connect(bar.actions);
    ImageViewingToolBarActions& a = bar.actions;
    ASSERT_NE(a.panAction->proxyView(), nullptr);

    viewer.setHDRImageScenePivot(&pivot);
    EXPECT_TRUE(a.fitWindowAction->isEnabled());
    EXPECT_TRUE(a.zoomSlider->isEnabled());
    EXPECT_TRUE(a.fitWindowAction->isChecked());
    EXPECT_EQ(a.zoomSlider->zoomFactor(), viewer.zoomFactor());
    EXPECT_FALSE(a.zoomNormalAction->isChecked());

    a.zoomInAction->trigger();
    EXPECT_FALSE(a.fitWindowAction->isChecked());
    EXPECT_EQ(viewer.zoomFactor(), a.zoomSlider->zoomFactor());
    a.zoomNormalAction->trigger();
    EXPECT_TRUE(a.zoomNormalAction->isChecked());
    EXPECT_EQ(viewer.zoomFactor(), 100u);

    a.fitWindowAction->trigger();
    EXPECT_TRUE(a.fitWindowAction->isChecked());
    EXPECT_FALSE(a.zoomNormalAction->isChecked());
    EXPECT_EQ(a.zoomSlider->zoomFactor(), viewer.zoomFactor());
}

TEST(ToolPopButtonTest, LightensWhileOpenAndOwnsItsTool)
{
    ToolPopButton button;
    button.hideMenu();
    QPointer<QLabel> tool = new QLabel("presets");
    button.addToolWidget(tool);
    QSignalSpy about(&button, &ToolPopButton::aboutshowMenu);
    const QColor before = button.palette().color(QPalette::Window);
    emit button.menu()->aboutToShow();
    EXPECT_EQ(button.palette().color(QPalette::Window), QColor(240, 240, 240));
    EXPECT_TRUE(button.autoFillBackground());
    emit button.menu()->aboutToHide();
    EXPECT_EQ(button.palette().color(QPalette::Window), before);
    emit button.menu()->aboutToShow();
    EXPECT_EQ(about.count(), 2);
    {
        ToolPopButton other;
        QPointer<QLabel> owned = new QLabel("x");
        other.addToolWidget(owned);
        QTest::qWait(0);
        ASSERT_TRUE(owned);
        // Leaves scope: the tool goes with the button.
        tool = owned;
    }
    EXPECT_TRUE(tool.isNull());
}

TEST(ShadowWidgetTest, PaintsADarkVerticalGradient)
{
    ShadowWidget widget;
    widget.resize(40, 200);
    const QImage shot = widget.grab().toImage();
    const QColor top = shot.pixelColor(20, 2);
    const QColor bottom = shot.pixelColor(20, 196);
    EXPECT_NEAR(top.red(), 27, 2);
    EXPECT_NEAR(bottom.red(), 47, 2);
}

QImage delegatePaintCell(QStyledItemDelegate const& delegate, QTableView const& view, QModelIndex const& index,
                 QStyle::State state)
{
    QImage image(80, 24, QImage::Format_RGB32);
    image.fill(Qt::white);
    QStyleOptionViewItem option;
    option.initFrom(view.viewport());
    option.rect = image.rect();
    option.state = QStyle::State_Enabled | QStyle::State_Active | state;
    option.showDecorationSelected = true;
    QPainter painter(&image);
    delegate.paint(&painter, option, index);
    return image;
}

TEST(StyledItemDelegateTest, HighlightOnlyOnCellsWithIndexWidgetsAndNeverAFocusFrame)
{
    QStandardItemModel model(1, 2);
    model.setData(model.index(0, 0), "text");
    model.setData(model.index(0, 1), "text");
    QTableView view;
    view.setModel(&model);
    auto* delegate = new StyledItemDelegate(&view);
    view.setIndexWidget(model.index(0, 1), new QLabel);
    QStyledItemDelegate standard;
    const QStyle::State selectedFocused = QStyle::State_Selected | QStyle::State_HasFocus;
    const QModelIndex plainCell = model.index(0, 0);
    const QModelIndex widgetCell = model.index(0, 1);
    EXPECT_EQ(delegatePaintCell(*delegate, view, plainCell, selectedFocused), delegatePaintCell(standard, view, plainCell, {}));
    EXPECT_EQ(delegatePaintCell(*delegate, view, widgetCell, selectedFocused),
              delegatePaintCell(standard, view, widgetCell, QStyle::State_Selected));
    EXPECT_NE(delegatePaintCell(*delegate, view, widgetCell, selectedFocused), delegatePaintCell(standard, view, widgetCell, {}));
}

} // namespace
