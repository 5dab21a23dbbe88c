// Plug-in data of the built-in plug-in: the EXIF field list of the version's
// master, read with the ids the hub's exifIdForName gives.
//
// This is a binary interface shared with plug-in libraries: the order of the
// virtual operations and their signatures must not change.
#pragma once

#include "plugins/api/PluginData_0.h"

class PluginOptionList_0;

class ExifData : public PluginData_0
{
public:
    ~ExifData() override {}

    // Null until the EXIF is read, and for a master without EXIF.
    virtual PluginOptionList_0 const* exif() const = 0;
};
