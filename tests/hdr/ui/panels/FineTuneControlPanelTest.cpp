// The fine-tune control panel: its form, the tools stack, and the panel's
// behaviour, first over a controller that records every queued step, then
// over the real fine-tune core, whose undo records drive the panel's replay.
#include "../UITestSupport.h"
#include "../support/FineTuneRig.h"

#include "app/base/HDRException.h"
#include "app/controllers/finetune/FineTuneAdjustmentController.h"
#include "app/scene/history/FineTuneHDRImageScenePivot.h"
#include "app/scene/history/UndoRecords.h"
#include "ui/bars/ImageToolBars.h"
#include "ui/bars/PanAction.h"
#include "ui/panels/FineTuneControlPanel.h"
#include "ui/panels/FineTuneControlPanelForm.h"
#include "ui/panels/ToolsStackWidget.h"
#include "ui/tools/CloneBrushEngineController.h"
#include "ui/tools/CloneBrushToolPanel.h"
#include "ui/tools/ColorIdentityToolController.h"
#include "ui/tools/CropToolEngineController.h"
#include "ui/tools/CropToolWidget.h"
#include "ui/tools/MakeOverToolWidget.h"
#include "ui/tools/MakeoverToolsEngineController.h"
#include "ui/tools/RedEyeToolEngineController.h"
#include "ui/tools/RedeyeToolPanel.h"
#include "ui/tools/StraightenToolEngineController.h"
#include "ui/tools/StraightenToolPanel.h"
#include "ui/widgets/controls/StatusBar.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using uitest::AnsweringPrompt;
using uitest::finePicture;
using uitest::FineTuneRig;
using uitest::samplesOf;

namespace {

// Every queued step as text: the side it went through, the operation and
// the whole group's values.
class PanelRecordingSide : public FineTuneQueueableToolsAdjustmentBaseController
{
public:
    explicit PanelRecordingSide(QString side, QStringList* log) : m_side(std::move(side)), m_log(log) {}

    void asyncQueueSmartAdjustment(SmartAdjustOptions const& o) override
    {
        keep(QString("smart %1 %2 %3 %4 %5 %6")
                 .arg(o.brightness())
                 .arg(o.shadow())
                 .arg(o.highlight())
                 .arg(o.saturation())
                 .arg(o.blackPoint())
                 .arg(o.whitePoint()));
    }
    void asyncQueueNoiseRemoval(NoiseRemovalOptions const& o) override
    {
        keep(QString("noise %1 %2 %3").arg(o.detail()).arg(o.blending()).arg(o.sharpening()));
    }
    void asyncQueueBrightContrastAdjustment(int b, int c) override { keep(QString("bc %1 %2").arg(b).arg(c)); }
    void asyncQueueFillLightClarityAdjustment(int f, int c) override { keep(QString("fc %1 %2").arg(f).arg(c)); }
    void asyncQueueApplyWhiteBalance(WhiteBalanceOptions const& o) override
    {
        keep(QString("wb %1 %2").arg(o.temperature()).arg(o.tint()));
    }
    void asyncQueueApplyHighPass(HighPassOptions const& o) override
    {
        keep(QString("hp %1 %2 %3").arg(o.radius).arg(o.strength).arg(o.modeIndex));
    }
    void asyncQueueAdjustLocalToneMapping(LocalToneMappingOptions const& o) override
    {
        keep(QString("ltm %1 %2").arg(o.strength()).arg(o.blockSize()));
    }
    void asyncQueueRotate(double const& d) override { keep(QString("rotate %1").arg(d)); }
    void asyncQueueThinifyAdjustment(UndoPixelOptionsWrapper<ThinifyOptions> const&) override { keep("thinify"); }
    void asyncQueueBlemishAdjustment(UndoPixelOptionsWrapper<BlemishFixerOptions> const&) override
    {
        keep("blemish");
    }
    void asyncQueueToothAdjustment(UndoPixelOptionsWrapper<ToothbrushOptions> const&) override { keep("tooth"); }
    void asyncQueueEyeDropAdjustment(UndoPixelOptionsWrapper<EyeDropOptions> const&) override { keep("eyeDrop"); }
    void asyncQueueCropping(UndoPixelOptionsWrapper<CropOptions> const&) override { keep("crop"); }
    void asyncQueueRedEyeAdjustment(UndoPixelOptionsWrapper<RedEyeOptions> const&) override { keep("redEye"); }
    void asyncQueueStraighten(UndoPixelOptionsWrapper<StraightenOptions> const&) override { keep("straighten"); }
    void appyCloneBrushAdjustment(CloneBrushStrokeWrapper const&) override { keep("clone"); }
    void appySuntanBrushAdjustment(UndoPixelOptionsWrapper<SuntanBrushOptions> const&) override { keep("suntan"); }

protected:
    void keep(QString const& text) { *m_log << m_side + ": " + text; }

private:
    QString m_side;
    QStringList* m_log;
};

class PanelRecordingController : public FineTuneQueueableAdjustmentController
{
public:
    PanelRecordingController() : m_do("do", &log), m_undo("undo", &log), m_redo("redo", &log) {}

    QStringList log;
    SmartAdjustOptions suggestion;

    FineTuneQueueableToolsAdjustmentBaseController* getRedoController() const override
    {
        return const_cast<PanelRecordingSide*>(&m_redo);
    }
    FineTuneQueueableToolsAdjustmentBaseController* getUndoController() const override
    {
        return const_cast<PanelRecordingSide*>(&m_undo);
    }
    void asyncQueueSaveHDRFile(QString const& path) override { log << "save " + path; }
    void getSuggestedSmartAdjustOptions(SmartAdjustOptions& options) override { options = suggestion; }

    void asyncQueueSmartAdjustment(SmartAdjustOptions const& o) override { m_do.asyncQueueSmartAdjustment(o); }
    void asyncQueueNoiseRemoval(NoiseRemovalOptions const& o) override { m_do.asyncQueueNoiseRemoval(o); }
    void asyncQueueBrightContrastAdjustment(int b, int c) override { m_do.asyncQueueBrightContrastAdjustment(b, c); }
    void asyncQueueFillLightClarityAdjustment(int f, int c) override
    {
        m_do.asyncQueueFillLightClarityAdjustment(f, c);
    }
    void asyncQueueApplyWhiteBalance(WhiteBalanceOptions const& o) override { m_do.asyncQueueApplyWhiteBalance(o); }
    void asyncQueueApplyHighPass(HighPassOptions const& o) override { m_do.asyncQueueApplyHighPass(o); }
    void asyncQueueAdjustLocalToneMapping(LocalToneMappingOptions const& o) override
    {
        m_do.asyncQueueAdjustLocalToneMapping(o);
    }
    void asyncQueueRotate(double const& d) override { m_do.asyncQueueRotate(d); }
    void asyncQueueThinifyAdjustment(UndoPixelOptionsWrapper<ThinifyOptions> const& o) override
    {
        m_do.asyncQueueThinifyAdjustment(o);
    }
    void asyncQueueBlemishAdjustment(UndoPixelOptionsWrapper<BlemishFixerOptions> const& o) override
    {
        m_do.asyncQueueBlemishAdjustment(o);
    }
    void asyncQueueToothAdjustment(UndoPixelOptionsWrapper<ToothbrushOptions> const& o) override
    {
        m_do.asyncQueueToothAdjustment(o);
    }
    void asyncQueueEyeDropAdjustment(UndoPixelOptionsWrapper<EyeDropOptions> const& o) override
    {
        m_do.asyncQueueEyeDropAdjustment(o);
    }
    void asyncQueueCropping(UndoPixelOptionsWrapper<CropOptions> const& o) override { m_do.asyncQueueCropping(o); }
    void asyncQueueRedEyeAdjustment(UndoPixelOptionsWrapper<RedEyeOptions> const& o) override
    {
        m_do.asyncQueueRedEyeAdjustment(o);
    }
    void asyncQueueStraighten(UndoPixelOptionsWrapper<StraightenOptions> const& o) override
    {
        m_do.asyncQueueStraighten(o);
    }
    void appyCloneBrushAdjustment(CloneBrushStrokeWrapper const& o) override { m_do.appyCloneBrushAdjustment(o); }
    void appySuntanBrushAdjustment(UndoPixelOptionsWrapper<SuntanBrushOptions> const& o) override
    {
        m_do.appySuntanBrushAdjustment(o);
    }

private:
    PanelRecordingSide m_do;
    PanelRecordingSide m_undo;
    PanelRecordingSide m_redo;
};

class PanelCountingColorIdentity : public ColorIdentityToolController
{
public:
    void setToolEnabled(bool enabled) override { states.push_back(enabled); }
    std::vector<bool> states;
};

// A crop controller that counts its switches.
class PanelCountingCrop : public CropToolEngineControllerImpl
{
public:
    using CropToolEngineControllerImpl::CropToolEngineControllerImpl;
    void enableTool() override
    {
        ++enabled;
        CropToolEngineControllerImpl::enableTool();
    }
    void disableTool() override
    {
        ++disabled;
        CropToolEngineControllerImpl::disableTool();
    }
    int enabled = 0;
    int disabled = 0;
};

template <typename W>
W* child(QWidget* panel, char const* name)
{
    return panel->findChild<W*>(QString::fromLatin1(name));
}

// Reports a slider's value as a release does.
void release(QSlider* slider, int value)
{
    if (slider->value() == value)
        emit slider->valueChanged(value);
    else
        slider->setValue(value);
}

// A panel over the recording controller with the real tool controllers of a
// real core's pivot, as the step wires them.
struct PanelOverRecorder
{
    PanelOverRecorder() : rig(finePicture(41, 29, Format8Bit), false)
    {
        panel.setFineTuneQueueableAdjustmentController(&controller);
        crop = new PanelCountingCrop(rig.pivot());
        panel.setCropToolEngineController(crop);
        panel.setStraightenToolEngineController(new StraightenToolEngineControllerImpl(rig.pivot()));
        panel.setRedEyeToolEngineController(new RedEyeToolEngineControllerImpl(rig.pivot()));
        panel.setMakeoverToolsEngineController(new MakeoverToolsEngineControllerImpl(rig.pivot()));
        panel.setCloneBrushEngineController(new CloneBrushEngineControllerImpl(rig.pivot()));
        identity = new PanelCountingColorIdentity;
        panel.setColorIdentityToolController(identity);
        notifier.setStatusBar(&bar);
        panel.setStatusBarNotifier(&notifier);
        panel.reset();
        controller.log.clear();
        identity->states.clear();
    }

    Ui_FineTuneControlPanel& ui() { return *panel.form(); }

    FineTuneRig rig;
    PanelRecordingController controller;
    StatusBar bar;
    StatusBarNotifier notifier;
    FineTuneControlPanel panel;
    PanelCountingCrop* crop = nullptr;
    PanelCountingColorIdentity* identity = nullptr;
};

} // namespace

TEST(FineTuneControlPanelFormTest, NamesRangesValuesAndTexts)
{
    QWidget host;
    Ui_FineTuneControlPanel ui;
    ui.setupUi(&host);
    EXPECT_EQ(host.objectName(), "FineTuneControlPanel");
    EXPECT_EQ(host.size(), QSize(308, 784));
    EXPECT_EQ(ui.label->text(), "Step 3: Fine-Tune");

    const struct
    {
        char const* name;
        int minimum;
        int maximum;
        int value;
    } ranges[] = {
        {"brightnessSlider", -100, 100, 0},  {"BrightnessSpinBox", -100, 100, 0}, {"shadowsSlider", -100, 100, 0},
        {"highlightsSpinBox", -100, 100, 0}, {"saturationSlider", -100, 100, 0},  {"temperatureSpinBox", 2000, 9500, 5000},
        {"temperatureSlider", 2000, 9500, 5750}, {"tineSlider", -100, 100, 0},    {"brightnessSlider_2", -255, 255, 0},
        {"brightnessSpinBox", -255, 255, 0}, {"contrastSpinBox", -100, 100, 0},   {"fillLightSlider", 0, 99, 0},
        {"fillLightSpinBox", 0, 99, 0},      {"claritySlider", -127, 127, 0},     {"strengthSpinBox_2", 0, 100, 0},
        {"blockSizeSlider", 8, 50, 8},       {"blockSizeSpinBox", 8, 50, 8},      {"rediusSlider", 0, 250, 10},
        {"highPassStrengthSlider", 0, 100, 70}, {"strengthSpinBox", 0, 100, 70}, {"detailSlider", 0, 100, 50},
        {"correctionBlend_slider", 0, 100, 70}, {"sharpeningSlider", 0, 100, 0},
    };
    for (auto const& r : ranges) {
        SCOPED_TRACE(r.name);
        if (auto* s = child<QSlider>(&host, r.name)) {
            EXPECT_TRUE(qobject_cast<TickSlider*>(s));
            EXPECT_EQ(s->orientation(), Qt::Horizontal);
            EXPECT_FALSE(s->hasTracking());
            EXPECT_EQ(s->minimum(), r.minimum);
            EXPECT_EQ(s->maximum(), r.maximum);
            EXPECT_EQ(s->value(), r.value);
        } else {
            auto* b = child<QSpinBox>(&host, r.name);
            ASSERT_TRUE(b);
            EXPECT_FALSE(b->keyboardTracking());
            EXPECT_EQ(b->minimum(), r.minimum);
            EXPECT_EQ(b->maximum(), r.maximum);
            EXPECT_EQ(b->value(), r.value);
        }
    }
    EXPECT_EQ(ui.brightnessSlider->pageStep(), 10);
    const struct
    {
        QDoubleSpinBox* box;
        double maximum;
        double value;
    } doubles[] = {{ui.rediusDoubleSpinBox, 250.0, 10.0},
                   {ui.detailDoubleSpinBox, 100.0, 50.0},
                   {ui.correctionBlendDoubleSpinBox, 100.0, 70.0},
                   {ui.sharpeningDoubleSpinBox, 100.0, 0.0}};
    for (auto const& d : doubles) {
        SCOPED_TRACE(qPrintable(d.box->objectName()));
        EXPECT_EQ(d.box->decimals(), 1);
        EXPECT_EQ(d.box->maximum(), d.maximum);
        EXPECT_EQ(d.box->value(), d.value);
        EXPECT_FALSE(d.box->keyboardTracking());
    }
    EXPECT_EQ(ui.blendMode_com_2->count(), 3);
    EXPECT_EQ(ui.blendMode_com_2->itemText(2), "Soft Light");
    EXPECT_EQ(ui.blendMode_com_2->currentIndex(), 1);

    const struct
    {
        QPushButton* button;
        char const* toolTip;
        char const* shortcut;
    } tools[] = {{ui.cropPushButton, "Crop Tool (R)", "R"},
                 {ui.strainPushButton, "Straighten Tool", ""},
                 {ui.redEyePushButton, "Red Eye Tool", ""},
                 {ui.makeOverPushButton, "Makeover Tool", ""},
                 {ui.brushClonePushButton, "Clone Brush (C)", "C"}};
    for (auto const& t : tools) {
        SCOPED_TRACE(t.toolTip);
        EXPECT_EQ(t.button->toolTip(), t.toolTip);
        EXPECT_EQ(t.button->shortcut(), QKeySequence(QString::fromLatin1(t.shortcut)));
        EXPECT_FALSE(t.button->icon().isNull());
        EXPECT_TRUE(t.button->isCheckable());
        EXPECT_FALSE(t.button->isChecked());
        EXPECT_TRUE(t.button->text().isEmpty());
        EXPECT_FALSE(t.button->statusTip().isEmpty());
    }
    const QStringList headers{"Brivora",           "White Balance",      "Brightness/Contrast", "Fill Light/Clarity",
                              "Local Tone Mapping", "High Pass Sharpen", "Digital Noise Removal"};
    const QList<QPushButton*> headerButtons{ui.brivoraPushButton,  ui.whiteBalancePushButton, ui.brightnessPushButton,
                                            ui.fillLightPushButton, ui.localTonePushButton,   ui.highPassPushButton,
                                            ui.digitalNoisePushButton};
    for (int i = 0; i < headers.size(); ++i)
        EXPECT_EQ(headerButtons[i]->text(), headers[i]);

    // The scroll area's rows, top to bottom, and the tools area first.
    const QList<QWidget*> rows{ui.toolsWidget, ui.frame, ui.brivoraTitleWidget, ui.brivoraWidget, ui.frame_2,
                               ui.whiteBalanceTitleWidget, ui.whiteBalanceWidget};
    for (int i = 0; i < rows.size(); ++i)
        EXPECT_EQ(ui.gridLayout_12->itemAtPosition(i, 0)->widget(), rows[i]) << i;
    EXPECT_EQ(ui.gridLayout_12->itemAtPosition(21, 0)->widget(), ui.digitalNoiseWidget);
}

TEST(FineTuneControlPanelFormTest, PairsFollowEachOtherAndClampButTheDoublesAreLeftToThePanel)
{
    QWidget host;
    Ui_FineTuneControlPanel ui;
    ui.setupUi(&host);
    // Before anything changes the temperature pair disagrees.
    EXPECT_EQ(ui.temperatureSpinBox->value(), 5000);
    EXPECT_EQ(ui.temperatureSlider->value(), 5750);
    ui.temperatureSpinBox->setValue(9999);
    EXPECT_EQ(ui.temperatureSpinBox->value(), 9500);
    EXPECT_EQ(ui.temperatureSlider->value(), 9500);

    const std::pair<QSlider*, QSpinBox*> pairs[] = {
        {ui.brightnessSlider, ui.BrightnessSpinBox},   {ui.shadowsSlider, ui.shadowsSpinBox},
        {ui.highlightsSlider, ui.highlightsSpinBox},   {ui.saturationSlider, ui.saturationSpinBox},
        {ui.temperatureSlider, ui.temperatureSpinBox}, {ui.tineSlider, ui.tineSpinBox},
        {ui.fillLightSlider, ui.fillLightSpinBox},     {ui.claritySlider, ui.claritySpinBox},
        {ui.strengthSlider, ui.strengthSpinBox_2},     {ui.blockSizeSlider, ui.blockSizeSpinBox},
        {ui.highPassStrengthSlider, ui.strengthSpinBox}, {ui.brightnessSlider_2, ui.brightnessSpinBox},
        {ui.contrastSlider, ui.contrastSpinBox}};
    for (auto const& [slider, box] : pairs) {
        SCOPED_TRACE(qPrintable(slider->objectName()));
        slider->setValue(slider->minimum() + 3);
        EXPECT_EQ(box->value(), slider->minimum() + 3);
        box->setValue(box->minimum() + 5);
        EXPECT_EQ(slider->value(), box->minimum() + 5);
    }
    ui.rediusSlider->setValue(40);
    EXPECT_EQ(ui.rediusDoubleSpinBox->value(), 10.0);
    ui.detailDoubleSpinBox->setValue(20.0);
    EXPECT_EQ(ui.detailSlider->value(), 50);
}

TEST(FineTuneControlPanelFormTest, RAndCClickTheCropAndCloneButtons)
{
    QWidget host;
    Ui_FineTuneControlPanel ui;
    ui.setupUi(&host);
    host.show();
    QApplication::setActiveWindow(&host);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    QSignalSpy crop(ui.cropPushButton, &QPushButton::clicked);
    QSignalSpy clone(ui.brushClonePushButton, &QPushButton::clicked);
    // A button's shortcut clicks it as an animated click, a moment later.
    QTest::keyClick(&host, Qt::Key_R);
    EXPECT_TRUE(uitest::waitFor([&] { return crop.count() == 1; }, 2000));
    EXPECT_EQ(clone.count(), 0);
    QTest::keyClick(&host, Qt::Key_C);
    EXPECT_TRUE(uitest::waitFor([&] { return clone.count() == 1; }, 2000));
    EXPECT_EQ(crop.count(), 1);
}

TEST(ToolsStackWidgetTest, ShowsOnePanelOrNone)
{
    ToolsStackWidget stack;
    EXPECT_EQ(stack.objectName(), "ToolsStackWidget");
    EXPECT_EQ(stack.minimumSize(), QSize(270, 310));
    EXPECT_EQ(stack.maximumSize(), QSize(270, 310));
    stack.show();
    const QList<QWidget*> panels{stack.cropPanel(), stack.straightenPanel(), stack.redEyePanel(),
                                 stack.makeoverPanel(), stack.cloneBrushPanel()};
    for (int tool : {0, 1, 2, 3, 4, 7}) {
        SCOPED_TRACE(tool);
        stack.onToolChange(ToolsStackWidget::Tools(tool));
        for (int i = 0; i < panels.size(); ++i) {
            EXPECT_EQ(panels[i]->isVisible(), i == tool);
            EXPECT_EQ(panels[i]->pos(), QPoint(0, 0));
            EXPECT_EQ(panels[i]->parentWidget(), &stack);
        }
    }
}

TEST(FineTuneControlPanelTest, ChangesQueueTheWholeGroupOnceAndOnlyWhenNew)
{
    PanelOverRecorder p;
    auto& ui = p.ui();
    const struct
    {
        char const* what;
        std::function<void()> act;
        QStringList queued;
    } cases[] = {
        {"release at the stored value", [&] { release(ui.brightnessSlider_2, 0); }, {}},
        {"slider moves its box and queues", [&] { release(ui.brightnessSlider_2, 12); }, {"do: bc 12 0"}},
        {"contrast keeps the brightness", [&] { release(ui.contrastSlider, -7); }, {"do: bc 12 -7"}},
        {"typed value before Enter", [&] { ui.tineSpinBox->findChild<QLineEdit*>()->setText("15"); }, {}},
        {"typed value on Enter",
         [&] { QTest::keyClick(ui.tineSpinBox, Qt::Key_Return); },
         {"do: wb 6500 15"}},
        {"typed detail", [&] { ui.detailDoubleSpinBox->setValue(33.3); }, {"noise 33.3 70 0"}},
        {"detail slider at 33", [&] { release(ui.detailSlider, 33); }, {"do: noise 33 70 0"}},
        {"strength 30, block still 1", [&] { release(ui.strengthSlider, 30); }, {"do: ltm 30 1"}},
        {"strength 0 is 1", [&] { release(ui.strengthSlider, 0); }, {"do: ltm 1 1"}},
        {"strength 0 again", [&] { release(ui.strengthSlider, 0); }, {"do: ltm 1 1"}},
        {"radius at the stored radius", [&] { release(ui.rediusSlider, 10); }, {}},
        {"radius 20", [&] { release(ui.rediusSlider, 20); }, {"do: hp 20 70 1"}},
        {"Soft Light", [&] { ui.blendMode_com_2->setCurrentIndex(2); }, {"do: hp 20 70 2"}},
        {"the same mode", [&] { emit ui.blendMode_com_2->currentIndexChanged(2); }, {}},
        {"black point", [&] { emit ui.widget_4->blackValueChanged(20); }, {"do: smart 0 0 0 0 20 100"}},
        {"rotate right", [&] { p.panel.rotate90d(); }, {"do: rotate 90"}},
        {"rotate left", [&] { p.panel.rotate270d(); }, {"do: rotate -90"}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        p.controller.log.clear();
        c.act();
        QStringList expected = c.queued;
        for (QString& e : expected)
            if (!e.contains(": "))
                e = "do: " + e;
        EXPECT_EQ(p.controller.log, expected);
    }
    // What the controls show now.
    EXPECT_EQ(ui.brightnessSpinBox->value(), 12);
    EXPECT_EQ(ui.tineSlider->value(), 15);
    EXPECT_EQ(ui.detailDoubleSpinBox->value(), 33.0);
    EXPECT_EQ(ui.rediusDoubleSpinBox->value(), 20.0);
    EXPECT_EQ(ui.blockSizeSpinBox->value(), 8);
    EXPECT_EQ(p.panel.localToneMappingOptions().blockSize(), 1);
}

TEST(FineTuneControlPanelTest, ReplaysGoThroughTheirSideAndShowTheRecord)
{
    PanelOverRecorder p;
    auto& ui = p.ui();
    WhiteBalanceOptions wb;
    wb.setTemperature(4200);
    wb.setTint(-30);
    p.panel.onWhiteBalanceRecordChanged(wb, true);
    EXPECT_EQ(p.controller.log, QStringList{"undo: wb 4200 -30"});
    EXPECT_EQ(ui.temperatureSlider->value(), 4200);
    EXPECT_EQ(ui.temperatureSpinBox->value(), 4200);
    EXPECT_EQ(ui.tineSpinBox->value(), -30);
    // The next change goes through the adjustment controller again.
    EXPECT_EQ(p.panel.currentController(), p.panel.adjustmentController());
    release(ui.tineSlider, 5);
    EXPECT_EQ(p.controller.log.last(), "do: wb 4200 5");

    p.controller.log.clear();
    p.panel.onBrightContrastRecordChanged({40, 9}, false);
    p.panel.onRotateRecordChanged(-90.0, true);
    release(ui.claritySlider, 3);
    EXPECT_EQ(p.controller.log, (QStringList{"redo: bc 40 9", "undo: rotate -90", "do: fc 0 3"}));

    // A reverted kind only shows its values.
    p.controller.log.clear();
    HighPassOptions hp;
    hp.radius = 33.7;
    hp.strength = 12;
    hp.modeIndex = 0;
    p.panel.setHighPassOptions(hp);
    EXPECT_TRUE(p.controller.log.isEmpty());
    EXPECT_EQ(ui.rediusSlider->value(), 33);
    EXPECT_EQ(ui.rediusDoubleSpinBox->value(), 33.7);
    EXPECT_EQ(ui.strengthSpinBox->value(), 12);
    EXPECT_EQ(ui.blendMode_com_2->currentIndex(), 0);

    // Defaults after a reset, nothing queued.
    p.panel.resetData();
    EXPECT_TRUE(p.controller.log.isEmpty());
    EXPECT_EQ(ui.temperatureSpinBox->value(), 6500);
    EXPECT_EQ(ui.temperatureSlider->value(), 6500);
    EXPECT_EQ(ui.rediusDoubleSpinBox->value(), 10.0);
    EXPECT_EQ(ui.correctionBlendDoubleSpinBox->value(), 70.0);
    EXPECT_EQ(ui.widget_4->whiteValue(), 100);
}

TEST(FineTuneControlPanelTest, SuggestFillsAllSixInRangeAndQueuesOnce)
{
    PanelOverRecorder p;
    const struct
    {
        int black;
        int white;
        int shownBlack;
        int shownWhite;
    } cases[] = {{12, 88, 12, 88}, {-4, 130, 0, 100}, {70, 20, 50, 51}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.black);
        p.controller.log.clear();
        p.controller.suggestion.setBrightness(5);
        p.controller.suggestion.setShadow(-6);
        p.controller.suggestion.setHighlight(7);
        p.controller.suggestion.setSaturation(-8);
        p.controller.suggestion.setBlackPoint(c.black);
        p.controller.suggestion.setWhitePoint(c.white);
        p.ui().suggestSettingsPushButton->click();
        EXPECT_EQ(p.controller.log, QStringList{QString("do: smart 5 -6 7 -8 %1 %2").arg(c.shownBlack).arg(c.shownWhite)});
        EXPECT_EQ(p.ui().shadowsSpinBox->value(), -6);
        EXPECT_EQ(p.ui().widget_4->blackValue(), c.shownBlack);
        EXPECT_EQ(p.ui().widget_4->whiteValue(), c.shownWhite);
    }
}

TEST(FineTuneControlPanelTest, WithoutControllersNothingIsQueued)
{
    FineTuneControlPanel panel;
    FineTuneRig rig(finePicture(21, 17, Format8Bit), false);
    auto* crop = new CropToolEngineControllerImpl(rig.pivot());
    EXPECT_THROW(panel.setCropToolEngineController(crop), LogicException);
    EXPECT_EQ(panel.toolsStack()->cropPanel()->engineController(), nullptr);
    delete crop;
    EXPECT_THROW(panel.setColorIdentityToolController(nullptr), InvalidArgumentException);
    // The slot catches the refusal; the value is stored all the same.
    release(panel.form()->contrastSlider, 9);
    EXPECT_EQ(panel.brightContrastOptions().contrast, 9);
    EXPECT_NO_THROW(panel.rotate90d());
    // An invalid black point is refused by the sampling widget after the
    // sliders were written.
    SmartAdjustOptions bad;
    bad.setBrightness(4);
    bad.setBlackPoint(60);
    EXPECT_THROW(panel.setSmartAdjustOptions(bad), InvalidArgumentException);
    EXPECT_EQ(panel.form()->brightnessSlider->value(), 4);
    EXPECT_FALSE(panel.form()->brightnessSlider->signalsBlocked());
}

TEST(FineTuneControlPanelTest, GroupsAndToolsTakeTurns)
{
    PanelOverRecorder p;
    auto& ui = p.ui();
    QSignalSpy pan(&p.panel, &FineTuneControlPanel::panChecked);
    QSignalSpy drag(&p.panel, &FineTuneControlPanel::dragChecked);
    qRegisterMetaType<ToolsStackWidget::Tools>();
    QSignalSpy tools(&p.panel, &FineTuneControlPanel::toolsChange);
    // Shown with the Brivora group open: the colour identity tool is on.
    p.panel.show();
    EXPECT_EQ(p.identity->states, std::vector<bool>{true});
    p.identity->states.clear();

    ui.whiteBalancePushButton->click();
    EXPECT_EQ(p.identity->states, std::vector<bool>{false});
    EXPECT_EQ(pan.count(), 1);
    EXPECT_FALSE(pan.last().at(0).toBool());
    EXPECT_TRUE(ui.whiteBalanceWidget->isVisible());
    EXPECT_FALSE(ui.brivoraWidget->isVisible());
    EXPECT_EQ(p.bar.statusLabel()->text(), "White Balance: For Help, press F1");
    EXPECT_EQ(p.notifier.idleText(), "White Balance: For Help, press F1");
    // No tool on: the remembered crop button stays.
    EXPECT_EQ(p.panel.clickedToolButton(), ui.cropPushButton);

    p.identity->states.clear();
    ui.brivoraPushButton->click();
    EXPECT_EQ(p.identity->states, (std::vector<bool>{false, true}));
    EXPECT_TRUE(drag.last().at(0).toBool());

    ui.cropPushButton->click();
    EXPECT_EQ(tools.last().at(0).toInt(), 0);
    EXPECT_EQ(p.crop->enabled, 1);
    EXPECT_TRUE(ui.cropPushButton->isChecked());
    EXPECT_TRUE(ui.toolsWidget->isVisible());
    EXPECT_TRUE(p.panel.toolsStack()->cropPanel()->isVisible());
    EXPECT_EQ(p.notifier.idleText(), "Crop Tool: Click and drag to draw crop rectangle. Right-click to clear.");
    // Chosen again: off and on, still checked.
    ui.cropPushButton->click();
    EXPECT_EQ(p.crop->disabled, 1);
    EXPECT_EQ(p.crop->enabled, 2);
    EXPECT_TRUE(ui.cropPushButton->isChecked());

    // Fill Light/Clarity switches the tool off but keeps its button.
    ui.fillLightPushButton->click();
    EXPECT_EQ(p.crop->disabled, 2);
    EXPECT_EQ(p.panel.activeToolController(), nullptr);
    EXPECT_TRUE(ui.cropPushButton->isChecked());
    EXPECT_EQ(p.panel.clickedToolButton(), ui.cropPushButton);
    ui.cropPushButton->click();
    ui.highPassPushButton->click();
    EXPECT_EQ(p.crop->disabled, 3);
    EXPECT_FALSE(ui.cropPushButton->isChecked());
    EXPECT_EQ(p.panel.clickedToolButton(), nullptr);

    // Another tool unchecks the previous one.
    ui.redEyePushButton->click();
    ui.brushClonePushButton->click();
    EXPECT_EQ(tools.last().at(0).toInt(), 4);
    EXPECT_FALSE(ui.redEyePushButton->isChecked());
    EXPECT_TRUE(ui.brushClonePushButton->isChecked());
    EXPECT_TRUE(p.panel.toolsStack()->cloneBrushPanel()->isVisible());
    EXPECT_FALSE(p.panel.toolsStack()->redEyePanel()->isVisible());

    // The pan action hides every body, switches the tool off, keeps its button.
    ImageViewingToolBarActions actions;
    PanAction panAction;
    panAction.setCheckable(true);
    actions.panAction = &panAction;
    p.panel.connect(actions);
    panAction.trigger();
    EXPECT_TRUE(panAction.isChecked());
    EXPECT_FALSE(ui.toolsWidget->isVisible());
    EXPECT_FALSE(ui.brivoraWidget->isVisible());
    EXPECT_EQ(p.panel.activeToolController(), nullptr);
    EXPECT_TRUE(ui.brushClonePushButton->isChecked());
    EXPECT_FALSE(p.identity->states.back());
    // Choosing a tool afterwards unchecks the pan action through the drag policy.
    ui.cropPushButton->click();
    EXPECT_FALSE(panAction.isChecked());
}

TEST(FineTuneControlPanelTest, HoverTipsAndTheOpenBodyFollowsTheScrollBar)
{
    PanelOverRecorder p;
    auto& ui = p.ui();
    p.panel.resize(308, 500);
    p.panel.show();
    QCoreApplication::processEvents();
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(ui.redEyePushButton, &enter);
    EXPECT_EQ(p.bar.statusLabel()->text(), "Red Eye Tool: Use to remove red eye");
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(ui.redEyePushButton, &leave);
    EXPECT_EQ(p.bar.statusLabel()->text(), "Brivora: For Help, press F1");

    ui.brivoraPushButton->setFixedHeight(25);
    QCoreApplication::processEvents();
    const struct
    {
        int v;
        int y;
    } brivora[] = {{0, 25}, {10, 25}, {40, 40}, {-3, 40}};
    for (auto const& c : brivora) {
        p.panel.onScrollBarValueChanged(c.v);
        EXPECT_EQ(ui.brivoraWidget->y(), c.y) << c.v;
    }
    ui.cropPushButton->click();
    p.panel.onScrollBarValueChanged(120);
    EXPECT_EQ(ui.toolsWidget->pos(), QPoint(0, 120));
    EXPECT_TRUE(uitest::saveShot(&p.panel, "hdr-fine-tune-panel-crop.png"));
    ui.brivoraPushButton->click();
    EXPECT_TRUE(uitest::saveShot(&p.panel, "hdr-fine-tune-panel-brivora.png"));
}

TEST(FineTuneControlPanelTest, SaveNamesAndCancels)
{
    PanelOverRecorder p;
    AnsweringPrompt prompt;
    QString typed;
    QString filter;
    bool accept = true;
    FineTuneControlPanel::DialogRunner before = FineTuneControlPanel::dialogRunner();
    FineTuneControlPanel::dialogRunner() = [&](QFileDialog* dialog) {
        dialog->selectNameFilter(filter);
        emit dialog->filterSelected(dialog->selectedNameFilter());
        dialog->selectFile(typed);
        return accept ? int(QDialog::Accepted) : int(QDialog::Rejected);
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString jpg = "JPG JPEG (*.jpg *.jif *.jpe *.jpeg)";
    const QString tif = "TIF Tagged Image File Format(*.tif *.tiff)";
    const struct
    {
        char const* typed;
        QString filter;
        char const* saved;
    } names[] = {{"photo.jpg", tif, "photo.tiff"},
                 {"photo.JPG", tif, "photo.tiff"},
                 {"photo.tif", jpg, "photo.tif"},
                 {"photo", jpg, "photo.jpg"},
                 {"photo", tif, "photo.tiff"}};
    for (auto const& n : names) {
        SCOPED_TRACE(n.typed);
        typed = dir.path() + "/" + n.typed;
        filter = n.filter;
        p.controller.log.clear();
        p.panel.saveAndClose();
        EXPECT_EQ(p.controller.log, QStringList{"save " + dir.path() + "/" + n.saved});
    }
    EXPECT_EQ(prompt.titles.last(), "Zandrel HDR");
    EXPECT_TRUE(prompt.questions.last().startsWith("Because of the requirements"));

    // A declined question and a cancelled dialog queue nothing; the dialog
    // is cancelled before any question.
    p.controller.log.clear();
    prompt.answer = false;
    EXPECT_THROW(p.panel.saveAndClose(), CancellationException);
    const int asked = prompt.questions.size();
    accept = false;
    EXPECT_THROW(p.panel.saveAndClose(), CancellationException);
    EXPECT_EQ(prompt.questions.size(), asked);
    EXPECT_TRUE(p.controller.log.isEmpty());
    FineTuneControlPanel::dialogRunner() = before;
}

TEST(FineTuneControlPanelTest, OverTheRealCoreUndoAndRedoReplayThroughThePanel)
{
    FineTuneRig rig(finePicture(45, 31, Format16Bit));
    rig.dropReplay();
    FineTuneControlPanel panel;
    panel.setFineTuneQueueableAdjustmentController(rig.controller());
    auto* crop = new CropToolEngineControllerImpl(rig.pivot());
    panel.setCropToolEngineController(crop);
    UndoRecords* records = rig.records();
    QObject::connect(records, &UndoRecords::whiteBalanceRecordChanged, &panel,
                     &FineTuneControlPanel::onWhiteBalanceRecordChanged);
    QObject::connect(records, &UndoRecords::brightContrastRecordChanged, &panel,
                     &FineTuneControlPanel::onBrightContrastRecordChanged);
    QObject::connect(records, &UndoRecords::rotateRecordChanged, &panel,
                     &FineTuneControlPanel::onRotateRecordChanged);
    QObject::connect(records, &UndoRecords::cropRecordChanged, &panel, &FineTuneControlPanel::onCropRecordChanged);
    QObject::connect(records, &UndoRecords::whiteBalanceOptionsReverted, &panel,
                     &FineTuneControlPanel::setWhiteBalanceOptions);
    QObject::connect(records, &UndoRecords::brightContrastOptionsReverted, &panel,
                     &FineTuneControlPanel::setBrightContrastOptions);
    panel.reset();
    auto& ui = *panel.form();

    const std::vector<int> initial = samplesOf(rig.pivot()->current());
    release(ui.temperatureSlider, 4000);
    ASSERT_TRUE(rig.idle());
    const std::vector<int> warm = samplesOf(rig.pivot()->current());
    EXPECT_NE(warm, initial);
    release(ui.brightnessSlider_2, 60);
    ASSERT_TRUE(rig.idle());
    const std::vector<int> bright = samplesOf(rig.pivot()->current());
    EXPECT_NE(bright, warm);
    panel.rotate90d();
    ASSERT_TRUE(rig.idle());
    EXPECT_EQ(rig.pivot()->current().width(), 31);

    records->onUndoTriggered();
    ASSERT_TRUE(rig.idle());
    EXPECT_EQ(samplesOf(rig.pivot()->current()), bright);
    records->onUndoTriggered();
    ASSERT_TRUE(rig.idle());
    EXPECT_EQ(samplesOf(rig.pivot()->current()), warm);
    // An undo onto a record of another kind runs at once and hands nothing
    // to the panel: the controls keep the undone values.
    EXPECT_EQ(ui.brightnessSpinBox->value(), 60);
    EXPECT_EQ(ui.temperatureSpinBox->value(), 4000);
    records->onRedoTriggered();
    ASSERT_TRUE(rig.idle());
    EXPECT_EQ(samplesOf(rig.pivot()->current()), bright);
    EXPECT_EQ(ui.brightnessSlider_2->value(), 60);
    // A change after the replay goes through the adjustment controller.
    release(ui.contrastSlider, 20);
    ASSERT_TRUE(rig.idle());
    EXPECT_NE(samplesOf(rig.pivot()->current()), bright);
    records->onUndoTriggered();
    ASSERT_TRUE(rig.idle());
    EXPECT_EQ(samplesOf(rig.pivot()->current()), bright);
    EXPECT_EQ(ui.contrastSpinBox->value(), 0);
    EXPECT_EQ(ui.brightnessSpinBox->value(), 60);
}
