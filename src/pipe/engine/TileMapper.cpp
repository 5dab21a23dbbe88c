#include "pipe/engine/TileMapper.h"

#include "core/base/BError.h"
#include "pipe/engine/PipeSettings.h"
#include "pipe/engine/TileStack.h"

#include <QDebug>

namespace {

[[noreturn]] void oldTileList(int line)
{
    throw BError(QStringLiteral("Old tile list"), BError::eOldTileList, QStringLiteral("src/Pipe/TileMapper"), line);
}

} // namespace

TileMapper::TileMapper(const QList<BaseAssetPtr>& assets, int mip) : defaultMip(mip)
{
    for (const BaseAssetPtr& asset : assets)
        enter(dynamic_cast<StackTile*>(asset.get()));
}

TileMapper::TileMapper(const QList<AssetPtr<StackTile>>& tiles, int mip) : defaultMip(mip)
{
    for (const AssetPtr<StackTile>& tile : tiles)
        enter(tile.get());
}

quint32 TileMapper::key(int col, int row, int step, int mip)
{
    return (quint32(col) << 24) + (quint32(row) << 16) + (quint32(mip) << 12) + quint32(step);
}

void TileMapper::enter(StackTile* tile)
{
    if (!tile)
        return;
    AssetPtr<TileStack> stack = tile->stack();
    const int mip = stack ? stack->pipeSettings().mip : 0;
    if (stack && mappedTiles.isEmpty()) {
        m_tileWidth = std::max(1, stack->pipeSettings().tileSize.width());
        m_tileHeight = std::max(1, stack->pipeSettings().tileSize.height());
    }
    mappedTiles.insert(key(tile->column(), tile->row(), tile->step(), mip), AssetPtr<StackTile>(tile));
}

AssetPtr<StackTile> TileMapper::tileAt(int col, int row, int step, int mip) const
{
    auto it = mappedTiles.constFind(key(col, row, step, mip == -1 ? defaultMip : mip));
    if (it == mappedTiles.constEnd())
        oldTileList(39);
    return it.value();
}

BImage* TileMapper::imageAt(int col, int row, int step, int mip) const
{
    auto it = mappedTiles.constFind(key(col, row, step, mip == -1 ? defaultMip : mip));
    if (it == mappedTiles.constEnd() || !it.value()->image())
        oldTileList(54);
    return it.value()->image();
}

QPoint TileMapper::tilePosition(int x, int y) const
{
    // Floor division: a pixel left of or above the image is outside every
    // mapped tile.
    const auto floorDiv = [](int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
    return QPoint(floorDiv(x, m_tileWidth), floorDiv(y, m_tileHeight));
}

AssetPtr<StackTile> TileMapper::tileAtXY(int x, int y, int step, int mip) const
{
    const QPoint p = tilePosition(x, y);
    return tileAt(p.x(), p.y(), step, mip);
}

BImage* TileMapper::imageAtXY(int x, int y, int step, int mip) const
{
    const QPoint p = tilePosition(x, y);
    return imageAt(p.x(), p.y(), step, mip);
}

QList<AssetPtr<StackTile>> TileMapper::tilesIn(const QRect&, int, int) const
{
    qDebug("You are not allowed to look up tiles by ROI when running");
    return QList<AssetPtr<StackTile>>();
}
