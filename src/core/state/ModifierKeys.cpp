#include "core/state/ModifierKeys.h"

#include <QGuiApplication>

namespace {

bool modifierHeld(Qt::KeyboardModifier modifier)
{
    // queryKeyboardModifiers needs the platform integration of a GUI
    // application; a plain QCoreApplication has none.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    return QGuiApplication::queryKeyboardModifiers().testFlag(modifier);
}

} // namespace

bool shiftKeyPressed()
{
    return modifierHeld(Qt::ShiftModifier);
}

bool altKeyPressed()
{
    return modifierHeld(Qt::AltModifier);
}

bool controlKeyPressed()
{
    return modifierHeld(Qt::ControlModifier);
}
