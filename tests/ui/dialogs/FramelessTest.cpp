#include "../UiTestSupport.h"

#include "ui/dialogs/FramelessDialog.h"
#include "ui/base/MainWindowLink.h"
#include "ui/base/ScreenGeometry.h"
#include "ui/base/ZandrelStyle.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QStatusBar>
#include <QToolButton>

namespace {

using uitest::UiFixture;

// A main window that counts close requests and answers as told; its own
// handling may ask the frame to close again, as a quit confirmation does.
class MainWindow : public QMainWindow
{
public:
    void closeEvent(QCloseEvent* event) override
    {
        ++closes;
        if (reenter)
            reenter->close();
        event->setAccepted(accept);
    }
    int closes = 0;
    bool accept = true;
    QWidget* reenter = nullptr;
};

class FramelessTest : public UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        m_screens.geometries = {QRect(0, 0, 1920, 1080)};
        m_screens.available = {QRect(0, 25, 1920, 1055)};
        ScreenGeometry::install(&m_screens);
        m_main = new MainWindow;
        m_main->setCentralWidget(new QLabel(QStringLiteral("Browser")));
        m_main->menuBar()->addMenu(QStringLiteral("File"));
        m_main->statusBar()->showMessage(QStringLiteral("Ready"));
        globals->style->applyTo(m_main);
        MainWindowLink::setWindow(m_main);
        m_exit.setText(QStringLiteral("Exit"));
        m_full1.setText(QStringLiteral("Full Screen"));
        m_full2.setText(QStringLiteral("Full Screen"));
        MainWindowLink::addAction(m_exit.text(), &m_exit);
        MainWindowLink::addAction(m_full1.text(), &m_full1);
        MainWindowLink::addAction(m_full2.text(), &m_full2);
    }
    void TearDown() override
    {
        MainWindowLink::setWindow(nullptr);
        ScreenGeometry::install(nullptr);
        UiFixture::TearDown();
    }
    std::unique_ptr<FramelessDialog> makeFrame()
    {
        auto frame = std::make_unique<FramelessDialog>();
        m_main->setParent(frame.get());
        frame->addWidget(m_main);
        m_owned = false;
        return frame;
    }
    static void drag(QWidget* widget, const QPoint& from, const QPoint& to)
    {
        QMouseEvent press(QEvent::MouseButtonPress, QPoint(1, 1), from, Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(widget, &press);
        QMouseEvent move(QEvent::MouseMove, QPoint(1, 1), to, Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(widget, &move);
    }

    ScreenLayout m_screens;
    MainWindow* m_main = nullptr;
    bool m_owned = true;
    QAction m_exit;
    QAction m_full1;
    QAction m_full2;
};

TEST_F(FramelessTest, AFirstRunStartsMaximisedAndRestoresToTheCentre)
{
    auto frame = makeFrame();
    EXPECT_TRUE(frame->isMaximizedByFrame());
    EXPECT_EQ(frame->geometry(), QRect(0, 25, 1920, 1055));
    EXPECT_FALSE(frame->restoreButton()->isHidden());
    EXPECT_TRUE(frame->maxButton()->isHidden());
    EXPECT_FALSE(m_main->statusBar()->isSizeGripEnabled());
    frame->restoreButton()->click();
    EXPECT_EQ(frame->geometry(), QRect(500, 215, 920, 650));
    EXPECT_FALSE(frame->isMaximizedByFrame());
    EXPECT_TRUE(m_main->statusBar()->isSizeGripEnabled());
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Moxlet Zandrel"));
    EXPECT_EQ(frame->findChild<QLabel*>(QStringLiteral("AppName"))->text(), QStringLiteral("Moxlet Zandrel"));
    EXPECT_FALSE(frame->windowIcon().isNull());
}

// Restored and stored rectangles stay inside the available area, on a
// small screen and for a rectangle stored on a screen gone since.
TEST_F(FramelessTest, RestoredRectanglesStayOnTheScreen)
{
    m_screens.geometries = {QRect(0, 0, 1024, 600)};
    m_screens.available = {QRect(0, 25, 1024, 575)};
    {
        auto frame = makeFrame();
        frame->restoreButton()->click();
        EXPECT_TRUE(m_screens.available.first().contains(frame->preRect())) << frame->preRect().y();
        EXPECT_GE(frame->geometry().top(), 25);
        frame->close();
        EXPECT_GE(prefs().value("FramelessWindow/preRect").toRect().top(), 25);
        m_main = new MainWindow;
        MainWindowLink::setWindow(m_main);
    }
    m_screens.geometries = {QRect(0, 0, 1920, 1080)};
    m_screens.available = {QRect(0, 25, 1920, 1055)};
    prefs().setValue("FramelessWindow/rect", QRect(3000, 1500, 1000, 700));
    prefs().setValue("FramelessWindow/preRect", QRect(-800, -300, 1000, 700));
    auto frame = makeFrame();
    EXPECT_EQ(frame->geometry(), QRect(920, 380, 1000, 700));
    EXPECT_EQ(frame->preRect(), QRect(-800, 25, 1000, 700)) << "the title bar comes down, the rest stays";
    EXPECT_EQ(FramelessDialog::keptInside(QRect(10, 40, 3000, 2000), m_screens.available.first()),
              QRect(10, 40, 1920, 1055));
}

TEST_F(FramelessTest, BordersResizeDownToTheMinimumOnly)
{
    prefs().setValue("FramelessWindow/rect", QRect(100, 100, 1000, 600));
    prefs().setValue("FramelessWindow/Maximize", true);
    auto frame = makeFrame();
    frame->show();
    ASSERT_EQ(frame->geometry(), QRect(100, 100, 1000, 600));

    drag(frame->border(FrameBorder::Right), QPoint(1100, 400), QPoint(1000, 400));
    EXPECT_EQ(frame->geometry(), QRect(100, 100, 1000, 600)) << "900 wide is too narrow";
    drag(frame->border(FrameBorder::Right), QPoint(1100, 400), QPoint(1050, 400));
    EXPECT_EQ(frame->geometry(), QRect(100, 100, 950, 600));
    EXPECT_EQ(frame->preRect(), QRect(100, 100, 950, 600));
    drag(frame->border(FrameBorder::BottomLeft), QPoint(100, 700), QPoint(200, 650));
    EXPECT_EQ(frame->geometry(), QRect(100, 100, 950, 550)) << "the height still changes";
    drag(frame->border(FrameBorder::Top), QPoint(500, 100), QPoint(500, 320));
    EXPECT_EQ(frame->geometry(), QRect(100, 100, 950, 550)) << "340 high is too low";
    drag(frame->border(FrameBorder::TopLeft), QPoint(100, 100), QPoint(80, 90));
    EXPECT_EQ(frame->geometry(), QRect(80, 90, 970, 560));

    frame->maxWnd(false);
    drag(frame->border(FrameBorder::Right), QPoint(1900, 400), QPoint(1800, 400));
    EXPECT_EQ(frame->geometry(), QRect(0, 25, 1920, 1055)) << "no resizing while maximised";
    EXPECT_EQ(frame->preRect(), QRect(80, 90, 970, 560));
}

TEST_F(FramelessTest, TheTitleBarStaysOnTheScreen)
{
    prefs().setValue("FramelessWindow/rect", QRect(100, 100, 1000, 600));
    auto frame = makeFrame();
    frame->show();
    drag(frame->titleBar(), QPoint(500, 105), QPoint(550, 205));
    EXPECT_EQ(frame->geometry(), QRect(150, 200, 1000, 600));
    EXPECT_EQ(frame->preRect(), frame->geometry());
    drag(frame->titleBar(), QPoint(500, 205), QPoint(500, -45));
    EXPECT_EQ(frame->geometry(), QRect(150, 200, 1000, 600)) << "top above the screen";
    // The available area is 1055 high: the top must stay above 1035.
    drag(frame->titleBar(), QPoint(500, 205), QPoint(500, 205 + 1035 - 200));
    EXPECT_EQ(frame->geometry(), QRect(150, 200, 1000, 600)) << "into the last 20 pixels";
    drag(frame->titleBar(), QPoint(500, 205), QPoint(500, 205 + 1034 - 200));
    EXPECT_EQ(frame->geometry().top(), 1034);

    QMouseEvent twice(QEvent::MouseButtonDblClick, QPoint(5, 5), QPoint(505, 1039), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(frame->titleBar(), &twice);
    EXPECT_TRUE(frame->isMaximizedByFrame());
    QApplication::sendEvent(frame->titleBar(), &twice);
    EXPECT_EQ(frame->geometry(), QRect(150, 1034, 1000, 600));
}

TEST_F(FramelessTest, StateSurvivesARestart)
{
    {
        prefs().setValue("FramelessWindow/rect", QRect(100, 100, 1000, 600));
        auto frame = makeFrame();
        frame->show();
        frame->maxWnd(false);
        EXPECT_TRUE(frame->close());
        EXPECT_EQ(m_main->closes, 1);
        EXPECT_EQ(prefs().value("FramelessWindow/Maximize"), QVariant(false));
        EXPECT_EQ(prefs().value("FramelessWindow/preRect").toRect(), QRect(100, 100, 1000, 600));
        EXPECT_EQ(prefs().value("FramelessWindow/fullscreen"), QVariant(false));
        m_main->setParent(nullptr);
    }
    auto frame = makeFrame();
    EXPECT_TRUE(frame->isMaximizedByFrame()) << "closed maximised, starts maximised";
    EXPECT_FALSE(frame->restoreButton()->isHidden());
    EXPECT_EQ(frame->preRect(), QRect(100, 100, 1000, 600));
    frame->restoreWnd();
    EXPECT_EQ(frame->geometry(), QRect(100, 100, 1000, 600));
}

TEST_F(FramelessTest, FullScreenComesBackAndLeavesToTheFormerState)
{
    {
        prefs().setValue("FramelessWindow/rect", QRect(100, 100, 1000, 600));
        auto frame = makeFrame();
        frame->show();
        m_full1.trigger();
        EXPECT_TRUE(frame->isFullScreen());
        EXPECT_TRUE(frame->titleBar()->isHidden());
        EXPECT_TRUE(frame->close());
        EXPECT_EQ(prefs().value("FramelessWindow/fullscreen"), QVariant(true));
        m_main->setParent(nullptr);
    }
    auto frame = makeFrame();
    frame->show();
    EXPECT_TRUE(frame->isFullScreen());
    EXPECT_TRUE(frame->titleBar()->isHidden());
    m_full2.trigger();
    EXPECT_FALSE(frame->isFullScreen());
    EXPECT_FALSE(frame->titleBar()->isHidden());
    EXPECT_EQ(frame->geometry(), QRect(100, 100, 1000, 600));
    EXPECT_TRUE(m_main->statusBar()->isSizeGripEnabled());
}

TEST_F(FramelessTest, ARefusedCloseKeepsTheWindowAndExitAsksOnce)
{
    auto frame = makeFrame();
    frame->show();
    m_main->accept = false;
    m_main->reenter = frame.get(); // the main window's handling closes again
    m_exit.trigger();
    EXPECT_EQ(m_main->closes, 1) << "one question, not two";
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(prefs().contains("FramelessWindow/rect")) << "keys written anyway";
    m_main->reenter = nullptr;
    m_main->accept = true;
    frame->closeButton()->click();
    EXPECT_FALSE(frame->isVisible());
    EXPECT_EQ(m_main->closes, 2);
}

// A picture for people to look at, written only by scripts/screenshots.
using FramelessScreenshots = FramelessTest;

TEST_F(FramelessScreenshots, OfAFramelessWindow)
{
    prefs().setValue("FramelessWindow/rect", QRect(100, 100, 920, 400));
    auto frame = makeFrame();
    frame->show();
    frame->resize(920, 400);
    QApplication::processEvents();
    uitest::saveScreenshot(*frame, QStringLiteral("frameless-window"));
}

} // namespace
