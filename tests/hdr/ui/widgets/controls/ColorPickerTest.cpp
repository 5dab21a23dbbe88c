// The colour button, its drop-down panel and the well of standard colours.
#include "../../UITestSupport.h"

#include "ui/widgets/controls/ColorPicker.h"

#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

QColor iconColour(QToolButton const& button)
{
    return button.icon().pixmap(19, 19).toImage().pixelColor(9, 9);
}

class ColorPickerButtonTest : public ::testing::Test
{
protected:
    void TearDown() override { Colorpicker::setColorQuery({}); }

    ColorPickerButton button;
    QSignalSpy changed{&button, &ColorPickerButton::pickedColorChanged};
};

TEST_F(ColorPickerButtonTest, WellColourSelectsItsCellAndEmitsOnce)
{
    EXPECT_FALSE(button.pickedColor().isValid());
    button.setDefaultColor(Qt::red);
    ColorWell* well = button.picker()->colorWell();
    ASSERT_NE(well->focusedItem(), nullptr);
    EXPECT_EQ(well->focusedItem()->row(), 2);
    EXPECT_EQ(well->focusedItem()->column(), 3);
    EXPECT_TRUE(button.picker()->otherColorButton()->isHidden());
    EXPECT_EQ(iconColour(button), QColor(Qt::red));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<QColor>(), QColor(Qt::red));

    // The colour already picked, chosen again in the well: nothing.
    well->onItemClicked(well->item(2, 3));
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(ColorPickerButtonTest, ColourOutsideTheWellShowsAnExtraFramedSwatch)
{
    button.setDefaultColor(Qt::blue);
    const QColor odd(12, 34, 56);
    button.setDefaultColor(odd);
    Colorpicker* panel = button.picker();
    EXPECT_FALSE(panel->otherColorButton()->isHidden());
    EXPECT_EQ(panel->colorWell()->focusedItem(), nullptr);
    const QImage swatch = panel->otherColorButton()->icon().pixmap(19, 19).toImage();
    EXPECT_EQ(swatch.pixelColor(9, 9), odd);
    EXPECT_EQ(swatch.pixelColor(0, 0), QColor(Qt::white));
    EXPECT_EQ(iconColour(button), odd);
    EXPECT_EQ(button.pickedColor(), odd);
    EXPECT_EQ(changed.count(), 2);

    // The extra swatch keeps the colour; a well colour hides it again.
    emit panel->otherColorButton()->clicked();
    EXPECT_EQ(button.pickedColor(), odd);
    EXPECT_EQ(changed.count(), 2);
    panel->colorWell()->onItemClicked(panel->colorWell()->item(0, 0));
    EXPECT_TRUE(panel->otherColorButton()->isHidden());
    EXPECT_EQ(button.pickedColor(), QColor(Qt::black));
}

TEST_F(ColorPickerButtonTest, OtherAsksTheDialogAndACancelChangesNothing)
{
    button.setDefaultColor(Qt::green);
    QColor offered;
    Colorpicker::setColorQuery([&offered](QColor const& initial) {
        offered = initial;
        return QColor();
    });
    emit button.picker()->otherColorSelectButton()->clicked();
    EXPECT_EQ(offered, QColor(Qt::white));
    EXPECT_EQ(button.pickedColor(), QColor(Qt::green));
    EXPECT_EQ(changed.count(), 1);

    Colorpicker::setColorQuery([](QColor const&) { return QColor(200, 100, 50); });
    emit button.picker()->otherColorSelectButton()->clicked();
    EXPECT_EQ(button.pickedColor(), QColor(200, 100, 50));
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(ColorPickerButtonTest, InvalidColoursAreRefused)
{
    EXPECT_THROW(button.setDefaultColor(QColor()), std::invalid_argument);
    ColorWell* well = button.picker()->colorWell();
    EXPECT_THROW(well->hasSuchColor(QColor()), std::invalid_argument);
    EXPECT_THROW(well->focusItemByColor(QColor(1, 2, 3)), std::logic_error);
    EXPECT_FALSE(well->hasSuchColor(QColor(255, 0, 0, 128)));
    EXPECT_EQ(changed.count(), 0);
}

TEST(ColorWellTest, TipsShowHexComponentsWithoutLeadingZeros)
{
    ColorWell well;
    EXPECT_EQ(well.rowCount(), 4);
    EXPECT_EQ(well.columnCount(), 5);
    EXPECT_EQ(well.item(1, 1)->toolTip(), "Hex={0,80,80}");
    EXPECT_EQ(well.item(3, 4)->toolTip(), "Hex={FF,FF,FF}");
    EXPECT_EQ(well.item(1, 4)->data(ColorWell::ColorRole).value<QColor>(), QColor(0xA6, 0xCA, 0xF0));
}

TEST(ColorPickerPanelTest, Screenshot)
{
    Colorpicker panel;
    panel.setDefaultColor(QColor(12, 34, 56));
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    EXPECT_TRUE(uitest::saveShot(&panel, "hdr_ui_colorpicker.png"));
    EXPECT_EQ(panel.colorWell()->horizontalHeader()->sectionSize(4), 25);
}

} // namespace
