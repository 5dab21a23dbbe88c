// A tile whose pixels are a BImage, created on first use and dropped when
// the "BImageTile" allocator purges the tile. While the image exists the tile
// holds a reference on its owner, so a tiled image stays alive as long as any
// of its tiles keeps pixels.
#pragma once

#include "image/BaseTileAsset.h"

class BImageTileAsset : public BaseTileAsset
{
public:
    using BaseTileAsset::BaseTileAsset;
    ~BImageTileAsset() override;

    void dequeued() override;
    void purge() override;

    // The tile's visible area from a plain 16-bit image: `rect` gives only
    // the sampled size; sampling starts at the image's pixel (0, 0).
    bool scale(BImage* source, QRect& rect, BInterpMethod method) override;
    // The tile's image (with the pad when withPad) from the owner's source
    // tiled image by nearest-neighbour sampling of `sourceRect` (rows on the
    // x axis, columns on the y axis). A 1:1 rectangle over a source tile at
    // the same position is a copy of that tile.
    bool scale(QRect& sourceRect, BInterpMethod method, bool withPad) override;

    // The tile's image, created on first use with at least 256 x 256 visible
    // pixels so every tile buffer maps onto the same pool class; null when
    // there is no memory.
    BImage* image();

    // Assets whose dependency on this tile is removed after each run.
    void addDependentAsset(const BaseAssetPtr& asset);

private:
    BImage* m_tileImage = nullptr;
    BaseAssetPtr m_ownerRef;
    QList<BaseAssetPtr> m_dependents;
};
