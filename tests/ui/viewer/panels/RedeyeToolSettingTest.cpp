// The red-eye panel over hot versions: a slider drag is one step, the field
// and the slider mirror each other and only edits send, undo shows the
// version's value again without sending, and a new hot version's values
// are shown without sending anything.
#include "tools/ToolsFixture.h"

#include "commands/bulk/SettingsChangedCmd.h"
#include "library/versions/SettingsAsset.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "ui/viewer/panels/RedeyeToolSetting.h"

#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>

#include <gtest/gtest.h>

using namespace toolstest;

namespace {

class RedeyeToolSettingTest : public ToolsFixture
{
protected:
    static OptionList base(const Version& v)
    {
        SettingsDataLocker locker(v->settingsAsset().get());
        OptionList copy(true);
        copy = *v->settingsAsset()->settings.layerByID(0)->options;
        return copy;
    }
    static void set(const Version& v, int size, bool enable)
    {
        Settings change(true);
        change.layerByID(0)->options->setInt(QStringLiteral("redeyeSize"), 0, size);
        change.layerByID(0)->options->setBool(QStringLiteral("redeyeEnable"), 0, enable);
        v->settingsAsset()->changeSettings(&change);
        pump();
    }
    static void type(RedeyeToolSetting& panel, const QString& text)
    {
        panel.m_edit->findChild<QLineEdit*>()->setText(text);
        panel.m_edit->interpretText();
        emit panel.m_edit->editingFinished();
        pump();
    }
};

} // namespace

TEST_F(RedeyeToolSettingTest, ADragIsOneStepAndTheFieldFollows)
{
    const Version v = hotVersion(QStringLiteral("eyes.jpg"));
    ASSERT_TRUE(v);
    RedeyeToolSetting panel;
    EXPECT_EQ(panel.version().get(), v.get());
    EXPECT_EQ(panel.m_slider->value(), 20);
    EXPECT_EQ(panel.m_edit->value(), 20);
    const int before = hub().index();

    panel.m_slider->setSliderDown(true);
    for (int value = 5; value <= 30; value += 5) {
        panel.m_slider->setValue(value);
        pump();
        EXPECT_EQ(panel.m_edit->value(), value);
        EXPECT_EQ(base(v).getInt(QStringLiteral("redeyeSize")), value);
    }
    panel.m_slider->setSliderDown(false);
    pump();
    EXPECT_EQ(hub().index(), before + 1) << "the drag folds into one step";
    EXPECT_EQ(hub().undoText(), QStringLiteral("Set redeye size"));
    hub().undo();
    pump();
    EXPECT_EQ(base(v).getInt(QStringLiteral("redeyeSize")), 20);
    EXPECT_EQ(panel.m_slider->value(), 20);
    EXPECT_EQ(panel.m_edit->value(), 20);
    EXPECT_TRUE(hub().canRedo()) << "showing the undone value sent nothing";

    QDir().mkpath(QStringLiteral(ZANDREL_SCREENSHOT_DIR));
    EXPECT_TRUE(panel.grab().toImage().save(QStringLiteral(ZANDREL_SCREENSHOT_DIR "/redeye-panel.png")));
}

TEST_F(RedeyeToolSettingTest, TypingSendsOnceAndLeavingUnchangedSendsNothing)
{
    const Version v = hotVersion(QStringLiteral("eyes.jpg"));
    ASSERT_TRUE(v);
    RedeyeToolSetting panel;
    const int before = hub().index();
    type(panel, QStringLiteral("30"));
    EXPECT_EQ(hub().index(), before + 1);
    EXPECT_EQ(panel.m_slider->value(), 30);
    EXPECT_EQ(base(v).getInt(QStringLiteral("redeyeSize")), 30);
    type(panel, QStringLiteral("30"));
    EXPECT_EQ(hub().index(), before + 1);
    // Outside the field's range nothing new is sent.
    type(panel, QStringLiteral("3"));
    EXPECT_EQ(hub().index(), before + 1);
    EXPECT_EQ(base(v).getInt(QStringLiteral("redeyeSize")), 30);
}

TEST_F(RedeyeToolSettingTest, TheCheckBoxSendsOnlyWhenTheUserTicksIt)
{
    const Version v = hotVersion(QStringLiteral("eyes.jpg"));
    ASSERT_TRUE(v);
    RedeyeToolSetting panel;
    ASSERT_TRUE(panel.m_checkBox->isChecked());
    const int before = hub().index();
    panel.m_checkBox->click();
    pump();
    EXPECT_EQ(hub().index(), before + 1);
    EXPECT_EQ(hub().undoText(), QStringLiteral("Enable/disable redeye"));
    EXPECT_FALSE(base(v).getBool(QStringLiteral("redeyeEnable")));
    hub().undo();
    pump();
    EXPECT_TRUE(panel.m_checkBox->isChecked());
    EXPECT_TRUE(base(v).getBool(QStringLiteral("redeyeEnable")));
    EXPECT_TRUE(hub().canRedo());
    EXPECT_EQ(hub().count(), before + 1);
    // A refresh of equal values sends nothing either.
    panel.updateUI(true);
    pump();
    EXPECT_TRUE(hub().canRedo());
}

TEST_F(RedeyeToolSettingTest, ANewHotVersionIsShownWithoutSending)
{
    const Version one = hotVersion(QStringLiteral("one.jpg"));
    const Version two = hotVersion(QStringLiteral("two.jpg"));
    ASSERT_TRUE(one && two);
    set(two, 40, false);
    hub().setHotness(one);
    RedeyeToolSetting panel;
    const int before = hub().count();
    hub().setHotness(two);
    pump();
    EXPECT_EQ(panel.version().get(), two.get());
    EXPECT_EQ(panel.m_slider->value(), 40);
    EXPECT_EQ(panel.m_edit->value(), 40);
    EXPECT_FALSE(panel.m_checkBox->isChecked());
    hub().setHotness(one);
    pump();
    EXPECT_EQ(panel.m_slider->value(), 20);
    EXPECT_TRUE(panel.m_checkBox->isChecked());
    EXPECT_EQ(hub().count(), before);
    // A version that is no longer hot does not move the controls.
    set(two, 60, true);
    EXPECT_EQ(panel.m_slider->value(), 20);
}
