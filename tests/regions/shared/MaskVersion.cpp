#include "MaskVersion.h"

#include "filters/base/RegionImageAssets.h"
#include "image/BImage.h"
#include "image/BImageTileAsset.h"
#include "settings/CShapeRegion.h"
#include "tasks/threads/AutoUser.h"

#include <gtest/gtest.h>

#include <algorithm>


namespace regionstest {

BaseAssetPtr MaskVersion::sourceLocked(CShapeRegion* shape)
{
    BaseAssetPtr& source = m_sources[shape->getCacheID()];
    if (!source)
        source = BaseAssetPtr(new CRegionSourceImgAsset(shape, BaseAssetPtr(), nullptr));
    return source;
}

BaseAssetPtr MaskVersion::regionSourceImgAsset(CShapeRegion* shape)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return sourceLocked(shape);
}

BaseAssetPtr MaskVersion::regionAlphaImgAsset(CShapeRegion* shape)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    BaseAssetPtr& alpha = m_alphas[shape->getCacheID()];
    if (!alpha) {
        const AssetPtr<CRegionSourceImgAsset> source(sourceLocked(shape));
        alpha = BaseAssetPtr(new CRegionAlphaImgAsset(shape, source, BaseAssetPtr(), nullptr));
    }
    return alpha;
}

MaskGrid maskOf(MaskVersion& version, CShapeRegion* shape)
{
    const AssetPtr<CRegionAlphaImgAsset> mask(version.regionAlphaImgAsset(shape));
    MaskGrid grid;
    {
        AutoUser user;
        if (!mask || mask->waitBlock(user) != 0)
            return grid;
    }
    for (BaseTileAsset* tile : mask->tileList()) {
        AutoUser user;
        if (tile->waitBlock(user) != 0)
            return grid;
    }
    grid.width = mask->width;
    grid.height = mask->height;
    grid.samples.resize(size_t(grid.width) * size_t(grid.height));
    // Tile by tile: the grid of a large mask has millions of pixels.
    size_t copied = 0;
    for (BaseTileAsset* base : mask->tileList()) {
        auto* tile = static_cast<BImageTileAsset*>(base);
        const BImage* image = tile->image();
        const int right = std::min(tile->x + tile->width, grid.width);
        const int bottom = std::min(tile->y + tile->height, grid.height);
        for (int y = std::max(tile->y, 0); y < bottom; ++y) {
            const quint8* row = image->rowTable[y - tile->y];
            quint32* out = grid.samples.data() + size_t(y) * size_t(grid.width);
            for (int x = std::max(tile->x, 0); x < right; ++x)
                out[x] = mask->bytesPerChannel == 2 ? reinterpret_cast<const quint16*>(row)[x - tile->x]
                                                    : quint32(row[x - tile->x]) * 257u;
            copied += size_t(std::max(right - std::max(tile->x, 0), 0));
        }
    }
    // The tiles cover the mask once each.
    EXPECT_EQ(copied, grid.samples.size());
    return grid;
}

} // namespace regionstest
