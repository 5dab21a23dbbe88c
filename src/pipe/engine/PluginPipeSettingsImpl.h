// The plug-in view of a PipeSettings: the render's geometry and file type,
// and the version's tile stacks. Tiles it hands out are kept alive by the
// calling thread's use scope (ThreadSharedAutoUser), so a plug-in may name
// them as prerequisites after the look-up returns.
#pragma once

#include "plugins/api/PluginPipeSettings_0.h"
#include "tasks/assets/AssetPtr.h"

class PipeSettings;
class TileStack;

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

protected:
    // The version's tile stack for a pyramid level (-1: the render's own)
    // and the crop flag, used in the caller's scope; null for none.
    AssetPtr<TileStack> stackFor(int mip) const;
    // A step of -1 as the stack's last step; -1 when there is no stack.
    int resolvedStep(int step, int mip) const;

private:
    PipeSettings* m_settings;
};
