#include "ui/widgets/dialogs/PresetSaveDialog.h"

#include "ui/widgets/dialogs/PresetSaveDialogForm.h"

PresetSaveDialog::PresetSaveDialog(QWidget* parent)
    : QDialog(parent, Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint), m_ui(new Ui_PresetSaveDialog)
{
    m_ui->setupUi(this);
}

PresetSaveDialog::~PresetSaveDialog()
{
    delete m_ui;
}

QString PresetSaveDialog::presetName() const
{
    return m_ui->presetNameTextEdit->text();
}
