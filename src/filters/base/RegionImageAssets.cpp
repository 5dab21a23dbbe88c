#include "filters/base/RegionImageAssets.h"

#include "filters/base/RegionBlurAssets.h"
#include "filters/base/RegionTaskSupport.h"
#include "image/BImage.h"
#include "image/BImageTileAsset.h"
#include "settings/CShapeRegion.h"
#include "tasks/assets/Allocator.h"
#include "tasks/memory/MemoryManager.h"

#include <QDebug>
#include <QImage>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

using namespace regiontask;

namespace {

constexpr int kTileEdge = 256;

Allocator* regionTileAllocator(Allocator* fallback)
{
    Allocator* allocator = MemoryManager::instance()->getAllocatorByName(QStringLiteral("RegionImageTile"));
    return allocator ? allocator : fallback;
}

// Rounded to the nearest pixel, halves up.
int roundedSize(qreal value)
{
    return int(std::floor(value + 0.5));
}

bool cacheStateDiffers(const CShapeRegion* a, const CShapeRegion* b)
{
    if (!a || !b)
        return a != b;
    return a->getCacheID() != b->getCacheID() || a->getCacheString() != b->getCacheString();
}

// The eight mask samples (0 or 255, first pixel in the high bit) of each
// byte of a 1-bit raster.
struct MonoBytes
{
    MonoBytes()
    {
        for (int v = 0; v < 256; ++v)
            for (int bit = 0; bit < 8; ++bit)
                eight[v][bit] = (v & (0x80 >> bit)) ? 255 : 0;
    }
    quint8 eight[256][8];
};

const MonoBytes& monoBytes()
{
    static const MonoBytes table;
    return table;
}

// One tile of the hard mask from the shape's raster. Parts of the tile the
// raster does not cover, and rasters of a format the mask does not read,
// give 0.
void fillSourceTile(const QImage& raster, BaseTileAsset* tile, BImage* image)
{
    const bool mono = raster.format() == QImage::Format_Mono;
    const bool indexed = raster.format() == QImage::Format_Indexed8;
    for (int row = 0; row < tile->height; ++row) {
        quint8* out = image->rowTable[row];
        const int y = tile->y + row;
        if ((!mono && !indexed) || y >= raster.height()) {
            std::memset(out, 0, size_t(tile->width));
            continue;
        }
        const uchar* in = raster.constScanLine(y);
        const int covered = std::clamp(raster.width() - tile->x, 0, tile->width);
        if (mono) {
            // Single pixels up to a byte boundary, then whole bytes of
            // eight, then the pixels left.
            auto pixel = [&](int i) {
                const int x = tile->x + i;
                out[i] = (in[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
            };
            int i = 0;
            for (; i < covered && ((tile->x + i) & 7); ++i)
                pixel(i);
            for (; i + 8 <= covered; i += 8)
                std::memcpy(out + i, monoBytes().eight[in[(tile->x + i) >> 3]], 8);
            for (; i < covered; ++i)
                pixel(i);
        } else {
            std::memcpy(out, in + tile->x, size_t(covered));
        }
        std::memset(out + covered, 0, size_t(tile->width - covered));
    }
}

// A tile of a region image: ready once its image is, which fills every
// tile in one run; a tile still empty then is a fault of that run.
TMReturnStatus runRegionTile(Asset* image, BaseTileAsset* tile, const char* failure)
{
    AutoUser user;
    user.add(tile);
    if (const int error = inputError(tile))
        return finish(tile, error);
    pinAndWait(user, image);
    if (tile->tileValid.load()) {
        tile->allocator()->touchAsset(tile);
        return finish(tile, 0);
    }
    qDebug("%s", failure);
    return finish(tile, 1);
}

} // namespace

// ---------------------------------------------------------------------------

CRegionSourceImgAsset::CRegionSourceImgAsset(CShapeRegion const* region, BaseAssetPtr const& parent,
                                             Allocator* allocator)
    : BTiledImageAsset(parent, allocator), m_shape(region ? region->createMipShape(0) : nullptr)
{
    m_tileAllocator = regionTileAllocator(m_tileAllocator);
}

CRegionSourceImgAsset::~CRegionSourceImgAsset()
{
    m_pinnedTiles.clear();
}

void CRegionSourceImgAsset::updateRegion(CShapeRegion const* region)
{
    if (!region)
        return;
    QMutexLocker locker(&m_mutex);
    if (!m_shape) {
        m_shape.reset(region->createMipShape(0));
        m_done.store(false);
        return;
    }
    if (cacheStateDiffers(region, m_shape.get()))
        m_done.store(false);
    m_shape->update(*region);
    m_shape->boundingRect();
}

CShapeRegion* CRegionSourceImgAsset::shape() const
{
    return m_shape.get();
}

bool CRegionSourceImgAsset::valid()
{
    return m_done.load();
}

bool CRegionSourceImgAsset::allocate()
{
    if (!m_shape)
        return false;
    const QRectF bounds = m_shape->boundingRect();
    const int w = roundedSize(bounds.width());
    const int h = roundedSize(bounds.height());
    if (w == width && h == height && bytesPerChannel == 1 && !tileList().isEmpty())
        return true;
    newImage(w, h, 1, 1, true, kTileEdge, 0);
    return true;
}

TMReturnStatus CRegionSourceImgAsset::run()
{
    std::unique_ptr<QImage> raster;
    {
        QMutexLocker locker(&m_mutex);
        if (m_shape)
            raster.reset(m_shape->createSourceAlphaImg());
    }
    if (!raster || raster->isNull()) {
        qDebug("CRegionSourceImgAsset::run() - Error creating source QImage.");
        return finish(this, 1);
    }
    allocate();
    const QList<BaseTileAsset*> tiles = tileList();
    {
        QMutexLocker locker(&m_mutex);
        m_pinnedTiles.clear();
        for (BaseTileAsset* tile : tiles)
            if (tile)
                m_pinnedTiles.add(tile);
    }
    for (BaseTileAsset* tile : tiles) {
        BImage* image = tile ? static_cast<BImageTileAsset*>(tile)->image() : nullptr;
        if (!image) {
            qDebug("CRegionSourceImgAsset::run() - no memory for a tile");
            return finish(this, 1);
        }
        fillSourceTile(*raster, tile, image);
        tile->tileValid.store(true);
    }
    m_done.store(true);
    allocator()->touchAsset(this);
    return finish(this, 0);
}

TMReturnStatus CRegionSourceImgAsset::runTile(BaseTileAsset* const& tile)
{
    return runRegionTile(this, tile,
                         "CRegionSourceImgAsset::runTile() - We validated our image but we're still not valid! The "
                         "sky is falling!");
}

void CRegionSourceImgAsset::tilePurged()
{
    m_done.store(false);
}

int CRegionSourceImgAsset::removeUse()
{
    const int left = BTiledImageAsset::removeUse();
    if (left == 0)
        releasePinnedTiles();
    return left;
}

void CRegionSourceImgAsset::purge()
{
    releasePinnedTiles();
    BTiledImageAsset::purge();
}

void CRegionSourceImgAsset::releasePinnedTiles()
{
    QMutexLocker locker(&m_mutex);
    m_pinnedTiles.clear();
}

// ---------------------------------------------------------------------------

CRegionAlphaImgAsset::CRegionAlphaImgAsset(CShapeRegion const* region, AssetPtr<CRegionSourceImgAsset> const& source,
                                           BaseAssetPtr const& parent, Allocator* allocator)
    : BTiledImageAsset(parent, allocator), m_shape(region ? region->createMipShape(0) : nullptr), m_source(source)
{
    m_tileAllocator = regionTileAllocator(m_tileAllocator);
    if (source)
        setSourceImage(ImageAssetPtr(source));
    m_16Bit.store(m_shape && m_shape->getFeatherRadius() > k8BitFeatherLimit);
}

CRegionAlphaImgAsset::~CRegionAlphaImgAsset()
{
    dropPasses();
    m_pinnedInputs.clear();
    m_pinnedTiles.clear();
}

void CRegionAlphaImgAsset::updateRegion(CShapeRegion const* region)
{
    if (!region)
        return;
    QMutexLocker locker(&m_mutex);
    if (!m_shape || cacheStateDiffers(region, m_shape.get())) {
        m_done.store(false);
        m_phase.store(0);
        if (m_source)
            m_source->updateRegion(region);
    }
    if (!m_shape)
        m_shape.reset(region->createMipShape(0));
    else
        m_shape->update(*region);
    m_shape->boundingRect();
    m_16Bit.store(m_shape->getFeatherRadius() > k8BitFeatherLimit);
}

AssetPtr<CRegionSourceImgAsset> CRegionAlphaImgAsset::sourceImage()
{
    return m_source;
}

CShapeRegion* CRegionAlphaImgAsset::shape() const
{
    return m_shape.get();
}

bool CRegionAlphaImgAsset::is16Bit() const
{
    return m_16Bit.load();
}

bool CRegionAlphaImgAsset::valid()
{
    return m_source && m_done.load();
}

bool CRegionAlphaImgAsset::allocate()
{
    if (!m_source)
        return false;
    const int w = m_source->width;
    const int h = m_source->height;
    const int bytes = m_16Bit.load() ? 2 : 1;
    const QRect rect(0, 0, w, h);
    if (rect == m_imageRect && bytes == bytesPerChannel)
        return true;
    m_imageRect = rect;
    newImage(w, h, 1, bytes, true, kTileEdge, 0);
    return true;
}

bool CRegionAlphaImgAsset::associateTile(BaseTileAsset* const&)
{
    return true;
}

void CRegionAlphaImgAsset::dropPasses()
{
    for (const AssetPtr<CBlurRowAsset>& pass : m_rowPasses)
        pass->removeDependent(this);
    for (const AssetPtr<CBlurColAsset>& pass : m_colPasses)
        pass->removeDependent(this);
    m_rowPasses.clear();
    m_colPasses.clear();
}

TMReturnStatus CRegionAlphaImgAsset::run()
{
    const AssetPtr<CRegionSourceImgAsset> source = m_source;
    if (!source) {
        qDebug("CRegionAlphaImgAsset::run() - no src image");
        return finish(this, 1);
    }
    if (const int error = inputError(this)) {
        m_pinnedInputs.clear();
        return finish(this, error);
    }
    {
        QMutexLocker locker(&m_mutex);
        if (source->shape() && m_shape && source->shape()->getCacheString() != m_shape->getCacheString())
            source->updateRegion(m_shape.get());
    }
    if (!m_pinnedInputs.contains(this))
        m_pinnedInputs.add(this);
    pinAndWait(m_pinnedInputs, source.get());

    switch (m_phase.load()) {
    case 0: {
        allocate();
        dropPasses();
        for (BaseTileAsset* tile : source->tileList())
            if (tile && !m_pinnedInputs.contains(tile))
                m_pinnedInputs.add(tile);
        {
            QMutexLocker locker(&m_mutex);
            m_pinnedTiles.clear();
            for (BaseTileAsset* tile : tileList())
                if (tile)
                    m_pinnedTiles.add(tile);
        }
        const AssetPtr<CRegionAlphaImgAsset> self(this);
        Allocator* passes = Asset::s_allocator;
        for (int band = 0; band * tileHeight < height; ++band)
            m_rowPasses.append(AssetPtr<CBlurRowAsset>(new CBlurRowAsset(band, self, passes)));
        for (int band = 0; band * tileWidth < width; ++band)
            m_colPasses.append(AssetPtr<CBlurColAsset>(new CBlurColAsset(band, self, passes)));
        for (const AssetPtr<CBlurRowAsset>& pass : m_rowPasses) {
            pass->addDependent(this, -1);
            pass->waitRedispatch()->unlock();
        }
        m_phase.store(1);
    }
        [[fallthrough]];
    case 1:
        for (const AssetPtr<CBlurRowAsset>& pass : m_rowPasses)
            waitFor(pass.get());
        for (const AssetPtr<CBlurColAsset>& pass : m_colPasses) {
            pass->addDependent(this, -1);
            pass->waitRedispatch()->unlock();
        }
        m_phase.store(2);
        [[fallthrough]];
    case 2: {
        for (const AssetPtr<CBlurRowAsset>& pass : m_rowPasses)
            waitFor(pass.get());
        for (const AssetPtr<CBlurColAsset>& pass : m_colPasses)
            waitFor(pass.get());
        int low = INT_MAX;
        int high = INT_MIN;
        for (const AssetPtr<CBlurColAsset>& pass : m_colPasses) {
            low = std::min(low, pass->minimum());
            high = std::max(high, pass->maximum());
        }
        const int top = int(double(high) * 0.95);
        for (const AssetPtr<CBlurColAsset>& pass : m_colPasses) {
            pass->scaleToRange(low, top);
            pass->waitRedispatch()->unlock();
        }
        m_phase.store(3);
    }
        [[fallthrough]];
    case 3:
        for (const AssetPtr<CBlurColAsset>& pass : m_colPasses)
            waitFor(pass.get());
        m_phase.store(4);
        [[fallthrough]];
    case 4:
        for (BaseTileAsset* tile : tileList())
            if (tile)
                tile->tileValid.store(true);
        dropPasses();
        m_done.store(true);
        m_phase.store(5);
        m_pinnedInputs.clear();
        allocator()->touchAsset(this);
        return finish(this, 0);
    default:
        allocator()->touchAsset(this);
        return finish(this, 0);
    }
}

TMReturnStatus CRegionAlphaImgAsset::runTile(BaseTileAsset* const& tile)
{
    return runRegionTile(this, tile,
                         "CRegionAlphaImgAsset::runTile() - We validated our image but we're still not valid! The "
                         "sky is falling!");
}

void CRegionAlphaImgAsset::tilePurged()
{
    m_done.store(false);
    m_phase.store(0);
}

int CRegionAlphaImgAsset::removeUse()
{
    const int left = BTiledImageAsset::removeUse();
    if (left == 0)
        releasePinnedTiles();
    return left;
}

void CRegionAlphaImgAsset::purge()
{
    releasePinnedTiles();
    BTiledImageAsset::purge();
}

void CRegionAlphaImgAsset::releasePinnedTiles()
{
    QMutexLocker locker(&m_mutex);
    m_pinnedTiles.clear();
}
