#include "image/BTiledImageAsset.h"

#include "image/BImage.h"
#include "image/BImageTileAsset.h"
#include "tasks/threads/AutoUser.h"

#include <QDebug>

#include <algorithm>
#include <new>

namespace {

// Eight 16-bit samples; read as bytes: 0x00, 0xFF, then zeros.
const quint16 kFallbackPixel[8] = {0xFF00, 0, 0, 0, 0, 0, 0, 0};

TMReturnStatus finish(BaseTileAsset* tile, int error)
{
    TMWaitList* list = tile->waitList();
    list->lock();
    list->setError(error);
    return TMReturnStatus(TMReturnStatus::Done, list);
}

// Holds the asset in `user` and makes sure its data is there; when it is not,
// the running task waits on its list (thrown, the list locked).
void needValid(AutoUser& user, Asset* asset)
{
    user.add(asset);
    TMWaitList* list = asset->waitRedispatch();
    if (!asset->valid())
        throw TMReturnStatus(TMReturnStatus::Wait, list);
    list->unlock();
}

} // namespace

const quint16* BTiledImageAsset::fallbackPixel()
{
    return kFallbackPixel;
}

void BTiledImageAsset::singleRefChild(Asset* child)
{
    const BaseAssetPtr self(this);
    QMutexLocker locker(assetLock());
    if (child->effectiveRefs() != 1 || effectiveRefs() > 1)
        return;
    for (auto& pointer : m_childTiles) {
        if (pointer && pointer->get() == child) {
            pointer->reset();
            break;
        }
    }
}

void BTiledImageAsset::effectiveZeroRefs()
{
    if (childRefs() == m_settledChildRefs.load())
        return;
    const BaseAssetPtr self(this);
    QMutexLocker locker(assetLock());
    m_settledChildRefs.store(childRefs());
    // Tiles held only by their child pointer go; each takes its reference
    // back on this image with it.
    for (size_t i = 0; i < m_childTiles.size(); ++i) {
        auto& pointer = m_childTiles[i];
        if (pointer && *pointer && pointer->get()->refs() == 1)
            pointer->reset();
    }
}

bool BTiledImageAsset::newImage(int width, int height, int channels, int bytesPerChannel, bool planar, int tileSize,
                                int pad)
{
    if (tileSize < 1 || width < 0 || height < 0) {
        qDebug("BTiledImageAsset::newImage(): no tiles of %d pixels for %d x %d", tileSize, width, height);
        return false;
    }
    QMutexLocker locker(assetLock());
    m_tiles.clear();
    {
        // Released from a list of their own, so a release pass that tile
        // deletion starts meanwhile finds nothing to do.
        auto old = std::move(m_childTiles);
        m_childTiles.clear();
    }
    this->width = width;
    this->height = height;
    numChannels = channels;
    this->bytesPerChannel = bytesPerChannel;
    this->planar = planar;
    tileWidth = tileHeight = tileSize;
    this->pad = pad;
    m_tileRowStart = QVector<int>(height / tileSize + 1, 0);
    int row = 0;
    for (int y = 0; y < height; y += tileSize, ++row) {
        m_tileRowStart[row] = m_tiles.size();
        for (int x = 0; x < width; x += tileSize) {
            BaseTileAsset* tile = newTile(this, m_tileAllocator, x, y, std::min(tileSize, width - x),
                                          std::min(tileSize, height - y), channels, bytesPerChannel, planar, pad);
            m_tiles.append(tile);
            if (!tile)
                continue;
            auto pointer = std::make_unique<ChildAssetPtr<BaseTileAsset>>(this);
            *pointer = tile;
            m_childTiles.push_back(std::move(pointer));
            associateTile(tile);
        }
    }
    return true;
}

bool BTiledImageAsset::allocate()
{
    const ImageAssetPtr source = sourceImage();
    if (!source || !source->valid())
        return false;
    BaseTiledImageAsset::allocate();
    return true;
}

BaseTileAsset* BTiledImageAsset::newTile(BaseTiledImageAsset* owner, Allocator* allocator, int x, int y, int width,
                                         int height, int channels, int bytesPerChannel, bool planar, int pad) const
{
    try {
        return new BImageTileAsset(owner, allocator, x, y, width, height, channels, bytesPerChannel, planar, pad);
    } catch (...) {
        return nullptr;
    }
}

void BTiledImageAsset::tilePurged() {}

bool BTiledImageAsset::associateTile(BaseTileAsset* const& tile)
{
    const ImageAssetPtr source = sourceImage();
    if (!source || !tile)
        return false;
    const QRect area = sourceRect();
    const float vScale = float(area.right() + 1 - area.left()) / float(height);
    const float hScale = float(area.bottom() + 1 - area.top()) / float(width);
    // Every source pixel the tile's padded area samples, with a margin of one
    // for rounding: pad pixels then come from computed tiles, not from
    // whatever a tile's memory held before.
    const int top = int(float(tile->y - pad) * vScale + float(area.left())) - 1;
    const int bottom = int(float(tile->y + tile->height + pad) * vScale + float(area.left())) + 1;
    const int left = int(float(tile->x - pad) * hScale + float(area.top())) - 1;
    const int right = int(float(tile->x + tile->width + pad) * hScale + float(area.top())) + 1;
    tile->setSrcTileAsset(source->tilesIn(QRect(QPoint(top, left), QPoint(bottom, right))));
    return true;
}

TMReturnStatus BTiledImageAsset::runTile(BaseTileAsset* const& tile)
{
    if (!tile) {
        qDebug("BTiledImageAsset::runTile() - no tile)");
        return TMReturnStatus(TMReturnStatus::Done, nullptr);
    }
    AutoUser user;
    user.add(tile);
    // A source this tile waited for failed: its error is passed on instead
    // of asking for the source again and again.
    if (tile->blockedOn() && tile->lastWaitError() != 0)
        return finish(tile, tile->lastWaitError());

    auto* imageTile = dynamic_cast<BImageTileAsset*>(tile);
    BImage* destination = imageTile ? imageTile->image() : nullptr;
    if (!destination) {
        qDebug("BTiledImageAsset::runTile() - no dst image");
        return finish(tile, 1);
    }
    const QList<BaseTileAsset*> sources = tile->sourceTileList();
    if (sources.isEmpty()) {
        qDebug("BTiledImageAsset::runTile() - no src tiles in the list");
        return finish(tile, 1);
    }
    const ImageAssetPtr sourceImage = this->sourceImage();
    if (!sourceImage) {
        qDebug("BTiledImageAsset::runTile() - no src tile");
        return finish(tile, 1);
    }
    const QRect area = sourceRect();
    const float hScale = float(area.bottom() + 1 - area.top()) / float(width);
    const float vScale = float(area.right() + 1 - area.left()) / float(height);

    // A 1:1 tile lying exactly on a source tile of the same format is a copy.
    BImageTileAsset* same = nullptr;
    if (hScale == 1.0f && vScale == 1.0f) {
        for (BaseTileAsset* source : sources) {
            if (source->x == tile->x + area.top() && source->y == tile->y + area.left()
                && source->width == tile->width && source->height == tile->height && source->pad == tile->pad)
                same = dynamic_cast<BImageTileAsset*>(source);
        }
    }
    if (same) {
        needValid(user, same);
        needValid(user, same->owner);
        BImage* sameImage = same->image();
        if (sameImage && destination->copy(sameImage)) {
            tile->tileValid.store(true);
            tile->touch();
            return finish(tile, 0);
        }
    }
    for (int i = 0; i < sources.size(); ++i) {
        needValid(user, sources[i]);
        if (i == 0)
            needValid(user, sources[i]->owner);
    }

    // The tile's padded area mapped into the source; at the source's far
    // edges the rectangle ends one pad beyond it.
    const int sourceWidth = sourceImage->width;
    const int sourceHeight = sourceImage->height;
    const int left = int(float(tile->x - pad) * hScale) + area.top();
    int w = int(float(destination->width + 2 * pad) * hScale);
    if (left + w >= sourceWidth)
        w = int(float(w) - (float(left + w - 1 - sourceWidth) - float(pad) * hScale));
    const int top = int(float(tile->y - pad) * vScale) + area.left();
    int h = int(float(destination->height + 2 * pad) * vScale);
    if (top + h >= sourceHeight)
        h = int(float(h) - (float(top + h - 1 - sourceHeight) - float(pad) * vScale));
    QRect sampled(QPoint(top, left), QPoint(top + h - 1, left + w - 1));
    if (!tile->scale(sampled, BNearest, true))
        return finish(tile, 1);
    tile->tileValid.store(true);
    tile->touch();
    return finish(tile, 0);
}

BImageTileAsset* BTiledImageAsset::tileAt(int x, int y)
{
    x = std::clamp(x, 0, std::max(width - 1, 0));
    y = std::clamp(y, 0, std::max(height - 1, 0));
    if (tileWidth <= 0 || tileHeight <= 0)
        return nullptr;
    const int tileRow = y / tileHeight;
    if (tileRow >= m_tileRowStart.size())
        return nullptr;
    const int index = x / tileWidth + m_tileRowStart[tileRow];
    return index < m_tiles.size() ? dynamic_cast<BImageTileAsset*>(m_tiles[index]) : nullptr;
}

void* BTiledImageAsset::getPixel(int x, int y, int& pixelStep, int& channelStep, int& rowStep)
{
    BImageTileAsset* tile = tileAt(x, y);
    BImage* image = tile ? tile->image() : nullptr;
    if (!image) {
        channelStep = 1;
        return const_cast<quint16*>(kFallbackPixel);
    }
    x = std::clamp(x, 0, std::max(width - 1, 0));
    y = std::clamp(y, 0, std::max(height - 1, 0));
    const int column = std::clamp(x - tile->x, 0, image->width - 1);
    const int row = std::clamp(y - tile->y, 0, image->height - 1);
    const qint64 plane = image->stripeImages.first()->planeBytes;
    if (image->bytesPerChannel == 1) {
        pixelStep = image->nextPixel;
        channelStep = int(plane);
        rowStep = int(image->rowBytes);
        return image->rowTable[row] + qint64(column) * pixelStep;
    }
    pixelStep = image->nextPixel16;
    channelStep = int(plane / 2);
    rowStep = int(image->rowBytes / 2);
    return reinterpret_cast<quint16*>(image->rowTable[row]) + qint64(column) * pixelStep;
}
