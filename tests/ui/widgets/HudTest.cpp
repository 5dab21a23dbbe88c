#include "../UiTestSupport.h"

#include "core/state/UserPrompt.h"
#include "ui/widgets/CFloatingTool.h"
#include "ui/widgets/CHudWidget.h"
#include "ui/base/QWidgetAnimator.h"
#include "ui/base/ScreenGeometry.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QList>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>

namespace {

using uitest::UiFixture;

class HudTest : public UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        m_screens.geometries = {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
        m_screens.available = {QRect(0, 25, 1920, 1055), QRect(1920, 0, 1280, 1024)};
        ScreenGeometry::install(&m_screens);
    }
    void TearDown() override
    {
        ScreenGeometry::install(nullptr);
        UiFixture::TearDown();
    }

    static QLabel* content(const char* text)
    {
        auto* label = new QLabel(QString::fromLatin1(text));
        label->setFixedSize(160, 60);
        return label;
    }
    // Runs a fade to its end as the time line would.
    static void finishFade(CHudWidget& hud)
    {
        hud.fadeTimeLine().stop();
        hud.fade(1.0);
        hud.fadeDone();
    }

    // grab() ignores the window mask: clear what the mask cuts away, as the
    // screen would show it.
    static void saveMasked(QWidget& widget, const QString& name)
    {
        QImage image = widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        const QRegion mask = widget.mask();
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (!mask.isEmpty() && !mask.contains(QPoint(x, y)))
                    image.setPixel(x, y, 0);
            }
        }
        const QString folder = QStringLiteral(ZANDREL_SCREENSHOT_DIR);
        QDir().mkpath(folder);
        EXPECT_TRUE(image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
    }

    ScreenLayout m_screens;
};

TEST_F(HudTest, FadesMoveBetweenTheLastCompletedAndTheTargetOpacity)
{
    CHudWidget hud(QStringLiteral("History"), QStringLiteral("historyTool"), nullptr, HudAlphaFades);
    hud.setWidget(content("history"));
    EXPECT_EQ(hud.currentOpacity(), 0.0);
    hud.show();
    EXPECT_TRUE(hud.fadeTimeLine().state() == QTimeLine::Running) << "a new panel fades in";
    EXPECT_TRUE(hud.lightTimer().isActive());
    EXPECT_EQ(hud.lightTimer().interval(), 7000);
    hud.fade(0.5);
    EXPECT_NEAR(hud.windowOpacity(), 0.5, 0.01);
    finishFade(hud);
    EXPECT_EQ(hud.currentOpacity(), 1.0);

    hud.beginShowLight();
    hud.fade(0.5);
    EXPECT_NEAR(hud.windowOpacity(), 1.0 + (0.25 - 1.0) * 0.5, 0.01) << "from the last completed fade";
    finishFade(hud);
    EXPECT_EQ(hud.currentOpacity(), 0.25);

    hud.setAlpha(0.8);
    EXPECT_NEAR(hud.windowOpacity(), 0.8, 0.01) << "visible: at once";
    hud.beginShowNormal();
    finishFade(hud);
    EXPECT_EQ(hud.currentOpacity(), 0.8);
}

TEST_F(HudTest, HidingFadesOutAndClosesOnceAtZero)
{
    CHudWidget hud(QStringLiteral("History"), QStringLiteral("historyTool"), nullptr, HudAlphaFades);
    hud.setWidget(content("history"));
    QSignalSpy closed(&hud, &CHudWidget::closed);
    hud.show();
    finishFade(hud);
    hud.move(300, 200);

    hud.hide();
    EXPECT_TRUE(hud.isClosing());
    EXPECT_TRUE(hud.isVisible()) << "still fading out";
    hud.beginShowLight();
    hud.beginShowNormal();
    EXPECT_EQ(hud.targetOpacity(), 0.0) << "no normal or light fade while closing";
    EXPECT_EQ(closed.count(), 0);
    finishFade(hud);
    EXPECT_FALSE(hud.isVisible());
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(hud.isClosing());
    EXPECT_EQ(prefs().value("HudWidget/historyTool/pos").toPoint(), QPoint(300, 200));

    // Without alpha fades the panel hides at once.
    CHudWidget plain(QStringLiteral("Plain"), QStringLiteral("plain"), nullptr, 0);
    plain.show();
    EXPECT_TRUE(plain.fadeTimeLine().state() == QTimeLine::Running) << "still fades in";
    finishFade(plain);
    plain.hide();
    EXPECT_FALSE(plain.isVisible());
}

TEST_F(HudTest, AShowDuringAFadeOutCancelsTheClose)
{
    CHudWidget hud(QStringLiteral("History"), QStringLiteral("historyTool"), nullptr, HudAlphaFades);
    QSignalSpy closed(&hud, &CHudWidget::closed);
    hud.show();
    finishFade(hud);
    hud.hide();
    ASSERT_TRUE(hud.isClosing());
    hud.show();
    EXPECT_FALSE(hud.isClosing());
    EXPECT_EQ(hud.targetOpacity(), 1.0);
    finishFade(hud);
    EXPECT_TRUE(hud.isVisible());
    EXPECT_EQ(closed.count(), 0);
}

TEST_F(HudTest, AVisibleHudClosesAtOnceWhileAllWindowsClose)
{
    CHudWidget hud(QStringLiteral("History"), QStringLiteral("historyTool"), nullptr, 0);
    QSignalSpy closed(&hud, &CHudWidget::closed);
    hud.show();
    finishFade(hud);
    QCloseEvent refused;
    QApplication::sendEvent(&hud, &refused);
    EXPECT_FALSE(refused.isAccepted()) << "a visible panel fades out first";

    UserPrompt::closeAllWindows();
    EXPECT_FALSE(hud.isVisible()) << "quitting must not wait for a fade";
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(HudTest, PositionsAreStoredOnReleaseAndRestoredOnScreen)
{
    CHudWidget hud(QStringLiteral("Mag"), QStringLiteral("antKillerTool"), nullptr, 0);
    hud.setWidget(content("mag"));
    hud.show();
    hud.move(400, 300);
    QTest::mouseClick(&hud, Qt::RightButton, {}, QPoint(20, 30));
    EXPECT_EQ(prefs().value("HudWidget/antKillerTool/pos").toPoint(), QPoint(400, 300)) << "any button, no drag";

    const QSize size = hud.size();
    const struct {
        QVariant stored;
        QPoint expected;
    } cases[] = {
        {QVariant(), QPoint(960 - size.width() / 2, 540 - size.height() / 2)},
        {QPoint(-100, -100), QPoint(960 - size.width() / 2, 540 - size.height() / 2)},
        {QPoint(5000, 10), QPoint(960 - size.width() / 2, 540 - size.height() / 2)},
        {QPoint(2000, 500), QPoint(2000, 500)},
    };
    for (const auto& c : cases) {
        if (c.stored.isValid())
            prefs().setValue("HudWidget/antKillerTool/pos", c.stored);
        else
            prefs().remove("HudWidget/antKillerTool/pos");
        hud.restorePosition();
        EXPECT_EQ(hud.pos(), c.expected) << c.stored.toPoint().x();
    }
    EXPECT_EQ(CHudWidget::centerOnScreen(QSize(100, 50), 1), QPoint(1920 + 640 - 50, 512 - 25));
    EXPECT_EQ(CHudWidget::centerOnScreen(QSize(100, 50), 7), QPoint(910, 515)) << "unknown screen: primary";
}

TEST_F(HudTest, DraggingMovesByThePressOffset)
{
    CHudWidget hud(QStringLiteral("Mag"), QStringLiteral("drag"), nullptr, 0);
    hud.setWidget(content("mag"));
    hud.show();
    hud.move(100, 100);
    QMouseEvent press(QEvent::MouseButtonPress, QPoint(10, 10), QPoint(110, 110), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(&hud, &press);
    QMouseEvent move(QEvent::MouseMove, QPoint(60, 40), QPoint(160, 140), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(&hud, &move);
    EXPECT_EQ(hud.pos(), QPoint(150, 130));
    QMouseEvent release(QEvent::MouseButtonRelease, QPoint(10, 10), QPoint(160, 140), Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(&hud, &release);
    EXPECT_EQ(prefs().value("HudWidget/drag/pos").toPoint(), QPoint(150, 130));
}

TEST_F(HudTest, UnpinnedPanelsCollapseToTheirTitleBarAndTitlesNeedABar)
{
    CHudWidget hud(QStringLiteral("Layers"), QStringLiteral("layers"), nullptr, 0);
    hud.setWidget(content("layers"));
    EXPECT_EQ(hud.windowTitle(), QStringLiteral("Layers"));
    hud.show();
    const int full = hud.sizeHint().height();
    hud.togglePinState(false);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&hud, &leave);
    EXPECT_TRUE(hud.widget()->isHidden());
    EXPECT_LT(hud.sizeHint().height(), full);
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(&hud, &enter);
    EXPECT_FALSE(hud.widget()->isHidden());

    CHudWidget bare(QStringLiteral("Bare"), QStringLiteral("bare"), nullptr, HudNoTitleBar);
    bare.setWindowTitle(QStringLiteral("ignored"));
    EXPECT_EQ(bare.windowTitle(), QString());
    EXPECT_EQ(bare.titleBar(), nullptr);

    CHudPopup popup(QStringLiteral("Pop"), QStringLiteral("pop"), nullptr, 0);
    EXPECT_EQ(popup.flags() & 0x31u, 0x31u);
    popup.show();
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(&popup, &deactivate);
    EXPECT_FALSE(popup.isVisible());
    popup.setHideOnDeactivate(false);
    EXPECT_EQ(popup.flags() & HudHideOnDeactivate, 0u);
}

TEST_F(HudTest, MasksAreRoundedOrElliptic)
{
    CHudWidget hud(QStringLiteral("Shape"), QStringLiteral("shape"), nullptr, HudFreeSize);
    hud.resize(100, 60);
    QResizeEvent resize(QSize(100, 60), QSize());
    QApplication::sendEvent(&hud, &resize);
    EXPECT_FALSE(hud.mask().contains(QPoint(0, 0))) << "rounded corner";
    EXPECT_TRUE(hud.mask().contains(QPoint(8, 1)));
    hud.setFlags(hud.flags() | HudRound);
    EXPECT_FALSE(hud.mask().contains(QPoint(8, 1))) << "outside the ellipse";
    EXPECT_TRUE(hud.mask().contains(QPoint(50, 30)));
}

TEST_F(HudTest, TheEasingTableIsTheFormula)
{
    for (int i = 0; i < 31; ++i) {
        const double x = -1.0 + i / 15.0;
        EXPECT_EQ(QWidgetAnimator::kEasing[i], int(std::floor(1000.0 * (x / (1.0 + x * x) + 0.5)))) << i;
    }
}

TEST_F(HudTest, TheAnimatorStepsByElapsedTime)
{
    QWidget parent;
    QWidget child(&parent);
    child.setGeometry(0, 0, 100, 100);
    QWidgetAnimator animator(nullptr, false);
    qint64 now = 1000;
    animator.setClock([&now] { return now; });
    QSignalSpy finished(&animator, &QWidgetAnimator::finished);
    QSignalSpy all(&animator, &QWidgetAnimator::finishedAll);

    animator.animate(&child, QRect(0, 0, 100, 100), true);
    EXPECT_EQ(finished.count(), 1) << "already there";
    EXPECT_FALSE(animator.animating());

    animator.animate(&child, QRect(200, 0, 100, 100), true);
    EXPECT_TRUE(animator.animating(&child));
    animator.animate(&child, QRect(200, 0, 100, 100), true);
    EXPECT_EQ(finished.count(), 1) << "same goal: nothing new";

    now += 59; // (59 + 1) / 20 = 3 steps
    QMetaObject::invokeMethod(&animator, "animationStep");
    EXPECT_EQ(child.x(), 200 * QWidgetAnimator::kEasing[3 * 31 / 15] / 1000);
    now -= 500; // a clock going back never steps backwards
    QMetaObject::invokeMethod(&animator, "animationStep");
    EXPECT_EQ(child.x(), 200 * QWidgetAnimator::kEasing[3 * 31 / 15] / 1000);
    now += 1000;
    QMetaObject::invokeMethod(&animator, "animationStep");
    EXPECT_EQ(child.geometry(), QRect(200, 0, 100, 100));
    EXPECT_EQ(finished.count(), 2);
    EXPECT_EQ(all.count(), 1);
    EXPECT_FALSE(animator.animating());

    // Without animation an invalid goal puts a child out of sight.
    animator.animate(&child, QRect(QPoint(10, 10), QPoint(0, 0)), false);
    EXPECT_EQ(child.geometry().bottomRight(), QPoint(-501, -501));
    EXPECT_EQ(child.size(), QSize(100, 100));
}

class FloatingToolTest : public HudTest
{
protected:
    // A target of 100 x 30 at `topLeft` in global coordinates.
    QWidget* makeTarget(const QPoint& topLeft)
    {
        m_target.reset(new QWidget);
        m_target->setGeometry(QRect(topLeft, QSize(100, 30)));
        m_target->show();
        return m_target.get();
    }
    std::unique_ptr<QWidget> m_target;
};

TEST_F(FloatingToolTest, DefaultPositionsBySideAndScreenHalf)
{
    CFloatingTool tool(QStringLiteral("Crop"), QStringLiteral("cropping.tool"), nullptr, 0);
    // Its title bar is its own, the only one, first in the tool and titled.
    const QList<IHudTitleBar*> bars = tool.findChildren<IHudTitleBar*>();
    ASSERT_EQ(bars.size(), 1);
    EXPECT_NE(qobject_cast<CFloatingTitleBar*>(bars.first()), nullptr);
    EXPECT_EQ(tool.titleBar(), bars.first());
    EXPECT_EQ(tool.layout()->indexOf(bars.first()), 0);
    EXPECT_EQ(tool.windowTitle(), QStringLiteral("Crop"));
    tool.setWidget(content("crop"));
    tool.adjustSize();
    const QSize f = tool.frameGeometry().size();
    EXPECT_EQ(tool.getDefaultPosition(), QPoint(0, 0)) << "no target";

    const struct {
        QPoint target;
        int side;
        QPoint expected;
    } cases[] = {
        {QPoint(500, 100), 0, QPoint(500, 132)},
        {QPoint(500, 100), 1, QPoint(500, 132)},
        {QPoint(500, 700), 0, QPoint(500, 700 - f.height() - 3)},
        {QPoint(500, 100), 2, QPoint(500 - f.width() - 3, 100)},
        {QPoint(500, 100), 3, QPoint(602, 100)},
        {QPoint(500, 100), 9, QPoint(500, 100 - f.height() - 3)},
        {QPoint(1880, 100), 0, QPoint(1919 - f.width() - 3, 132)},
        {QPoint(1880, 100), 3, QPoint(1982, 100)},
        {QPoint(500, f.height() / 2), 9, QPoint(500, 3)},
    };
    for (const auto& c : cases) {
        tool.setFloatingTarget(makeTarget(c.target), c.side);
        EXPECT_EQ(tool.getDefaultPosition(), c.expected) << c.target.x() << "," << c.target.y() << " side " << c.side;
    }
}

TEST_F(FloatingToolTest, ADraggedToolStaysWhereLeftUntilReverted)
{
    QWidget* target = makeTarget(QPoint(500, 100));
    {
        CFloatingTool tool(QStringLiteral("Crop"), QStringLiteral("cropping.tool"), nullptr, 0);
        tool.setWidget(content("crop"));
        tool.setFloatingTarget(target, 0);
        tool.show();
        EXPECT_EQ(tool.pos(), QPoint(500, 132));
        EXPECT_TRUE(tool.usesDefaultPosition());

        tool.move(800, 400); // as a drag does
        EXPECT_FALSE(tool.usesDefaultPosition());
        QTest::mouseClick(&tool, Qt::LeftButton, {}, QPoint(30, 5));
        EXPECT_EQ(prefs().value("HudWidget/cropping.tool/DefaultPos"), QVariant(false));
        EXPECT_EQ(prefs().value("HudWidget/cropping.tool/pos").toPoint(), QPoint(800, 400));
    }
    {
        CFloatingTool tool(QStringLiteral("Crop"), QStringLiteral("cropping.tool"), nullptr, 0);
        tool.setWidget(content("crop"));
        tool.setFloatingTarget(target, 0);
        tool.show();
        EXPECT_EQ(tool.pos(), QPoint(800, 400)) << "reopens where it was left";

        qint64 now = 0;
        tool.animator()->setClock([&now] { return now; });
        tool.revertToDefaultPosition();
        EXPECT_TRUE(tool.animator()->animating(&tool));
        for (int step = 0; step < 14 && tool.animator()->animating(&tool); ++step) {
            now += 20;
            QMetaObject::invokeMethod(tool.animator(), "animationStep");
        }
        EXPECT_FALSE(tool.animator()->animating(&tool)) << "14 steps of 20 ms";
        EXPECT_EQ(tool.pos(), QPoint(500, 132));
        EXPECT_TRUE(tool.usesDefaultPosition());
        tool.move(tool.pos()); // a later program move is not a user move
        QTest::mouseClick(&tool, Qt::LeftButton, {}, QPoint(30, 5));
        EXPECT_EQ(prefs().value("HudWidget/cropping.tool/DefaultPos"), QVariant(true));
    }
}

// A picture for people to look at, written only by scripts/screenshots.
using FloatingToolScreenshots = FloatingToolTest;

TEST_F(FloatingToolScreenshots, OfTheFloatingTools)
{
    auto* panel = new QWidget;
    auto* layout = new QVBoxLayout(panel);
    layout->addWidget(new QLabel(QStringLiteral("Aspect ratio: 3 x 2")));
    layout->addWidget(new QLabel(QStringLiteral("Straighten: 0.0°")));
    CHudWidget hud(QStringLiteral("Settings History"), QStringLiteral("historyTool"), nullptr, 0);
    hud.setWidget(panel);
    hud.show();
    finishFade(hud);
    saveMasked(hud, QStringLiteral("hud-titlebar"));

    CHudWidget round(QStringLiteral("Loupe"), QStringLiteral("loupe"), nullptr, HudRound | HudNoTitleBar);
    auto* loupe = new QLabel(QStringLiteral("200%"));
    loupe->setAlignment(Qt::AlignCenter);
    loupe->setFixedSize(120, 120);
    loupe->setStyleSheet(QStringLiteral("background: #5a6a7a; color: white;"));
    round.setWidget(loupe);
    round.show();
    saveMasked(round, QStringLiteral("hud-round"));

    CFloatingTool tool(QStringLiteral("Crop"), QStringLiteral("cropping.tool"), nullptr, 0);
    tool.setWidget(content("Crop controls"));
    tool.show();
    saveMasked(tool, QStringLiteral("floating-tool"));
}

} // namespace
