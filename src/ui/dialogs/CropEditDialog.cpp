#include "ui/dialogs/CropEditDialog.h"

CropEditDialog::CropEditDialog(QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    setupUi(this);
    if (name)
        setObjectName(QLatin1String(name));
    setModal(modal);
    connect(m_nameEdit, &QLineEdit::textChanged, this, &CropEditDialog::nameEdited);
}

void CropEditDialog::cropSettings(CropSettings* preset)
{
    if (preset)
        m_preset = *preset;
    connect(m_OKButton, &QPushButton::clicked, this, &CropEditDialog::OKClicked);
    connect(m_cancelButton, &QPushButton::clicked, this, &CropEditDialog::cancelClicked);
    connect(m_aspectRadio, &QRadioButton::toggled, this, &CropEditDialog::aspectPixelsToggled);
    m_nameEdit->setText(m_preset.name);
    // The decimals first, so that an aspect of 1.5 is not shown rounded.
    (m_preset.aspect ? m_aspectRadio : m_pixelsRadio)->setChecked(true);
    aspectPixelsToggled();
    m_widthSpinBox->setValue(m_preset.width);
    m_heightSpinBox->setValue(m_preset.height);
    nameEdited();
}

void CropEditDialog::aspectPixelsToggled()
{
    const int decimals = m_aspectRadio->isChecked() ? 2 : 0;
    m_widthSpinBox->setDecimals(decimals);
    m_heightSpinBox->setDecimals(decimals);
}

void CropEditDialog::nameEdited()
{
    // An empty name is made from the size; any other must keep the line.
    const QString name = m_nameEdit->text();
    m_OKButton->setEnabled(name.isEmpty() || CropSettings::nameAllowed(name));
}

void CropEditDialog::OKClicked()
{
    m_preset.name = m_nameEdit->text();
    m_preset.width = m_widthSpinBox->value();
    m_preset.height = m_heightSpinBox->value();
    m_preset.aspect = m_aspectRadio->isChecked();
    m_preset.pixels = m_preset.aspect ? 0 : 1;
    if (m_preset.name.isEmpty()) {
        m_preset.name = m_preset.aspect
                            ? QStringLiteral("%1 : %2").arg(m_preset.width, 0, 'g', 6).arg(m_preset.height, 0, 'g', 6)
                            : QStringLiteral("%1x%2").arg(int(m_preset.width)).arg(int(m_preset.height));
    }
    accept();
}

void CropEditDialog::cancelClicked()
{
    reject();
}
