// The plug-in view of one tile of a render: its place in the tile grid, the
// step it belongs to and its images. Implemented by the host.
//
// This is a binary interface shared with plug-in libraries: the order of the
// virtual operations and their signatures must not change.
#pragma once

#include "plugins/api/PluginDependency.h"
#include "plugins/api/PluginImage_0.h"

#include <QSize>

class PluginTile_0 : public PluginDependency
{
public:
    ~PluginTile_0() override {}

    virtual int col() const = 0;
    virtual int row() const = 0;
    // The tile's top-left pixel in the image of its step.
    virtual int x() const = 0;
    virtual int y() const = 0;
    virtual int step() const = 0;
    // The part of the tile that lies inside the image.
    virtual QSize activeSize() const = 0;
    virtual PluginImage_0* image() const = 0;
    virtual PluginImage_0* tmpImage() const = 0;
    virtual PluginImage_0* originalImage() const = 0;
    virtual PluginImage_0* alphaImage(int layer) const = 0;
    virtual bool needsBlending() const = 0;
    virtual void setNeedsBlending(bool blend) = 0;
};
