#include "ui/NewSettingsLocationDialog.h"

#include "ui/ModalRunner.h"

namespace {

void browseInto(QWidget* parent, QLineEdit* edit, const QString& caption)
{
    const QString folder = ModalRunner::current().chooseFolder(parent, caption, edit->text());
    if (!folder.isEmpty())
        edit->setText(folder);
}

} // namespace

NewSettingsLocationDialog::NewSettingsLocationDialog(QWidget* parent) : QDialog(parent)
{
    setupUi(this);
}

void NewSettingsLocationDialog::on_m_settingsBrowse_clicked()
{
    browseInto(this, m_settingsEdit, tr("Choose Zandrel 2 settings location"));
}

void NewSettingsLocationDialog::on_m_catalogBrowse_clicked()
{
    browseInto(this, m_catalogEdit, tr("Choose default catalog location"));
}
