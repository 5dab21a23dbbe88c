// The tiles a filter run reads beyond its own tile, looked up by column,
// row, step and pyramid level. Built over the run's prerequisite list and
// dropped when the run ends; one worker uses it, so it takes no lock.
#pragma once

#include "pipe/engine/StackTile.h"
#include "tasks/assets/AssetPtr.h"

#include <QList>
#include <QMap>
#include <QRect>

class BImage;

class TileMapper
{
public:
    // Maps every stack tile of the list; other entries are skipped and a
    // later tile with the same key replaces an earlier one.
    TileMapper(const QList<BaseAssetPtr>& assets, int mip);
    TileMapper(const QList<AssetPtr<StackTile>>& tiles, int mip);

    // The key of a tile: column in bits 24-31, row in 16-23, mip level in
    // 12-15, step in 0-11.
    static quint32 key(int col, int row, int step, int mip);

    // A tile that is not mapped throws BError "Old tile list" (type 1032):
    // the list belongs to an older layout of the stack. mip -1: the default.
    AssetPtr<StackTile> tileAt(int col, int row, int step, int mip = -1) const;
    // Also throws for a mapped tile without an image.
    BImage* imageAt(int col, int row, int step, int mip = -1) const;
    // Pixel lookups divide by the tile width of the mapped tiles' stack.
    AssetPtr<StackTile> tileAtXY(int x, int y, int step, int mip = -1) const;
    BImage* imageAtXY(int x, int y, int step, int mip = -1) const;
    // Not offered while a filter runs: logs and yields nothing.
    QList<AssetPtr<StackTile>> tilesIn(const QRect& rect, int step, int mip) const;

    int count() const { return mappedTiles.size(); }

private:
    void enter(StackTile* tile);
    QPoint tilePosition(int x, int y) const;

    QMap<quint32, AssetPtr<StackTile>> mappedTiles;
    int defaultMip;
    int m_tileWidth = 256;
    int m_tileHeight = 256;
};
