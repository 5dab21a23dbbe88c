#include "MaskVersion.h"

#include "filters/base/RegionImageAssets.h"
#include "image/BImage.h"
#include "image/BImageTileAsset.h"
#include "settings/CShapeRegion.h"
#include "tasks/threads/AutoUser.h"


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
    for (int y = 0; y < grid.height; ++y)
        for (int x = 0; x < grid.width; ++x) {
            BImageTileAsset* tile = mask->tileAt(x, y);
            const quint8* row = tile->image()->rowTable[y - tile->y];
            grid.samples[size_t(y) * size_t(grid.width) + size_t(x)] =
                mask->bytesPerChannel == 2 ? reinterpret_cast<const quint16*>(row)[x - tile->x]
                                           : quint32(row[x - tile->x]) * 257u;
        }
    return grid;
}

} // namespace regionstest
