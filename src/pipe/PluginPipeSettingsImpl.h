// The plug-in view of a PipeSettings: the render's geometry and file type.
// The tile-stack questions (sizes, transforms, tiles, plug-in data) answer
// empty until the tile stacks and plug-in data are in place.
#pragma once

#include "plugins/api/PluginPipeSettings_0.h"

class PipeSettings;

class PluginPipeSettingsImpl : public PluginPipeSettings_0
{
public:
    explicit PluginPipeSettingsImpl(PipeSettings* settings) : m_settings(settings) {}

    int fileType() const override;
    int mip() const override;
    QSize const& size(int step, int mip = -1) const override;
    QTransform const& transform(int step, int mip = -1) const override;
    QSize tileSize() const override;
    int tilePad() const override;
    int paddedWidth() const override;
    int paddedHeight() const override;
    PluginData_0* dependency(QString const& name) const override;
    PluginTile_0* tileAt(int col, int row, int step, int mip = -1) const override;
    PluginTile_0* tileAtXY(int x, int y, int step, int mip = -1) const override;
    QList<PluginDependency*> tilesIn(QRect const& rect, int step, int mip = -1) const override;
    bool crop() const override;
    QString versionName() const override;

    PipeSettings* settings() const { return m_settings; }

private:
    PipeSettings* m_settings;
};
