#include "image/BImageTileAsset.h"

#include "image/BImage.h"
#include "image/BTiledImageAsset.h"
#include "tasks/assets/Allocator.h"
#include "tasks/threads/AutoUser.h"

#include <QDebug>

#include <algorithm>
#include <new>

BImageTileAsset::~BImageTileAsset()
{
    BaseAssetPtr ownerRef;
    QList<BaseAssetPtr> dependents;
    {
        QMutexLocker locker(assetLock());
        delete m_tileImage;
        m_tileImage = nullptr;
        ownerRef = std::move(m_ownerRef);
        dependents.swap(m_dependents);
    }
}

void BImageTileAsset::addDependentAsset(const BaseAssetPtr& asset)
{
    QMutexLocker locker(assetLock());
    m_dependents.append(asset);
}

void BImageTileAsset::dequeued()
{
    QList<BaseAssetPtr> dependents;
    {
        QMutexLocker locker(assetLock());
        dependents.swap(m_dependents);
        for (const BaseAssetPtr& asset : qAsConst(dependents))
            asset->removeDependent(this);
    }
    dependents.clear();
    BaseTileAsset::dequeued();
}

void BImageTileAsset::purge()
{
    BaseAssetPtr ownerRef;
    {
        QMutexLocker locker(assetLock());
        delete m_tileImage;
        m_tileImage = nullptr;
        tileValid.store(false);
        ownerRef = std::move(m_ownerRef);
    }
    if (auto* tiled = dynamic_cast<BTiledImageAsset*>(owner))
        tiled->tilePurged();
    // The owner may go with the last reference, after the tile's lock is
    // released.
}

BImage* BImageTileAsset::image()
{
    AutoUser self;
    BaseAssetPtr unused;
    QMutexLocker locker(assetLock());
    if (m_tileImage)
        return m_tileImage;
    self.add(this);
    m_ownerRef = BaseAssetPtr(owner);
    try {
        m_tileImage = new BImage(1, std::max(width, 256), std::max(height, 256), numChannels, bytesPerChannel, planar, pad);
    } catch (const std::bad_alloc&) {
        qDebug("BImageTileAsset::image(): no memory for the tile at %d, %d", x, y);
        unused = std::move(m_ownerRef);
        return nullptr;
    }
    allocator()->purgedChanged(this, false);
    return m_tileImage;
}

bool BImageTileAsset::scale(BImage* source, QRect& rect, BInterpMethod method)
{
    if (!source || !source->rowTable)
        return false;
    if (method != BNearest)
        return true;
    BImage* destination = image();
    if (!destination || destination->bytesPerChannel != 2 || source->bytesPerChannel != 2
        || source->numChannels < numChannels) {
        qDebug("BImageTileAsset::scale(): needs 16-bit images");
        return false;
    }
    const float vScale = float(rect.right() + 1 - rect.left()) / float(height);
    const float hScale = float(rect.bottom() + 1 - rect.top()) / float(width);
    const qint64 sourcePlane = source->stripeImages.first()->planeBytes / 2;
    const qint64 destinationPlane = destination->planeBytes / 2;
    for (int k = 0; k < numChannels; ++k) {
        for (int i = 0; i < height; ++i) {
            const int r = std::clamp(int(float(i) * vScale), 0, source->height - 1);
            const auto* in = reinterpret_cast<const quint16*>(source->rowTable[r]) + k * sourcePlane;
            auto* out = reinterpret_cast<quint16*>(destination->rowTable[i]) + k * destinationPlane;
            for (int j = 0; j < width; ++j) {
                const int c = std::clamp(int(float(j) * hScale), 0, source->width - 1);
                out[qint64(j) * destination->nextPixel16] = in[qint64(c) * source->nextPixel16];
            }
        }
    }
    return true;
}

bool BImageTileAsset::scale(QRect& sourceRect, BInterpMethod method, bool withPad)
{
    const QList<BaseTileAsset*> sources = sourceTileList();
    if (sources.isEmpty())
        return false;
    const AssetPtr<BTiledImageAsset> source(BaseAssetPtr(sources.first()->owner));
    if (!source)
        return false;
    const int rowsOut = withPad ? height + 2 * pad : height;
    const int columnsOut = withPad ? width + 2 * pad : width;
    const float vScale = float(sourceRect.right() + 1 - sourceRect.left()) / float(rowsOut);
    const float hScale = float(sourceRect.bottom() + 1 - sourceRect.top()) / float(columnsOut);

    BImage* destination = image();
    if (!destination)
        return false;
    if (vScale == 1.0f && hScale == 1.0f) {
        // The source tile whose padded area is exactly the sampled one.
        const int sourceX = sourceRect.top() + (withPad ? pad : 0);
        const int sourceY = sourceRect.left() + (withPad ? pad : 0);
        for (BaseTileAsset* tile : sources) {
            auto* same = dynamic_cast<BImageTileAsset*>(tile);
            if (same && same->x == sourceX && same->y == sourceY && same->width == width && same->height == height
                && same->pad == pad) {
                AutoUser user;
                user.add(same);
                BImage* sameImage = same->image();
                if (sameImage && destination->copy(sameImage))
                    return true;
            }
        }
    }
    if (method != BNearest) {
        qDebug("Unsupported scaling method");
        return false;
    }
    if (destination->bytesPerChannel != 2 || destination->numChannels < 3 || source->numChannels < 3) {
        qDebug("BImageTileAsset::scale(): needs 16-bit tiles with three channels");
        return false;
    }

    const bool bytes = source->bytesPerChannel == 1;
    const int firstOut = withPad ? -pad : 0;
    const qint64 rowWords = destination->rowBytes / 2;
    const qint64 plane = destination->planeBytes / 2;
    const int step = destination->nextPixel16;
    // Every source tile read is held, so none is purged under the reads.
    AutoUser held;
    BImageTileAsset* last = nullptr;
    for (int i = 0; i < rowsOut; ++i) {
        const int r = int(float(sourceRect.left()) + float(i) * vScale);
        if (r < 0 || r >= source->height)
            continue;
        quint16* out = destination->origin16 + qint64(firstOut + i) * rowWords + qint64(firstOut) * step;
        for (int j = 0; j < columnsOut; ++j) {
            const int c = int(float(sourceRect.top()) + float(j) * hScale);
            if (c < 0 || c >= source->width)
                continue;
            BImageTileAsset* tile = source->tileAt(c, r);
            if (tile && tile != last && !held.contains(tile))
                held.add(tile);
            last = tile;
            int pixelStep = 0;
            int channelStep = 0;
            int rowStep = 0;
            void* pixel = source->getPixel(c, r, pixelStep, channelStep, rowStep);
            quint16* o = out + qint64(j) * step;
            for (int k = 0; k < 3; ++k) {
                o[k * plane] = bytes ? quint16(static_cast<const quint8*>(pixel)[k * channelStep] << 8)
                                     : static_cast<const quint16*>(pixel)[k * channelStep];
            }
        }
    }
    return true;
}
