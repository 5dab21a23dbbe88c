#include "../UiTestSupport.h"

#include "ui/widgets/CAlphaMessage.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QScreen>

#include <thread>

namespace {

using uitest::UiFixture;

class Message : public CAlphaMessage
{
public:
    using CAlphaMessage::CAlphaMessage;
    using CAlphaMessage::m_fade;
    using CAlphaMessage::m_hideTimer;
};

class AlphaMessageTest : public UiFixture
{
protected:
    void TearDown() override
    {
        CAlphaMessage::setThumbnailModeHook(nullptr);
        UiFixture::TearDown();
    }
};

// Expected top-left corner inside a container of wc x hc for a message of fw x fh.
QPoint placement(int position, int wc, int hc, int fw, int fh)
{
    switch (position) {
    case 0: return {wc / 2 - fw / 2, hc - fh};
    case 1: return {0, hc - fh};
    case 2: return {wc - fw, hc - fh};
    case 3: return {wc / 2 - fw / 2, fh};
    case 4: return {0, fh};
    case 5: return {wc - fw, fh};
    default: return {wc / 2 - fw / 2, hc / 2 - fh / 2};
    }
}

TEST_F(AlphaMessageTest, PlacesTheMessageByPositionOverItsParentOrTheScreen)
{
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    ASSERT_EQ(screen, QSize(800, 600));
    QWidget parent;
    parent.setGeometry(100, 50, 401, 301);
    parent.show();
    const QPoint origin = parent.mapToGlobal(QPoint(0, 0));
    for (int position : {0, 1, 2, 3, 4, 5, 6, 99}) {
        Message alone(nullptr, QFont(), CAlphaMessage::msgPosition(position));
        alone.doShowMessage(QStringLiteral("Rating set to 3 stars"));
        EXPECT_EQ(alone.pos(), placement(position, 800, 600, alone.width(), alone.height())) << position;

        Message over(&parent, QFont(), CAlphaMessage::msgPosition(position));
        over.doShowMessage(QStringLiteral("Rating set to 3 stars"));
        EXPECT_EQ(over.pos(), origin + placement(position, 401, 301, over.width(), over.height())) << position;
    }

    // While the main window shows thumbnails, only x changes, and only over a parent.
    CAlphaMessage::setThumbnailModeHook([] { return std::optional<int>(7); });
    Message over(&parent, QFont(), CAlphaMessage::BottomRight);
    over.doShowMessage(QStringLiteral("Copied"));
    EXPECT_EQ(over.pos(), QPoint(7, origin.y() + 301 - over.height()));
    Message alone(nullptr, QFont(), CAlphaMessage::BottomRight);
    alone.doShowMessage(QStringLiteral("Copied"));
    EXPECT_EQ(alone.pos().x(), 800 - alone.width());
    CAlphaMessage::setThumbnailModeHook([] { return std::optional<int>(); });
    over.doShowMessage(QStringLiteral("Copied"));
    EXPECT_EQ(over.pos().x(), origin.x() + 401 - over.width());
}

TEST_F(AlphaMessageTest, DurationFadeAndANewMessageMidFade)
{
    Message message(nullptr, QFont(), CAlphaMessage::Center);
    EXPECT_FALSE(message.isVisible());
    EXPECT_EQ(message.message(), QStringLiteral("Alpha Message"));
    const struct {
        double seconds;
        int milliseconds;
    } durations[] = {{1.0, 1000}, {2.5, 2500}, {0.0005, 0}, {0.0019, 1}};
    for (const auto& d : durations) {
        message.doShowMessage(QStringLiteral("x"), d.seconds);
        EXPECT_EQ(message.m_hideTimer.interval(), d.milliseconds) << d.seconds;
        EXPECT_TRUE(message.m_hideTimer.isActive());
    }
    message.showMessage(QStringLiteral("default"));
    QCoreApplication::processEvents();
    EXPECT_EQ(message.m_hideTimer.interval(), 1000);
    EXPECT_EQ(message.m_fade.duration(), 750);

    message.beginHide();
    EXPECT_EQ(message.m_fade.state(), QTimeLine::Running);
    for (qreal v : {0.0, 0.4, 1.0}) {
        message.fadeOut(v);
        EXPECT_NEAR(message.windowOpacity(), (1 - v) * 0.75, 1.0 / 255) << v;
    }
    message.doShowMessage(QStringLiteral("next"), 3);
    EXPECT_EQ(message.m_fade.state(), QTimeLine::NotRunning);
    EXPECT_NEAR(message.windowOpacity(), 0.75, 1.0 / 255);
    EXPECT_TRUE(message.isVisible());
    EXPECT_EQ(message.message(), QStringLiteral("next"));

    message.doShowMessage(QStringLiteral("gone"), 0.0001);
    QDeadlineTimer deadline(5000);
    while (message.isVisible() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(message.isVisible()) << "faded and hidden";
}

TEST_F(AlphaMessageTest, EmptyTextGivesARoundedTwentyPixelBox)
{
    CAlphaMessage message(nullptr, QFont(), CAlphaMessage::Center);
    message.doShowMessage(QString());
    EXPECT_EQ(message.size(), QSize(20, 20));
    EXPECT_FALSE(message.mask().contains(QPoint(0, 0)));
    EXPECT_TRUE(message.mask().contains(QPoint(10, 10)));
    EXPECT_TRUE(message.mask().contains(QPoint(10, 0)));
}

TEST_F(AlphaMessageTest, MessageFromAnotherThreadIsShownInTheWidgetsThread)
{
    CAlphaMessage message(nullptr, QFont(), CAlphaMessage::Center);
    std::thread worker([&message] { message.showMessage(QStringLiteral("Export finished"), 2.0); });
    worker.join();
    EXPECT_FALSE(message.isVisible()) << "nothing happens outside the widget's thread";
    QDeadlineTimer deadline(5000);
    while (message.message() != QStringLiteral("Export finished") && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(message.isVisible());
}

// A picture for people to look at, written only by scripts/screenshots.
using AlphaMessageScreenshots = AlphaMessageTest;

TEST_F(AlphaMessageScreenshots, OfTheOverlay)
{
    QFont font;
    font.setPixelSize(22);
    font.setBold(true);
    CAlphaMessage message(nullptr, font, CAlphaMessage::Center);
    message.doShowMessage(QStringLiteral("Rating: \u2605\u2605\u2605"), 5);
    uitest::saveScreenshot(message, QStringLiteral("overlay"));
}

} // namespace
