// The controls of loaded tool forms that show and edit an option, and what
// each should show for a list of option values.
#pragma once

#include <QList>
#include <QString>

class OptionList;
class QWidget;

namespace toolstest {

struct BoundControl
{
    QWidget* widget = nullptr;
    QString option; // the object name up to its last "_"
    int id = -1;
    int type = -1;  // OptionTable's value type
};

// The controls below `root` that name a built-in option and whose class
// shows it (sliders, spin boxes, line edits, combo boxes, check boxes and
// checkable group boxes), in tree order.
QList<BoundControl> boundControls(QWidget* root);

// Empty when `control` shows `options`' value of its option as the form
// writes it; otherwise what it shows against what it should.
QString mismatch(const BoundControl& control, const OptionList& options);

// Object names with an underscore that name no option but that the
// program's code looks up.
bool isNamedChild(const QString& objectName);

} // namespace toolstest
