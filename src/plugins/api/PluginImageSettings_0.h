// The plug-in view of a version's develop settings: plug-ins read the layers'
// option lists through it and never see the host's settings themselves.
// Layers are addressed by position (0 is the base layer at the bottom).
//
// This is a binary interface shared with plug-in libraries: the order of the
// virtual operations and their signatures must not change.
#pragma once

#include "plugins/api/PluginOptionList_0.h"

class PluginImageSettings_0
{
public:
    virtual ~PluginImageSettings_0() {}

    // The number of layers.
    virtual int count() const = 0;
    // The option list of the layer at that position; null when no layer has
    // that position or the layer has no option list.
    virtual PluginOptionList_0* options(int position) const = 0;
    // The position of the current layer; -1 when there is none.
    virtual int currentLayer() const = 0;
};
