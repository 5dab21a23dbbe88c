#include "pipe/PluginPipeFilter.h"

#include "core/base/BError.h"
#include "image/BImage.h"
#include "pipe/PipeSettings.h"
#include "pipe/PluginPipeSettingsImpl.h"
#include "pipe/PluginPipeSettingsTileMapper.h"
#include "pipe/PluginTileImpl.h"
#include "pipe/StackTile.h"
#include "pipe/TileMapper.h"
#include "pipe/TileStack.h"
#include "plugins/api/PluginFilter_0.h"
#include "settings/PluginImageSettingsImpl.h"
#include "settings/ProcessingSettings.h"
#include "tasks/AutoUser.h"
#include "tasks/ThreadSharedAutoUser.h"

#include <QSet>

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
    // The scope keeps what the plug-in looks up alive until the list is built.
    ThreadSharedAutoUser scope;
    const QList<PluginDependency*> wanted =
        m_filter->prerequisites(pluginStageSettings(settings), pluginStagePipe(pipe), *tile.proxy());
    QList<BaseAssetPtr> assets;
    QList<BaseAssetPtr> stacks;
    QSet<Asset*> seenStacks;
    for (PluginDependency* dependency : wanted) {
        // Only the host's tile views name stack tiles; plug-in data is not
        // served yet, and anything else is skipped.
        auto* view = dynamic_cast<PluginTileImpl*>(dependency);
        if (!view || !view->tile())
            continue;
        assets.append(BaseAssetPtr(view->tile()));
        const AssetPtr<TileStack> stack = view->tile()->stack();
        if (stack && !seenStacks.contains(stack.get())) {
            seenStacks.insert(stack.get());
            stacks.append(stack);
        }
    }
    return assets + stacks;
}

void PluginPipeFilter::run(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile)
{
    AutoUser user;
    QList<BaseAssetPtr> prerequisites;
    for (int i = 0;; ++i) {
        const BaseAssetPtr asset = tile.prerequisite(i);
        if (!asset)
            break;
        StackTile::waitValid(asset.get(), user);
        prerequisites.append(asset);
    }
    const TileMapper mapper(prerequisites, pipe.mip);
    PluginPipeSettingsTileMapper view(const_cast<PipeSettings*>(&pipe), mapper, prerequisites);
    preparePluginStageImage(pipe, tile);
    m_filter->run(pluginStageSettings(settings), view, *tile.proxy());
    if (view.rerun())
        THROW_BERROR(QStringLiteral("Old tile list"), BError::eOldTileList);
}
