// The fill light and clarity settings of the fine-tune step, copied by value
// into undo records and tasks and carried by its signals.
#pragma once

#include <QMetaType>

struct AdjustFillLightClarityOptions
{
    int fillLight = 0;  // 0 ... 99 in the panel
    int clarity = 0;    // -127 ... 127
};

Q_DECLARE_METATYPE(AdjustFillLightClarityOptions)
