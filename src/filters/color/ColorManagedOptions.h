// What the colour stages share about a version's colour management: whether
// its options ask for it, and the linear working profile they convert
// through.
#pragma once

#include "options/FactoryOptionTable.h"
#include "options/OptionList.h"

// The file name of the linear working-space profile.
constexpr const char* kColorStagesLinearProfile = "Zandrel Linear RGB.icc";

// "colormode" 0 switches colour management off; a list without the option
// converts. No list (no base layer) converts nothing.
inline bool colourManagedOptions(OptionList* options)
{
    if (!options)
        return false;
    bool ok = false;
    const int mode = options->getInt(FactoryOption::colormode, 0, ok);
    return !ok || mode != 0;
}
