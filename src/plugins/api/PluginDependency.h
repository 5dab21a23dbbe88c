// What a plug-in names as a prerequisite: a tile (PluginTile_0) or plug-in
// data (PluginData_0). The host tells them apart by their dynamic type.
//
// This is a binary interface shared with plug-in libraries: the order of the
// virtual operations and their signatures must not change.
#pragma once

class PluginDependency
{
public:
    virtual ~PluginDependency() {}
};
