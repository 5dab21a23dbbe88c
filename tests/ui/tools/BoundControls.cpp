#include "BoundControls.h"

#include "options/OptionList.h"
#include "options/OptionTable.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>

#include <algorithm>
#include <cmath>

namespace toolstest {

namespace {

bool boundClassIs(const QWidget* widget, const char* name)
{
    return qstrcmp(widget->metaObject()->className(), name) == 0;
}

int boundRoundHalfUp(double value)
{
    return int(std::floor(value + 0.5));
}

QString boundDiffers(const QString& shown, const QString& wanted)
{
    return shown == wanted ? QString() : QStringLiteral("shows %1, option %2").arg(shown, wanted);
}

} // namespace

bool isNamedChild(const QString& objectName)
{
    static const QStringList names{"LensCorrection_bis", "ClickBlack_pushbutton", "ClickGrey_pushbutton",
                                   "ClickWhite_pushbutton", "mode_combobox", "histogramType_combo",
                                   "in_edit", "out_edit", "delete_button"};
    return names.contains(objectName);
}

QList<BoundControl> boundControls(QWidget* root)
{
    static const OptionList table(true);
    QList<BoundControl> out;
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        const QString name = widget->objectName();
        const int at = name.lastIndexOf(QLatin1Char('_'));
        if (at < 0 || isNamedChild(name))
            continue;
        const bool shows = boundClassIs(widget, "QSlider") || boundClassIs(widget, "QSpinBox") || boundClassIs(widget, "QLineEdit")
                           || boundClassIs(widget, "QComboBox") || boundClassIs(widget, "QCheckBox")
                           || (boundClassIs(widget, "QGroupBox") && static_cast<QGroupBox*>(widget)->isCheckable());
        if (!shows)
            continue;
        BoundControl control;
        control.widget = widget;
        control.option = name.left(at);
        control.id = table.idFromName(control.option, 0);
        bool ok = false;
        control.type = control.id >= 0 ? table.getType(control.id, 0, ok) : -1;
        if (control.id >= 0 && ok)
            out.append(control);
    }
    return out;
}

QString mismatch(const BoundControl& control, const OptionList& options)
{
    bool ok = false;
    QWidget* w = control.widget;
    switch (control.type) {
    case OptionTable::eInt: {
        const int v = options.getInt(control.id, 0, ok);
        if (auto* slider = qobject_cast<QSlider*>(w))
            return boundDiffers(QString::number(slider->value()),
                           QString::number(std::clamp(v, slider->minimum(), slider->maximum())));
        if (auto* spin = qobject_cast<QSpinBox*>(w))
            return boundDiffers(QString::number(spin->value()), QString::number(std::clamp(v, spin->minimum(), spin->maximum())));
        if (auto* combo = qobject_cast<QComboBox*>(w))
            return boundDiffers(QString::number(combo->currentIndex()), QString::number(std::clamp(v, 0, combo->count() - 1)));
        if (auto* edit = qobject_cast<QLineEdit*>(w))
            return boundDiffers(edit->text(), QString::number(v));
        break;
    }
    case OptionTable::eDouble: {
        const double d = options.getDouble(control.id, 0, ok);
        if (auto* slider = qobject_cast<QSlider*>(w))
            return boundDiffers(QString::number(slider->value()),
                           QString::number(std::clamp(boundRoundHalfUp(d * 100.0), slider->minimum(), slider->maximum())));
        if (auto* edit = qobject_cast<QLineEdit*>(w))
            return boundDiffers(QString::number(edit->text().toDouble(), 'g', 6), QString::number(d, 'g', 6));
        break;
    }
    case OptionTable::eBool: {
        const bool b = options.getBool(control.id, 0, ok);
        if (auto* box = qobject_cast<QCheckBox*>(w))
            return boundDiffers(box->isChecked() ? "on" : "off", b ? "on" : "off");
        if (auto* group = qobject_cast<QGroupBox*>(w))
            return boundDiffers(group->isChecked() ? "on" : "off", b ? "on" : "off");
        break;
    }
    case OptionTable::eString: {
        const QString t = options.getString(control.id, 0, ok).toQString();
        if (auto* combo = qobject_cast<QComboBox*>(w))
            return boundDiffers(combo->isEditable() ? combo->currentText() : combo->itemText(combo->currentIndex()), t);
        if (auto* edit = qobject_cast<QLineEdit*>(w))
            return boundDiffers(edit->text(), t);
        break;
    }
    default:
        break;
    }
    return QString();
}

} // namespace toolstest
