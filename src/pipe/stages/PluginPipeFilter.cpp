#include "pipe/stages/PluginPipeFilter.h"

#include "core/base/BError.h"
#include "image/BImage.h"
#include "pipe/engine/PipeSettings.h"
#include "pipe/engine/PluginDataAsset.h"
#include "pipe/engine/PluginPipeSettingsImpl.h"
#include "pipe/engine/PluginPipeSettingsTileMapper.h"
#include "pipe/engine/PluginTileImpl.h"
#include "pipe/engine/StackTile.h"
#include "pipe/engine/TileMapper.h"
#include "pipe/engine/TileStack.h"
#include "options/OptionList.h"
#include "plugins/api/PluginFilter_0.h"
#include "plugins/api/PluginLayerFilter_0.h"
#include "settings/PluginImageSettingsImpl.h"
#include "settings/ProcessingSettings.h"
#include "settings/SettingsLayer.h"
#include "tasks/threads/AutoUser.h"
#include "tasks/assets/ThreadSharedAutoUser.h"

namespace {
const PluginImageSettings_0& pluginStageSettings(ProcessingSettings const& settings)
{
    return *settings.proxy();
}

const PluginPipeSettings_0& pluginStagePipe(PipeSettings const& pipe)
{
    return *pipe.proxy();
}

// Gives the tile an image of the stage's format: one stripe of the tile
// size, 3 planar 16-bit channels, the pipe's pad. An image of another layout
// is copied into the new one, so the stage still sees the previous step's
// output; one that cannot be copied fails the tile.
void preparePluginStageImage(PipeSettings const& pipe, StackTile& tile)
{
    BImage* old = tile.image();
    const int width = pipe.tileSize.width();
    const int height = pipe.tileSize.height();
    if (old && old->isFormat(1, width, height, 3, 2, true, pipe.pad))
        return;
    auto* image = new BImage(1, width, height, 3, 2, true, pipe.pad);
    if (old && !image->copy(old)) {
        delete image;
        THROW_BERROR(QStringLiteral("PluginPipeFilter: the tile's image cannot be converted for the stage"),
                     BError::eGeneric);
    }
    tile.setImage(image, true);
    delete old;
}
// The view of a layer's option list; a missing layer or list fails the
// tile as every layer stage does.
const PluginOptionList_0& pluginLayerOptions(SettingsLayer* layer)
{
    if (!layer)
        THROW_BERROR(QStringLiteral("Layer is NULL"), BError::eNullLayer);
    if (!layer->options)
        THROW_BERROR(QStringLiteral("Option list is NULL"), BError::eNullOptionList);
    return *layer->options->proxy();
}

// What either kind of plug-in stage names for a tile, as assets. The scope
// keeps what the plug-in looks up alive until the list is built.
template <typename Filter>
QList<BaseAssetPtr> pluginStagePrerequisites(Filter& filter, ProcessingSettings const& settings,
                                             PipeSettings const& pipe, StackTile& tile)
{
    ThreadSharedAutoUser scope;
    const QList<PluginDependency*> wanted =
        filter.prerequisites(pluginStageSettings(settings), pluginStagePipe(pipe), *tile.proxy());
    return PluginDataAsset::prerequisiteAssets(wanted, pipe.version);
}

// What one run of a plug-in stage holds: a use of every prerequisite (the
// run ends blocked on the first that is not valid), the tile mapper over
// them and the run-phase view; the tile's image has the stage's format.
struct PluginStageRun
{
    PluginStageRun(PipeSettings const& pipe, StackTile& tile)
        : prerequisites(heldPrerequisites(tile, user)),
          mapper(prerequisites, pipe.mip),
          view(const_cast<PipeSettings*>(&pipe), mapper, prerequisites)
    {
        preparePluginStageImage(pipe, tile);
    }

    static QList<BaseAssetPtr> heldPrerequisites(StackTile& tile, AutoUser& user)
    {
        QList<BaseAssetPtr> assets;
        for (int i = 0;; ++i) {
            const BaseAssetPtr asset = tile.prerequisite(i);
            if (!asset)
                break;
            StackTile::waitValid(asset.get(), user);
            assets.append(asset);
        }
        return assets;
    }

    AutoUser user;
    const QList<BaseAssetPtr> prerequisites;
    const TileMapper mapper;
    PluginPipeSettingsTileMapper view;
};
} // namespace

QString PluginPipeFilter::name()
{
    return m_filter->name();
}

bool PluginPipeFilter::needsToRun(ProcessingSettings const& settings, PipeSettings const& pipe)
{
    return m_filter->needsToRun(pluginStageSettings(settings), pluginStagePipe(pipe));
}

bool PluginPipeFilter::isSlow(ProcessingSettings const& settings, PipeSettings const& pipe)
{
    return m_filter->isSlow(pluginStageSettings(settings), pluginStagePipe(pipe));
}

bool PluginPipeFilter::isLargeRadius(ProcessingSettings const& settings, PipeSettings const& pipe)
{
    return m_filter->isLargeRadius(pluginStageSettings(settings), pluginStagePipe(pipe));
}

bool PluginPipeFilter::isPixelSource(ProcessingSettings const& settings, PipeSettings const& pipe)
{
    return m_filter->isPixelSource(pluginStageSettings(settings), pluginStagePipe(pipe));
}

QSize PluginPipeFilter::size(ProcessingSettings const& settings, PipeSettings const& pipe, QSize in)
{
    return m_filter->size(pluginStageSettings(settings), pluginStagePipe(pipe), in);
}

QTransform PluginPipeFilter::transform(ProcessingSettings const& settings, PipeSettings const& pipe, QSize in)
{
    return m_filter->transform(pluginStageSettings(settings), pluginStagePipe(pipe), in);
}

QList<BaseAssetPtr> PluginPipeFilter::prerequisites(ProcessingSettings const& settings, PipeSettings const& pipe,
                                                    StackTile& tile)
{
    return pluginStagePrerequisites(*m_filter, settings, pipe, tile);
}

void PluginPipeFilter::run(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile)
{
    PluginStageRun stage(pipe, tile);
    m_filter->run(pluginStageSettings(settings), stage.view, *tile.proxy());
    if (stage.view.rerun())
        THROW_BERROR(QStringLiteral("Old tile list"), BError::eOldTileList);
}

// PluginPipeLayerFilter -----------------------------------------------------

QString PluginPipeLayerFilter::name()
{
    return m_filter->name();
}

bool PluginPipeLayerFilter::isSlow(ProcessingSettings const& settings, PipeSettings const& pipe)
{
    return m_filter->isSlow(pluginStageSettings(settings), pluginStagePipe(pipe));
}

bool PluginPipeLayerFilter::isLargeRadius(ProcessingSettings const& settings, PipeSettings const& pipe)
{
    return m_filter->isLargeRadius(pluginStageSettings(settings), pluginStagePipe(pipe));
}

bool PluginPipeLayerFilter::needsToRunLayer(ProcessingSettings const& settings, PipeSettings const& pipe,
                                            SettingsLayer* layer)
{
    return m_filter->needsToRun(pluginStageSettings(settings), pluginStagePipe(pipe), pluginLayerOptions(layer));
}

QList<BaseAssetPtr> PluginPipeLayerFilter::prerequisites(ProcessingSettings const& settings,
                                                         PipeSettings const& pipe, StackTile& tile)
{
    return pluginStagePrerequisites(*m_filter, settings, pipe, tile);
}

void PluginPipeLayerFilter::runLayer(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile,
                                     SettingsLayer* layer)
{
    const PluginOptionList_0& options = pluginLayerOptions(layer);
    PluginStageRun stage(pipe, tile);
    // The plug-in clears the mark when it has blended the layer itself.
    tile.setNeedsBlending(true);
    m_filter->run(pluginStageSettings(settings), stage.view, *tile.proxy(), options, layer->layerPos);
}
