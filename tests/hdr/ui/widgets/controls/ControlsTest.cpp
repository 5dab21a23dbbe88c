// The combined spin boxes, the sliders and the black/white point selector.
#include "../../UITestSupport.h"

#include "app/base/HDRException.h"
#include "app/base/LoggedSlot.h"
#include "ui/widgets/controls/ComboSpinBox.h"
#include "ui/widgets/controls/HDRSlider.h"
#include "ui/widgets/controls/SamplingSlideWidget.h"
#include "ui/widgets/controls/SignalBlocker.h"
#include "ui/widgets/controls/SlimSlider.h"

#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QImage>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QList<int> spyIntValues(QSignalSpy const& spy)
{
    QList<int> values;
    for (auto const& call : spy)
        values << call.at(0).toInt();
    return values;
}

TEST(ComboSpinBoxTest, TypedValueMovesBothSlidersToTheMappedPosition)
{
    ComboSpinBox box;
    box.setRange(0, 200);
    box.spinBox()->setValue(100);
    EXPECT_EQ(box.bottomSlider()->value(), 49);
    EXPECT_EQ(box.dropSlider()->value(), 49);
    EXPECT_EQ(box.value(), 100);
}

// Pinned behaviour: the spin value truncates, and its own change then moves
// the sliders to that value's position, so the handle snaps back by one.
TEST(ComboSpinBoxTest, SliderDragTruncatesAndSnapsBack)
{
    ComboSpinBox box;
    box.setRange(0, 10);
    QSignalSpy spy(&box, &ComboSpinBox::valueChanged);
    box.bottomSlider()->setValue(50);
    EXPECT_EQ(box.value(), 5);
    EXPECT_EQ(box.bottomSlider()->value(), 49);
    EXPECT_EQ(box.dropSlider()->value(), 49);
    ASSERT_GE(spy.count(), 1);
    for (int v : spyIntValues(spy))
        EXPECT_EQ(v, 5) << "every emission carries the spin box's current value";
}

TEST(ComboSpinBoxTest, SetValueEmitsOnlyOnChangeAndOnce)
{
    ComboSpinBox box;
    box.setRange(0, 100);
    box.setValue(40);
    QSignalSpy spy(&box, &ComboSpinBox::valueChanged);
    box.setValue(40);
    EXPECT_EQ(spy.count(), 0);
    box.setValue(70);
    EXPECT_EQ(spyIntValues(spy), QList<int>{70});
    EXPECT_EQ(box.bottomSlider()->value(), 69);
    EXPECT_EQ(box.dropSlider()->value(), 69);
    // Blocking during setValue is undone afterwards.
    EXPECT_FALSE(box.spinBox()->signalsBlocked());
    EXPECT_FALSE(box.bottomSlider()->signalsBlocked());
}

TEST(ComboSpinBoxTest, SetRangeResetsToTheMinimumAndEmits)
{
    ComboSpinBox box;
    box.setRange(0, 100);
    box.setValue(15);
    QSignalSpy spy(&box, &ComboSpinBox::valueChanged);
    box.setRange(10, 20);
    EXPECT_EQ(box.value(), 10);
    ASSERT_GE(spy.count(), 1);
    EXPECT_EQ(spy.last().at(0).toInt(), 10);
    EXPECT_EQ(box.bottomSlider()->value(), 0);
}

TEST(ComboSpinBoxTest, EmptyRangeKeepsSlidersAtTheirMinimum)
{
    ComboSpinBox box;
    box.setRange(5, 5);
    box.notifySliders(5);
    EXPECT_EQ(box.bottomSlider()->value(), 0);
    box.bottomSlider()->setValue(60);
    EXPECT_EQ(box.value(), 5);

    ComboDoubleSpinBox real;
    real.setRange(2.0, 2.0);
    real.notifySliders(2.0);
    EXPECT_EQ(real.bottomSlider()->value(), 0);
    real.dropSlider()->setValue(30);
    EXPECT_DOUBLE_EQ(real.value(), 2.0);
}

TEST(ComboDoubleSpinBoxTest, SetValueEmitsThePassedValueWhileTheBoxRounds)
{
    ComboDoubleSpinBox box;
    box.setRange(0.0, 10.0);
    QSignalSpy spy(&box, &ComboDoubleSpinBox::valueChanged);
    box.setValue(1.234);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_DOUBLE_EQ(spy.at(0).at(0).toDouble(), 1.234);
    EXPECT_DOUBLE_EQ(box.value(), 1.23);
    EXPECT_EQ(box.bottomSlider()->value(), 12);
    // Equal within the relative tolerance: nothing.
    box.setValue(1.23 * (1 + 1e-13));
    EXPECT_EQ(spy.count(), 1);
}

TEST(ComboDoubleSpinBoxTest, DropSliderSetsTheSpinBoxAndTheBottomSlider)
{
    ComboDoubleSpinBox box;
    box.setRange(-1.0, 1.0);
    box.dropSlider()->setValue(99);
    EXPECT_DOUBLE_EQ(box.value(), 1.0);
    EXPECT_EQ(box.bottomSlider()->value(), 99);
}

TEST(ComboSpinBoxTest, DropButtonPopsTheSliderUpBelowItselfUnderThePointer)
{
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* box = new ComboSpinBox;
    layout->addWidget(box);
    window.resize(200, 80);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    box->setRange(0, 99);
    box->setValue(50);
    SliderDropButton* button = box->dropButton();
    const QPoint at(6, 9);
    uitest::sendMouse(button, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    DropSlimSlider* popup = box->dropSlider();
    ASSERT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->size(), QSize(100, 14));
    const QPoint global = button->mapToGlobal(at);
    EXPECT_EQ(popup->pos().y(), button->mapToGlobal(QPoint(0, 0)).y() + button->height());
    EXPECT_EQ(popup->pos().x(), global.x() - 100 * 50 / 99);
    uitest::saveShot(&window, "hdr_ui_combospinbox.png");
    // Dragging sets the value continuously; releasing hides the pop-up.
    // The pointer's x over the pop-up's 100 pixels: 99 of 100 is position 98.
    uitest::sendMouse(popup, QEvent::MouseMove, QPoint(10, 7), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(box->value(), 10);
    uitest::sendMouse(popup, QEvent::MouseMove, QPoint(99, 7), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(box->value(), 98);
    uitest::sendMouse(popup, QEvent::MouseButtonRelease, QPoint(99, 7), Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(box->value(), 98);
    EXPECT_EQ(box->bottomSlider()->value(), 98);
}

TEST(SignalBlockerTest, UnblocksEveryWidgetWhateverItsStateBefore)
{
    QWidget a, b;
    b.blockSignals(true);
    {
        SignalBlocker blocker({&a, &b});
        EXPECT_TRUE(a.signalsBlocked());
        EXPECT_TRUE(b.signalsBlocked());
    }
    EXPECT_FALSE(a.signalsBlocked());
    EXPECT_FALSE(b.signalsBlocked());
}

// Pinned behaviour: the press is silent even when a groove click moves the
// value; a held press does not keep stepping; the release reports once.
TEST(HDRSliderTest, SilentPressNoRepeatAndOneReportOnRelease)
{
    HDRSlider slider(Qt::Horizontal);
    slider.setRange(0, 100);
    slider.setPageStep(10);
    slider.resize(300, 24);
    slider.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&slider));
    QSignalSpy changed(&slider, &QSlider::valueChanged);
    QSignalSpy pressed(&slider, &QSlider::sliderPressed);
    uitest::sendMouse(&slider, QEvent::MouseButtonPress, QPoint(280, 12), Qt::LeftButton, Qt::LeftButton);
    const int afterPress = slider.value();
    EXPECT_GT(afterPress, 0);
    QTest::qWait(1000);
    EXPECT_EQ(slider.value(), afterPress);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(pressed.count(), 0);
    uitest::sendMouse(&slider, QEvent::MouseButtonRelease, QPoint(280, 12), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(spyIntValues(changed), QList<int>{afterPress});
    // A release without any change still reports.
    uitest::sendMouse(&slider, QEvent::MouseButtonRelease, QPoint(280, 12), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(changed.count(), 2);
}

TEST(TickSliderTest, DrawsCountPlusOneMarks)
{
    TickSlider slider;
    slider.setOrientation(Qt::Horizontal);
    slider.setStyleSheet("QSlider { background: rgb(0,0,0); }");
    slider.resize(211, 24);
    slider.setTickCount(8);
    const QImage shot = slider.grab().toImage();
    uitest::saveShot(&slider, "hdr_ui_tickslider.png");
    int marks = 0;
    for (int x = 0; x < shot.width(); ++x)
        if (shot.pixelColor(x, shot.height() - 1) == QColor(105, 105, 105))
            ++marks;
    EXPECT_EQ(marks, 9);
    slider.setTickCount(0);
    EXPECT_EQ(slider.tickCount(), 1);
}

class SamplingSlideWidgetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        widget.resize(208, 20);
        widget.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    }
    // Logical x to widget pixels (logical = (px − 104) / 2); y 14 lies in the triangles.
    static QPoint at(int logicalX) { return QPoint(104 + 2 * logicalX, 14); }
    void drag(int fromX, int toX)
    {
        uitest::sendMouse(&widget, QEvent::MouseMove, at(fromX), Qt::NoButton, Qt::NoButton);
        uitest::sendMouse(&widget, QEvent::MouseButtonPress, at(fromX), Qt::LeftButton, Qt::LeftButton);
        uitest::sendMouse(&widget, QEvent::MouseMove, at(toX), Qt::NoButton, Qt::LeftButton);
        uitest::sendMouse(&widget, QEvent::MouseButtonRelease, at(toX), Qt::LeftButton, Qt::NoButton);
    }

    SamplingSlideWidget widget;
};

TEST_F(SamplingSlideWidgetTest, DraggingStopsAtTheMiddleAndReportsOnRelease)
{
    EXPECT_EQ(widget.blackValue(), 0);
    EXPECT_EQ(widget.whiteValue(), 100);
    QSignalSpy black(&widget, &SamplingSlideWidget::blackValueChanged);
    QSignalSpy white(&widget, &SamplingSlideWidget::whiteValueChanged);
    drag(-50, 40);
    EXPECT_EQ(spyIntValues(black), QList<int>{50});
    drag(50, -40);
    EXPECT_EQ(spyIntValues(white), QList<int>{51});
    uitest::saveShot(&widget, "hdr_ui_sampling.png");
    // Press and release without movement: nothing.
    drag(0, 0);
    EXPECT_EQ(black.count(), 1);
    EXPECT_EQ(white.count(), 1);
}

TEST_F(SamplingSlideWidgetTest, SettersCheckTheirRangesAndNeverEmit)
{
    QSignalSpy black(&widget, &SamplingSlideWidget::blackValueChanged);
    EXPECT_THROW(widget.setBlackValue(51), InvalidArgumentException);
    EXPECT_THROW(widget.setWhiteValue(50), InvalidArgumentException);
    EXPECT_EQ(widget.blackValue(), 0);
    EXPECT_EQ(widget.whiteValue(), 100);
    widget.setBlackValue(50);
    widget.setWhiteValue(51);
    EXPECT_EQ(widget.blackValue(), 50);
    EXPECT_EQ(widget.whiteValue(), 51);
    EXPECT_EQ(black.count(), 0);
}

// Where Qt delivers the call, a refused value is logged, not thrown
// through the event loop.
TEST_F(SamplingSlideWidgetTest, ConnectedThroughLoggedSlotARefusalStaysInTheSlot)
{
    QSpinBox source;
    source.setRange(0, 200);
    QObject::connect(&source, QOverload<int>::of(&QSpinBox::valueChanged), &widget,
                     loggedSlot("SamplingSlideWidget::setBlackValue", [this](int v) { widget.setBlackValue(v); }));
    source.setValue(30);
    EXPECT_EQ(widget.blackValue(), 30);
    EXPECT_NO_THROW(source.setValue(120));
    EXPECT_EQ(widget.blackValue(), 30);
}

} // namespace
