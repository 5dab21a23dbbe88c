// An image held as a grid of tile assets, derived from a source tiled image:
// each tile knows the source tiles under it, waits for them and resamples
// their pixels, so a chain of tiled images computes only the tiles someone
// asks for.
//
// Rectangles exchanged with tiled images (sourceRect, tilesIn, tile areas)
// are transposed on purpose: the rows lie on the QRect's x axis and the
// columns on its y axis (left() is the top row, top() the left column).
#pragma once

#include "tasks/assets/Asset.h"
#include "tasks/assets/AssetPtr.h"

#include <QList>
#include <QRect>
#include <QVector>

#include <atomic>
#include <memory>
#include <vector>

class BaseTileAsset;
class BaseTiledImageAsset;

using ImageAssetPtr = AssetPtr<BaseTiledImageAsset>;

class BaseTiledImageAsset : public Asset
{
public:
    // The allocators of tiled images ("BTiledImage") and of their tiles
    // ("BImageTile"), set when the memory manager creates them.
    static Allocator* s_allocator;
    static Allocator* s_tileAllocator;

    // `allocator` null: s_allocator (the memory manager is created if needed).
    BaseTiledImageAsset(const BaseAssetPtr& parent, Allocator* allocator);
    ~BaseTiledImageAsset() override;

    // Stores the format; only BTiledImageAsset builds tiles.
    virtual bool newImage(int width, int height, int channels, int bytesPerChannel, bool planar, int tileSize,
                          int pad);
    // Lays the image out: without a size, the source's size and the whole
    // source; then 3 channels of 16 bits, planar, 256-pixel tiles, pad 4.
    virtual bool allocate();
    // A source that is not a tiled image counts as none.
    virtual bool setSourceImage(const BaseAssetPtr& source);
    // False for a null source.
    virtual bool setSourceImage(const ImageAssetPtr& source);
    // Only while no tiles exist.
    virtual bool setSize(int width, int height);
    virtual void setTileSize(int width, int height);
    virtual TMReturnStatus runTile(BaseTileAsset* const& tile);
    virtual bool associateTile(BaseTileAsset* const& tile);

    // The tiles whose cells meet `rect` (transposed), row by row.
    QList<BaseTileAsset*> tilesIn(const QRect& rect);
    // The area of the source this image shows, transposed.
    void setSourceRect(const QRect& rect);
    QRect sourceRect();
    ImageAssetPtr sourceImage();
    QList<BaseTileAsset*> tileList();
    QVector<int> tileRows();

    int width = 0;
    int height = 0;
    int numChannels = 0;
    int bytesPerChannel = 0;
    bool planar = false;
    int tileWidth = 256;
    int tileHeight = 256;
    int pad = 0;

protected:
    // Guarded by the asset lock unless noted.
    QRect m_sourceRect;
    std::atomic<bool> m_done{false};
    std::unique_ptr<ImageAssetPtr> m_sourceImage;
    QList<BaseTileAsset*> m_tiles;
    // Entries are reset, never erased, while a release pass runs, so passes
    // that nest through tile deletion see a stable list.
    std::vector<std::unique_ptr<ChildAssetPtr<BaseTileAsset>>> m_childTiles;
    QVector<int> m_tileRowStart;
    std::atomic<int> m_settledChildRefs{-1};
    Allocator* m_tileAllocator;
};
