#include "pipe/engine/PluginPipeSettingsTileMapper.h"

#include "core/base/BError.h"
#include "pipe/engine/PluginDataAsset.h"
#include "pipe/engine/PluginTileImpl.h"
#include "pipe/engine/StackTile.h"
#include "pipe/engine/TileMapper.h"

#include <QDebug>

#include <functional>

namespace {
// Runs one mapper look-up; a missing tile answers null, and one missing from
// an older layout of the stack also marks the run.
PluginTile_0* mappedTileView(const std::function<AssetPtr<StackTile>()>& lookup, bool& rerun)
{
    try {
        const AssetPtr<StackTile> tile = lookup();
        return tile ? tile->proxy() : nullptr;
    } catch (const BError& error) {
        if (error.type() == BError::eOldTileList)
            rerun = true;
        else
            qWarning() << "PluginPipeSettingsTileMapper: tile look-up failed:" << error.errorMessage();
        return nullptr;
    }
}
} // namespace

PluginPipeSettingsTileMapper::PluginPipeSettingsTileMapper(PipeSettings* settings, TileMapper const& mapper,
                                                           QList<BaseAssetPtr> const& prerequisites)
    : PluginPipeSettingsImpl(settings), m_mapper(&mapper)
{
    for (const BaseAssetPtr& asset : prerequisites)
        if (auto* wrapper = dynamic_cast<PluginDataWrapperAsset*>(asset.get()))
            m_data.insert(wrapper->name(), wrapper->provider());
}

PluginData_0* PluginPipeSettingsTileMapper::dependency(QString const& name) const
{
    // Nothing is created while running: only the declared data answers.
    return m_data.value(name);
}

PluginTile_0* PluginPipeSettingsTileMapper::tileAt(int col, int row, int step, int mip) const
{
    const int resolved = resolvedStep(step, mip);
    return mappedTileView([&] { return m_mapper->tileAt(col, row, resolved, mip); }, m_rerun);
}

PluginTile_0* PluginPipeSettingsTileMapper::tileAtXY(int x, int y, int step, int mip) const
{
    const int resolved = resolvedStep(step, mip);
    return mappedTileView([&] { return m_mapper->tileAtXY(x, y, resolved, mip); }, m_rerun);
}

QList<PluginDependency*> PluginPipeSettingsTileMapper::tilesIn(QRect const& rect, int step, int mip) const
{
    // The mapper logs the refusal; its answer is always empty.
    m_mapper->tilesIn(rect, step, mip);
    return {};
}
