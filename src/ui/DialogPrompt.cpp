#include "ui/DialogPrompt.h"

#include "ui/CheckForUpdatesDialog.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QVBoxLayout>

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

bool DialogPrompt::chooseFolders(QString& userFolder, QString& catalogFolder)
{
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("NewSettingsLocationDialog"));
    dialog.setWindowTitle(QCoreApplication::translate("QObject", "Zandrel 2"));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(
        QCoreApplication::translate("QObject", "Choose where Zandrel keeps its settings and where new catalogs go."),
        &dialog));
    auto* form = new QFormLayout;
    auto* settingsEdit = new QLineEdit(userFolder, &dialog);
    settingsEdit->setObjectName(QStringLiteral("m_settingsEdit"));
    auto* catalogEdit = new QLineEdit(catalogFolder, &dialog);
    catalogEdit->setObjectName(QStringLiteral("m_catalogEdit"));
    form->addRow(QCoreApplication::translate("QObject", "Settings folder:"), settingsEdit);
    form->addRow(QCoreApplication::translate("QObject", "Catalog folder:"), catalogEdit);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog.resize(560, dialog.sizeHint().height());
    if (dialog.exec() != QDialog::Accepted)
        return false;
    userFolder = settingsEdit->text();
    catalogFolder = catalogEdit->text();
    return true;
}

UpdateDisplay* DialogPrompt::newUpdateDisplay()
{
    return new CheckForUpdatesDialog(nullptr, nullptr, false, {});
}
