#include "ui/DialogPrompt.h"

#include "ui/CheckForUpdatesDialog.h"
#include "ui/ModalRunner.h"

#include <QApplication>
#include <QMessageBox>

void DialogPrompt::inform(Severity severity, const QString& title, const QString& text)
{
    if (severity == Critical)
        QMessageBox::critical(nullptr, title, text, QMessageBox::Ok);
    else
        QMessageBox::information(nullptr, title, text, QMessageBox::Ok);
}

bool DialogPrompt::confirm(const QString& title, const QString& text)
{
    return QMessageBox::question(nullptr, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        == QMessageBox::Yes;
}

UpdateDisplay* DialogPrompt::newUpdateDisplay()
{
    return new CheckForUpdatesDialog(nullptr, nullptr, false, {});
}

UserPrompt::ProblemAnswer DialogPrompt::abortRetryIgnore(const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Critical, title, text,
                    QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore, QApplication::activeWindow());
    box.setDefaultButton(QMessageBox::Retry);
    ModalRunner::current().exec(box);
    const QMessageBox::StandardButton button = box.standardButton(box.clickedButton());
    if (button == QMessageBox::Abort)
        return Abort;
    if (button == QMessageBox::Ignore)
        return Ignore;
    return Retry;
}
