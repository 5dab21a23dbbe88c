#include "ExternalEditorFixture.h"

#include "common/TestSupport.h"
#include "ui/dialogs/CWarningDialog.h"
#include "ui/frame/TarvelMainWindow.h"
#include "ui/frame/TarvelMenuBar.h"
#include "ui/preferences/DevelPrefs.h"
#include "ui/preferences/ExternalEditorWidget.h"
#include "ui/preferences/PreferencesDialog.h"
#include "ui/workspace/ShortcutSettingsModel.h"
#include "ui/workspace/ShortcutWidget.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>

namespace {

class PreferencesDialogTest : public uitest::ExternalEditorFixture
{
protected:
    void SetUp() override
    {
        ExternalEditorFixture::SetUp();
        globals->userHome = m_dir.path();
        globals->systemHome = m_dir.path();
        m_window = std::make_unique<TarvelMainWindow>();
        m_window->currentShortcuts()->copyFrom(m_window->defaultShortcuts());
        m_before = ExternalEditor::instance().editor();
        m_beforeSettings = ExternalEditor::instance().settings();
    }
    void TearDown() override
    {
        // The program's registry outlives the test: give it back its records.
        ExternalEditor::instance().setEditor(m_before);
        ExternalEditor::instance().setSettings(m_beforeSettings);
        ExternalEditor::instance().saveEditor();
        m_window.reset();
        ExternalEditorFixture::TearDown();
    }
    // Opens the dialog through File > Preferences... and runs `step` on it.
    void openPreferences(const std::function<void(PreferencesDialog&)>& step)
    {
        int opened = 0;
        m_runner.onExec = [&](QDialog& dialog) {
            auto* preferences = qobject_cast<PreferencesDialog*>(&dialog);
            ASSERT_TRUE(preferences);
            ++opened;
            step(*preferences);
        };
        m_window->action(TarvelMainWindow::PreferencesAction)->trigger();
        m_runner.onExec = nullptr;
        EXPECT_EQ(opened, 1);
    }
    static QStringList titles(const PreferencesDialog& dialog)
    {
        QStringList out;
        for (int i = 0; i < dialog.m_listBox->count(); ++i)
            out << dialog.m_listBox->item(i)->text();
        return out;
    }

    std::unique_ptr<TarvelMainWindow> m_window;
    ExternalEditor::EditorData m_before;
    ExternalEditor::EditorSettings m_beforeSettings;
};

TEST_F(PreferencesDialogTest, RowsPagesAndTheStoredRow)
{
    const struct
    {
        int stored;
        int shown;
    } cases[] = {{0, 0}, {13, 13}, {14, 0}, {-1, 0}, {15, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        prefs().setValue(QStringLiteral("/Preferences/lastSelectedPrefRow"), c.stored);
        openPreferences([&](PreferencesDialog& dialog) {
            EXPECT_EQ(titles(dialog), (QStringList{"General", "Display", "Color Management", "Import & Cache", "Renaming", "Sequences", "Keyboard", "Soft Proofing", "Copy Sets", "Default Settings", "Cropping", "External Editor", "Performance",
                                                  "Hardware Acceleration"}));
            ASSERT_EQ(dialog.m_widgetStack->count(), dialog.m_listBox->count());
            EXPECT_EQ(dialog.m_widgetStack->widget(dialog.rowOf(PreferencesDialog::ePaneKeyboard)),
                      dialog.keyboardPane());
            EXPECT_EQ(dialog.m_widgetStack->widget(dialog.rowOf(PreferencesDialog::ePaneExternalEditor)),
                      dialog.externalEditorPane());
            EXPECT_EQ(dialog.m_listBox->currentRow(), c.shown);
            EXPECT_EQ(dialog.m_widgetStack->currentIndex(), c.shown);
            EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Preferences"));
            EXPECT_TRUE(dialog.isModal());
            dialog.reject();
        });
    }
    // A pane the dialog lacks leaves the selection alone.
    openPreferences([](PreferencesDialog& dialog) {
        dialog.setCurrentPane(PreferencesDialog::ePaneExternalEditor);
        EXPECT_EQ(dialog.m_widgetStack->currentWidget(), dialog.externalEditorPane());
        dialog.setCurrentPane(PreferencesDialog::ePaneDevelopment);
        EXPECT_EQ(dialog.m_widgetStack->currentWidget(), dialog.externalEditorPane());
        dialog.m_okButton->click();
    });
    EXPECT_EQ(prefs().value(QStringLiteral("/Preferences/lastSelectedPrefRow")).toInt(), 11);

    // The developer value adds the Development row last; any other value does not.
    for (const int wishes : {828, 829}) {
        SCOPED_TRACE(wishes);
        prefs().setValue(QStringLiteral("NoQuindleWishes"), wishes);
        openPreferences([&](PreferencesDialog& dialog) {
            const bool shown = wishes == 829;
            EXPECT_EQ(titles(dialog).last(), shown ? QStringLiteral("Development") : QStringLiteral("Hardware Acceleration"));
            EXPECT_EQ(dialog.developmentPane() != nullptr, shown);
            dialog.setCurrentPane(PreferencesDialog::ePaneDevelopment);
            if (shown) {
                EXPECT_EQ(dialog.m_widgetStack->currentWidget(), dialog.developmentPane());
                EXPECT_EQ(dialog.m_listBox->currentRow(), dialog.m_listBox->count() - 1);
                dialog.show();
                QApplication::processEvents();
                uitest::saveScreenshot(dialog, QStringLiteral("preferences-development"));
            }
            dialog.reject();
        });
    }
}

TEST_F(PreferencesDialogTest, ApplyOkAndCancelSaveThePanes)
{
    const QString zedit = makeRecorder(QStringLiteral("zedit"));
    writeEntry(m_dataHome, QStringLiteral("zedit.desktop"), QStringLiteral("Zed Editor"), zedit);
    QAction* editWith = m_window->tarvelMenuBar()->editMenu()->actions().last();
    ASSERT_EQ(editWith, ExternalEditor::instance().action());

    // Apply saves, Cancel afterwards keeps what was applied.
    openPreferences([&](PreferencesDialog& dialog) {
        EXPECT_TRUE(dialog.keyboardPane()->pageModel()->names().contains(QStringLiteral("Edit with External Editor")));
        ExternalEditorWidget* pane = dialog.externalEditorPane();
        m_runner.fileAnswer = m_dataHome + QStringLiteral("/zedit.desktop");
        pane->btnChoose->click();
        pane->spinDpi->setValue(600);
        dialog.m_applyButton->click();
        EXPECT_EQ(prefs().value(QStringLiteral("ExternalEditor/dpi")).toInt(), 600);
        EXPECT_EQ(editWith->text(), QStringLiteral("Edit with Zed Editor..."));
        pane->spinDpi->setValue(700);
        dialog.setCurrentPane(PreferencesDialog::ePaneKeyboard);
        dialog.m_cancelButton->click();
    });
    EXPECT_EQ(prefs().value(QStringLiteral("ExternalEditor/dpi")).toInt(), 600);
    EXPECT_EQ(prefs().value(QStringLiteral("ExternalEditor/identifier")).toString(), QStringLiteral("zedit.desktop"));
    EXPECT_EQ(prefs().value(QStringLiteral("/Preferences/lastSelectedPrefRow")).toInt(), 6);

    // OK without an edit still saves every pane.
    prefs().remove(QStringLiteral("ExternalEditor"));
    openPreferences([](PreferencesDialog& dialog) {
        dialog.show();
        QApplication::processEvents();
        uitest::saveScreenshot(dialog, QStringLiteral("preferences-dialog"));
        dialog.m_okButton->click();
    });
    EXPECT_EQ(prefs().value(QStringLiteral("ExternalEditor/dpi")).toInt(), 600);
    EXPECT_EQ(prefs().value(QStringLiteral("ExternalEditor/identifier")).toString(), QStringLiteral("zedit.desktop"));
}

TEST_F(PreferencesDialogTest, EditingWithoutAnEditorOffersThePreferencesOnItsPane)
{
    ExternalEditor::instance().setEditor({});
    for (const bool accept : {false, true}) {
        SCOPED_TRACE(accept);
        QStringList seen;
        m_runner.onExec = [&](QDialog& dialog) {
            if (auto* warning = qobject_cast<CWarningDialog*>(&dialog)) {
                seen << QStringLiteral("warning");
                EXPECT_EQ(warning->parentWidget(), m_window.get());
                EXPECT_TRUE(warning->findChild<QLabel*>(QStringLiteral("lblText"))->text().contains(
                    QStringLiteral("The editor is not configured.")));
                EXPECT_TRUE(warning->findChild<QLabel*>(QStringLiteral("lblInfoText"))->text().contains(
                    QStringLiteral("The editor can be configured in the Preferences. Would you like to configure it now?")));
                auto* yes = warning->findChild<QPushButton*>(QStringLiteral("btnAccept"));
                EXPECT_EQ(yes->text(), QStringLiteral("Preferences..."));
                // Nothing lets the user silence it.
                EXPECT_TRUE(warning->findChild<QCheckBox*>(QStringLiteral("chkDontAsk"))->isHidden());
                if (accept) {
                    warning->show();
                    QApplication::processEvents();
                    uitest::saveScreenshot(*warning, QStringLiteral("editor-not-configured"));
                }
                (accept ? yes : warning->findChild<QPushButton*>(QStringLiteral("btnCancel")))->click();
            } else if (auto* preferences = qobject_cast<PreferencesDialog*>(&dialog)) {
                seen << QStringLiteral("preferences");
                EXPECT_EQ(preferences->m_listBox->currentRow(), 11);
                EXPECT_EQ(preferences->m_widgetStack->currentWidget(), preferences->externalEditorPane());
                preferences->reject();
            } else {
                seen << dialog.metaObject()->className();
            }
        };
        ExternalEditor::instance().action()->trigger();
        m_runner.onExec = nullptr;
        EXPECT_EQ(seen, accept ? (QStringList{"warning", "preferences"}) : QStringList{"warning"});
    }
}

} // namespace

TEST_F(PreferencesDialogTest, OkWithoutAnEditSavesEveryPaneInItsOrder)
{
    const QStringList standard = {QStringLiteral("General"),          QStringLiteral("Display"),
                                  QStringLiteral("Color Management"), QStringLiteral("Import & Cache"),
                                  QStringLiteral("Keyboard"),         QStringLiteral("Soft Proofing"),
                                  QStringLiteral("Copy Sets"),        QStringLiteral("Renaming"),
                                  QStringLiteral("Sequences"),        QStringLiteral("Default Settings"),
                                  QStringLiteral("Cropping"),         QStringLiteral("External Editor"),
                                  QStringLiteral("Hardware Acceleration")};
    // One key that each pane writing the preferences store puts there on
    // every save, changed or not.
    const QStringList written = {QStringLiteral("Preferences/General/UserFolder"),
                                 QStringLiteral("Preferences/Display/dateFormat"),
                                 QStringLiteral("Preferences/Display/useSystemProfile"),
                                 QStringLiteral("Preferences/Cache/sizeLimit"),
                                 QStringLiteral("Preferences/Cropping/cropGridSize"),
                                 QStringLiteral("ExternalEditor/dpi"),
                                 QStringLiteral("Preferences/OpenCL/Enabled"),
                                 QStringLiteral("Preferences/Devel/maxCPU")};
    for (const int wishes : {0, 829}) {
        SCOPED_TRACE(wishes);
        prefs().setValue(QStringLiteral("NoQuindleWishes"), wishes);
        QStringList steps;
        openPreferences([&](PreferencesDialog& dialog) {
            // What loading wrote is gone: only the save can put it back.
            prefs().clear();
            testsupport::LogCapture log;
            dialog.m_okButton->click();
            for (const QString& line : log.lines())
                if (line.startsWith(QLatin1String("PreferencesDialog::apply: ")))
                    steps << line.mid(int(qstrlen("PreferencesDialog::apply: ")));
        });
        QStringList expected = standard;
        if (wishes == 829)
            expected << QStringLiteral("Development");
        expected << QStringLiteral("Performance");
        EXPECT_EQ(steps, expected);
        for (const QString& key : written)
            EXPECT_TRUE(prefs().contains(key)) << key.toStdString();
    }
}
