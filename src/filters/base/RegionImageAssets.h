// The two full-resolution images of a drawn region's mask, kept by the
// version per distinct shape and shared by every tile and render:
// - the source image: the hard mask, one 8-bit channel, 255 inside, 0 outside,
//   exactly as the shape rasterises itself;
// - the alpha image: the feathered mask, 8-bit (16-bit when the feather
//   radius exceeds 100), blurred from the source image in bands of 256 rows,
//   then 256 columns, and stretched so the inside reaches full scale.
// Pixel (0, 0) is where the shape draws its raster: the path's bounds moved
// left and up by 1.5 x the feather radius. Inversion and opacity are the
// sampling side's business.
#pragma once

#include "image/BTiledImageAsset.h"
#include "tasks/threads/AutoUser.h"

#include <QList>
#include <QMutex>
#include <QRect>

#include <atomic>
#include <memory>

class CBlurColAsset;
class CBlurRowAsset;
class CShapeRegion;

class CRegionSourceImgAsset : public BTiledImageAsset
{
public:
    // Keeps a full-resolution copy of the region; tiles come from the
    // "RegionImageTile" allocator.
    CRegionSourceImgAsset(CShapeRegion const* region, BaseAssetPtr const& parent, Allocator* allocator);
    ~CRegionSourceImgAsset() override;

    // Takes the region's state; a changed shape makes the image invalid.
    virtual void updateRegion(CShapeRegion const* region);
    virtual CShapeRegion* shape() const;

    TMReturnStatus run() override;
    int removeUse() override;
    bool valid() override;
    void purge() override;
    // The shape's bounding size, halves rounded up; tiles stay when it is
    // unchanged.
    bool allocate() override;
    TMReturnStatus runTile(BaseTileAsset* const& tile) override;
    void tilePurged() override;

private:
    void releasePinnedTiles();

    std::unique_ptr<CShapeRegion> m_shape;
    QMutex m_mutex;
    AutoUser m_pinnedTiles;
};

class CRegionAlphaImgAsset : public BTiledImageAsset
{
public:
    // Feather radii above this get 16-bit samples.
    static constexpr int k8BitFeatherLimit = 100;

    CRegionAlphaImgAsset(CShapeRegion const* region, AssetPtr<CRegionSourceImgAsset> const& source,
                         BaseAssetPtr const& parent, Allocator* allocator);
    ~CRegionAlphaImgAsset() override;

    virtual void updateRegion(CShapeRegion const* region);
    virtual AssetPtr<CRegionSourceImgAsset> sourceImage();
    virtual CShapeRegion* shape() const;
    virtual bool is16Bit() const;

    // Resumable: each run goes on at the stored phase.
    TMReturnStatus run() override;
    int removeUse() override;
    bool valid() override;
    void purge() override;
    // The source image's size; tiles stay while size and sample size do.
    bool allocate() override;
    TMReturnStatus runTile(BaseTileAsset* const& tile) override;
    // Alpha tiles have no source tiles.
    bool associateTile(BaseTileAsset* const& tile) override;
    void tilePurged() override;

    int phase() const { return m_phase.load(); }

private:
    void releasePinnedTiles();
    void dropPasses();

    std::unique_ptr<CShapeRegion> m_shape;
    AssetPtr<CRegionSourceImgAsset> m_source;
    QList<AssetPtr<CBlurRowAsset>> m_rowPasses;
    QList<AssetPtr<CBlurColAsset>> m_colPasses;
    std::atomic<int> m_phase{0};
    QMutex m_mutex;
    std::atomic<bool> m_16Bit{false};
    AutoUser m_pinnedTiles;
    AutoUser m_pinnedInputs;
    QRect m_imageRect;
};
