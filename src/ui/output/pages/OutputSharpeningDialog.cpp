#include "ui/output/pages/OutputSharpeningDialog.h"

#include <QSignalBlocker>

OutputSharpeningDialog::OutputSharpeningDialog(QWidget* parent) : QDialog(parent)
{
    setupUi(this);
}

void OutputSharpeningDialog::setAmount(int value)
{
    amount = value;
    const QSignalBlocker slider(m_amountSlider);
    const QSignalBlocker spin(m_amountSpin);
    m_amountSlider->setValue(value);
    m_amountSpin->setValue(value);
}

void OutputSharpeningDialog::setRadius(float value)
{
    radius = value;
    const QSignalBlocker slider(m_radiusSlider);
    const QSignalBlocker spin(m_radiusSpin);
    // The slider counts tenths; a radius past its ends leaves it there.
    m_radiusSlider->setValue(int(value * 10.0f));
    m_radiusSpin->setValue(double(value));
}

void OutputSharpeningDialog::setThreshold(int value)
{
    threshold = value;
    const QSignalBlocker slider(m_thresholdSlider);
    const QSignalBlocker spin(m_thresholdSpin);
    m_thresholdSlider->setValue(value);
    m_thresholdSpin->setValue(value);
}

void OutputSharpeningDialog::setEnabled(bool on)
{
    enabled = on;
    const QSignalBlocker check(m_enableCheck);
    m_enableCheck->setChecked(on);
}

void OutputSharpeningDialog::on_m_amountSlider_valueChanged(int value)
{
    setAmount(value);
}

void OutputSharpeningDialog::on_m_radiusSlider_valueChanged(int value)
{
    setRadius(float(double(value) / 10.0));
}

void OutputSharpeningDialog::on_m_thresholdSlider_valueChanged(int value)
{
    setThreshold(value);
}

void OutputSharpeningDialog::on_m_amountSpin_valueChanged(int value)
{
    setAmount(value);
}

void OutputSharpeningDialog::on_m_radiusSpin_valueChanged(double value)
{
    setRadius(float(value));
}

void OutputSharpeningDialog::on_m_thresholdSpin_valueChanged(int value)
{
    setThreshold(value);
}

void OutputSharpeningDialog::on_m_enableCheck_toggled(bool on)
{
    enabled = on;
}
