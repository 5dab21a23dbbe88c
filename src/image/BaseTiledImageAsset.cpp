#include "image/BaseTiledImageAsset.h"

#include "image/BaseTileAsset.h"
#include "tasks/memory/MemoryManager.h"

#include <QDebug>

namespace {

// The memory manager creates the tiled-image allocators when it is created.
Allocator* orDefault(Allocator* allocator, Allocator* const& fallback)
{
    if (!fallback)
        MemoryManager::instance();
    return allocator ? allocator : fallback;
}

} // namespace

BaseTiledImageAsset::BaseTiledImageAsset(const BaseAssetPtr& parent, Allocator* allocator)
    : Asset(parent, orDefault(allocator, s_allocator)), m_sourceImage(std::make_unique<ImageAssetPtr>()),
      m_tileAllocator(orDefault(nullptr, s_tileAllocator))
{
}

BaseTiledImageAsset::~BaseTiledImageAsset()
{
    m_sourceImage.reset();
    m_childTiles.clear();
}

bool BaseTiledImageAsset::newImage(int width, int height, int channels, int bytesPerChannel, bool planar, int tileSize,
                                   int pad)
{
    QMutexLocker locker(assetLock());
    this->width = width;
    this->height = height;
    numChannels = channels;
    this->bytesPerChannel = bytesPerChannel;
    this->planar = planar;
    tileWidth = tileHeight = tileSize;
    this->pad = pad;
    return false;
}

bool BaseTiledImageAsset::allocate()
{
    const ImageAssetPtr source = sourceImage();
    if (!source)
        return false;
    int w;
    int h;
    {
        QMutexLocker locker(assetLock());
        if (width == 0 || height == 0) {
            width = source->width;
            height = source->height;
            m_sourceRect = QRect(QPoint(0, 0), QPoint(source->height - 1, source->width - 1));
        }
        w = width;
        h = height;
    }
    return newImage(w, h, 3, 2, true, 256, 4);
}

bool BaseTiledImageAsset::setSourceImage(const BaseAssetPtr& source)
{
    return setSourceImage(ImageAssetPtr(source));
}

bool BaseTiledImageAsset::setSourceImage(const ImageAssetPtr& source)
{
    if (!source)
        return false;
    ImageAssetPtr old;
    {
        QMutexLocker locker(assetLock());
        old = *m_sourceImage;
        *m_sourceImage = source;
    }
    return true;
}

bool BaseTiledImageAsset::setSize(int width, int height)
{
    QMutexLocker locker(assetLock());
    if (!m_tiles.isEmpty())
        return false;
    this->width = width;
    this->height = height;
    return true;
}

void BaseTiledImageAsset::setTileSize(int width, int height)
{
    QMutexLocker locker(assetLock());
    tileWidth = width;
    tileHeight = height;
}

TMReturnStatus BaseTiledImageAsset::runTile(BaseTileAsset* const& tile)
{
    qDebug("BaseTiledImageAsset::runTile()");
    if (!tile)
        return TMReturnStatus(TMReturnStatus::Done, nullptr);
    TMWaitList* list = tile->waitList();
    list->lock();
    list->setError(1);
    return TMReturnStatus(TMReturnStatus::Done, list);
}

bool BaseTiledImageAsset::associateTile(BaseTileAsset* const&)
{
    return false;
}

QList<BaseTileAsset*> BaseTiledImageAsset::tilesIn(const QRect& rect)
{
    QMutexLocker locker(assetLock());
    QList<BaseTileAsset*> found;
    if (tileWidth <= 0 || tileHeight <= 0)
        return found;
    const int rows = (height + tileHeight - 1) / tileHeight;
    const int columns = (width + tileWidth - 1) / tileWidth;
    const int firstRow = qMax(rect.left() / tileHeight, 0);
    const int lastRow = qMin(rows - 1, rect.right() / tileHeight);
    const int firstColumn = qMax(rect.top() / tileWidth, 0);
    const int lastColumn = qMin(columns - 1, rect.bottom() / tileWidth);
    for (int row = firstRow; row <= lastRow; ++row) {
        for (int column = firstColumn; column <= lastColumn; ++column) {
            const int index = row * columns + column;
            // at(), not []: the non-const look-up would detach a list a
            // caller holds a copy of, a write where only reads are meant.
            if (index < m_tiles.size() && m_tiles.at(index))
                found.append(m_tiles.at(index));
        }
    }
    return found;
}

void BaseTiledImageAsset::setSourceRect(const QRect& rect)
{
    QMutexLocker locker(assetLock());
    m_sourceRect = rect;
}

QRect BaseTiledImageAsset::sourceRect()
{
    QMutexLocker locker(assetLock());
    return m_sourceRect;
}

ImageAssetPtr BaseTiledImageAsset::sourceImage()
{
    QMutexLocker locker(assetLock());
    return *m_sourceImage;
}

QList<BaseTileAsset*> BaseTiledImageAsset::tileList()
{
    QMutexLocker locker(assetLock());
    return m_tiles;
}

QVector<int> BaseTiledImageAsset::tileRows()
{
    QMutexLocker locker(assetLock());
    return m_tileRowStart;
}
