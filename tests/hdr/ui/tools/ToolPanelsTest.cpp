// The red-eye and makeover side panels over the real controllers of a real
// fine-tune core: values both ways, the edits reaching the picture, the tool
// buttons, German texts from the program's translations, and grabs.
#include "../UITestSupport.h"
#include "../support/RecordingToolsLink.h"
#include "../support/ScopedToolFolders.h"
#include "../support/ToolRig.h"

#include "app/scene/history/FineTuneHDRImageScenePivot.h"
#include "app/tools/RegionInteractive.h"
#include "ui/tools/MakeOverToolWidget.h"
#include "ui/tools/CropToolWidget.h"
#include "ui/tools/PresetsToolWidget.h"
#include "ui/bars/CropTool.h"
#include "python/CropToolOptionsParam.h"
#include "ui/tools/RedeyeToolPanel.h"
#include "ui/tools/StraightenToolPanel.h"
#include "core/state/Globals.h"
#include "app/tools/StraightenTool.h"
#include "ui/widgets/controls/ComboSpinBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QListWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTranslator>

#include <gtest/gtest.h>

using uitest::finePicture;
using uitest::samplesOf;
using uitest::ToolRig;

namespace {

ComboSpinBox* box(QWidget* panel, const char* name)
{
    return panel->findChild<ComboSpinBox*>(QString::fromLatin1(name));
}

QPushButton* button(QWidget* panel, const char* name)
{
    return panel->findChild<QPushButton*>(QString::fromLatin1(name));
}

} // namespace

TEST(RedeyeToolPanelTest, SizeFollowsBothWaysAndReachesThePicture)
{
    ToolRig t(finePicture(61, 47, Format8Bit));
    RedEyeToolEngineControllerImpl* controller = t.takeRedEye();
    RedeyeToolPanel panel;
    ComboSpinBox* size = box(&panel, "redEyeComboSpinBox");
    ASSERT_TRUE(size);
    EXPECT_EQ(size->value(), 40);
    EXPECT_EQ(size->size(), QSize(65, 26));
    EXPECT_EQ(panel.findChild<QLabel*>("label_2")->text(), "Size of Red-Eye:");
    controller->setRedEyeSize(3);
    panel.setEngineController(controller);
    EXPECT_EQ(panel.engineController(), controller);
    // At hand-over the panel's size wins.
    EXPECT_EQ(controller->redEyeSize(), 40.0);
    EXPECT_EQ(controller->ring()->interactiveWidth(), 80u);

    // The box's limits: 5 to 500.
    const struct
    {
        int typed;
        int kept;
    } limits[] = {{3, 5}, {501, 500}, {12, 12}};
    for (auto const& c : limits) {
        size->spinBox()->setValue(c.typed);
        EXPECT_EQ(size->value(), c.kept);
        EXPECT_EQ(controller->redEyeSize(), double(c.kept));
    }

    // A replayed size is shown and not sent back.
    QSignalSpy sent(size, &ComboSpinBox::valueChanged);
    uitest::RecordingToolsLink side;
    controller->invoke(&side, UndoPixelOptionsWrapper<RedEyeOptions>(RedEyeOptions(QPoint(4, 4), 80)));
    EXPECT_EQ(size->value(), 80);
    EXPECT_EQ(sent.count(), 0);
    EXPECT_EQ(controller->redEyeSize(), 80.0);
    EXPECT_EQ(side.calls.size(), 1u);

    // A size set in the panel, then a click, reaches the picture.
    size->spinBox()->setValue(6);
    t.choose(ToolRig::RedEye);
    const std::vector<int> before = samplesOf(t.rig.pivot()->current());
    t.hover(QPointF(20, 15));
    t.click(QPointF(20, 15));
    ASSERT_TRUE(t.idle());
    EXPECT_NE(samplesOf(t.rig.pivot()->current()), before);
    EXPECT_TRUE(uitest::saveShot(&panel, "hdr-redeye-panel.png"));
}

TEST(MakeOverToolWidgetTest, ButtonsShowEachBrushsValues)
{
    ToolRig t(finePicture(90, 70, Format16Bit));
    MakeoverToolsEngineControllerImpl* controller = t.takeMakeover();
    MakeOverToolWidget panel;
    QSignalSpy tips(&panel, &MakeOverToolWidget::currentStatusTipChanged);
    EXPECT_EQ(tips.count(), 0);
    EXPECT_EQ(panel.statusTip(), "Makeover - Blemish Fixer Tool: Click to remove blemishes.");
    panel.setEngineController(controller);
    ComboSpinBox* strength = box(&panel, "frame");
    ComboSpinBox* brush = box(&panel, "frame_2");
    EXPECT_EQ(strength->value(), 100);
    EXPECT_EQ(brush->value(), 20);
    EXPECT_EQ(brush->spinBox()->minimum(), 2);
    EXPECT_EQ(brush->spinBox()->maximum(), 500);
    ASSERT_EQ(tips.count(), 1);
    EXPECT_EQ(tips[0][0].toString(), "Makeover - Blemish Fixer Tool: Click to remove blemishes.");

    const struct
    {
        const char* button;
        MakeoverToolsEngineController::SupportTools tool;
        int strength;
        int size;
        bool sizeEnabled;
        const char* tip;
    } brushes[] = {
        {"thinifyPushButton", MakeoverToolsEngineController::Thinify, 10, 0, false,
         "Makeover - Thinify Tool: Click to make thinner."},
        {"toothPushButton", MakeoverToolsEngineController::Tooth, 50, 0, false,
         "Makeover - Toothbrush Tool: Click to whiten teeth."},
        {"dropPushButton", MakeoverToolsEngineController::EyeDrop, 50, 0, false,
         "Makeover - Eye Drop Tool: Click to whiten eyes."},
        {"suntanPushButton", MakeoverToolsEngineController::Suntan, 50, 32, true,
         "Makeover - Suntan Brush: Click and drag to apply suntan."},
    };
    for (auto const& b : brushes) {
        SCOPED_TRACE(b.button);
        button(&panel, b.button)->click();
        EXPECT_EQ(controller->current(), b.tool);
        EXPECT_EQ(strength->value(), b.strength);
        EXPECT_TRUE(strength->isEnabled());
        EXPECT_EQ(brush->value(), b.size);
        EXPECT_EQ(brush->isEnabled(), b.sizeEnabled);
        EXPECT_EQ(tips.last()[0].toString(), b.tip);
        EXPECT_EQ(controller->currentData(), qMakePair(b.strength, b.size));
        int checked = 0;
        for (QPushButton* p : panel.findChildren<QPushButton*>())
            checked += p->isChecked() ? 1 : 0;
        EXPECT_EQ(checked, 1);
    }
    EXPECT_EQ(brush->spinBox()->minimum(), 1);
    EXPECT_EQ(brush->spinBox()->maximum(), 999);
    // The checked button again: still checked, nothing changes.
    const int tipCount = tips.count();
    button(&panel, "suntanPushButton")->click();
    EXPECT_TRUE(button(&panel, "suntanPushButton")->isChecked());
    EXPECT_EQ(tips.count(), tipCount);

    // Each brush keeps its own size.
    button(&panel, "fixerPushButton")->click();
    brush->spinBox()->setValue(300);
    EXPECT_EQ(controller->currentData().second, 300);
    button(&panel, "suntanPushButton")->click();
    EXPECT_EQ(brush->value(), 32);
    button(&panel, "fixerPushButton")->click();
    EXPECT_EQ(brush->value(), 300);
    EXPECT_EQ(controller->blemishRing()->interactiveWidth(), 300u);

    // A strength set in the panel reaches the picture; its undo the panel.
    strength->spinBox()->setValue(80);
    brush->spinBox()->setValue(12);
    t.choose(ToolRig::Makeover);
    const std::vector<int> before = samplesOf(t.rig.pivot()->current());
    t.hover(QPointF(30, 30));
    t.click(QPointF(30, 30));
    ASSERT_TRUE(t.idle());
    EXPECT_NE(samplesOf(t.rig.pivot()->current()), before);
    strength->spinBox()->setValue(40);
    EXPECT_EQ(controller->currentData().first, 40);
    t.undo();
    ASSERT_TRUE(t.idle());
    EXPECT_EQ(samplesOf(t.rig.pivot()->current()), before);
    EXPECT_EQ(strength->value(), 80);
    EXPECT_EQ(brush->value(), 12);
    EXPECT_TRUE(uitest::saveShot(&panel, "hdr-makeover-panel.png"));
}

TEST(ToolPanelsTest, GermanTexts)
{
    QTranslator german;
    ASSERT_TRUE(german.load(QStringLiteral(":/resources/translations/locale/hdr_de.qm")));
    QCoreApplication::installTranslator(&german);
    RedeyeToolPanel redEye;
    MakeOverToolWidget makeover;
    EXPECT_EQ(redEye.findChild<QLabel*>("label_2")->text(), QString::fromUtf8("Größe des roten Auges:"));
    EXPECT_EQ(makeover.findChild<QLabel*>("label")->text(), QString::fromUtf8("Stärke:"));
    EXPECT_EQ(button(&makeover, "suntanPushButton")->toolTip(), QString::fromUtf8("Sonnenbräune"));
    EXPECT_EQ(makeover.statusTip(), QString::fromUtf8("Makeover - Makelentferner: Klicken, um Makel zu entfernen."));
    EXPECT_TRUE(uitest::saveShot(&makeover, "hdr-makeover-panel-de.png"));
    StraightenToolPanel straighten;
    EXPECT_EQ(straighten.findChild<QComboBox*>("modeComboBox")->itemText(1), QString::fromUtf8("Senkrecht ausrichten"));
    EXPECT_EQ(button(&straighten, "applyPushButton")->text(), QString::fromUtf8("Anwenden"));
    CropToolWidget crop;
    EXPECT_EQ(crop.findChild<QCheckBox*>("maintainCheckBox")->text(), QString::fromUtf8("Seitenverhältnis beibehalten"));
    QCoreApplication::removeTranslator(&german);
}

TEST(StraightenToolPanelTest, ButtonRuleRangesAndReset)
{
    ToolRig t(finePicture(300, 200, Format8Bit));
    StraightenToolEngineControllerImpl* controller = t.takeStraighten();
    StraightenToolPanel panel;
    auto* apply = button(&panel, "applyPushButton");
    auto* reset = button(&panel, "resetPushButton");
    auto* mode = panel.findChild<QComboBox*>("modeComboBox");
    auto* crop = panel.findChild<QCheckBox*>("cropImageCheckBox");
    auto* angle = panel.findChild<ComboDoubleSpinBox*>("comboDoubleSpinBox");
    ASSERT_TRUE(apply && reset && mode && crop && angle);
    EXPECT_FALSE(apply->isEnabled());
    EXPECT_FALSE(reset->isEnabled());
    EXPECT_EQ(mode->count(), 3);
    EXPECT_EQ(mode->itemText(2), "Make horizontal");
    EXPECT_FALSE(crop->isChecked());
    panel.setEngineController(controller);
    EXPECT_EQ(panel.engineController(), controller);

    mode->setCurrentIndex(1);
    EXPECT_TRUE(apply->isEnabled());
    EXPECT_TRUE(reset->isEnabled());
    EXPECT_EQ(panel.presetParam().rotateMode, 1);
    mode->setCurrentIndex(0);
    EXPECT_FALSE(apply->isEnabled());

    // The rule's zero and the box's range.
    const struct
    {
        double typed;
        double kept;
        bool enabled;
    } angles[] = {{0.01, 0.01, true}, {360, 359.99, true}, {-5, 0, false}, {12.5, 12.5, true}};
    for (auto const& a : angles) {
        angle->spinBox()->setValue(a.typed);
        EXPECT_DOUBLE_EQ(angle->value(), a.kept) << a.typed;
        EXPECT_EQ(apply->isEnabled(), a.enabled) << a.typed;
    }
    EXPECT_DOUBLE_EQ(controller->tool()->currentAngle(), 12.5);
    EXPECT_DOUBLE_EQ(panel.presetParam().guidelineRotateAngle, 12.5);
    // An angle of at most 1e-12 counts as none.
    emit controller->angleChanged(1e-13);
    EXPECT_FALSE(apply->isEnabled());

    // The controller announcing what the box shows: no echo.
    angle->spinBox()->setValue(20);
    QSignalSpy boxChanges(angle, &ComboDoubleSpinBox::valueChanged);
    controller->tool()->setAngle(3); // a mark: an echo would set 20 again
    emit controller->angleChanged(20);
    EXPECT_EQ(boxChanges.count(), 0);
    EXPECT_DOUBLE_EQ(controller->tool()->currentAngle(), 3);

    // Reset: angle 0, "Auto", crop checked, the line back, buttons off.
    mode->setCurrentIndex(2);
    button(&panel, "resetPushButton")->click();
    EXPECT_EQ(angle->value(), 0);
    EXPECT_EQ(mode->currentIndex(), 0);
    EXPECT_TRUE(crop->isChecked());
    EXPECT_TRUE(panel.presetParam().cropImage);
    EXPECT_FALSE(apply->isEnabled());
    EXPECT_EQ(controller->tool()->angle(), 0);
}

TEST(StraightenToolPanelTest, ApplyStraightensThePictureAndTheLineFollows)
{
    ToolRig t(finePicture(300, 200, Format16Bit));
    StraightenToolEngineControllerImpl* controller = t.takeStraighten();
    StraightenToolPanel panel;
    panel.setEngineController(controller);
    t.choose(ToolRig::Straighten);
    auto* angle = panel.findChild<ComboDoubleSpinBox*>("comboDoubleSpinBox");
    // Dragging the line's end on the picture shows its angle in the box.
    const QLineF line = controller->tool()->line();
    t.hover(line.p2());
    t.press(line.p2());
    t.drag(line.p2() + QPointF(0, 6));
    t.release(line.p2() + QPointF(0, 6));
    EXPECT_GT(angle->value(), 0);
    EXPECT_DOUBLE_EQ(panel.presetParam().guidelineRotateAngle, angle->value());
    EXPECT_NE(panel.presetParam().guidelineCenter, QPointF(0.5, 0.5));
    EXPECT_TRUE(button(&panel, "applyPushButton")->isEnabled());

    const std::vector<int> before = samplesOf(t.rig.pivot()->current());
    panel.findChild<QCheckBox*>("cropImageCheckBox")->setChecked(true);
    button(&panel, "applyPushButton")->click();
    ASSERT_TRUE(t.idle());
    EXPECT_NE(samplesOf(t.rig.pivot()->current()), before);
    EXPECT_LT(t.rig.pivot()->current().width(), 300); // cropped
    // The tool was reset, and the panel shows it.
    EXPECT_EQ(angle->value(), 0);
    EXPECT_FALSE(button(&panel, "applyPushButton")->isEnabled());
    panel.show();
    EXPECT_TRUE(uitest::saveShot(&panel, "hdr-straighten-panel.png"));
}

TEST(StraightenToolPanelTest, PresetsLoadIntoTheControls)
{
    uitest::ScopedToolFolders folders;
    {
        ToolRig t(finePicture(300, 200, Format8Bit));
        StraightenToolEngineControllerImpl* controller = t.takeStraighten();
        StraightenToolPanel panel;
        panel.setEngineController(controller);
        t.choose(ToolRig::Straighten); // the line is placed on the picture
        StraightenOptionsParam preset;
        const struct
        {
            const char* name;
            double angle;
            int mode;
        } presets[] = {{"Tilt", 15, 2}, {"Level", 0, 1}};
        for (auto const& p : presets) {
            preset.guidelineRotateAngle = p.angle;
            preset.rotateMode = p.mode;
            preset.cropImage = true;
            preset.guidelineCenter = QPointF(0.4, 0.6);
            preset.guidelineLength = 0.3;
            ASSERT_TRUE(preset.saveParamsToFile(preset.makeAbsolutePath(p.name), QStringList()));
        }
        PresetsToolWidget* widget = panel.presetsWidget();
        widget->onAddAllPresetItems();
        QListWidget* list = widget->getListWidget();
        ASSERT_EQ(list->count(), 2);
        for (int row : {1, 0}) {
            emit list->itemClicked(list->item(row));
            const double expected = row == 1 ? 15 : 0;
            SCOPED_TRACE(row);
            // Presets always load mode "Auto".
            EXPECT_EQ(panel.findChild<QComboBox*>("modeComboBox")->currentIndex(), 0);
            EXPECT_TRUE(panel.findChild<QCheckBox*>("cropImageCheckBox")->isChecked());
            EXPECT_DOUBLE_EQ(panel.findChild<ComboDoubleSpinBox*>("comboDoubleSpinBox")->value(), expected);
            EXPECT_DOUBLE_EQ(controller->tool()->currentAngle(), expected);
            EXPECT_EQ(button(&panel, "applyPushButton")->isEnabled(), expected != 0);
            EXPECT_NEAR(controller->tool()->line().center().x(), 0.4 * 300, 1.0);
        }
    }
}

TEST(CropToolWidgetTest, OutFitRectTable)
{
    ToolRig t(finePicture(1000, 1000, Format8Bit));
    CropToolEngineControllerImpl* controller = t.takeCrop();
    CropToolWidget panel;
    panel.setEngineController(controller);
    t.choose(ToolRig::Crop);
    ASSERT_EQ(controller->targetSize(), QSize(1000, 1000));
    const struct
    {
        const char* name;
        QRect preset;
        QRect fitted;
    } cases[] = {
        {"3:2", QRect(0, 0, 300, 200), QRect(QPoint(0, 167), QPoint(999, 832))},
        {"1:2", QRect(10, 10, 100, 200), QRect(QPoint(250, 0), QPoint(749, 999))},
        {"empty", QRect(0, 0, 0, 0), QRect(QPoint(0, 0), QPoint(999, 999))},
        {"equal ratio", QRect(5, 5, 40, 40), QRect(QPoint(0, 0), QPoint(999, 999))},
    };
    for (auto const& c : cases) {
        panel.presetParam().cropRect = c.preset;
        panel.outFitRect();
        EXPECT_EQ(panel.presetParam().cropRect, c.fitted) << c.name;
    }
    EXPECT_EQ(QRect(QPoint(0, 167), QPoint(999, 832)).height(), 666);
}

TEST(CropToolWidgetTest, TargetPresetsAndClearing)
{
    uitest::ScopedToolFolders folders;
    {
        ToolRig t(finePicture(400, 300, Format8Bit));
        CropToolEngineControllerImpl* controller = t.takeCrop();
        CropToolWidget panel;
        auto* maintain = panel.findChild<QCheckBox*>("maintainCheckBox");
        auto* width = panel.findChild<ComboSpinBox*>("widthComboSpinBox");
        auto* height = panel.findChild<ComboSpinBox*>("heightComboSpinBox");
        auto* angle = panel.findChild<ComboDoubleSpinBox*>("angleComboSpinBox");
        EXPECT_TRUE(maintain->isChecked());
        panel.setEngineController(controller);
        EXPECT_EQ(angle->spinBox()->maximum(), 359.9);
        CropTool* tool = controller->tool();

        // A new target shows 1 and 1, and the crop is not told.
        t.choose(ToolRig::Crop);
        tool->setCropRect(QRectF(10, 10, 120, 80));
        tool->onTargetRectChanged(QRectF(0, 0, 400, 300));
        EXPECT_EQ(width->value(), 1);
        EXPECT_EQ(height->value(), 1);
        EXPECT_EQ(width->spinBox()->maximum(), 400);
        EXPECT_EQ(height->spinBox()->maximum(), 300);
        EXPECT_EQ(tool->cropRect(), QRectF(10, 10, 120, 80));

        // The panel's width reaches the crop; the crop's size the panel.
        maintain->click(); // off: the width alone
        EXPECT_FALSE(tool->maintainsRatio());
        width->spinBox()->setValue(200);
        EXPECT_EQ(tool->cropRect().width(), 200);
        tool->setCropHeight(150);
        EXPECT_EQ(height->value(), 150);

        // A preset with auto-fit and mode 1, loaded through the pop-up.
        CropToolOptionsParam preset;
        preset.cropRect = QRect(0, 0, 300, 200);
        preset.autoFit = true;
        preset.mode = 1;
        preset.rotationAngle = 0;
        ASSERT_TRUE(preset.saveParamsToFile(preset.makeAbsolutePath("Wide"), QStringList()));
        preset.autoFit = false;
        preset.mode = 0;
        preset.cropRect = QRect(20, 30, 100, 50);
        ASSERT_TRUE(preset.saveParamsToFile(preset.makeAbsolutePath("Free"), QStringList()));
        PresetsToolWidget* presets = panel.presetsWidget();
        presets->onAddAllPresetItems();
        QListWidget* list = presets->getListWidget();
        ASSERT_EQ(list->count(), 2);
        emit list->itemClicked(list->item(1)); // "Wide"
        EXPECT_EQ(tool->cropRect(), QRectF(0, 17, 400, 266));
        EXPECT_EQ(width->value(), 400);
        EXPECT_EQ(height->value(), 266);
        EXPECT_TRUE(maintain->isChecked());
        EXPECT_TRUE(maintain->isEnabled());
        EXPECT_TRUE(tool->maintainsRatio());
        EXPECT_FALSE(panel.presetParam().autoFit);
        emit list->itemClicked(list->item(0)); // "Free": mode 0
        EXPECT_EQ(tool->cropRect(), QRectF(20, 30, 100, 50));
        EXPECT_FALSE(maintain->isChecked());
        EXPECT_TRUE(maintain->isEnabled());

        // A record's size and angle through setCropOptions.
        panel.setCropOptions(CropOptions(QRect(0, 0, 80, 60), 12));
        EXPECT_EQ(tool->cropRect().width(), 80);
        EXPECT_EQ(tool->rotation(), 12);

        // Clearing: 1, 1, 0, the switch off and disabled, the tool off.
        angle->spinBox()->setValue(20);
        tool->onClearedClicked();
        EXPECT_EQ(width->value(), 1);
        EXPECT_EQ(height->value(), 1);
        EXPECT_EQ(angle->value(), 0);
        EXPECT_FALSE(maintain->isChecked());
        EXPECT_FALSE(maintain->isEnabled());
        EXPECT_FALSE(tool->isCropVisible());
        // The presets widget's reset clears too.
        tool->setCropRect(QRectF(5, 5, 50, 50));
        presets->findChild<QToolButton*>("resetToolButton")->click();
        EXPECT_FALSE(tool->isCropVisible());
        panel.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(panel.findChild<QVBoxLayout*>("verticalLayout_3")->direction(), QBoxLayout::LeftToRight)
            << panel.width() << " " << panel.findChild<QCheckBox*>("maintainCheckBox")->sizeHint().width();
        EXPECT_TRUE(uitest::saveShot(&panel, "hdr-crop-panel.png"));
    }
}

TEST(CropToolWidgetTest, LayoutOnShow)
{
    for (int width : {400, 120}) {
        SCOPED_TRACE(width);
        CropToolWidget panel;
        panel.resize(width, 249);
        panel.show();
        QCoreApplication::processEvents();
        auto* maintain = panel.findChild<QCheckBox*>("maintainCheckBox");
        auto* layout = panel.findChild<QVBoxLayout*>("verticalLayout_3");
        ASSERT_TRUE(layout);
        if (width == 400) {
            EXPECT_EQ(layout->direction(), QBoxLayout::LeftToRight);
        } else {
            EXPECT_EQ(layout->direction(), QBoxLayout::TopToBottom);
            EXPECT_EQ(maintain->font().stretch(), 80);
        }
    }
}
