#include "LayerAlphaPipe.h"

#include "RawPipeSupport.h"

#include "image/TileSize.h"
#include "settings/Settings.h"
#include "tasks/memory/MemoryManager.h"

namespace regionstest {

LayerAlphaPipe::LayerAlphaPipe(QSize full)
{
    MemoryManager::instance();
    source.full = full;
    source.value = [](int, int, int) { return quint16(0); };
    pipeline.addFilter(&source, ImagePipeline::eEnd, QString());
    pipeline.addFilter(&probe, ImagePipeline::eEnd, QString());
    pipeline.numberSteps();
}

QList<AssetPtr<StackTile>> LayerAlphaPipe::render(const std::function<void(Settings&)>& configure, int mip,
                                                  int tileEdge)
{
    version.configure = configure;
    const int oldWidth = TileSize::s_width, oldHeight = TileSize::s_height;
    TileSize::s_width = TileSize::s_height = tileEdge;
    stack = AssetPtr<TileStack>(new TileStack(pipeline, nullptr, &version, mip, true));
    TileSize::s_width = oldWidth;
    TileSize::s_height = oldHeight;
    const QList<AssetPtr<StackTile>> tiles = stack->tilesIn(QRect(QPoint(0, 0), stack->size()));
    filtertest::renderTiles(tiles);
    return tiles;
}

} // namespace regionstest
