// One tile of a tiled image asset: an asset that computes the pixels of its
// part of the tiled image on demand (its owner's runTile does the work) and
// knows the tiles of the source image under it. Positions are in pixels of
// the tiled image.
#pragma once

#include "tasks/assets/Asset.h"

#include <QList>
#include <QRect>

#include <atomic>

class BImage;
class BaseTiledImageAsset;

// How tiles resample their source; only nearest-neighbour sampling exists.
enum BInterpMethod { BNearest = 0 };

class BaseTileAsset : public Asset
{
public:
    BaseTileAsset(BaseTiledImageAsset* owner, Allocator* allocator, int x, int y, int width, int height,
                  int channels, int bytesPerChannel, bool planar, int pad);
    ~BaseTileAsset() override;

    // Runs the owner's runTile for this tile.
    TMReturnStatus run() override;
    bool valid() override { return tileValid.load(); }
    // "<owner's caption> (tile @ x, y)".
    QString caption() override;

    // Fill the tile from a plain image, or from the owner's source image;
    // nothing in this class.
    virtual bool scale(BImage* source, QRect& rect, BInterpMethod method);
    virtual bool scale(QRect& sourceRect, BInterpMethod method, bool withPad);

    // Replace the source tiles; each holds one reference.
    void setSrcTileAsset(BaseTileAsset* const& tile);
    void setSrcTileAsset(const QList<BaseTileAsset*>& tiles);
    QList<BaseTileAsset*> sourceTileList();

    const int x;
    const int y;
    const int width;
    const int height;
    const int numChannels;
    const int bytesPerChannel;
    const bool planar;
    const int pad;
    const int paddedWidth;
    const int paddedHeight;
    BaseTiledImageAsset* const owner;
    std::atomic<bool> tileValid{false};

protected:
    // Guarded by the asset lock.
    QList<BaseTileAsset*> m_sourceTiles;
};
