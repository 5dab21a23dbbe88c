// The brightness and contrast settings of the fine-tune step, copied by
// value into undo records and tasks and carried by its signals.
#pragma once

#include <QMetaType>

struct AdjustBrightContrastOptions
{
    int brightness = 0;  // -255 ... 255, in 1/255 of the full range
    int contrast = 0;    // -100 ... 100, percent
};

Q_DECLARE_METATYPE(AdjustBrightContrastOptions)
