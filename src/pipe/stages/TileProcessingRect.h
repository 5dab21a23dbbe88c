// The neighbouring tiles a stage reads beyond its own tile, keyed by tile
// origin: answers which tile holds a pixel and keeps every tile in use (not
// purgeable) while it exists.
#pragma once

#include "pipe/engine/StackTile.h"
#include "tasks/assets/AssetPtr.h"
#include "tasks/threads/AutoUser.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QSize>

class TileProcessingRect
{
public:
    // Null entries, and assets that are not stack tiles, are skipped; a later
    // tile with the same origin replaces an earlier one.
    TileProcessingRect(QList<AssetPtr<StackTile>>& tiles, QSize tileSize, int pad);
    TileProcessingRect(QList<BaseAssetPtr> const& tiles, QSize tileSize, int pad);
    TileProcessingRect(const TileProcessingRect&) = delete;
    TileProcessingRect& operator=(const TileProcessingRect&) = delete;

    // The tile holding pixel (x, y); null when it is not in the grid. x left
    // of the image maps to the first column, y rounds toward zero.
    AssetPtr<StackTile> tileAtXY(int x, int y) const;

    QSize tileSize() const { return m_tileSize; }
    int pad() const { return m_pad; }
    int count() const { return m_tiles.size(); }

private:
    void enter(StackTile* tile);

    QMap<QPair<int, int>, AssetPtr<StackTile>> m_tiles;
    QSize m_tileSize;
    int m_pad;
    AutoUser m_inUse;
};
