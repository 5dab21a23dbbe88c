// The selective colour panel: picks that select a known colour, fill the
// first unused custom colour or change nothing, the edited fields and their
// limits (distance at least 1, falloffs in hundredths, truncated on the way
// back), double-click resets on labels and slider handles only, the pages
// without advanced controls keeping the advanced fields of the text, the
// refresh marks, and, in the real tools panel, a hue edit of red as one
// undoable change that re-renders the photo and a dropper pick over the
// viewer that fills a custom colour.
#include "tools/PanelFixture.h"

#include "TaskTestSupport.h"
#include "UiTestSupport.h"

#include "image/BImage.h"
#include "pipe/engine/StackTile.h"
#include "pipe/engine/TileStack.h"
#include "tasks/threads/AutoUser.h"
#include "tasks/threads/TMMangler.h"
#include "ui/color/InputProfileWidget.h"
#include "ui/color/CColorDropper.h"
#include "ui/color/CSelectiveColorWidget.h"
#include "ui/tools/ColorWidgets.h"
#include "ui/tools/SettingsWindow.h"
#include "ui/tools/ToolLayout.h"
#include "ui/widgets/BToolBox.h"
#include "ui/widgets/CColorWell.h"
#include "ui/widgets/CIconButton.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSlider>

#include <gtest/gtest.h>

#include <array>
#include <memory>

using namespace toolstest;

namespace {

// A text with custom colour 6 used (hue 30) and red's saturation falloff
// at 0.57 and distance 50.
const char* const kText =
    "Version = 1\n"
    "Deg = 0 ; Hue = 0 ; Sat = 0 ; Lum = 0 ; Window = 20 ; Dist = 50 ; SatFalloff = 0.57 ; ValFalloff = 0.15 ; "
    "Red = 255 ; Grn = 255 ; Blu = 255 ; ShowMask = 0 ; \n"
    "Deg = 30 ; Hue = 0 ; Sat = 0 ; Lum = 0 ; Window = 20 ; Dist = 30 ; SatFalloff = 0.5 ; ValFalloff = 0.15 ; "
    "Red = 254 ; Grn = 127 ; Blu = 0 ; ShowMask = 0 ; \n";

void doubleClick(QWidget* widget, QPoint at)
{
    QMouseEvent event(QEvent::MouseButtonDblClick, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

QRect handleOf(QSlider* slider)
{
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    option.subControls = QStyle::SC_All;
    return slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
}

// The red, green and blue the version's last pipe step renders at (x, y).
std::array<int, 3> renderedAt(const Version& v, int x, int y)
{
    std::array<int, 3> rgb{-1, -1, -1};
    const AssetPtr<TileStack> stack = v->tileStack(0);
    const AssetPtr<StackTile> tile = stack ? stack->tileAtXY(x, y, -1) : AssetPtr<StackTile>();
    if (!tile)
        return rgb;
    AutoUser user;
    if (tile->waitBlock(user) != 0 || !tile->image())
        return rgb;
    const BImage* image = tile->image();
    for (int k = 0; k < 3; ++k)
        rgb[k] = *reinterpret_cast<const quint16*>(image->origin8 + qint64(y - tile->y()) * image->rowBytes
                                                   + qint64(x - tile->x()) * 2 * image->nextPixel
                                                   + qint64(k) * image->planeBytes);
    return rgb;
}

class SelectiveColorPanelTest : public PanelFixture
{
protected:
    void TearDown() override
    {
        m_widget.reset();
        Commander::instance()->clear();
        delete m_tools;
        m_tools = nullptr;
        PanelFixture::TearDown();
    }
    CSelectiveColorWidget& panel(bool advanced)
    {
        globals->settings.setValue(QStringLiteral("/Preferences/SelectiveColorWidget/showAdvancedControls"), advanced);
        m_widget = std::make_unique<CSelectiveColorWidget>();
        m_spy = std::make_unique<QSignalSpy>(m_widget.get(), &CSelectiveColorWidget::dataChanged);
        m_widget->resize(260, 300);
        m_widget->show();
        return *m_widget;
    }
    // The data of the last text the panel handed on.
    CSelectiveColorData last() const
    {
        CSelectiveColorData data;
        if (!m_spy->isEmpty())
            data.setData(m_spy->last().at(0).toString());
        return data;
    }
    void click(CSelectiveColorWidget& w, int index) { w.buttonGroup()->button(index)->click(); }

    std::unique_ptr<CSelectiveColorWidget> m_widget;
    std::unique_ptr<QSignalSpy> m_spy;
    SettingsWindow* m_tools = nullptr;
};

TEST_F(SelectiveColorPanelTest, PicksSelectAKnownColourOrFillTheFirstUnusedCustomOne)
{
    CSelectiveColorWidget& w = panel(false);
    w.setDataText(QLatin1String(kText));
    EXPECT_EQ(w.currentColor(), 0);

    // Pure red, greys, white and black all have hue 0: red is selected,
    // from whatever page, and nothing is recorded.
    for (const QColor& pick : {QColor(255, 0, 0), QColor(128, 128, 128), QColor(255, 255, 255), QColor(0, 0, 0)}) {
        click(w, 9);
        ASSERT_EQ(w.currentColor(), 9);
        QMetaObject::invokeMethod(&w, "setParam", Q_ARG(QColor, pick));
        EXPECT_EQ(w.currentColor(), 0) << pick.name().toStdString();
        EXPECT_TRUE(w.buttonGroup()->button(0)->isChecked());
    }
    // The custom colour of that hue is selected the same way.
    QMetaObject::invokeMethod(&w, "setParam", Q_ARG(QColor, QColor(254, 127, 0)));
    EXPECT_EQ(w.currentColor(), 6);
    EXPECT_EQ(m_spy->count(), 0);

    // A new hue on a fixed colour's page changes nothing.
    click(w, 2);
    QMetaObject::invokeMethod(&w, "setParam", Q_ARG(QColor, QColor(0, 100, 255)));
    EXPECT_EQ(w.currentColor(), 2);
    EXPECT_EQ(m_spy->count(), 0);

    // On an unused custom page it fills the first unused one, 7, and shows
    // it; custom 6 keeps its colour.
    click(w, 10);
    QMetaObject::invokeMethod(&w, "setParam", Q_ARG(QColor, QColor(0, 100, 255)));
    EXPECT_EQ(w.currentColor(), 7);
    ASSERT_EQ(m_spy->count(), 1);
    CSelectiveColorData data = last();
    EXPECT_NEAR(data.bands[7].deg, 216.47, 0.01);
    EXPECT_EQ(QColor(data.bands[7].red, data.bands[7].grn, data.bands[7].blu), QColor(0, 100, 255));
    EXPECT_EQ(data.bands[6].deg, 30);
    EXPECT_EQ(data.bands[10].deg, 0);
    EXPECT_EQ(static_cast<CColorWell*>(w.buttonGroup()->button(7))->color(), QColor(0, 100, 255));

    // On a used custom page a new hue replaces that colour.
    click(w, 6);
    QMetaObject::invokeMethod(&w, "setParam", Q_ARG(QColor, QColor(120, 0, 255)));
    EXPECT_EQ(w.currentColor(), 6);
    data = last();
    EXPECT_NEAR(data.bands[6].deg, 268.24, 0.01);
    EXPECT_NEAR(data.bands[7].deg, 216.47, 0.01);
}

TEST_F(SelectiveColorPanelTest, EditsWriteTheShownColoursFieldWithinItsLimits)
{
    CSelectiveColorWidget& w = panel(true);
    w.setDataText(QLatin1String(kText));
    const Ui_AdvancedColorPanel* red = w.advancedPanel(0);
    ASSERT_TRUE(red);
    // 0.57 × 100 is a hair under 57: the controls show it truncated.
    EXPECT_EQ(red->sc_satFalloff_slider->value(), 56);
    EXPECT_EQ(red->sc_satFalloff_edit->value(), 56);
    EXPECT_EQ(red->sc_dist_slider->value(), 50);

    struct Case
    {
        const char* control;
        int value;
        double CSelectiveColorData::Band::*field;
        double stored;
    };
    const Case cases[] = {
        {"sc_hue_slider", 30, &CSelectiveColorData::Band::hue, 30},
        {"sc_sat_edit", -40, &CSelectiveColorData::Band::sat, -40},
        {"sc_lum_slider", 25, &CSelectiveColorData::Band::lum, 25},
        {"sc_range_edit", 90, &CSelectiveColorData::Band::window, 90},
        {"sc_dist_slider", 0, &CSelectiveColorData::Band::dist, 1},
        {"sc_dist_edit", 120, &CSelectiveColorData::Band::dist, 120},
        {"sc_satFalloff_slider", 57, &CSelectiveColorData::Band::satFalloff, 0.57},
        {"sc_valFalloff_edit", 40, &CSelectiveColorData::Band::valFalloff, 0.40},
    };
    click(w, 3);
    for (const Case& c : cases) {
        QWidget* control = w.page(3)->findChild<QWidget*>(QLatin1String(c.control));
        ASSERT_TRUE(control) << c.control;
        const int before = m_spy->count();
        if (auto* slider = qobject_cast<QSlider*>(control))
            slider->setValue(c.value);
        else
            static_cast<QSpinBox*>(control)->setValue(c.value);
        ASSERT_EQ(m_spy->count(), before + 1) << c.control;
        const CSelectiveColorData data = last();
        EXPECT_DOUBLE_EQ(data.bands[3].*c.field, c.stored) << c.control;
        // Only the shown colour changes: red keeps its distance.
        EXPECT_EQ(data.bands[0].dist, 50) << c.control;
    }
    w.advancedPanel(3)->sc_showMask_check->setChecked(true);
    EXPECT_TRUE(last().bands[3].showMask);
}

TEST_F(SelectiveColorPanelTest, DoubleClicksResetFromLabelsAndSliderHandlesOnly)
{
    CSelectiveColorWidget& w = panel(true);
    w.setDataText(QStringLiteral("Version = 1\nDeg = 120 ; Hue = 0 ; Sat = 0 ; Lum = 0 ; Window = 70 ; Dist = 80 ; "
                                 "SatFalloff = 0.5 ; ValFalloff = 0.15 ; Red = 255 ; Grn = 255 ; Blu = 255 ; "
                                 "ShowMask = 0 ; \n"));
    click(w, 2);
    const Ui_ColorPanel& green = w.colorPanel(2);
    EXPECT_EQ(green.sc_range_slider->value(), 70);
    doubleClick(green.sc_range_label, QPoint(3, 3));
    ASSERT_EQ(m_spy->count(), 1);
    EXPECT_EQ(last().bands[2].window, 20);
    EXPECT_EQ(last().bands[2].dist, 80);

    // The groove beside the handle resets nothing (the slider may page
    // toward the click, as any press on its groove does).
    QSlider* slider = w.advancedPanel(2)->sc_dist_slider;
    const QRect handle = handleOf(slider);
    const QPoint groove(handle.right() + 20 < slider->width() ? handle.right() + 20 : handle.left() - 20,
                        slider->height() / 2);
    doubleClick(slider, groove);
    EXPECT_NE(last().bands[2].dist, 30);
    const int before = m_spy->count();
    doubleClick(slider, handleOf(slider).center());
    ASSERT_EQ(m_spy->count(), before + 1);
    EXPECT_EQ(last().bands[2].dist, 30);
}

TEST_F(SelectiveColorPanelTest, WithoutAdvancedControlsTheAdvancedFieldsKeepTheirText)
{
    CSelectiveColorWidget& w = panel(false);
    for (int i = 0; i < CSelectiveColorWidget::kColors; ++i) {
        EXPECT_FALSE(w.advancedPanel(i));
        EXPECT_FALSE(w.page(i)->findChild<QSlider*>(QStringLiteral("sc_dist_slider"))) << i;
    }
    w.setDataText(QLatin1String(kText));
    w.colorPanel(0).sc_hue_slider->setValue(-15);
    const CSelectiveColorData data = last();
    EXPECT_EQ(data.bands[0].hue, -15);
    EXPECT_EQ(data.bands[0].dist, 50);
    EXPECT_DOUBLE_EQ(data.bands[0].satFalloff, 0.57);
    EXPECT_EQ(data.bands[6].deg, 30);
}

TEST_F(SelectiveColorPanelTest, TheRefreshMarksChangedColoursAndOffersOnlyUsedCustomOnes)
{
    CSelectiveColorWidget& w = panel(false);
    w.setDataText(QStringLiteral("Version = 1\nDeg = 240 ; Hue = 12 ; Sat = 0 ; Lum = 0 ; Window = 20 ; Dist = 30 ; "
                                 "SatFalloff = 0.5 ; ValFalloff = 0.15 ; Red = 255 ; Grn = 255 ; Blu = 255 ; "
                                 "ShowMask = 0 ; \nDeg = 0 ; Hue = 0 ; Sat = 0 ; Lum = 0 ; Window = 20 ; "
                                 "Dist = 30 ; SatFalloff = 0.5 ; ValFalloff = 0.15 ; Red = 255 ; Grn = 255 ; "
                                 "Blu = 255 ; ShowMask = 1 ; \n"));
    for (int i = 0; i < CSelectiveColorWidget::kColors; ++i) {
        const bool marked = i == 0 || i == 4;
        EXPECT_EQ(w.buttonGroup()->button(i)->isWindowModified(), marked) << i;
    }
    const Ui_ColorPanel& blue = w.colorPanel(4);
    EXPECT_EQ(blue.sc_hue_slider->value(), 12);
    EXPECT_EQ(blue.sc_hue_edit->styleSheet(), QStringLiteral("color:#FFFFFF"));
    EXPECT_EQ(blue.sc_sat_edit->styleSheet(), QString());
    EXPECT_TRUE(blue.btnColor->isHidden());
    EXPECT_TRUE(blue.btnColorDropper->isHidden());
    const Ui_ColorPanel& custom = w.colorPanel(8);
    EXPECT_FALSE(custom.sc_hue_slider->isEnabled());
    EXPECT_TRUE(custom.btnColor->isEnabled());
    EXPECT_TRUE(custom.btnColorDropper->isEnabled());
    EXPECT_FALSE(custom.btnColor->isHidden());
    // A refresh records nothing.
    EXPECT_EQ(m_spy->count(), 0);
    click(w, 4);
    uitest::saveScreenshot(w, QStringLiteral("selective-color-plain"));
    m_widget.reset();
    CSelectiveColorWidget& advanced = panel(true);
    advanced.setDataText(QLatin1String(kText));
    click(advanced, 6);
    uitest::saveScreenshot(advanced, QStringLiteral("selective-color-advanced"));
}

TEST_F(SelectiveColorPanelTest, InTheToolsPanelARedHueEditIsOneUndoableChangeAndTheDropperFillsACustomColour)
{
    registerColorWidgets();
    const Version v = hotVersion(QStringLiteral("selective.jpg"), sceneJpeg(160, 120));
    ASSERT_TRUE(v);
    const ToolLayout::Layout layout = ToolLayout::builtIn(toolsFolder(), false);
    m_tools = new SettingsWindow(m_window.get(), "Default Tool Setup", layout.tabs, layout.forms);
    m_tools->resize(320, 900);
    m_window->show();
    m_tools->show();
    m_tools->toolBox()->setCurrentTabIndex(m_tools->toolBox()->tabBar()->tabs().indexOf(QStringLiteral("Color")));
    pump();
    const QList<CSelectiveColorWidget*> found = m_tools->findChildren<CSelectiveColorWidget*>();
    ASSERT_EQ(found.size(), 1);
    CSelectiveColorWidget* w = found.first();
    EXPECT_EQ(w->objectName(), QStringLiteral("selective_color_widget"));

    // Both colour panels of the tab are the registered classes.
    EXPECT_EQ(m_tools->findChildren<InputProfileWidget*>().size(), 1);

    // The scene's red patch, rendered before and after.
    const std::array<int, 3> redBefore = renderedAt(v, 33, 92);
    ASSERT_GT(redBefore[0], redBefore[1] + 10000);
    const int steps = hub().count();
    w->colorPanel(0).sc_hue_slider->setValue(30);
    pump();
    const std::array<int, 3> redAfter = renderedAt(v, 33, 92);
    EXPECT_GT(redAfter[1], redBefore[1] + 3000) << "the hue turn toward yellow left the render as it was";
    ASSERT_EQ(hub().count(), steps + 1);
    CSelectiveColorData data;
    bool ok = false;
    data.setData(currentOptions(v).getString(QStringLiteral("selective_color"), 0, ok).toQString());
    EXPECT_EQ(data.bands[0].hue, 30);
    // The form handed the text back: the spin box follows the slider.
    EXPECT_EQ(w->colorPanel(0).sc_hue_edit->value(), 30);
    EXPECT_TRUE(w->buttonGroup()->button(0)->isWindowModified());

    hub().undo();
    pump();
    data.setData(currentOptions(v).getString(QStringLiteral("selective_color"), 0, ok).toQString());
    EXPECT_EQ(data.bands[0].hue, 0);
    EXPECT_EQ(w->colorPanel(0).sc_hue_slider->value(), 0);
    EXPECT_FALSE(w->buttonGroup()->button(0)->isWindowModified());
    const std::array<int, 3> redUndone = renderedAt(v, 33, 92);
    EXPECT_NEAR(redUndone[1], redBefore[1], 300);

    // The dropper, run from an unused custom page, picks what a widget
    // shows and fills that colour.
    w->buttonGroup()->button(6)->click();
    struct Swatch : QWidget
    {
        void paintEvent(QPaintEvent*) override
        {
            QPainter(this).fillRect(rect(), QColor(40, 90, 210));
        }
    } swatch;
    swatch.resize(40, 40);
    swatch.show();
    w->colorPanel(6).btnColorDropper->click();
    ASSERT_TRUE(w->dropper()->isVisible());
    QMouseEvent move(QEvent::MouseMove, QPoint(20, 20), swatch.mapToGlobal(QPoint(20, 20)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&swatch, &move);
    w->dropper()->repaint();
    QMouseEvent release(QEvent::MouseButtonRelease, QPoint(20, 20), swatch.mapToGlobal(QPoint(20, 20)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&swatch, &release);
    pump();
    EXPECT_FALSE(w->dropper()->isVisible());
    data.setData(currentOptions(v).getString(QStringLiteral("selective_color"), 0, ok).toQString());
    EXPECT_EQ(QColor(data.bands[6].red, data.bands[6].grn, data.bands[6].blu), QColor(40, 90, 210));
    EXPECT_GT(data.bands[6].deg, 200);
    EXPECT_TRUE(w->colorPanel(6).sc_hue_slider->isEnabled());
}

} // namespace
