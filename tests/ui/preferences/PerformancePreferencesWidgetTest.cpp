#include "../UiTestSupport.h"

#include "common/TestSupport.h"
#include "ui/preferences/PerformancePreferencesWidget.h"
#include "ui/widgets/CIconButton.h"

#include <QPushButton>
#include <QSpinBox>

namespace {

using PerformancePreferencesWidgetTest = uitest::UiFixture;

TEST_F(PerformancePreferencesWidgetTest, LimitsAndDefaultsFollowTheMachine)
{
    const struct
    {
        int ideal;
        int cpuMax, ioMax, batchMax, batchDefault;
    } cases[] = {{1, 2, 4, 3, 1}, {8, 8, 4, 5, 3}, {16, 16, 8, 6, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ideal);
        globals->maxCPU = 0;
        globals->maxIO = 0;
        globals->batchFlight = c.batchDefault;
        PerformancePreferencesWidget page(nullptr, c.ideal);
        page.loadSettings();
        EXPECT_EQ(page.cpu_spinbox->maximum(), c.cpuMax);
        EXPECT_EQ(page.io_spinbox->maximum(), c.ioMax);
        EXPECT_EQ(page.batch_spinbox->maximum(), c.batchMax);
        EXPECT_EQ(page.cpu_spinbox->value(), c.cpuMax) << "the default cpu count is the largest";
        EXPECT_EQ(page.io_spinbox->value(), 1);
        // Defaults store 0, the batch count its number.
        page.saveSettings();
        EXPECT_EQ(prefs().value(QStringLiteral("/Preferences/Devel/maxCPU")).toInt(), 0);
        EXPECT_EQ(prefs().value(QStringLiteral("/Preferences/Devel/maxIO")).toInt(), 0);
        EXPECT_EQ(prefs().value(QStringLiteral("/Preferences/Devel/batchFlight")).toInt(), c.batchDefault);

        page.cpu_spinbox->setValue(1);
        page.io_spinbox->setValue(2);
        page.batch_spinbox->setValue(2);
        page.saveSettings();
        EXPECT_EQ(globals->maxCPU, 1);
        EXPECT_EQ(globals->maxIO, 2);
        EXPECT_EQ(prefs().value(QStringLiteral("/Preferences/Devel/maxIO")).toInt(), 2);
        page.btnResetAll->click();
        EXPECT_EQ(page.cpu_spinbox->value(), c.cpuMax);
        EXPECT_EQ(page.io_spinbox->value(), 1);
        EXPECT_EQ(page.batch_spinbox->value(), c.batchDefault);
    }
}

TEST_F(PerformancePreferencesWidgetTest, StoredCountsShowWithinTheLimits)
{
    globals->maxCPU = 40;
    globals->maxIO = 3;
    globals->batchFlight = 2;
    globals->systemHome = testsupport::sourceDir() + QStringLiteral("/resources");
    PerformancePreferencesWidget page(nullptr, 8);
    page.loadSettings();
    EXPECT_EQ(page.cpu_spinbox->value(), 8);
    EXPECT_EQ(page.io_spinbox->value(), 3);
    page.saveSettings();
    EXPECT_EQ(globals->maxCPU, 0) << "the largest cpu count is the default";
    // Each reset button resets only its own count.
    page.cpu_spinbox->setValue(3);
    page.btnResetIO->click();
    page.btnResetBatch->click();
    EXPECT_EQ(page.cpu_spinbox->value(), 3);
    EXPECT_EQ(page.io_spinbox->value(), 1);
    EXPECT_EQ(page.batch_spinbox->value(), 3);
    page.btnResetCPU->click();
    EXPECT_EQ(page.cpu_spinbox->value(), 8);

    page.resize(561, 491);
    page.show();
    uitest::saveScreenshot(page, QStringLiteral("preferences-performance"));
}

} // namespace
