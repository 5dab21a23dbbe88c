// The high-pass sharpening settings of the fine-tune step: the blur's
// standard deviation in pixels, the layer's strength in percent and the
// blend mode as an index (0 overlay, 1 hard light, 2 soft light). A plain
// value copied into tasks, undo records and signals.
#pragma once

#include <QMetaType>

struct HighPassOptions
{
    double radius = 10.0;
    int strength = 70;
    int modeIndex = 1;
};

Q_DECLARE_METATYPE(HighPassOptions)
