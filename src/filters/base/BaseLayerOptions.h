// The options of a version's base layer (layer 0), which the stages read
// their adjustments from; null when the settings have no base layer.
#pragma once

#include "options/OptionList.h"
#include "settings/ProcessingSettings.h"
#include "settings/SettingsLayer.h"

inline OptionList* baseLayerOptions(ProcessingSettings const& settings)
{
    SettingsLayer* base = settings.layerByID(0);
    return base ? base->options : nullptr;
}
