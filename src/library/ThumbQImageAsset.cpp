#include "library/ThumbQImageAsset.h"

#include "image/BImage.h"
#include "library/CameraReaderAsset.h"
#include "library/ImageMasterAsset.h"
#include "library/OutputAsset.h"
#include "library/StepWait.h"
#include "library/VersionAsset.h"
#include "library/VersionWriterAsset.h"
#include "pipe/StackTile.h"
#include "pipe/TileStack.h"
#include "settings/ProcessingSettings.h"
#include "tasks/Allocator.h"
#include "tasks/ResourceManager.h"

ThumbQImageAsset::ThumbQImageAsset(AssetPtr<VersionAsset> const& version)
    : Asset(BaseAssetPtr(), Asset::s_allocator), version(version)
{
    if (version)
        thumb = AssetPtr<VersionThumbAsset>(version->thumb());
}

ThumbQImageAsset::~ThumbQImageAsset()
{
    BaseAssetPtr told;
    {
        TMWaitList* list = waitList();
        list->lock();
        told = requester;
        releaseRequesterLocked();
        list->unlock();
    }
    dropTiles();
}

TMResource* ThumbQImageAsset::resource() const
{
    return ResourceManager::cpu();
}

bool ThumbQImageAsset::valid()
{
    return m_valid.load();
}

void ThumbQImageAsset::setRequester(const BaseAssetPtr& task)
{
    TMWaitList* list = waitList();
    list->lock();
    requester = task;
    list->unlock();
}

void ThumbQImageAsset::releaseRequesterLocked()
{
    if (!requester)
        return;
    if (auto* told = dynamic_cast<ThumbQImageRequester*>(requester.get()))
        told->thumbComplete(this);
    requester = BaseAssetPtr();
}

void ThumbQImageAsset::dequeued()
{
    BaseAssetPtr told;
    {
        TMWaitList* list = waitList();
        list->lock();
        told = requester;
        releaseRequesterLocked();
        list->unlock();
    }
    Asset::dequeued();
}

void ThumbQImageAsset::dropTiles()
{
    for (const AssetPtr<StackTile>& tile : qAsConst(tiles))
        tile->removeDependent(this);
    tiles.clear();
    stack = AssetPtr<TileStack>();
}

TMReturnStatus ThumbQImageAsset::completeWith(int error)
{
    dropTiles();
    image = QImage();
    TMWaitList* list = waitList();
    list->lock();
    releaseRequesterLocked();
    list->setError(error);
    return TMReturnStatus(TMReturnStatus::Done, list);
}

bool ThumbQImageAsset::chooseStack(TMReturnStatus& status)
{
    AutoUser user;
    if (!thumb) {
        status = completeWith(1);
        return false;
    }
    if (!stepWaitValid(thumb.get(), user, status))
        return false;
    TMWaitList* thumbList = thumb->waitList();
    thumbList->lock();
    const VersionThumbAsset::SourceState state = thumb->state();
    if (state == VersionThumbAsset::SourceLive) {
        thumbList->unlock();
        const AssetPtr<ImageMasterAsset> master(version->imageMaster());
        if (!master) {
            status = completeWith(1);
            return false;
        }
        if (!stepWaitValid(master.get(), user, status))
            return false;
        const AssetPtr<CameraReaderAsset> reader = master->cameraReaderAsset();
        if (!reader) {
            status = completeWith(1);
            return false;
        }
        if (!stepWaitValid(reader.get(), user, status))
            return false;
        ProcessingSettings* settings = version->processingSettingsAcquire();
        QSize full;
        try {
            full = version->tileStack(0)->size();
        } catch (...) {
            version->processingSettingsRelease(settings);
            throw;
        }
        version->processingSettingsRelease(settings);
        const int level = VersionWriterAsset::thumbMipLevel(qMax(full.width(), full.height()));
        stack = version->tileStack(level);
        m_region = QRect(0, 0, full.width() >> level, full.height() >> level);
        return true;
    }
    if (state != VersionThumbAsset::SourceNone)
        stack = thumb->tileStack();
    thumbList->unlock();
    if (!stack) {
        m_valid.store(true);
        allocator()->touchAsset(this);
        status = stepComplete(this, 0);
        return false;
    }
    const QSize size = stack->size();
    m_region = QRect(0, 0, size.width(), size.height());
    return true;
}

TMReturnStatus ThumbQImageAsset::run()
{
    // A tile that gave up because it was not wanted for a moment (its
    // priority dropped while the run was between two waits) is asked for
    // again, as the output encoders do; any other failure ends the image.
    if (const int failed = lastWaitError(); failed != 0 && !OutputAsset::isToleratedError(failed))
        return completeWith(failed);
    if (!stack) {
        TMReturnStatus status;
        if (!chooseStack(status))
            return status;
    }
    if (image.size() != m_region.size())
        image = QImage(m_region.size(), QImage::Format_RGB32);
    if (tiles.isEmpty()) {
        tiles = stack->tilesIn(m_region, stack->lastStep());
        // All of them before the first wait, so that they render in parallel.
        for (int i = tiles.size() - 1; i >= 0; --i) {
            tiles[i]->addDependent(this, -1);
            tiles[i]->waitRedispatch()->unlock();
        }
    }
    {
        AutoUser user;
        TMReturnStatus status;
        for (const AssetPtr<StackTile>& tile : qAsConst(tiles)) {
            if (!stepWaitValid(tile.get(), user, status))
                return status;
        }
        {
            TMWaitList* list = waitList();
            list->lock();
            releaseRequesterLocked();
            list->unlock();
        }
        copyPixels();
    }
    dropTiles();
    m_valid.store(true);
    allocator()->touchAsset(this);
    return stepComplete(this, 0);
}

void ThumbQImageAsset::copyPixels()
{
    const QSize tileSize = stack->pipeSettings().tileSize;
    const int step = stack->lastStep();
    for (int y = m_region.top(); y <= m_region.bottom(); ++y) {
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y - m_region.top()));
        AssetPtr<StackTile> tile;
        const BImage* pixels = nullptr;
        int tileLeft = 0, tileRight = -1, tileTop = 0;
        for (int x = m_region.left(); x <= m_region.right(); ++x) {
            if (x > tileRight) {
                tile = stack->tileAtXY(x, y, step);
                pixels = tile ? tile->image() : nullptr;
                tileLeft = tile ? tile->x() : x;
                tileTop = tile ? tile->y() : y;
                tileRight = tileLeft + tileSize.width() - 1;
            }
            if (!pixels) {
                out[x - m_region.left()] = qRgb(0, 0, 0);
                continue;
            }
            // The high byte of each 16-bit sample (an 8-bit image gives
            // its bytes as they are).
            const quint8* row = pixels->rowTable[y - tileTop];
            const qint64 offset = qint64(x - tileLeft) * pixels->nextPixel * pixels->bytesPerChannel;
            const bool wide = pixels->bytesPerChannel == 2;
            const auto sample = [&](int k) -> int {
                const quint8* at = row + offset + (pixels->planar ? k * pixels->planeBytes : k * pixels->bytesPerChannel);
                return wide ? *reinterpret_cast<const quint16*>(at) >> 8 : *at;
            };
            out[x - m_region.left()] = qRgb(sample(0), sample(1), sample(2));
        }
    }
}
