#include "../UiTestSupport.h"
#include "SettingsTestSupport.h"

#include "core/base/XQString.h"
#include "core/state/UserPrompt.h"
#include "settings/Settings.h"
#include "ui/frame/TarvelMainWindow.h"
#include "ui/preferences/DefaultSettingsPreferencesWidget.h"
#include "ui/preferences/PreferencesDialog.h"
#include "ui/presets/CSettingsTreeDialog.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>

#include <functional>
#include <memory>

namespace {

class DefaultsPanePrompt : public UserPrompt
{
public:
    DefaultsPanePrompt() { install(this); }
    ~DefaultsPanePrompt() override { install(nullptr); }
    void inform(Severity, const QString& title, const QString& text) override { messages << title + ": " + text; }
    bool confirm(const QString&, const QString&) override { return false; }
    bool chooseFolders(QString&, QString&) override { return false; }
    QStringList messages;
};

class DefaultSettingsPaneTest : public uitest::UiFixture
{
protected:
    // The option tables are built once a process, by whichever test comes
    // first, with the regions and plug-in options the others expect.
    static void SetUpTestSuite() { settingstest::ensureEnvironment(); }
    void SetUp() override
    {
        UiFixture::SetUp();
        globals->userHome = BString(m_dir.filePath(QStringLiteral("user")));
        globals->systemHome = BString(m_dir.filePath(QStringLiteral("system")));
        ASSERT_TRUE(QDir().mkpath(m_dir.filePath(QStringLiteral("user/defaults"))));
        ASSERT_TRUE(QDir().mkpath(m_dir.filePath(QStringLiteral("system/defaults/defaults"))));
        Settings settings(true);
        XQString text;
        ASSERT_TRUE(settings.writeToString(text));
        m_settingsText = text.toUtf8();
        m_window = std::make_unique<TarvelMainWindow>();
    }
    void TearDown() override
    {
        m_window.reset();
        UiFixture::TearDown();
    }
    QString user(const QString& name) const { return m_dir.filePath(QStringLiteral("user/defaults/") + name); }
    QString shipped(const QString& name) const
    {
        return m_dir.filePath(QStringLiteral("system/defaults/defaults/") + name);
    }
    // A settings file whose last line tells the copies apart.
    void writeSettings(const QString& path, const QByteArray& mark)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(m_settingsText + "\n<!-- " + mark + " -->\n");
    }
    static QByteArray contents(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void openPane(const std::function<void(PreferencesDialog&, DefaultSettingsPreferencesWidget&)>& step)
    {
        int opened = 0;
        m_runner.onExec = [&](QDialog& dialog) {
            auto* preferences = qobject_cast<PreferencesDialog*>(&dialog);
            ASSERT_TRUE(preferences);
            ++opened;
            m_runner.onExec = [this](QDialog& inner) {
                auto* tree = qobject_cast<CSettingsTreeDialog*>(&inner);
                ASSERT_TRUE(tree);
                // A view-only dialog keeps no file name: the title tells it.
                m_viewed << tree->filename() + QStringLiteral("|") + tree->windowTitle();
            };
            preferences->setCurrentPane(PreferencesDialog::ePaneDefaultSettings);
            ASSERT_TRUE(preferences->defaultSettingsPane());
            ASSERT_EQ(preferences->m_widgetStack->currentWidget(), preferences->defaultSettingsPane());
            step(*preferences, *preferences->defaultSettingsPane());
        };
        m_window->action(TarvelMainWindow::PreferencesAction)->trigger();
        m_runner.onExec = nullptr;
        EXPECT_EQ(opened, 1);
    }
    static QStringList rows(const DefaultSettingsPreferencesWidget& pane)
    {
        QStringList out;
        for (int i = 0; i < pane.m_formatList->topLevelItemCount(); ++i)
            out << pane.m_formatList->topLevelItem(i)->text(0);
        return out;
    }
    static void select(DefaultSettingsPreferencesWidget& pane, const QString& name)
    {
        pane.m_formatList->clearSelection();
        const QList<QTreeWidgetItem*> found = pane.m_formatList->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << name.toStdString();
        found.first()->setSelected(true);
    }

    std::unique_ptr<TarvelMainWindow> m_window;
    QByteArray m_settingsText;
    QStringList m_viewed;
};

TEST_F(DefaultSettingsPaneTest, AnEmptyFolderListsNothingAndDisablesBoth)
{
    ASSERT_TRUE(QDir(m_dir.filePath(QStringLiteral("user/defaults"))).removeRecursively());
    openPane([&](PreferencesDialog& dialog, DefaultSettingsPreferencesWidget& pane) {
        EXPECT_TRUE(rows(pane).isEmpty());
        EXPECT_FALSE(pane.m_viewButton->isEnabled());
        EXPECT_FALSE(pane.m_removeButton->isEnabled());
        dialog.reject();
    });
}

TEST_F(DefaultSettingsPaneTest, BuiltInsAreResetAndOthersRemovedOnlyOnApply)
{
    writeSettings(user(QStringLiteral("DefaultRaw.xmp")), "user raw");
    writeSettings(user(QStringLiteral("defaultraw.xmp")), "lower case");
    writeSettings(user(QStringLiteral("DefaultRaw_Canon EOS R5.xmp")), "camera");
    writeSettings(user(QStringLiteral(".Hidden.xmp")), "hidden");
    writeSettings(shipped(QStringLiteral("DefaultRaw.xmp")), "shipped raw");
    {
        QFile empty(user(QStringLiteral("Empty.xmp")));
        ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
        empty.write("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>\n");
    }
    openPane([&](PreferencesDialog& dialog, DefaultSettingsPreferencesWidget& pane) {
        // Hidden files and files without settings are left out; name order ignoring case.
        const QStringList listed = rows(pane);
        EXPECT_EQ(listed.size(), 3) << listed.join(QLatin1Char(',')).toStdString();
        EXPECT_TRUE(listed.contains(QStringLiteral("DefaultRaw.xmp")));
        EXPECT_TRUE(listed.contains(QStringLiteral("defaultraw.xmp")));
        EXPECT_EQ(listed.last(), QStringLiteral("DefaultRaw_Canon EOS R5.xmp"));

        select(pane, QStringLiteral("DefaultRaw.xmp"));
        EXPECT_EQ(pane.m_removeButton->text(), QStringLiteral("Reset Current"));
        pane.m_removeButton->click();
        pane.m_removeButton->click();
        // The row stays and now shows the shipped copy: viewing works with
        // the user's file out of the way, and opens nothing once the
        // shipped one is unreadable too.
        EXPECT_EQ(rows(pane).size(), 3);
        const QString userRaw = user(QStringLiteral("DefaultRaw.xmp"));
        ASSERT_TRUE(QFile::rename(userRaw, userRaw + QStringLiteral(".away")));
        pane.m_viewButton->click();
        ASSERT_EQ(m_viewed.size(), 1);
        EXPECT_EQ(m_viewed.first(), QStringLiteral("|View Default Settings"));
        const QString shippedRaw = shipped(QStringLiteral("DefaultRaw.xmp"));
        ASSERT_TRUE(QFile::rename(shippedRaw, shippedRaw + QStringLiteral(".away")));
        pane.m_viewButton->click();
        EXPECT_EQ(m_viewed.size(), 1);
        ASSERT_TRUE(QFile::rename(shippedRaw + QStringLiteral(".away"), shippedRaw));
        ASSERT_TRUE(QFile::rename(userRaw + QStringLiteral(".away"), userRaw));

        for (const QString& name : {QStringLiteral("defaultraw.xmp"), QStringLiteral("DefaultRaw_Canon EOS R5.xmp")}) {
            select(pane, name);
            EXPECT_EQ(pane.m_removeButton->text(), QStringLiteral("Remove Current"));
            pane.m_removeButton->click();
        }
        EXPECT_EQ(rows(pane), QStringList{"DefaultRaw.xmp"});
        // Nothing has changed on disk yet.
        EXPECT_TRUE(QFile::exists(user(QStringLiteral("defaultraw.xmp"))));
        EXPECT_TRUE(contents(user(QStringLiteral("DefaultRaw.xmp"))).contains("user raw"));
        dialog.show();
        QApplication::processEvents();
        uitest::saveScreenshot(dialog, QStringLiteral("preferences-default-settings"));
        dialog.m_okButton->click();
    });
    EXPECT_FALSE(QFile::exists(user(QStringLiteral("defaultraw.xmp"))));
    EXPECT_FALSE(QFile::exists(user(QStringLiteral("DefaultRaw_Canon EOS R5.xmp"))));
    EXPECT_EQ(contents(user(QStringLiteral("DefaultRaw.xmp"))), contents(shipped(QStringLiteral("DefaultRaw.xmp"))));
    // No staging file is left behind.
    EXPECT_EQ(QDir(m_dir.filePath(QStringLiteral("user/defaults"))).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

TEST_F(DefaultSettingsPaneTest, CancelKeepsFilesAndAMissingOrFailedCopyKeepsTheUserFile)
{
    DefaultsPanePrompt prompt;
    writeSettings(user(QStringLiteral("Camera.xmp")), "camera");
    writeSettings(user(QStringLiteral("DefaultRaw.xmp")), "user raw");
    writeSettings(user(QStringLiteral("DefaultRendered.xmp")), "user rendered");
    writeSettings(shipped(QStringLiteral("DefaultRendered.xmp")), "shipped rendered");
    openPane([&](PreferencesDialog& dialog, DefaultSettingsPreferencesWidget& pane) {
        select(pane, QStringLiteral("Camera.xmp"));
        pane.m_removeButton->click();
        dialog.m_cancelButton->click();
    });
    EXPECT_TRUE(QFile::exists(user(QStringLiteral("Camera.xmp"))));

    openPane([&](PreferencesDialog& dialog, DefaultSettingsPreferencesWidget& pane) {
        // DefaultRaw has no shipped copy: its reset changes nothing.
        select(pane, QStringLiteral("DefaultRaw.xmp"));
        pane.m_removeButton->click();
        // The shipped DefaultRendered becomes a folder: the copy fails.
        select(pane, QStringLiteral("DefaultRendered.xmp"));
        pane.m_removeButton->click();
        ASSERT_TRUE(QFile::remove(shipped(QStringLiteral("DefaultRendered.xmp"))));
        ASSERT_TRUE(QDir().mkpath(shipped(QStringLiteral("DefaultRendered.xmp"))));
        dialog.m_okButton->click();
    });
    EXPECT_TRUE(contents(user(QStringLiteral("DefaultRaw.xmp"))).contains("user raw"));
    EXPECT_TRUE(contents(user(QStringLiteral("DefaultRendered.xmp"))).contains("user rendered"));
    ASSERT_EQ(prompt.messages.size(), 1);
    EXPECT_TRUE(prompt.messages.first().contains(user(QStringLiteral("DefaultRendered.xmp")))) << prompt.messages.first().toStdString();
}

} // namespace
