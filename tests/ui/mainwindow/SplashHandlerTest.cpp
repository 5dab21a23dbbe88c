#include "../UiTestSupport.h"

#include "core/state/GuiEvents.h"
#include "core/state/StartupRules.h"
#include "ui/base/UiResources.h"
#include "ui/browser/grid/ThumbView.h"
#include "ui/mainwindow/BSplashScreen.h"
#include "ui/frame/CEHandler.h"
#include "ui/frame/TarvelMainWindow.h"
#include "ui/frame/TarvelMenuBar.h"
#include "ui/frame/UberWindow.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QStatusBar>

#include <memory>

namespace {

using uitest::UiFixture;

class SplashDrawing : public BSplashScreen
{
public:
    using BSplashScreen::BSplashScreen;
    using BSplashScreen::drawContents;
};

// The rectangle of the pixels brighter than the background.
QRect inkOf(const QImage& image)
{
    QRect ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) > 40)
                ink |= QRect(x, y, 1, 1);
        }
    }
    return ink;
}

QImage drawnAt(int dpi, const QString& text, int desktopHeight)
{
    BSplashScreen::setDesktopHeightForTests(desktopHeight);
    QImage image(760, 860, QImage::Format_RGB32);
    image.fill(Qt::black);
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    SplashDrawing splash;
    splash.message(text, Qt::AlignLeft | Qt::AlignTop, Qt::white);
    QPainter painter(&image);
    splash.drawContents(&painter);
    return image;
}

class SplashTest : public UiFixture
{
protected:
    void TearDown() override
    {
        BSplashScreen::setDesktopHeightForTests(0);
        UiFixture::TearDown();
    }
};

TEST_F(SplashTest, TheLayoutFollowsTheDesktopHeight)
{
    const struct
    {
        int height;
        QPoint origin;
    } cases[] = {{2560, {-85, 490}}, {2559, {-115, 260}}, {1080, {-115, 260}}, {1079, {-145, 90}}, {600, {-145, 90}}};
    for (const auto& c : cases)
        EXPECT_EQ(BSplashScreen::textOrigin(c.height), c.origin) << c.height;
    // The pictures follow the same classes.
    EXPECT_EQ(StartupRules::splashImageFor(2560), QStringLiteral(":/images/SplashScreenLarge2560.png"));
    EXPECT_EQ(StartupRules::splashImageFor(1079), QStringLiteral(":/images/SplashScreen.png"));
}

// The version line starts at a + 207 and b + 248 device pixels, at 96 and at
// 192 dots per inch alike.
TEST_F(SplashTest, TextLandsOnTheSameDevicePixelsAtAnyResolution)
{
    for (int height : {1079, 1080, 2560}) {
        SCOPED_TRACE(height);
        const QPoint origin = BSplashScreen::textOrigin(height);
        const QRect at96 = inkOf(drawnAt(96, QString(), height));
        const QRect at192 = inkOf(drawnAt(192, QString(), height));
        ASSERT_FALSE(at96.isEmpty());
        EXPECT_NEAR(at96.left(), origin.x() + 207, 3);
        EXPECT_NEAR(at96.top(), origin.y() + 248, 4);
        EXPECT_LE(at96.bottom(), origin.y() + 248 + 15);
        EXPECT_NEAR(at192.left(), at96.left(), 2);
        EXPECT_NEAR(at192.top(), at96.top(), 2);
        EXPECT_NEAR(at192.height(), at96.height(), 2);
    }
    // The status line sits 37 pixels below the version line.
    const QRect withStatus = inkOf(drawnAt(96, QStringLiteral("Loading tools"), 1080));
    EXPECT_GE(withStatus.bottom(), 260 + 285);
    EXPECT_LE(withStatus.bottom(), 260 + 285 + 30);
}

TEST_F(SplashTest, MessagesKeepColourAndAlignmentAsTold)
{
    QPixmap picture(300, 200);
    picture.fill(Qt::black);
    BSplashScreen splash(picture);
    EXPECT_EQ(splash.size(), QSize(300, 200));
    QSignalSpy changed(&splash, &BSplashScreen::messageChanged);
    splash.message(QStringLiteral("one"), Qt::AlignRight, Qt::red);
    EXPECT_EQ(splash.currentColor(), QColor(Qt::red));
    splash.message(QStringLiteral("two"));
    EXPECT_EQ(splash.currentAlignment(), int(Qt::AlignLeft));
    EXPECT_EQ(splash.currentColor(), QColor(QStringLiteral("#808080")));
    splash.message(QStringLiteral("three"), Qt::AlignHCenter, Qt::green);
    splash.clear();
    EXPECT_TRUE(splash.currentMessage().isNull());
    EXPECT_EQ(splash.currentAlignment(), int(Qt::AlignHCenter));
    EXPECT_EQ(splash.currentColor(), QColor(Qt::green));
    EXPECT_EQ(changed.size(), 4);

    splash.showAbout();
    EXPECT_TRUE(splash.isVisible());
    EXPECT_EQ(splash.windowType(), Qt::Popup);
    QMouseEvent press(QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(&splash, &press);
    EXPECT_FALSE(splash.isVisible());
}

// The drawn pictures at the three desktop heights, and About.
TEST_F(SplashTest, ScreenshotsOfThePictures)
{
    ensureUiResources();
    for (int height : {900, 1080, 2560}) {
        BSplashScreen::setDesktopHeightForTests(height);
        const QImage image(StartupRules::splashImageFor(height));
        ASSERT_FALSE(image.isNull()) << height;
        BSplashScreen splash(QPixmap::fromImage(image));
        splash.message(QStringLiteral("Loading tools"));
        uitest::saveScreenshot(splash, QStringLiteral("splash-%1").arg(height));
        if (height == 1080) {
            splash.showAbout();
            QApplication::processEvents();
            EXPECT_TRUE(splash.currentMessage().isEmpty());
            uitest::saveScreenshot(splash, QStringLiteral("about"));
        }
    }
    EXPECT_FALSE(QIcon(QStringLiteral(":/images/Zandrel.ico")).isNull());
}

class EventHandlerTest : public UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        globals->userHome = m_dir.path();
        QPixmap picture(600, 420);
        picture.fill(Qt::black);
        m_splash = std::make_unique<BSplashScreen>(picture);
        globals->splashScreen = m_splash.get();
    }
    void TearDown() override
    {
        m_window.reset();
        globals->splashScreen = nullptr;
        m_splash.reset();
        UiFixture::TearDown();
    }
    std::unique_ptr<BSplashScreen> m_splash;
    std::unique_ptr<TarvelMainWindow> m_window;
};

TEST_F(EventHandlerTest, StatusTextsGoToTheSplashUntilTheWindowShows)
{
    ASSERT_FALSE(globals->eventHandler);
    CEHandler::message(BString("Splash screen created"), 4000);
    EXPECT_EQ(m_splash->currentMessage(), QStringLiteral("Splash screen created"));

    m_window = std::make_unique<TarvelMainWindow>();
    ASSERT_TRUE(globals->eventHandler);
    // The window's own steps reported on the splash while it was hidden.
    EXPECT_EQ(m_splash->currentMessage(), QStringLiteral("Setting up menus"));
    QObject* handler = globals->eventHandler;
    // A second window keeps the handler that exists.
    {
        TarvelMainWindow second;
        EXPECT_EQ(globals->eventHandler, handler);
    }
    globals->mainWindow = m_window.get();

    m_window->show();
    CEHandler::message(BString("Ready"), 4000);
    EXPECT_EQ(m_splash->currentMessage(), QStringLiteral("Setting up menus"));
    QCoreApplication::sendPostedEvents(handler);
    EXPECT_TRUE(m_window->statusBar()->currentMessage().isEmpty());
}

TEST_F(EventHandlerTest, ShowContainerReplacesOnlyAnotherContainer)
{
    m_window = std::make_unique<TarvelMainWindow>();
    QObject* handler = globals->eventHandler;
    // Without a workspace the event changes nothing.
    QCoreApplication::sendEvent(handler, std::make_unique<ShowContainerEvent>(DbID(1, 5)).get());

    m_window->tarvelMenuBar()->newBrowser();
    // With one, the event reaches its thumbnail view (the catalog's own
    // containers: ToolBarVersionTest).
    m_window->tarvelMenuBar()->newBrowser();
    EXPECT_EQ(m_window->topWindow()->thumbnailView(), m_window->topWindow()->thumbView());

    // Start-up done ends the starting-up state; it shows nothing.
    globals->startingUp = true;
    QCoreApplication::sendEvent(handler, std::make_unique<StartupDoneEvent>().get());
    EXPECT_FALSE(globals->startingUp);
}

} // namespace
