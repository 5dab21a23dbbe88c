#include "pipe/engine/PluginPipeSettingsImpl.h"

#include "pipe/engine/PipeSettings.h"
#include "pipe/engine/PluginDataAsset.h"
#include "pipe/engine/PluginTileImpl.h"
#include "pipe/engine/StackTile.h"
#include "pipe/engine/TileStack.h"
#include "tasks/assets/ThreadSharedAutoUser.h"

namespace {
// What size and transform answer for a step the stack does not have.
const QSize s_pluginViewNoSize;
const QTransform s_pluginViewIdentity;

// Hands out a tile's view, keeping the tile for the caller's scope.
PluginTile_0* scopedTileView(const AssetPtr<StackTile>& tile)
{
    if (!tile)
        return nullptr;
    ThreadSharedAutoUser::use(tile);
    return tile->proxy();
}
} // namespace

AssetPtr<TileStack> PluginPipeSettingsImpl::stackFor(int mip) const
{
    if (!m_settings->version)
        return AssetPtr<TileStack>();
    AssetPtr<TileStack> stack(m_settings->version->tileStack(mip == -1 ? m_settings->mip : mip, m_settings->crop));
    ThreadSharedAutoUser::use(stack);
    return stack;
}

int PluginPipeSettingsImpl::resolvedStep(int step, int mip) const
{
    if (step != -1)
        return step;
    ThreadSharedAutoUser scope;
    const AssetPtr<TileStack> stack = stackFor(mip);
    return stack ? stack->lastStep() : -1;
}

int PluginPipeSettingsImpl::fileType() const
{
    return m_settings->fileType;
}

int PluginPipeSettingsImpl::mip() const
{
    return m_settings->mip;
}

QSize const& PluginPipeSettingsImpl::size(int step, int mip) const
{
    ThreadSharedAutoUser scope;
    const AssetPtr<TileStack> stack = stackFor(mip);
    // Every revision of the tables lives as long as the stack, so the
    // reference outlives later settings changes.
    if (!stack || step < 0 || step >= stack->steps().stepSizes.size())
        return s_pluginViewNoSize;
    return stack->steps().stepSizes[step];
}

QTransform const& PluginPipeSettingsImpl::transform(int step, int mip) const
{
    ThreadSharedAutoUser scope;
    const AssetPtr<TileStack> stack = stackFor(mip);
    if (!stack || step < 0 || step >= stack->steps().stepTransforms.size())
        return s_pluginViewIdentity;
    return stack->steps().stepTransforms[step];
}

QSize PluginPipeSettingsImpl::tileSize() const
{
    return m_settings->tileSize;
}

int PluginPipeSettingsImpl::tilePad() const
{
    return m_settings->pad;
}

int PluginPipeSettingsImpl::paddedWidth() const
{
    return m_settings->tileSize.width() + 2 * m_settings->pad;
}

int PluginPipeSettingsImpl::paddedHeight() const
{
    return m_settings->tileSize.height() + 2 * m_settings->pad;
}

PluginData_0* PluginPipeSettingsImpl::dependency(QString const& name) const
{
    if (!m_settings->version)
        return nullptr;
    ThreadSharedAutoUser scope;
    const AssetPtr<PluginDataAsset> data(m_settings->version->pluginData());
    if (!data)
        return nullptr;
    ThreadSharedAutoUser::use(data);
    const AssetPtr<PluginDataWrapperAsset> wrapper = data->wrapper(name);
    if (!wrapper)
        return nullptr;
    ThreadSharedAutoUser::use(wrapper);
    return wrapper->provider();
}

PluginTile_0* PluginPipeSettingsImpl::tileAt(int col, int row, int step, int mip) const
{
    ThreadSharedAutoUser scope;
    const AssetPtr<TileStack> stack = stackFor(mip);
    return stack ? scopedTileView(stack->tileAt(col, row, step)) : nullptr;
}

PluginTile_0* PluginPipeSettingsImpl::tileAtXY(int x, int y, int step, int mip) const
{
    // Integer division would put a pixel left of or above the image into
    // the first column or row.
    if (x < 0 || y < 0)
        return nullptr;
    ThreadSharedAutoUser scope;
    const AssetPtr<TileStack> stack = stackFor(mip);
    return stack ? scopedTileView(stack->tileAtXY(x, y, step)) : nullptr;
}

QList<PluginDependency*> PluginPipeSettingsImpl::tilesIn(QRect const& rect, int step, int mip) const
{
    QList<PluginDependency*> views;
    ThreadSharedAutoUser scope;
    const AssetPtr<TileStack> stack = stackFor(mip);
    if (!stack)
        return views;
    for (const AssetPtr<StackTile>& tile : stack->tilesIn(rect, step))
        if (PluginTile_0* view = scopedTileView(tile))
            views.append(view);
    return views;
}

bool PluginPipeSettingsImpl::crop() const
{
    return m_settings->crop;
}

QString PluginPipeSettingsImpl::versionName() const
{
    return m_settings->version ? m_settings->version->versionName() : QString();
}
