// The tools panel of the built-in layout in the program's main window, saved
// for a person to look at: the five tabs on a raw and on a JPEG version,
// floating, collapsed, the lens form filled from the lens database, and a
// second layer current.
#include "PanelFixture.h"

#include "DngTestWriter.h"
#include "UiTestSupport.h"

#include "commands/bulk/SettingsChangedCmd.h"
#include "lens/LensDB.h"
#include "library/versions/SettingsAsset.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "ui/widgets/BToolBox.h"
#include "ui/keywords/KeywordWidgets.h"
#include "ui/tools/SettingsWindow.h"

#include <QComboBox>
#include <QSlider>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

using namespace toolstest;

namespace {

class ToolsPanelScreenshotsTest : public PanelFixture
{
protected:
    SettingsWindow* setUpPanel()
    {
        // As start-up does before the panel is made: the Metadata tab's
        // keyword entry is the keywords' own widget.
        registerKeywordWidgets();
        SettingsWindow::defaultSetup();
        EXPECT_EQ(SettingsWindow::s_settingsWindows.size(), 1);
        SettingsWindow* panel = SettingsWindow::s_settingsWindows.value(0);
        m_window->resize(1180, 980);
        m_window->show();
        pump();
        return panel;
    }
    void shoot(SettingsWindow* panel, const QString& name)
    {
        pump();
        uitest::saveScreenshot(*panel, name);
    }
    static QByteArray rawBytes()
    {
        dngtest::DngOptions options = dngtest::srgbCameraOptions(240, 160);
        for (int y = 0; y < 160; ++y)
            for (int x = 0; x < 240; ++x)
                options.samples[size_t(y) * 240 + size_t(x)] = quint16(4000 + 200 * x + 60 * y);
        return dngtest::dngBytes(options);
    }
};

TEST_F(ToolsPanelScreenshotsTest, FiveTabsOnARawAndAJpegVersion)
{
    const Version jpeg = hotVersion(QStringLiteral("scene.jpg"));
    ASSERT_TRUE(jpeg);
    SettingsWindow* panel = setUpPanel();
    ASSERT_NE(panel, nullptr);
    const QStringList tabs = panel->toolBox()->tabBar()->tabs();
    ASSERT_EQ(tabs.size(), 5);
    for (int tab = 0; tab < tabs.size(); ++tab) {
        panel->toolBox()->setCurrentTabIndex(tab);
        shoot(panel, QStringLiteral("tools-jpeg-%1").arg(tabs.at(tab).toLower()));
    }
    // The white balance is the camera's affair: off for a JPEG.
    auto* kelvin = panel->findChild<QSlider*>(QStringLiteral("kelvin_slider"));
    ASSERT_NE(kelvin, nullptr);
    EXPECT_FALSE(kelvin->isEnabled());

    const Version raw = hotVersion(QStringLiteral("ramp.dng"), rawBytes());
    ASSERT_TRUE(raw);
    pump();
    EXPECT_TRUE(kelvin->isEnabled());
    for (int tab = 0; tab < tabs.size(); ++tab) {
        panel->toolBox()->setCurrentTabIndex(tab);
        shoot(panel, QStringLiteral("tools-raw-%1").arg(tabs.at(tab).toLower()));
    }
}

TEST_F(ToolsPanelScreenshotsTest, FloatingCollapsedLensFormAndASecondLayer)
{
    const Version version = hotVersion(QStringLiteral("ramp.dng"), rawBytes());
    ASSERT_TRUE(version);
    LensDB lenses;
    BString folder(qEnvironmentVariable("ZANDREL_SOURCE_DIR") + QStringLiteral("/tests/fixtures/lens/"));
    ASSERT_EQ(lenses.LoadLensProfiles(folder), 0);
    globals->lensDB = &lenses;
    SettingsWindow* panel = setUpPanel();
    ASSERT_NE(panel, nullptr);

    // The lens form: the correction switched on (its group's controls are
    // off until then), then a maker and a model chosen by the keyboard,
    // each filling the next combo.
    panel->toolBox()->setCurrentTabIndex(3);
    auto* make = panel->findChild<QComboBox*>(QStringLiteral("profilemake_combo"));
    auto* model = panel->findChild<QComboBox*>(QStringLiteral("profilemodel_combo"));
    ASSERT_TRUE(make && model);
    ASSERT_GT(make->count(), 1);
    auto* lensGroup = panel->findChild<QWidget*>(QStringLiteral("warpon_groupBox"));
    ASSERT_NE(lensGroup, nullptr);
    QTest::keyClick(lensGroup, Qt::Key_Space);
    pump();
    ASSERT_TRUE(make->isEnabled());
    QTest::keyClick(make, Qt::Key_Down);
    pump();
    ASSERT_GT(model->count(), 1);
    QTest::keyClick(model, Qt::Key_Down);
    pump();
    EXPECT_EQ(make->currentIndex(), 1);
    EXPECT_EQ(model->currentIndex(), 1);
    shoot(panel, QStringLiteral("tools-lens-form"));

    // Edits on the main layer, then a second layer: its controls show zero
    // values, the white balance keeps the main layer's.
    panel->toolBox()->setCurrentTabIndex(0);
    auto* exposure = panel->findChild<QSlider*>(QStringLiteral("exposureval_slider"));
    auto* kelvin = panel->findChild<QSlider*>(QStringLiteral("kelvin_slider"));
    ASSERT_TRUE(exposure && kelvin);
    QTest::keyClick(exposure, Qt::Key_PageUp);
    QTest::keyClick(kelvin, Qt::Key_PageUp);
    pump();
    ASSERT_EQ(exposure->value(), 50);
    const int baseKelvin = kelvin->value();
    shoot(panel, QStringLiteral("tools-raw-edited"));
    auto* change = new Settings(false);
    auto* layer = new SettingsLayer;
    layer->layerId = 2;
    layer->layerPos = 1;
    layer->name = BString(QStringLiteral("Dodge"));
    layer->setsName = true;
    change->addLayer(layer);
    change->curLayer = 2;
    QList<DbID> versions{version->id()};
    hub().push(new SettingsChangedCmd(versions, change, QStringLiteral("Dodge"), QStringList()));
    pump();
    ASSERT_EQ(version->settingsAsset()->settings.curLayer, 2);
    EXPECT_EQ(exposure->value(), 0);
    EXPECT_EQ(kelvin->value(), baseKelvin);
    shoot(panel, QStringLiteral("tools-layer-2"));

    panel->toolBox()->undisclose();
    pump();
    uitest::saveScreenshot(*m_window, QStringLiteral("tools-collapsed"));
    panel->toolBox()->disclose();

    m_window->floatSettingsWindow();
    pump();
    EXPECT_TRUE(panel->isFloating());
    shoot(panel, QStringLiteral("tools-floating"));
    globals->lensDB = nullptr;
}

} // namespace
