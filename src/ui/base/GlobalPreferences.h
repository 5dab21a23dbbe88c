// The program's preferences and its small-interface choice, for widgets that
// also work before the state object exists (then there are none).
#pragma once

#include "core/state/Globals.h"

#include <QSettings>

inline QSettings* globalPreferences()
{
    return globals ? &globals->settings : nullptr;
}

inline bool smallUIChosen()
{
    return globals && globals->smallUI;
}
