#include "LayerAlphaPipe.h"

#include "RawPipeSupport.h"

#include "image/TileSize.h"
#include "options/OptionList.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "settings/SettingsRegion.h"
#include "tasks/memory/MemoryManager.h"

namespace regionstest {

void addRegionLayer(Settings& s, const QList<SettingsRegion*>& regions, bool inverted, double opacity)
{
    QMap<int, SettingsRegion*> copies;
    for (SettingsRegion* r : regions)
        copies.insert(r->regionid, r->duplicate());
    auto* options = new OptionList(true);
    options->setBool(QStringLiteral("invertRegions"), 0, inverted);
    if (opacity >= 0)
        options->setDouble(QStringLiteral("layerOpacity"), 0, opacity);
    auto* layer = new SettingsLayer(options, copies);
    layer->layerId = 1;
    layer->layerPos = 1;
    s.addLayer(layer);
}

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
