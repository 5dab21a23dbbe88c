#include "../UiTestSupport.h"

#include "ui/dialogs/NewSettingsLocationDialog.h"
#include "ui/dialogs/WorkspacePrompt.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace {

using uitest::UiFixture;

class FolderDialogTest : public UiFixture
{
};

TEST_F(FolderDialogTest, BrowseButtonsReplaceTheFieldOnlyWhenAFolderIsPicked)
{
    NewSettingsLocationDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Choose Folder Locations"));
    EXPECT_TRUE(dialog.m_settingsEdit->text().isEmpty());
    // The proposed folders do not exist yet: each chooser opens at the
    // nearest folder that does.
    ASSERT_TRUE(QDir().mkpath(m_dir.filePath(QStringLiteral("ann/.local"))));
    ASSERT_TRUE(QDir().mkpath(m_dir.filePath(QStringLiteral("ann/Pictures"))));
    const QString proposed = m_dir.filePath(QStringLiteral("ann/.local/share/Zandrel 2"));
    dialog.m_settingsEdit->setText(proposed);
    dialog.m_catalogEdit->setText(m_dir.filePath(QStringLiteral("ann/Pictures")));

    m_runner.folderAnswer.clear();
    dialog.m_settingsBrowse->click();
    EXPECT_EQ(m_runner.folderCaption, QStringLiteral("Choose Zandrel 2 settings location"));
    EXPECT_EQ(m_runner.folderStart, m_dir.filePath(QStringLiteral("ann/.local")));
    EXPECT_EQ(dialog.m_settingsEdit->text(), proposed) << "cancelled";

    m_runner.folderAnswer = QStringLiteral("/data/zandrel");
    dialog.m_settingsBrowse->click();
    EXPECT_EQ(dialog.m_settingsEdit->text(), QStringLiteral("/data/zandrel"));
    m_runner.folderAnswer = QStringLiteral("/data/catalogs");
    dialog.m_catalogBrowse->click();
    EXPECT_EQ(m_runner.folderCaption, QStringLiteral("Choose default catalog location"));
    EXPECT_EQ(m_runner.folderStart, m_dir.filePath(QStringLiteral("ann/Pictures")));
    EXPECT_EQ(dialog.m_catalogEdit->text(), QStringLiteral("/data/catalogs"));
}

TEST_F(FolderDialogTest, CloseBoxRejectsAndOkAccepts)
{
    ModalRunner::install(nullptr); // the real modal loop
    NewSettingsLocationDialog dialog;
    QTimer::singleShot(0, &dialog, [&dialog] { dialog.close(); });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    QTimer::singleShot(0, &dialog, [&dialog] { dialog.buttonBox->button(QDialogButtonBox::Ok)->click(); });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    ModalRunner::install(&m_runner);
}

TEST_F(FolderDialogTest, PromptAsksForFoldersWithTheDialog)
{
    WorkspacePrompt prompt;
    m_runner.onExec = [](QDialog& shown) {
        auto& dialog = dynamic_cast<NewSettingsLocationDialog&>(shown);
        EXPECT_EQ(dialog.m_settingsEdit->text(), QStringLiteral("/home/ann/.local/share/Zandrel 2"));
        dialog.m_catalogEdit->setText(QStringLiteral("/srv/photos"));
        uitest::saveScreenshot(dialog, QStringLiteral("folder-dialog"));
        dialog.buttonBox->button(QDialogButtonBox::Ok)->click();
    };
    QString user = QStringLiteral("/home/ann/.local/share/Zandrel 2");
    QString catalog = QStringLiteral("/home/ann/Pictures");
    EXPECT_TRUE(prompt.chooseFolders(user, catalog));
    EXPECT_EQ(user, QStringLiteral("/home/ann/.local/share/Zandrel 2"));
    EXPECT_EQ(catalog, QStringLiteral("/srv/photos"));

    m_runner.onExec = [](QDialog& shown) {
        dynamic_cast<NewSettingsLocationDialog&>(shown).m_catalogEdit->setText(QStringLiteral("/elsewhere"));
        shown.close();
    };
    EXPECT_FALSE(prompt.chooseFolders(user, catalog));
    EXPECT_EQ(catalog, QStringLiteral("/srv/photos")) << "a cancelled choice changes nothing";
}

TEST_F(FolderDialogTest, PromptPutsLabelledQuestionsAsWarningDialogs)
{
    WorkspacePrompt prompt;
    UserPrompt::Question question;
    question.title = QStringLiteral("Import");
    question.text = QStringLiteral("Resume the import of <a href=\"file:///etc\">x</a>?");
    question.infoText = QStringLiteral("The program quit during the import.");
    question.acceptLabel = QStringLiteral("Resume");
    question.warningKey = QStringLiteral("crash.continueImport");
    question.suppressible = false;
    QString heading;
    bool boxShown = true;
    QString accept;
    m_runner.onExec = [&](QDialog& dialog) {
        heading = dialog.findChild<QLabel*>(QStringLiteral("lblText"))->text();
        boxShown = dialog.findChild<QCheckBox*>(QStringLiteral("chkDontAsk"))->isVisible();
        accept = dialog.findChild<QPushButton*>(QStringLiteral("btnAccept"))->text();
        dialog.findChild<QCheckBox*>(QStringLiteral("chkDontAsk"))->setChecked(true);
        dialog.findChild<QPushButton*>(QStringLiteral("btnAccept"))->click();
    };
    EXPECT_TRUE(prompt.question(question));
    EXPECT_FALSE(boxShown);
    EXPECT_EQ(accept, QStringLiteral("Resume"));
    EXPECT_FALSE(heading.contains(QStringLiteral("<a "))) << "plain question text never becomes markup";
    EXPECT_FALSE(prefs().contains(QStringLiteral("WarningDialog/crash.continueImport/ShowWarning")));

    question.suppressible = true;
    question.warningKey = QStringLiteral("plugin.install.replace");
    EXPECT_TRUE(prompt.question(question));
    EXPECT_TRUE(boxShown);
    const int shown = m_runner.execs;
    m_runner.onExec = [](QDialog& dialog) { dialog.close(); };
    EXPECT_TRUE(prompt.question(question)) << "a stored answer is honoured";
    EXPECT_EQ(m_runner.execs, shown);

    UserPrompt::install(&prompt);
    question.warningKey = QStringLiteral("plugin.install.upgrade");
    EXPECT_FALSE(UserPrompt::askQuestion(question)) << "closed counts as cancel";
    UserPrompt::install(nullptr);
    EXPECT_FALSE(UserPrompt::askQuestion(question)) << "headless: no";
}

} // namespace
