// A tiled image whose tiles are BImage tiles computed from the tiles of its
// source image by nearest-neighbour resampling. Tiles that nobody else holds
// are released first when the last outside reference goes, and with them the
// references they hold back on the image, which then goes too.
#pragma once

#include "image/BaseTiledImageAsset.h"

class BImageTileAsset;

class BTiledImageAsset : public BaseTiledImageAsset
{
public:
    using BaseTiledImageAsset::BaseTiledImageAsset;

    void singleRefChild(Asset* child) override;
    void effectiveZeroRefs() override;

    // Builds the tile grid, dropping the old tiles.
    bool newImage(int width, int height, int channels, int bytesPerChannel, bool planar, int tileSize,
                  int pad) override;
    // Needs a valid source.
    bool allocate() override;
    TMReturnStatus runTile(BaseTileAsset* const& tile) override;
    bool associateTile(BaseTileAsset* const& tile) override;

    // A new BImageTileAsset, or null when it cannot be made.
    virtual BaseTileAsset* newTile(BaseTiledImageAsset* owner, Allocator* allocator, int x, int y, int width,
                                   int height, int channels, int bytesPerChannel, bool planar, int pad) const;
    // A tile's image was purged.
    virtual void tilePurged();

    // The first sample of pixel (x, y) (column, row), clamped into the image,
    // with the distances to the next pixel, channel and row counted in the
    // tile's own samples (bytes or 16-bit words). The tile's image is created
    // if needed. Where no tile exists: a fixed pixel reading (0xFF00, 0, 0)
    // as 16-bit samples, with channelStep 1.
    void* getPixel(int x, int y, int& pixelStep, int& channelStep, int& rowStep);
    // The tile holding pixel (x, y), clamped into the image; null where none.
    BImageTileAsset* tileAt(int x, int y);

    // The fixed pixel getPixel returns where no tile exists.
    static const quint16* fallbackPixel();
};
