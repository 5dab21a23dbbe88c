// The plug-in view of the pipe settings for one run of a plug-in stage or
// plug-in data: tiles come only from the run's prerequisites, through a tile
// mapper over the same list. A tile that was not declared answers null and
// marks the run for a re-run with a fresh prerequisite list. Plug-in data
// answers only when it was declared among the prerequisites.
#pragma once

#include "pipe/engine/PluginPipeSettingsImpl.h"

#include <QList>
#include <QMap>
#include <QString>

class TileMapper;

class PluginPipeSettingsTileMapper : public PluginPipeSettingsImpl
{
public:
    PluginPipeSettingsTileMapper(PipeSettings* settings, TileMapper const& mapper,
                                 QList<BaseAssetPtr> const& prerequisites);

    PluginData_0* dependency(QString const& name) const override;
    PluginTile_0* tileAt(int col, int row, int step, int mip = -1) const override;
    PluginTile_0* tileAtXY(int x, int y, int step, int mip = -1) const override;
    // Rectangle look-ups are refused while running: always empty.
    QList<PluginDependency*> tilesIn(QRect const& rect, int step, int mip = -1) const override;

    // A look-up asked for a tile outside the prerequisites.
    bool rerun() const { return m_rerun; }

private:
    TileMapper const* m_mapper;
    // The data of the prerequisites' data wrappers by data name.
    QMap<QString, PluginData_0*> m_data;
    // The view is used by the one thread that runs the stage; the look-ups
    // are const in the interface but must leave the mark.
    mutable bool m_rerun = false;
};
