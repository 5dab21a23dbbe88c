// The circle and circle clone controls on a live version: sliders on
// release and typed sizes resize as one step each, within the previous
// inner radius, the Heal switch shrinks the spot and stores the mode, the
// swap goes back and forth, and the sizes set become the next circle's.
#include "regions/RegionManagerRig.h"

#include "common/TestSupport.h"
#include "core/state/Globals.h"
#include "ui/regions/CircleContextViews.h"
#include "ui/regions/LayerContextView.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QStandardPaths>
#include <QTest>

using namespace regionmanagertest;

namespace {

class CircleContextViewTest : public RegionManagerRig
{
protected:
    void SetUp() override
    {
        QStandardPaths::setTestModeEnabled(true);
        RegionManagerRig::SetUp();
        globals->systemHome = BString(testsupport::sourceDir() + QStringLiteral("/resources"));
        globals->settings.remove(QStringLiteral("regions"));
        auto* round = managerCircle(2, {200, 150});
        round->setRad1(100);
        round->setRad2(150);
        pushLayer(1, 1, QStringLiteral("A"), {round});
        auto* spot = managerSpot(4, {100, 100});
        spot->setRad1(80);
        spot->setRad2(200);
        pushLayer(Settings::kHealCloneLayerId, 2, QStringLiteral("Heal/Clone Layer"), {spot});
        stack().clear();
    }
    void TearDown() override
    {
        globals->settings.remove(QStringLiteral("regions"));
        RegionManagerRig::TearDown();
        QStandardPaths::setTestModeEnabled(false);
    }
    CircularSettingsRegion* circle() const
    {
        return dynamic_cast<CircularSettingsRegion*>(live().layerByID(1)->regions.value(2));
    }
    CircularCloneRegion* spot() const
    {
        return dynamic_cast<CircularCloneRegion*>(live().layerByID(Settings::kHealCloneLayerId)->regions.value(4));
    }
    // A slider dragged to `value` and let go.
    static void release(QSlider* slider, int value)
    {
        slider->setSliderDown(true);
        slider->setSliderPosition(value);
        slider->setSliderDown(false);
    }
    static void type(QLineEdit* field, const QString& text)
    {
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }
    void saveShot(QWidget* widget, const QString& name)
    {
        QDir().mkpath(QStringLiteral(ZANDREL_SCREENSHOT_DIR));
        EXPECT_TRUE(widget->grab().save(QStringLiteral(ZANDREL_SCREENSHOT_DIR "/") + name));
    }
};

TEST_F(CircleContextViewTest, SizeAndFeatherKeepTheRingWithinThePreviousInnerRadius)
{
    std::unique_ptr<ILayerContextView> made(LayerContextViewFactory::createContexView(circle(), true));
    auto* view = dynamic_cast<CircleContextView*>(made.get());
    ASSERT_NE(view, nullptr);
    view->show();
    view->update(circle());
    EXPECT_EQ(view->layerPosition(), 1);
    EXPECT_EQ(view->regionPosition(), 0);
    EXPECT_EQ(view->sldrSize->value(), 200);
    EXPECT_EQ(view->txtFeather->text(), QStringLiteral("50"));
    EXPECT_TRUE(view->comboBlend->isVisible());
    saveShot(view, "circle-context-view.png");

    struct Step
    {
        const char* how;
        int value;
        int rad1, rad2;
        const char* text;
    };
    const QList<Step> steps{
        {"size slider", 300, 150, 200, "Resize Circle"},
        // The lower bound is the inner radius before the change + 2.
        {"size slider", 40, 20, 152, "Resize Circle"},
        {"feather slider", 1, 20, 22, "Resize Feather"},
        {"feather slider", 80, 20, 100, "Resize Feather"},
        // Typed values above the maximum are lowered to it.
        {"size field", 1200, 500, 580, "Resize Circle"},
        {"feather field", 999, 500, 900, "Resize Feather"},
    };
    for (const Step& step : steps) {
        view->update(circle());
        const int before = stack().index();
        if (QLatin1String(step.how) == QLatin1String("size slider"))
            release(view->sldrSize, step.value);
        else if (QLatin1String(step.how) == QLatin1String("feather slider"))
            release(view->sldrFeather, step.value);
        else if (QLatin1String(step.how) == QLatin1String("size field"))
            type(view->txtSize, QString::number(step.value));
        else
            type(view->txtFeather, QString::number(step.value));
        EXPECT_EQ(stack().index(), before + 1) << step.how << " " << step.value;
        EXPECT_EQ(stack().undoText(), QLatin1String(step.text));
        EXPECT_EQ(circle()->rad1(), step.rad1) << step.how << " " << step.value;
        EXPECT_EQ(circle()->rad2(), step.rad2) << step.how << " " << step.value;
    }
    EXPECT_EQ(view->sldrSize->value(), 1000);
    EXPECT_EQ(view->sldrFeather->value(), 400);

    // The next circle starts where this one ended.
    CircularSettingsRegion next;
    next.loadPrefs();
    EXPECT_EQ(next.rad1(), 500);
    EXPECT_EQ(next.rad2(), 900);

    // Blending is one step and not remembered.
    view->comboBlend->setCurrentIndex(1);
    EXPECT_EQ(stack().undoText(), QStringLiteral("Change Blending Mode"));
    EXPECT_EQ(circle()->blendMode(), SettingsRegion::eSubtractive);
    // A gone region: nothing.
    m_manager->deleteRegion(circle());
    const int before = stack().index();
    release(view->sldrSize, 100);
    EXPECT_EQ(stack().index(), before);
}

TEST_F(CircleContextViewTest, TheCloneSpotSwitchesToHealAndSwapsItsSource)
{
    std::unique_ptr<ILayerContextView> made(LayerContextViewFactory::createContexView(spot(), true));
    auto* view = dynamic_cast<CircleCloneContextView*>(made.get());
    ASSERT_NE(view, nullptr);
    view->show();
    view->update(spot());
    // No blending for clones.
    EXPECT_FALSE(view->circleView()->comboBlend->isVisible());
    EXPECT_FALSE(view->circleView()->lblBlend->isVisible());
    EXPECT_TRUE(view->btnSwapSource->isEnabled());
    saveShot(view, "circle-clone-context-view.png");

    // Swapping twice comes back, in two steps.
    const QPoint centre = spot()->centre();
    const QPoint offset = spot()->offset();
    view->btnSwapSource->click();
    EXPECT_EQ(stack().undoText(), QStringLiteral("Swap clone source with destination."));
    EXPECT_EQ(spot()->centre(), centre + offset);
    view->update(spot());
    view->btnSwapSource->click();
    EXPECT_EQ(stack().index(), 2);
    EXPECT_EQ(spot()->centre(), centre);
    EXPECT_EQ(spot()->offset(), offset);

    view->update(spot());
    view->cmbCompMode->setCurrentIndex(1);
    EXPECT_EQ(stack().index(), 3);
    EXPECT_EQ(stack().undoText(), QStringLiteral("Change mode to Heal "));
    EXPECT_EQ(spot()->compositionMode(), ICloneRegion::kHeal);
    EXPECT_EQ(spot()->rad1(), 50);
    EXPECT_EQ(spot()->rad2(), 125);
    EXPECT_FALSE(view->btnSwapSource->isEnabled());
    CircularCloneRegion next;
    next.loadPrefs();
    EXPECT_EQ(next.compositionMode(), ICloneRegion::kHeal);

    // Showing the Heal spot lowers the ranges and posts nothing.
    view->update(spot());
    EXPECT_EQ(stack().index(), 3);
    EXPECT_EQ(view->circleView()->sldrSize->maximum(), 100);
    EXPECT_EQ(view->circleView()->sldrFeather->maximum(), 75);
    // A Heal spot does not swap.
    view->btnSwapSource->setEnabled(true);
    view->btnSwapSource->click();
    EXPECT_EQ(stack().index(), 3);
    EXPECT_EQ(spot()->centre(), centre);
}

TEST_F(CircleContextViewTest, ViewsForOtherKindsForgetTheirRegion)
{
    CircleContextView circleView(nullptr, false);
    circleView.update(circle());
    EXPECT_EQ(circleView.regionPosition(), 0);
    circleView.update(live().layerByID(1));
    EXPECT_EQ(circleView.layerPosition(), -1);
    EXPECT_EQ(circleView.regionPosition(), -1);
    CircleCloneContextView cloneView(nullptr);
    cloneView.update(circle());
    EXPECT_EQ(cloneView.layerPosition(), -1);
    // The popup flavour holds its form in an inner widget.
    EXPECT_NE(circleView.sldrSize->parentWidget(), &circleView);
    CircleContextView panelView(nullptr, true);
    EXPECT_EQ(panelView.sldrSize->parentWidget(), &panelView);
}

} // namespace
