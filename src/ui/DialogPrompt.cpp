#include "ui/DialogPrompt.h"

#include "ui/CheckForUpdatesDialog.h"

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
    const int button = QMessageBox::critical(QApplication::activeWindow(), title, text,
                                             QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore,
                                             QMessageBox::Retry);
    if (button == QMessageBox::Abort)
        return Abort;
    if (button == QMessageBox::Ignore)
        return Ignore;
    return Retry;
}
