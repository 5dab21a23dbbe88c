// The unsharp mask a file or gallery output applies to its rendered images:
// amount, radius, threshold and whether it is applied. The dialog holds the
// four values only; its owner fills it from the output, opens it and reads
// the values back, putting them back itself when the dialog is cancelled.
#pragma once

#include "ui_OutputSharpeningDialog.h"

#include <QDialog>

class OutputSharpeningDialog : public QDialog, public Ui::OutputSharpeningDialog
{
    Q_OBJECT
public:
    explicit OutputSharpeningDialog(QWidget* parent);

    void setAmount(int value);
    void setRadius(float value);
    void setThreshold(int value);
    // The sharpening switch (not the widget's enabled state).
    void setEnabled(bool on);

    float radius = 0.8f;
    int threshold = 0;
    int amount = 100;
    bool enabled = false;

private slots:
    void on_m_amountSlider_valueChanged(int value);
    void on_m_radiusSlider_valueChanged(int value);
    void on_m_thresholdSlider_valueChanged(int value);
    void on_m_amountSpin_valueChanged(int value);
    void on_m_radiusSpin_valueChanged(double value);
    void on_m_thresholdSpin_valueChanged(int value);
    void on_m_enableCheck_toggled(bool on);
};
