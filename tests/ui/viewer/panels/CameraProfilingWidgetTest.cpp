// The camera profiling panel on a catalogued DNG as the hot version: each
// control posts one undoable change of the base layer and shows what the
// settings hold; the developer window's tabs follow profiler mode.
#include "DngTestWriter.h"
#include "UiTestSupport.h"
#include "ViewerFixture.h"

#include "commands/selection/Commander.h"
#include "core/state/Globals.h"
#include "library/versions/SettingsAsset.h"
#include "options/OptionList.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "ui/viewer/panels/CameraProfilingWidget.h"
#include "ui/viewer/panels/DeveloperWidget.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QThread>

namespace {

class CameraProfilingWidgetTest : public ViewerFixture
{
protected:
    void SetUp() override
    {
        ViewerFixture::SetUp();
        m_version = catalogued(QStringLiteral("chart.dng"),
                               dngtest::dngBytes(dngtest::srgbCameraOptions(64, 40)));
        ASSERT_TRUE(m_version);
        Commander::instance()->setHotness(m_version);
    }
    void TearDown() override
    {
        Commander::instance()->setHotness(Version());
        m_version = Version();
        ViewerFixture::TearDown();
    }
    const OptionList& base()
    {
        tasktest::drainNotifications();
        QCoreApplication::processEvents();
        return *m_version->settingsAsset()->settings.layerByID(0)->options;
    }
    uitest::FakeRunner m_runner;
    Version m_version;
};

} // namespace

TEST_F(CameraProfilingWidgetTest, ControlsPostOneChangeAndShowTheSettings)
{
    CameraProfilingWidget panel;
    const int start = Commander::instance()->count();
    panel.sldrExposure->setValue(125);
    EXPECT_DOUBLE_EQ(base().getDouble(QStringLiteral("rawExposure")), 1.25);
    EXPECT_DOUBLE_EQ(panel.spinExposure->value(), 1.25);
    EXPECT_EQ(Commander::instance()->count(), start + 1);
    EXPECT_EQ(Commander::instance()->text(start), QStringLiteral("RAW Exposure"));

    // A drag is one history step; undo puts the value before it back.
    for (int value : {130, 150, 170})
        panel.sldrExposure->setValue(value);
    EXPECT_DOUBLE_EQ(base().getDouble(QStringLiteral("rawExposure")), 1.7);
    EXPECT_EQ(Commander::instance()->count(), start + 1);
    Commander::instance()->undo();
    EXPECT_DOUBLE_EQ(base().getDouble(QStringLiteral("rawExposure")), 0.0);
    EXPECT_EQ(panel.sldrExposure->value(), 0);
    Commander::instance()->redo();
    EXPECT_DOUBLE_EQ(base().getDouble(QStringLiteral("rawExposure")), 1.7);

    panel.spinExposure->setValue(50.0);
    EXPECT_DOUBLE_EQ(base().getDouble(QStringLiteral("rawExposure")), 50.0);
    EXPECT_EQ(panel.sldrExposure->value(), 300);

    // 0.999 shows truncated on the slider and rounded in the box.
    panel.spinExposure->setValue(0.999);
    EXPECT_DOUBLE_EQ(base().getDouble(QStringLiteral("rawExposure")), 1.0);
    EXPECT_EQ(panel.sldrExposure->value(), 100);
    base();
    panel.sldrExposure->blockSignals(true);
    panel.sldrExposure->setValue(0);
    panel.sldrExposure->blockSignals(false);
    {
        Settings change(true);
        change.layerByID(0)->options->setDouble(QStringLiteral("rawExposure"), 0, 0.999);
        panel.settingsChanged(m_version->settingsAsset(), m_version, &change, true);
        EXPECT_EQ(panel.sldrExposure->value(), 0) << "a preliminary notice changes nothing";
        SettingsDataLocker locker(m_version->settingsAsset().get());
        m_version->settingsAsset()->settings.layerByID(0)->options->setDouble(QStringLiteral("rawExposure"), 0, 0.999);
    }
    panel.settingsChanged(m_version->settingsAsset(), m_version, nullptr, false);
    EXPECT_EQ(panel.sldrExposure->value(), 99);
    EXPECT_EQ(panel.spinExposure->text(), QStringLiteral("1.00"));

    // Like edits fold into one history step while the history is open.
    panel.on_lblRawExposure_doubleClicked();
    EXPECT_DOUBLE_EQ(base().getDouble(QStringLiteral("rawExposure")), 0.0);
    EXPECT_EQ(Commander::instance()->text(Commander::instance()->count() - 1), QStringLiteral("RAW Exposure"));

    panel.chkEqualizer->setChecked(true);
    EXPECT_TRUE(base().getBool(QStringLiteral("enableRawExposure")));
    EXPECT_EQ(Commander::instance()->text(Commander::instance()->count() - 1), QStringLiteral("Enable Equalizer"));
    panel.chkInputProfile->setChecked(true);
    EXPECT_TRUE(base().getBool(QStringLiteral("enableInputProfile")));
    panel.chkInputProfile->setChecked(false);
    EXPECT_EQ(Commander::instance()->text(Commander::instance()->count() - 1), QStringLiteral("Disable Input Profile"));
    EXPECT_FALSE(panel.txtSplineIn->isEnabled());
    EXPECT_FALSE(panel.radCustomSpline->isEnabled());
}

// Choosing a generated profile posts its path and the enable flag as one
// change; a cleared selection posts nothing; the folder button does the
// same for a chosen .icc file.
TEST_F(CameraProfilingWidgetTest, ChosenProfileBecomesTheInputProfile)
{
    const QString folder = globals->generatedProfilesFolder();
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString profile = QDir(folder).filePath(QStringLiteral("camera.2026-01-01.10.00.00.icc"));
    QFile file(profile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("icc");
    file.close();
    CameraProfilingWidget panel;
    QModelIndex index;
    for (int round = 0; round < 200 && !index.isValid(); ++round) {
        QCoreApplication::processEvents();
        index = panel.generatedProfiles()->index(profile);
        if (index.isValid() && panel.generatedProfiles()->rowCount(index.parent()) == 0)
            index = QModelIndex();
        QThread::msleep(10);
    }
    ASSERT_TRUE(index.isValid());
    const int start = Commander::instance()->count();
    panel.lstGeneratedProfiles->setCurrentIndex(index);
    EXPECT_EQ(base().getString(QStringLiteral("inputProfile")).toQString(), profile);
    EXPECT_TRUE(base().getBool(QStringLiteral("enableInputProfile")));
    EXPECT_EQ(Commander::instance()->count(), start + 1);
    EXPECT_EQ(panel.txtInputProfile->text(), QFileInfo(profile).fileName());
    panel.lstGeneratedProfiles->clearSelection();
    EXPECT_EQ(Commander::instance()->count(), start + 1);

    m_runner.fileAnswer = QDir(m_dir.path()).filePath(QStringLiteral("not-a-profile.txt"));
    panel.on_btnInputProfile_clicked();
    EXPECT_EQ(Commander::instance()->count(), start + 1);
    panel.chkInputProfile->setChecked(false);
    EXPECT_FALSE(base().getBool(QStringLiteral("enableInputProfile")));
    m_runner.fileAnswer = profile;
    panel.on_btnInputProfile_clicked();
    EXPECT_TRUE(base().getBool(QStringLiteral("enableInputProfile")));
    EXPECT_EQ(base().getString(QStringLiteral("inputProfile")).toQString(), profile);
}

TEST_F(CameraProfilingWidgetTest, DeveloperWindowTabsFollowProfilerModeAndSplineFrame)
{
    globals->profilerMode = false;
    {
        DeveloperWidget window;
        ASSERT_EQ(window.tabWidget->count(), 1);
        EXPECT_EQ(window.tabWidget->tabText(0), QStringLiteral("RAW Stats"));
    }
    globals->profilerMode = true;
    DeveloperWidget window;
    ASSERT_EQ(window.tabWidget->count(), 2);
    EXPECT_EQ(window.tabWidget->tabText(1), QStringLiteral("Camera Profiling"));
    window.resize(640, 600);
    window.tabWidget->setCurrentIndex(1);
    uitest::saveScreenshot(window, QStringLiteral("developer-camera-profiling"));

    EXPECT_EQ(SplineWidget::frameFor(QSize(300, 200)), QRect(50, 0, 200, 200));
    SplineWidget plot;
    plot.resize(300, 200);
    const QImage picture = uitest::paintedOver(plot, Qt::white);
    EXPECT_EQ(QColor(picture.pixel(50, 100)), QColor(Qt::darkBlue));
    EXPECT_EQ(QColor(picture.pixel(30, 100)), QColor(Qt::white));
    EXPECT_EQ(QColor(picture.pixel(249, 100)), QColor(Qt::darkBlue));
}
