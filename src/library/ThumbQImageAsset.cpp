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

#include <algorithm>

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
        // Nothing to show, but the browser's task still waits to hear.
        TMWaitList* list = waitList();
        list->lock();
        releaseRequesterLocked();
        list->unlock();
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
    {
        // A requester that came while the pixels were copied has not been
        // told yet: it hears now, or it would wait for a job already done.
        TMWaitList* list = waitList();
        list->lock();
        releaseRequesterLocked();
        list->unlock();
    }
    allocator()->touchAsset(this);
    return stepComplete(this, 0);
}

void ThumbQImageAsset::copyPixels()
{
    const QSize tileSize = stack->pipeSettings().tileSize;
    const int step = stack->lastStep();
    for (int y = m_region.top(); y <= m_region.bottom(); ++y) {
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y - m_region.top()));
        const int left = m_region.left();
        // One tile at a time along the row: a new tile only where the
        // column passes the right edge of the current one.
        for (int x = m_region.left(); x <= m_region.right();) {
            const AssetPtr<StackTile> tile = stack->tileAtXY(x, y, step);
            const BImage* pixels = tile ? tile->image() : nullptr;
            const int tileLeft = tile ? tile->x() : x;
            const int end = std::min(m_region.right(), tileLeft + tileSize.width() - 1);
            if (!pixels) {
                for (; x <= end; ++x)
                    out[x - left] = qRgb(0, 0, 0);
                continue;
            }
            const quint8* row = pixels->rowTable[y - tile->y()];
            if (pixels->bytesPerChannel == 2 && pixels->planar) {
                // The high byte of each 16-bit sample.
                const auto* red = reinterpret_cast<const quint16*>(row);
                const auto* green = reinterpret_cast<const quint16*>(row + pixels->planeBytes);
                const auto* blue = reinterpret_cast<const quint16*>(row + 2 * pixels->planeBytes);
                for (; x <= end; ++x) {
                    const int i = x - tileLeft;
                    out[x - left] = 0xff000000u | (QRgb(red[i] >> 8) << 16) | (QRgb(green[i] >> 8) << 8) | QRgb(blue[i] >> 8);
                }
                continue;
            }
            // Other layouts: 8-bit samples as they are.
            const bool wide = pixels->bytesPerChannel == 2;
            for (; x <= end; ++x) {
                const quint8* at = row + qint64(x - tileLeft) * pixels->nextPixel * pixels->bytesPerChannel;
                int rgb[3];
                for (int k = 0; k < 3; ++k) {
                    const quint8* sample = at + (pixels->planar ? k * pixels->planeBytes : k * pixels->bytesPerChannel);
                    rgb[k] = wide ? *reinterpret_cast<const quint16*>(sample) >> 8 : *sample;
                }
                out[x - left] = qRgb(rgb[0], rgb[1], rgb[2]);
            }
        }
    }
}
