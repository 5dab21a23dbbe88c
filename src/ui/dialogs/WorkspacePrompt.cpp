#include "ui/dialogs/WorkspacePrompt.h"

#include "ui/dialogs/CWarningDialog.h"
#include "ui/base/ModalRunner.h"
#include "ui/dialogs/NewSettingsLocationDialog.h"

bool WorkspacePrompt::chooseFolders(QString& userFolder, QString& catalogFolder)
{
    NewSettingsLocationDialog dialog;
    dialog.m_settingsEdit->setText(userFolder);
    dialog.m_catalogEdit->setText(catalogFolder);
    if (ModalRunner::current().exec(dialog) != QDialog::Accepted)
        return false;
    userFolder = dialog.m_settingsEdit->text();
    catalogFolder = dialog.m_catalogEdit->text();
    return true;
}

// Question texts are plain text and may carry names from outside (a file, a
// plug-in, a folder): escaped whole, they never become markup or links.
bool WorkspacePrompt::question(const Question& question)
{
    CWarningDialog dialog(CWarningDialog::escaped(question.text), question.warningKey, nullptr,
                          CWarningDialog::escaped(question.infoText), question.acceptLabel, question.cancelLabel);
    if (!question.title.isEmpty())
        dialog.setWindowTitle(question.title);
    dialog.setIgnoreWarning(question.suppressible);
    return dialog.runWarning();
}

void WorkspacePrompt::notice(const Question& notice)
{
    CWarningDialog dialog(CWarningDialog::escaped(notice.text), notice.warningKey, nullptr,
                          CWarningDialog::escaped(notice.infoText));
    if (!notice.title.isEmpty())
        dialog.setWindowTitle(notice.title);
    dialog.setIgnoreWarning(notice.suppressible);
    dialog.runInform();
}
