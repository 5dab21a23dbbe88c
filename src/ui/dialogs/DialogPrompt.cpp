#include "ui/dialogs/DialogPrompt.h"

#include "ui/dialogs/CheckForUpdatesDialog.h"
#include "ui/base/MainWindowLink.h"
#include "ui/base/ModalRunner.h"

#include <QMainWindow>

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

UserPrompt::FileAnswer DialogPrompt::abortRetryIgnore(const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore,
                    MainWindowLink::window());
    box.setDefaultButton(QMessageBox::Retry);
    ModalRunner::current().exec(box);
    // A box closed without a button counts as its escape button, Abort.
    switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Retry:
        return Retry;
    case QMessageBox::Ignore:
        return Ignore;
    default:
        return Abort;
    }
}

QString DialogPrompt::chooseFolder(const QString& title, const QString& start)
{
    return ModalRunner::current().chooseFolder(MainWindowLink::window(), title, start);
}
