#include "ExternalEditorFixture.h"

#include "ui/base/ZandrelStyle.h"
#include "ui/frame/ExternalEditor.h"
#include "ui/preferences/ExternalEditorWidget.h"
#include "ui/preferences/GeneralPreferencesWidget.h"
#include "ui/preferences/PreferencesDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>

namespace {

class GeneralPreferencesWidgetTest : public uitest::ExternalEditorFixture
{
protected:
    void SetUp() override
    {
        ExternalEditorFixture::SetUp();
        // A global state whose restart is recorded with what was stored by then.
        Globals::Hooks hooks;
        hooks.startDetached = [this](const QString&, const QStringList& arguments) {
            m_restarts << arguments.join(QLatin1Char(' ')) + QStringLiteral(" dpi=") +
                              prefs().value(QStringLiteral("ExternalEditor/dpi")).toString() +
                              QStringLiteral(" row=") +
                              prefs().value(QStringLiteral("/Preferences/lastSelectedPrefRow")).toString();
            return true;
        };
        globals = nullptr;
        m_globals = std::make_unique<Globals>(hooks);
        globals = m_globals.get();
        globals->adopt(globals->style, ZandrelStyle::Style::makePlatformStyle());
        globals->language = 0;
        globals->userHome = m_dir.filePath(QStringLiteral("user"));
        globals->dbHome = m_dir.filePath(QStringLiteral("catalogs"));
        m_before = ExternalEditor::instance().settings();
    }
    void TearDown() override
    {
        ExternalEditor::instance().setSettings(m_before);
        ExternalEditorFixture::TearDown();
    }
    // Answers the language warning with `restart`, keeping its texts.
    void answerLanguageWarning(bool restart)
    {
        m_runner.onExec = [this, restart](QDialog& dialog) {
            auto* heading = dialog.findChild<QLabel*>(QStringLiteral("lblText"));
            auto* info = dialog.findChild<QLabel*>(QStringLiteral("lblInfoText"));
            auto* accept = dialog.findChild<QPushButton*>(QStringLiteral("btnAccept"));
            auto* other = dialog.findChild<QPushButton*>(QStringLiteral("btnCancel"));
            auto* silence = dialog.findChild<QCheckBox*>(QStringLiteral("chkDontAsk"));
            if (!heading || !info || !accept || !other || !silence) {
                ADD_FAILURE() << "not the warning dialog";
                dialog.reject();
                return;
            }
            m_warnings << heading->text() + QLatin1Char('|') + info->text() + QLatin1Char('|') + accept->text() +
                              QLatin1Char('|') + other->text();
            EXPECT_TRUE(silence->isHidden());
            if (m_warnings.size() == 1) {
                dialog.show();
                QApplication::processEvents();
                uitest::saveScreenshot(dialog, QStringLiteral("preferences-language-warning"));
            }
            (restart ? other : accept)->click();
        };
    }

    QStringList m_restarts;
    QStringList m_warnings;
    ExternalEditor::EditorSettings m_before;
};

TEST_F(GeneralPreferencesWidgetTest, ValuesLoadAndSaveThroughTheGlobalState)
{
    globals->clickSize = 7;
    globals->allowHover = true;
    globals->hoverTime = 1500;
    globals->doAllowCatalogXMPCreation = false;
    globals->doCheckForUpdatesOnStartup = false;
    GeneralPreferencesWidget page(nullptr);
    page.loadSettings();
    EXPECT_EQ(page.m_clickCombo->currentText(), QStringLiteral("Small"));
    EXPECT_TRUE(page.m_allowHover->isChecked());
    EXPECT_DOUBLE_EQ(page.m_hovertime->value(), 1.5);
    EXPECT_FALSE(page.m_bDoAllowCatalogXMPCreation->isChecked());
    EXPECT_FALSE(page.m_bDoCheckForUpdatesOnStartup->isChecked());
    EXPECT_EQ(page.m_userFolder_edit->text(), QDir::toNativeSeparators(m_dir.filePath(QStringLiteral("user"))));
    EXPECT_EQ(page.m_languageCombo->currentText(), QStringLiteral("English"));

    prefs().remove(QStringLiteral("/Preferences/General/Language"));
    page.m_hovertime->setValue(0.5);
    page.m_catalogFolder_edit->setText(QStringLiteral("/typed/as is"));
    page.saveSettings();
    EXPECT_EQ(prefs().value(QStringLiteral("/Preferences/General/clicktoolsize")).toInt(), 2);
    EXPECT_EQ(prefs().value(QStringLiteral("/Preferences/General/hovertime")).toInt(), 500);
    EXPECT_EQ(globals->hoverTime, 500);
    EXPECT_TRUE(prefs().value(QStringLiteral("/Preferences/General/allowHover")).toBool());
    EXPECT_FALSE(prefs().value(QStringLiteral("/Preferences/General/DoAllowCatalogXMPCreation"), true).toBool());
    EXPECT_FALSE(prefs().value(QStringLiteral("/Preferences/General/DoCheckForUpdatesOnStartup"), true).toBool());
    EXPECT_EQ(prefs().value(QStringLiteral("/Preferences/General/CatalogFolder")).toString(),
              QStringLiteral("/typed/as is"));
    EXPECT_EQ(globals->dbHome.toQString(), m_dir.filePath(QStringLiteral("catalogs"))) << "in use until a restart";
    // An unchanged language asks nothing and stores nothing.
    EXPECT_EQ(m_runner.execs, 0);
    EXPECT_FALSE(prefs().contains(QStringLiteral("/Preferences/General/Language")));
    // The spin box caps the delay at ten seconds.
    page.m_hovertime->setValue(25.0);
    page.saveSettings();
    EXPECT_EQ(globals->hoverTime, 10000);

    // Pickers: a cancel keeps the text, a choice gives its absolute path.
    const QString before = page.m_userFolder_edit->text();
    m_runner.folderAnswer.clear();
    page.userFolder_button->click();
    EXPECT_EQ(page.m_userFolder_edit->text(), before);
    EXPECT_EQ(m_runner.folderStart, before);
    m_runner.folderAnswer = m_dir.filePath(QStringLiteral("elsewhere"));
    page.catalogFolder_button->click();
    EXPECT_EQ(page.m_catalogFolder_edit->text(), m_dir.filePath(QStringLiteral("elsewhere")));
    EXPECT_EQ(m_runner.folderCaption, QStringLiteral("Choose a default location for Zandrel 2 Catalogs"));
}

TEST_F(GeneralPreferencesWidgetTest, CancelLanguageChangeKeepsTheOldLanguage)
{
    GeneralPreferencesWidget page(nullptr);
    page.loadSettings();
    page.m_languageCombo->setCurrentIndex(2);
    answerLanguageWarning(false);
    page.saveSettings();
    EXPECT_EQ(m_warnings, (QStringList{"Language Changed|Please restart the application to apply the language "
                                       "changes.|Cancel Language Change|Restart Now"}));
    EXPECT_EQ(globals->language, 0);
    EXPECT_EQ(prefs().value(QStringLiteral("/Preferences/General/Language")).toInt(), 0);
    EXPECT_EQ(page.m_languageCombo->currentIndex(), 0);
    EXPECT_FALSE(page.restartRequested());
    EXPECT_TRUE(m_restarts.isEmpty());
}

TEST_F(GeneralPreferencesWidgetTest, RestartNowWaitsForEveryPaneToSave)
{
    for (const bool viaOk : {false, true}) {
        SCOPED_TRACE(viaOk ? "OK" : "Apply");
        m_restarts.clear();
        m_warnings.clear();
        globals->language = 0;
        prefs().setValue(QStringLiteral("/Preferences/lastSelectedPrefRow"), 0);
        PreferencesDialog dialog(nullptr);
        dialog.generalPane()->m_languageCombo->setCurrentIndex(3);
        dialog.externalEditorPane()->spinDpi->setValue(viaOk ? 444 : 333);
        dialog.setCurrentPane(PreferencesDialog::ePaneExternalEditor);
        answerLanguageWarning(true);
        (viaOk ? dialog.m_okButton : dialog.m_applyButton)->click();
        EXPECT_EQ(m_warnings.size(), 1);
        EXPECT_EQ(globals->language, 3);
        const QString row = QString::number(dialog.rowOf(PreferencesDialog::ePaneExternalEditor));
        EXPECT_EQ(m_restarts, QStringList(viaOk ? QStringLiteral("-restart dpi=444 row=") + row
                                                : QStringLiteral("-restart dpi=333 row=0")));
    }
}

TEST_F(GeneralPreferencesWidgetTest, TheResetsActAtOnceAndSurviveCancel)
{
    prefs().setValue(QStringLiteral("WarningDialog/LanguageChanged/ShowWarning"), false);
    prefs().setValue(QStringLiteral("WarningDialog/Other/ShowWarning"), false);
    prefs().setValue(QStringLiteral("DefaultFiles/batches.xml"), QStringLiteral("digest"));
    prefs().setValue(QStringLiteral("Kept/value"), 1);
    PreferencesDialog dialog(nullptr);
    dialog.generalPane()->resetWarningBtn->click();
    dialog.generalPane()->resetDefaultFilesButton->click();
    dialog.m_cancelButton->click();
    EXPECT_TRUE(prefs().childGroups().contains(QStringLiteral("Kept")));
    EXPECT_FALSE(prefs().childGroups().contains(QStringLiteral("WarningDialog")));
    EXPECT_FALSE(prefs().childGroups().contains(QStringLiteral("DefaultFiles")));

    dialog.setCurrentPane(PreferencesDialog::ePaneGeneral);
    dialog.show();
    QApplication::processEvents();
    uitest::saveScreenshot(dialog, QStringLiteral("preferences-general"));
}

} // namespace
