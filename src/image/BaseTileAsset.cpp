#include "image/BaseTileAsset.h"

#include "image/BaseTiledImageAsset.h"

BaseTileAsset::BaseTileAsset(BaseTiledImageAsset* owner, Allocator* allocator, int x, int y, int width, int height,
                             int channels, int bytesPerChannel, bool planar, int pad)
    : Asset(BaseAssetPtr(owner), allocator), x(x), y(y), width(width), height(height), numChannels(channels),
      bytesPerChannel(bytesPerChannel), planar(planar), pad(pad), paddedWidth(width + 2 * pad),
      paddedHeight(height + 2 * pad), owner(owner)
{
}

BaseTileAsset::~BaseTileAsset()
{
    setSrcTileAsset(QList<BaseTileAsset*>());
}

TMReturnStatus BaseTileAsset::run()
{
    BaseTileAsset* self = this;
    return owner->runTile(self);
}

QString BaseTileAsset::caption()
{
    return QStringLiteral("%1 (tile @ %2, %3)").arg(owner->caption()).arg(x).arg(y);
}

bool BaseTileAsset::scale(BImage*, QRect&, BInterpMethod)
{
    return true;
}

bool BaseTileAsset::scale(QRect&, BInterpMethod, bool)
{
    return true;
}

void BaseTileAsset::setSrcTileAsset(BaseTileAsset* const& tile)
{
    setSrcTileAsset(QList<BaseTileAsset*>{tile});
}

void BaseTileAsset::setSrcTileAsset(const QList<BaseTileAsset*>& tiles)
{
    QList<BaseTileAsset*> old;
    {
        QMutexLocker locker(assetLock());
        old.swap(m_sourceTiles);
        for (BaseTileAsset* tile : tiles) {
            if (tile) {
                tile->addReference();
                m_sourceTiles.append(tile);
            }
        }
    }
    for (BaseTileAsset* tile : qAsConst(old))
        tile->removeReference();
}

QList<BaseTileAsset*> BaseTileAsset::sourceTileList()
{
    QMutexLocker locker(assetLock());
    return m_sourceTiles;
}
