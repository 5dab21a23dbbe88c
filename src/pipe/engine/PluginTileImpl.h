// The host's side of the plug-in tile interface: answers from the stack
// tile it shows. Made by the tile on first request and owned by it.
#pragma once

#include "plugins/api/PluginTile_0.h"

class StackTile;

class PluginTileImpl : public PluginTile_0
{
public:
    explicit PluginTileImpl(StackTile* tile) : m_tile(tile) {}

    int col() const override;
    int row() const override;
    int x() const override;
    int y() const override;
    int step() const override;
    QSize activeSize() const override;
    PluginImage_0* image() const override;
    PluginImage_0* tmpImage() const override;
    PluginImage_0* originalImage() const override;
    PluginImage_0* alphaImage(int layer) const override;
    bool needsBlending() const override;
    void setNeedsBlending(bool blend) override;

    StackTile* tile() const { return m_tile; }

private:
    StackTile* m_tile;
};
