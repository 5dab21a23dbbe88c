// Plug-in stages that answer the pipe's questions plainly: it always
// runs, is neither slow nor of a large radius nor a pixel source, keeps the
// size, has no transform and no prerequisites, and leaves the tile as it
// is. Test and benchmark stages derive from it and change what they need.
// Only the plug-in interface is used, so plug-in libraries include it too.
#pragma once

#include "plugins/api/PluginFilter_0.h"
#include "plugins/api/PluginLayerFilter_0.h"

class PlainPluginFilter : public PluginFilter_0
{
public:
    bool needsToRun(PluginImageSettings_0 const&, PluginPipeSettings_0 const&) override { return true; }
    bool isSlow(PluginImageSettings_0 const&, PluginPipeSettings_0 const&) override { return false; }
    bool isLargeRadius(PluginImageSettings_0 const&, PluginPipeSettings_0 const&) override { return false; }
    bool isPixelSource(PluginImageSettings_0 const&, PluginPipeSettings_0 const&) override { return false; }
    QTransform transform(PluginImageSettings_0 const&, PluginPipeSettings_0 const&, QSize const&) override
    {
        return QTransform();
    }
    QSize size(PluginImageSettings_0 const&, PluginPipeSettings_0 const&, QSize const& in) override { return in; }
    QList<PluginDependency*> prerequisites(PluginImageSettings_0 const&, PluginPipeSettings_0 const&,
                                           PluginTile_0 const&) override
    {
        return {};
    }
    bool run(PluginImageSettings_0 const&, PluginPipeSettings_0 const&, PluginTile_0&) override { return true; }
};

// The same for a stage per layer: it never needs to run.
class PlainPluginLayerFilter : public PluginLayerFilter_0
{
public:
    bool needsToRun(PluginImageSettings_0 const&, PluginPipeSettings_0 const&, PluginOptionList_0 const&) override
    {
        return false;
    }
    bool isSlow(PluginImageSettings_0 const&, PluginPipeSettings_0 const&) override { return false; }
    bool isLargeRadius(PluginImageSettings_0 const&, PluginPipeSettings_0 const&) override { return false; }
    QList<PluginDependency*> prerequisites(PluginImageSettings_0 const&, PluginPipeSettings_0 const&,
                                           PluginTile_0 const&) override
    {
        return {};
    }
    bool reserved(PluginImageSettings_0 const&, PluginPipeSettings_0 const&) override { return false; }
    bool run(PluginImageSettings_0 const&, PluginPipeSettings_0 const&, PluginTile_0&, PluginOptionList_0 const&,
             int) override
    {
        return true;
    }
};
