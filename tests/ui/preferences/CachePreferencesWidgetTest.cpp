#include "../UiTestSupport.h"

#include "catalog/setup/CacheReducer.h"
#include "ui/frame/TarvelMainWindow.h"
#include "ui/preferences/CachePreferencesWidget.h"
#include "ui/preferences/PreferencesDialog.h"

#include <QPushButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStackedWidget>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

class CachePreferencesTest : public uitest::UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        globals->userHome = m_dir.path();
        globals->systemHome = m_dir.path();
        m_window = std::make_unique<TarvelMainWindow>();
        for (const char* key : {"sessions", "time", "timeUnits", "sizeLimit"})
            prefs().remove(QStringLiteral("/Preferences/Cache/") + QLatin1String(key));
    }
    void TearDown() override
    {
        m_window.reset();
        UiFixture::TearDown();
    }
    // Opens File > Preferences... on the Import & Cache row and runs `step`.
    void openPane(const std::function<void(PreferencesDialog&, CachePreferencesWidget&)>& step)
    {
        int opened = 0;
        m_runner.onExec = [&](QDialog& dialog) {
            auto* preferences = qobject_cast<PreferencesDialog*>(&dialog);
            ASSERT_TRUE(preferences);
            ++opened;
            preferences->setCurrentPane(PreferencesDialog::ePaneCache);
            ASSERT_TRUE(preferences->cachePane());
            ASSERT_EQ(preferences->m_widgetStack->currentWidget(), preferences->cachePane());
            step(*preferences, *preferences->cachePane());
        };
        m_window->action(TarvelMainWindow::PreferencesAction)->trigger();
        m_runner.onExec = nullptr;
        EXPECT_EQ(opened, 1);
    }
    void writeFile(const QString& relative, qint64 bytes)
    {
        const QString path = m_dir.filePath(QStringLiteral("cache/") + relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(bytes));
    }
    int stored(const char* key) { return prefs().value(QStringLiteral("/Preferences/Cache/") + QLatin1String(key)).toInt(); }
    // Free megabytes of the volume as df reports them; -1 when df fails.
    long dfAvailable(const QString& folder)
    {
        QProcess df;
        df.start(QStringLiteral("df"), {QStringLiteral("-B1M"), QStringLiteral("--output=avail"), folder});
        if (!df.waitForFinished(10000) || df.exitCode() != 0)
            return -1;
        const QStringList lines = QString::fromLocal8Bit(df.readAllStandardOutput()).trimmed().split(QLatin1Char('\n'));
        return lines.size() == 2 ? lines.last().trimmed().toLong() : -1;
    }

    std::unique_ptr<TarvelMainWindow> m_window;
};

TEST_F(CachePreferencesTest, AbsentKeysShowTheDefaultsAndApplyWritesThemBack)
{
    globals->makeImportPreviews = true;
    openPane([&](PreferencesDialog& dialog, CachePreferencesWidget& pane) {
        EXPECT_EQ(pane.sessionsSpin->value(), 1);
        EXPECT_EQ(pane.timeSpin->value(), 2);
        EXPECT_EQ(pane.timeCombo->currentText(), QStringLiteral("Weeks"));
        EXPECT_EQ(pane.sizeSpin->value(), 1024);
        EXPECT_TRUE(pane.m_makeImportPreviews->isChecked());
        // The reducer reads the same age from the empty store.
        EXPECT_EQ(CacheReducer::ageLimitDays(), pane.timeSpin->value() * 7);
        dialog.show();
        QApplication::processEvents();
        uitest::saveScreenshot(dialog, QStringLiteral("preferences-cache"));
        dialog.m_applyButton->click();
        EXPECT_EQ(stored("sessions"), 1);
        EXPECT_EQ(stored("time"), 2);
        EXPECT_EQ(stored("timeUnits"), 1);
        EXPECT_EQ(stored("sizeLimit"), 1024);
        EXPECT_EQ(CacheReducer::ageLimitDays(), 14);

        // Unchecking takes effect at once.
        pane.m_makeImportPreviews->setChecked(false);
        dialog.m_applyButton->click();
        EXPECT_FALSE(globals->makeImportPreviews);
        EXPECT_FALSE(prefs().value(QStringLiteral("/Preferences/Cache/makeImportPreviews")).toBool());
        dialog.reject();
    });
}

TEST_F(CachePreferencesTest, StoredValuesAreClampedAndTheReducerAgeFollowsThePane)
{
    const struct
    {
        int sessions, time, units, size;
        int shownSessions, shownTime, shownSize, reducerDays;
    } cases[] = {
        {0, 0, 0, 0, 0, 0, 0, 0},
        {60, 150, 2, 60000, 50, 99, 50000, 99 * 30},
        {-3, -1, 0, -5, 0, 0, 0, 0},
        {7, 3, 1, 2048, 7, 3, 2048, 21},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        prefs().setValue(QStringLiteral("/Preferences/Cache/sessions"), c.sessions);
        prefs().setValue(QStringLiteral("/Preferences/Cache/time"), c.time);
        prefs().setValue(QStringLiteral("/Preferences/Cache/timeUnits"), c.units);
        prefs().setValue(QStringLiteral("/Preferences/Cache/sizeLimit"), c.size);
        openPane([&](PreferencesDialog& dialog, CachePreferencesWidget& pane) {
            EXPECT_EQ(pane.sessionsSpin->value(), c.shownSessions);
            EXPECT_EQ(pane.timeSpin->value(), c.shownTime);
            EXPECT_EQ(pane.timeCombo->currentIndex(), c.units);
            EXPECT_EQ(pane.sizeSpin->value(), c.shownSize);
            dialog.m_okButton->click();
        });
        EXPECT_EQ(stored("sessions"), c.shownSessions);
        EXPECT_EQ(stored("time"), c.shownTime);
        EXPECT_EQ(stored("sizeLimit"), c.shownSize);
        EXPECT_EQ(CacheReducer::ageLimitDays(), c.reducerDays);
    }
}

TEST_F(CachePreferencesTest, TheReadOutShowsWholeMegabytesAndTheVolumesFreeSpace)
{
    // Other programs write to the volume meanwhile: the shown room must lie
    // within what df read just before the pane opened and just after, give
    // or take a little.
    const auto expectRoomBetween = [](long shown, long before, long after) {
        EXPECT_GE(shown, std::min(before, after) - 64) << "df read " << before << " then " << after;
        EXPECT_LE(shown, std::max(before, after) + 64) << "df read " << before << " then " << after;
    };
    // No cache folder yet: nothing cached, and the room of the folder it will be made in.
    const long roomBefore = dfAvailable(m_dir.path());
    ASSERT_GT(roomBefore, 0);
    openPane([&](PreferencesDialog& dialog, CachePreferencesWidget& pane) {
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("^Current cache size: 0 MB with (\\d+) MB available$"))
                .match(pane.currentSizeLabel->text());
        ASSERT_TRUE(match.hasMatch()) << pane.currentSizeLabel->text().toStdString();
        expectRoomBetween(match.captured(1).toLong(), roomBefore, dfAvailable(m_dir.path()));
        dialog.reject();
    });
    const struct
    {
        const char* name;
        qint64 bytes;
        unsigned long megabytes; // after this file joins the earlier ones
    } files[] = {
        {"a.prv", 1048575, 0},
        {"b.prv", 1, 1},
        // A sub-folder counts 4096 bytes besides its files.
        {"assets/c.prv", 3 * 1048576 - 4096, 4},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        writeFile(QLatin1String(f.name), f.bytes);
        const long before = dfAvailable(m_dir.filePath(QStringLiteral("cache")));
        openPane([&](PreferencesDialog& dialog, CachePreferencesWidget& pane) {
            const QRegularExpressionMatch match =
                QRegularExpression(QStringLiteral("^Current cache size: (\\d+) MB with (\\d+) MB available$"))
                    .match(pane.currentSizeLabel->text());
            ASSERT_TRUE(match.hasMatch()) << pane.currentSizeLabel->text().toStdString();
            EXPECT_EQ(match.captured(1).toULong(), f.megabytes);
            const long after = dfAvailable(m_dir.filePath(QStringLiteral("cache")));
            if (before >= 0 && after >= 0)
                expectRoomBetween(match.captured(2).toLong(), before, after);
            dialog.reject();
        });
    }
}

} // namespace
