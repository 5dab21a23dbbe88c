#include "pipe/stages/TileProcessingRect.h"

TileProcessingRect::TileProcessingRect(QList<AssetPtr<StackTile>>& tiles, QSize tileSize, int pad)
    : m_tileSize(tileSize), m_pad(pad)
{
    for (const AssetPtr<StackTile>& tile : tiles)
        enter(tile.get());
}

TileProcessingRect::TileProcessingRect(QList<BaseAssetPtr> const& tiles, QSize tileSize, int pad)
    : m_tileSize(tileSize), m_pad(pad)
{
    for (const BaseAssetPtr& asset : tiles)
        enter(dynamic_cast<StackTile*>(asset.get()));
}

void TileProcessingRect::enter(StackTile* tile)
{
    if (!tile)
        return;
    const QPair<int, int> key(tile->x(), tile->y());
    if (StackTile* old = m_tiles.value(key).get())
        m_inUse.remove(old);
    m_tiles.insert(key, AssetPtr<StackTile>(tile));
    m_inUse.add(tile);
}

AssetPtr<StackTile> TileProcessingRect::tileAtXY(int x, int y) const
{
    if (m_tileSize.isEmpty())
        return AssetPtr<StackTile>();
    x = std::max(x, 0);
    const int column = x - x % m_tileSize.width();
    const int row = y - y % m_tileSize.height(); // the remainder keeps y's sign
    return m_tiles.value(qMakePair(column, row));
}
