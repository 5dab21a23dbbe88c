#include "ui/dialogs/PerfectlyClearConfigDialog.h"

#include "core/state/Globals.h"

#include <QPushButton>

namespace {
const QString kGroup = QStringLiteral("/Dialogs/PerfectlyClearConfig");
}

PerfectlyClearConfigDialog::PerfectlyClearConfigDialog(QWidget* parent, const char* name, bool modal,
                                                       Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    setModal(modal);
    setupUi(this);

    if (globals) {
        QSettings& s = globals->settings;
        s.beginGroup(kGroup);
        // The controls clamp stored numbers to their ranges.
        tint_checkbox->setChecked(s.value(QStringLiteral("tinton"), false).toBool());
        tint_comboBox->setCurrentIndex(s.value(QStringLiteral("tinttype"), 2).toInt());
        tintscale_doubleSpinBox->setValue(s.value(QStringLiteral("tintscale"), 1.0).toDouble());
        vibrancy_checkBox->setChecked(s.value(QStringLiteral("vibrancy"), true).toBool());
        vibrancy_spinBox->setValue(s.value(QStringLiteral("vibrancyval"), 5).toInt());
        autostr_checkBox->setChecked(s.value(QStringLiteral("autostr"), true).toBool());
        strength_combo->setCurrentIndex(s.value(QStringLiteral("aggressiveness"), 1).toInt());
        autostrceil_spinBox->setValue(s.value(QStringLiteral("autostrceil"), 65).toInt());
        contrast_checkBox->setChecked(s.value(QStringLiteral("contrast"), true).toBool());
        contrast_doubleSpinBox->setValue(s.value(QStringLiteral("contrastdeg"), 0.95).toDouble());
        sharpen_checkBox->setChecked(s.value(QStringLiteral("sharpen"), false).toBool());
        blackenhance_spinBox->setValue(s.value(QStringLiteral("blackenhance"), 12).toInt());
        s.endGroup();
    }
    connect(buttonBox->button(QDialogButtonBox::Reset), &QPushButton::clicked, this,
            &PerfectlyClearConfigDialog::reset);
}

void PerfectlyClearConfigDialog::reset()
{
    tint_checkbox->setChecked(false);
    tint_comboBox->setCurrentIndex(0);
    tintscale_doubleSpinBox->setValue(1.0);
    vibrancy_checkBox->setChecked(true);
    vibrancy_spinBox->setValue(5);
    autostr_checkBox->setChecked(true);
    strength_combo->setCurrentIndex(1);
    autostrceil_spinBox->setValue(65);
    contrast_checkBox->setChecked(true);
    contrast_doubleSpinBox->setValue(0.95);
    sharpen_checkBox->setChecked(false);
    blackenhance_spinBox->setValue(12);
}

void PerfectlyClearConfigDialog::on_buttonBox_accepted()
{
    PerfectlyClearVariables& v = variables;
    v.tintOn = tint_checkbox->isChecked();
    v.tintType = tint_comboBox->currentIndex();
    v.tintScale = float(tintscale_doubleSpinBox->value());
    v.vibrancyOn = vibrancy_checkBox->isChecked();
    v.vibrancyLevel = vibrancy_spinBox->value();
    v.autoStrengthOn = autostr_checkBox->isChecked();
    v.autoStrengthTarget = strength_combo->currentIndex();
    v.autoStrengthCeiling = autostrceil_spinBox->value();
    v.contrastOn = contrast_checkBox->isChecked();
    v.contrastDegree = float(contrast_doubleSpinBox->value());
    v.sharpenOn = sharpen_checkBox->isChecked();
    v.blackEnhance = blackenhance_spinBox->value();

    if (!globals)
        return;
    QSettings& s = globals->settings;
    s.beginGroup(kGroup);
    // The single-precision values, widened again, are what is stored.
    s.setValue(QStringLiteral("tinton"), v.tintOn);
    s.setValue(QStringLiteral("tinttype"), v.tintType);
    s.setValue(QStringLiteral("tintscale"), double(v.tintScale));
    s.setValue(QStringLiteral("aggressiveness"), v.autoStrengthTarget);
    s.setValue(QStringLiteral("autostrceil"), v.autoStrengthCeiling);
    s.setValue(QStringLiteral("autostr"), v.autoStrengthOn);
    s.setValue(QStringLiteral("contrast"), v.contrastOn);
    s.setValue(QStringLiteral("contrastdeg"), double(v.contrastDegree));
    s.setValue(QStringLiteral("sharpen"), v.sharpenOn);
    s.setValue(QStringLiteral("vibrancy"), v.vibrancyOn);
    s.setValue(QStringLiteral("vibrancyval"), v.vibrancyLevel);
    s.setValue(QStringLiteral("blackenhance"), v.blackEnhance);
    s.endGroup();
}
