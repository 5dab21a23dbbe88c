#include "../UiTestSupport.h"

#include "core/state/Globals.h"
#include "ui/preferences/DevelPrefs.h"
#include "ui/widgets/CIconButton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>

namespace {

using DevelPrefsTest = uitest::UiFixture;

// The page shows the state object's values and the stored keys, and an
// accepted dialog writes them back; profiler mode only in developer mode.
TEST_F(DevelPrefsTest, LoadsAndSavesItsSettings)
{
    for (const int unlock : {829, 0, 828}) {
        SCOPED_TRACE(unlock);
        prefs().setValue(QStringLiteral("NoQuindleWishes"), unlock);
        prefs().remove(QStringLiteral("/Preferences/Devel/profilerMode"));
        globals->profilerMode = false;
        globals->blackSub = true;
        globals->inputScale = false;
        globals->applyGains = true;
        globals->resourceUsage = 1;
        globals->hrON = true;
        prefs().setValue(QStringLiteral("ArgyllCms/binPath"), QStringLiteral("/opt/argyll/bin"));
        prefs().remove(QStringLiteral("ArgyllCms/refPath"));
        prefs().setValue(QStringLiteral("/Preferences/OpenCL/LowMem"), false);

        DevelPrefs page;
        page.loadSettings();
        EXPECT_TRUE(page.blackSub->isChecked());
        EXPECT_FALSE(page.inputScale->isChecked());
        EXPECT_TRUE(page.applyGains->isChecked());
        EXPECT_EQ(page.resource_combo->currentIndex(), 1);
        EXPECT_EQ(page.resource_combo->itemText(1), QStringLiteral("Ludicrous"));
        EXPECT_TRUE(page.hr_checkbox->isChecked());
        EXPECT_FALSE(page.chkProfilerMode->isChecked());
        EXPECT_EQ(page.txtBin->text(), QStringLiteral("/opt/argyll/bin"));
        EXPECT_TRUE(page.txtRef->text().isEmpty());
        EXPECT_TRUE(page.txtBin->isReadOnly());
        EXPECT_TRUE(page.txtRef->isReadOnly());
        EXPECT_FALSE(page.m_lowMemCheck->isChecked());

        page.blackSub->setChecked(false);
        page.inputScale->setChecked(true);
        page.resource_combo->setCurrentIndex(0);
        page.hr_checkbox->setChecked(false);
        page.m_lowMemCheck->setChecked(true);
        page.chkProfilerMode->setChecked(true);
        page.saveSettings();
        EXPECT_FALSE(globals->blackSub.load());
        EXPECT_TRUE(globals->inputScale.load());
        EXPECT_EQ(prefs().value(QStringLiteral("/Preferences/Devel/resourceUsage")).toInt(), 0);
        EXPECT_FALSE(globals->hrON);
        EXPECT_FALSE(prefs().value(QStringLiteral("/Preferences/Devel/hrON")).toBool());
        EXPECT_TRUE(prefs().value(QStringLiteral("/Preferences/OpenCL/LowMem")).toBool());
        EXPECT_EQ(prefs().value(QStringLiteral("ArgyllCms/binPath")).toString(), QStringLiteral("/opt/argyll/bin"));
        EXPECT_EQ(globals->profilerMode, unlock == 829);
        EXPECT_EQ(prefs().contains(QStringLiteral("/Preferences/Devel/profilerMode")), unlock == 829);
    }
}

// The two switches with immediate effect are stored on every toggle, and
// start from their keys (defaults: wheel up zooms in, no advanced colour).
TEST_F(DevelPrefsTest, WheelAndColourSwitchesAreStoredAtOnce)
{
    {
        DevelPrefs page;
        EXPECT_TRUE(page.chkWheelUpZoomsIn->isChecked());
        EXPECT_FALSE(page.chkAdvancedColorCorrection->isChecked());
        page.chkWheelUpZoomsIn->setChecked(false);
        page.chkAdvancedColorCorrection->setChecked(true);
        EXPECT_FALSE(prefs().value(QStringLiteral("/Preferences/wheelUpZoomsIn")).toBool());
        EXPECT_TRUE(prefs().value(QStringLiteral("/Preferences/SelectiveColorWidget/showAdvancedControls")).toBool());
    }
    DevelPrefs again;
    EXPECT_FALSE(again.chkWheelUpZoomsIn->isChecked());
    EXPECT_TRUE(again.chkAdvancedColorCorrection->isChecked());
}

// The folder buttons take an existing folder only; a cancelled chooser or a
// missing folder leaves path and field as they were.
TEST_F(DevelPrefsTest, FolderButtonsTakeOnlyExistingFolders)
{
    const QString bin = QDir(m_dir.path()).filePath(QStringLiteral("bin"));
    const QString ref = QDir(m_dir.path()).filePath(QStringLiteral("ref"));
    ASSERT_TRUE(QDir().mkpath(bin));
    ASSERT_TRUE(QDir().mkpath(ref));
    DevelPrefs page;
    page.loadSettings();
    m_runner.folderAnswer = bin;
    page.btnBin->click();
    EXPECT_EQ(m_runner.folderCaption, QStringLiteral("Select the Argyll CMS 'bin' Folder"));
    EXPECT_EQ(page.txtBin->text(), bin);
    for (const QString& answer : {QString(), QDir(m_dir.path()).filePath(QStringLiteral("gone"))}) {
        m_runner.folderAnswer = answer;
        page.btnBin->click();
        EXPECT_EQ(page.txtBin->text(), bin);
        page.btnRef->click();
        EXPECT_TRUE(page.txtRef->text().isEmpty());
    }
    m_runner.folderAnswer = ref;
    page.btnRef->click();
    EXPECT_EQ(m_runner.folderCaption, QStringLiteral("Select the Argyll CMS 'ref' Folder"));
    page.saveSettings();
    EXPECT_EQ(prefs().value(QStringLiteral("ArgyllCms/binPath")).toString(), bin);
    EXPECT_EQ(prefs().value(QStringLiteral("ArgyllCms/refPath")).toString(), ref);
    page.resize(460, 520);
    uitest::saveScreenshot(page, QStringLiteral("devel-prefs"));
}

} // namespace
