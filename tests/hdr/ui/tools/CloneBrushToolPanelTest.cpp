// The clone brush panel over the real clone controller of a real fine-tune
// core: controls to the controller and the preset set, the controller's
// replayed values back, the tip picture, presets and the brush tip library.
#include "../UITestSupport.h"
#include "../support/ScopedToolFolders.h"
#include "../support/ToolRig.h"

#include "app/scene/history/FineTuneHDRImageScenePivot.h"
#include "core/state/Globals.h"
#include "ui/tools/BrushTipCreateDialog.h"
#include "ui/tools/BrushToolWidget.h"
#include "ui/tools/CloneBrushToolPanel.h"
#include "ui/tools/PresetsToolWidget.h"
#include "ui/widgets/controls/ComboSpinBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTranslator>

#include <gtest/gtest.h>

using uitest::finePicture;
using uitest::samplesOf;
using uitest::ToolRig;

namespace {

struct ClonePanelRig
{
    uitest::ScopedToolFolders folders;
    std::unique_ptr<ToolRig> t;
    std::unique_ptr<CloneBrushToolPanel> panel;
    CloneBrushEngineControllerImpl* controller;

    ClonePanelRig()
    {
        t = std::make_unique<ToolRig>(finePicture(120, 90, Format8Bit));
        controller = t->takeClone();
        panel = std::make_unique<CloneBrushToolPanel>();
        panel->setEngineController(controller);
    }
    ~ClonePanelRig()
    {
        panel.reset();
        t.reset();
    }
    template <typename W>
    W* find(const char* name) const
    {
        return panel->findChild<W*>(QString::fromLatin1(name));
    }
    ComboSpinBox* box(const char* name) const { return find<ComboSpinBox>(name); }
    QComboBox* blend() const { return find<QComboBox>("blendModeComboBox"); }
    qint64 previewKey() const
    {
        return find<QPushButton>("brushPreviewPushButton")->icon().pixmap(21, 21).toImage().cacheKey();
    }
    QImage preview() const { return find<QPushButton>("brushPreviewPushButton")->icon().pixmap(21, 21).toImage(); }
};

} // namespace

TEST(CloneBrushToolPanelTest, ControlsReachTheControllerAndTheBrushPaints)
{
    ClonePanelRig r;
    EXPECT_EQ(r.blend()->count(), 22);
    EXPECT_EQ(r.blend()->itemText(3), "Hue");
    EXPECT_EQ(r.blend()->itemText(21), "Paint Behind");
    EXPECT_FALSE(r.find<QPushButton>("strokePushButton")->isEnabled());
    EXPECT_TRUE(r.find<QCheckBox>("AlignedModecheckBox")->isChecked());
    const struct
    {
        const char* name;
        int minimum;
        int maximum;
        int start;
    } ranges[] = {{"sizeComboSpinBox", 1, 999, 32},     {"hardnessComboSpinBox", 0, 100, 50},
                  {"opacityComboSpinBox", 1, 100, 100}, {"stepComboSpinBox", 1, 200, 10},
                  {"densityComboSpinBox", 1, 100, 100}, {"thicknessComboSpinBox", 1, 100, 100},
                  {"rotationComboSpinBox", 0, 359, 0}};
    for (auto const& c : ranges) {
        EXPECT_EQ(r.box(c.name)->spinBox()->minimum(), c.minimum) << c.name;
        EXPECT_EQ(r.box(c.name)->spinBox()->maximum(), c.maximum) << c.name;
        EXPECT_EQ(r.box(c.name)->value(), c.start) << c.name;
    }

    // Blend positions become modes in the controller.
    r.blend()->setCurrentIndex(3);
    EXPECT_EQ(r.controller->options().blendMode(), 17);
    r.blend()->setCurrentIndex(4);
    EXPECT_EQ(r.controller->options().blendMode(), 3);

    r.box("sizeComboSpinBox")->spinBox()->setValue(24);
    r.box("opacityComboSpinBox")->spinBox()->setValue(60);
    r.box("stepComboSpinBox")->spinBox()->setValue(25);
    EXPECT_EQ(r.controller->options().size(), 24);
    EXPECT_EQ(r.controller->options().opacity(), 60);
    EXPECT_EQ(r.controller->options().step(), 25);
    EXPECT_EQ(r.panel->presetParam().size, 24);
    EXPECT_EQ(r.panel->presetParam().step, 25);
    r.find<QPushButton>("squareShapePushButton")->click();
    EXPECT_EQ(r.controller->options().shape(), 1);
    EXPECT_EQ(r.panel->presetParam().shape, 1);

    // Round clicked while checked still reaches the controller.
    r.find<QPushButton>("roundShapePushButton")->click();
    r.controller->setSquareShape(); // behind the panel's back
    r.find<QPushButton>("roundShapePushButton")->click();
    EXPECT_TRUE(r.find<QPushButton>("roundShapePushButton")->isChecked());
    EXPECT_EQ(r.controller->options().shape(), 0);

    // A stroke with the panel's brush changes the picture.
    r.t->choose(ToolRig::Clone);
    const std::vector<int> before = samplesOf(r.t->rig.pivot()->current());
    r.t->click(QPointF(20, 20), Qt::RightButton);
    r.t->hover(QPointF(70, 50));
    r.t->press(QPointF(70, 50));
    r.t->drag(QPointF(76, 54));
    r.t->release(QPointF(76, 54));
    ASSERT_TRUE(r.t->idle());
    EXPECT_NE(samplesOf(r.t->rig.pivot()->current()), before);
    r.panel->show();
    EXPECT_TRUE(uitest::saveShot(r.panel.get(), "hdr-clone-panel.png"));
}

TEST(CloneBrushToolPanelTest, UndoBringsTheStrokesBrushBackIntoTheControls)
{
    ClonePanelRig r;
    r.t->choose(ToolRig::Clone);
    r.blend()->setCurrentIndex(7); // "Color"
    r.box("sizeComboSpinBox")->spinBox()->setValue(18);
    r.t->click(QPointF(20, 20), Qt::RightButton);
    r.t->hover(QPointF(70, 50));
    r.t->press(QPointF(70, 50));
    r.t->release(QPointF(70, 50));
    ASSERT_TRUE(r.t->idle());
    r.blend()->setCurrentIndex(0);
    r.box("sizeComboSpinBox")->spinBox()->setValue(40);
    r.t->undo();
    ASSERT_TRUE(r.t->idle());
    EXPECT_EQ(r.blend()->currentText(), "Color");
    EXPECT_EQ(r.controller->options().blendMode(), 19);
    EXPECT_EQ(r.box("sizeComboSpinBox")->value(), 18);
    EXPECT_EQ(r.panel->presetParam().size, 18);
}

TEST(CloneBrushToolPanelTest, PreviewRedrawsAndIsAtMost21Pixels)
{
    ClonePanelRig r;
    r.box("sizeComboSpinBox")->spinBox()->setValue(500);
    QImage picture = r.preview();
    ASSERT_EQ(picture.size(), QSize(21, 21));
    int opaque = 0;
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 21; ++x)
            opaque += qAlpha(picture.pixel(x, y)) > 128 ? 1 : 0;
    EXPECT_GT(opaque, 21 * 21 / 2);
    for (auto const& [name, value, redraws] :
         {std::tuple{"opacityComboSpinBox", 40, true}, {"densityComboSpinBox", 30, true}, {"stepComboSpinBox", 90, false}}) {
        const qint64 key = r.previewKey();
        r.box(name)->spinBox()->setValue(value);
        EXPECT_EQ(r.previewKey() != key, redraws) << name;
    }
}

TEST(CloneBrushToolPanelTest, PresetsSelectNormalAndTipsKeepOpacityBlendAndFlags)
{
    ClonePanelRig r;
    CloneBrushOptionsParam& param = r.panel->presetParam();
    // A preset saved with "Continuous" checked keeps the flag.
    r.find<QCheckBox>("continuousCheckBox")->setChecked(true);
    r.box("sizeComboSpinBox")->spinBox()->setValue(77);
    ASSERT_TRUE(param.saveParamsToFile(param.makeAbsolutePath("Mine"), QStringList()));
    CloneBrushOptionsParam back;
    ASSERT_TRUE(back.loadParamsFromFile(param.makeAbsolutePath("Mine")));
    EXPECT_TRUE(back.continuousPaint);
    EXPECT_EQ(back.size, 77);

    r.blend()->setCurrentIndex(12);
    r.find<QCheckBox>("continuousCheckBox")->setChecked(false);
    r.box("sizeComboSpinBox")->spinBox()->setValue(10);
    PresetsToolWidget* presets = r.panel->presetsWidget();
    presets->onAddAllPresetItems();
    ASSERT_EQ(presets->getListWidget()->count(), 1);
    emit presets->getListWidget()->itemClicked(presets->getListWidget()->item(0));
    EXPECT_EQ(r.blend()->currentIndex(), 0);
    EXPECT_EQ(r.box("sizeComboSpinBox")->value(), 77);
    EXPECT_EQ(r.controller->options().size(), 77);
    EXPECT_TRUE(r.find<QCheckBox>("continuousCheckBox")->isChecked());

    // A tip: shape and tip values only.
    CloneBrushOptionsParam tip;
    tip.shape = 1;
    tip.size = 9;
    tip.hardness = 80;
    tip.opacity = 5;
    ASSERT_TRUE(tip.saveParamsToFile(
        PythonBaseParams::userBrushFolder(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
            + "/BrushTip_Tiny.KdmScript",
        QStringList()));
    r.blend()->setCurrentIndex(5);
    r.box("opacityComboSpinBox")->spinBox()->setValue(66);
    r.find<QCheckBox>("AlignedModecheckBox")->setChecked(false);
    BrushToolWidget* tips = r.panel->brushTips();
    tips->loadAndUpdate();
    ASSERT_EQ(tips->tips().size(), 1);
    tips->onCellDoubleClicked(0, 0);
    EXPECT_EQ(r.box("sizeComboSpinBox")->value(), 9);
    EXPECT_EQ(r.box("hardnessComboSpinBox")->value(), 80);
    EXPECT_TRUE(r.find<QPushButton>("squareShapePushButton")->isChecked());
    EXPECT_EQ(r.controller->options().shape(), 1);
    EXPECT_EQ(r.box("opacityComboSpinBox")->value(), 66);
    EXPECT_EQ(r.blend()->currentIndex(), 5);
    EXPECT_FALSE(r.find<QCheckBox>("AlignedModecheckBox")->isChecked());
    EXPECT_TRUE(r.find<QCheckBox>("continuousCheckBox")->isChecked());
}

TEST(CloneBrushToolPanelTest, GermanTexts)
{
    QTranslator german;
    ASSERT_TRUE(german.load(QStringLiteral(":/resources/translations/locale/hdr_de.qm")));
    QCoreApplication::installTranslator(&german);
    {
        CloneBrushToolPanel panel;
        EXPECT_EQ(panel.findChild<QComboBox*>("blendModeComboBox")->itemText(11), QString::fromUtf8("Multiplizieren"));
        EXPECT_EQ(panel.findChild<QCheckBox*>("continuousCheckBox")->text(), QString::fromUtf8("Fortlaufend"));
        EXPECT_EQ(panel.brushTips()->findChild<QCheckBox*>("checkBox")->text(), QString::fromUtf8("Variation laden"));
        CloneBrushOptionsParam param;
        BrushTipCreateDialog dialog(&param);
        EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("Pinselspitze erstellen"));
        panel.show();
        EXPECT_TRUE(uitest::saveShot(&panel, "hdr-clone-panel-de.png"));
    }
    QCoreApplication::removeTranslator(&german);
}
