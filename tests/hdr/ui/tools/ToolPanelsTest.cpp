// The red-eye and makeover side panels over the real controllers of a real
// fine-tune core: values both ways, the edits reaching the picture, the tool
// buttons, German texts from the program's translations, and grabs.
#include "../UITestSupport.h"
#include "../support/RecordingToolsLink.h"
#include "../support/ToolRig.h"

#include "app/scene/FineTuneHDRImageScenePivot.h"
#include "app/tools/RegionInteractive.h"
#include "ui/tools/MakeOverToolWidget.h"
#include "ui/tools/RedeyeToolPanel.h"
#include "ui/widgets/ComboSpinBox.h"

#include <QLabel>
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
    QCoreApplication::removeTranslator(&german);
}
