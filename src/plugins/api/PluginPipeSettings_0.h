// The plug-in view of a render's pipe settings: geometry, the tiles of the
// render and plug-in data. A mip of -1 means the render's own level; in
// tileAt, tileAtXY and tilesIn a step of -1 means the pipe's last step.
//
// This is a binary interface shared with plug-in libraries: the order of the
// virtual operations and their signatures must not change.
#pragma once

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTransform>

class PluginData_0;
class PluginDependency;
class PluginTile_0;

class PluginPipeSettings_0
{
public:
    virtual ~PluginPipeSettings_0() {}

    // 0 JPEG, 1 TIFF, 2 RAW, 3 other (and every pipe with extra settings).
    virtual int fileType() const = 0;
    virtual int mip() const = 0;
    // The image size and transform the version's tile stack keeps for a step.
    virtual QSize const& size(int step, int mip = -1) const = 0;
    virtual QTransform const& transform(int step, int mip = -1) const = 0;
    // The active size of a tile, its pad, and the tile with its pad.
    virtual QSize tileSize() const = 0;
    virtual int tilePad() const = 0;
    virtual int paddedWidth() const = 0;
    virtual int paddedHeight() const = 0;
    virtual PluginData_0* dependency(QString const& name) const = 0;
    virtual PluginTile_0* tileAt(int col, int row, int step, int mip = -1) const = 0;
    virtual PluginTile_0* tileAtXY(int x, int y, int step, int mip = -1) const = 0;
    virtual QList<PluginDependency*> tilesIn(QRect const& rect, int step, int mip = -1) const = 0;
    virtual bool crop() const = 0;
    virtual QString versionName() const = 0;
};
