// A plug-in pipe stage that works once per settings layer.
//
// This is a binary interface shared with plug-in libraries: the order of the
// virtual operations and their signatures must not change.
#pragma once

#include "plugins/api/PluginDependency.h"
#include "plugins/api/PluginImageSettings_0.h"
#include "plugins/api/PluginOptionList_0.h"
#include "plugins/api/PluginPipeSettings_0.h"
#include "plugins/api/PluginTile_0.h"

#include <QList>
#include <QString>

class PluginLayerFilter_0
{
public:
    virtual ~PluginLayerFilter_0() {}

    virtual QString name() = 0;
    virtual bool needsToRun(PluginImageSettings_0 const& img, PluginPipeSettings_0 const& pipe,
                            PluginOptionList_0 const& layerOptions) = 0;
    virtual bool isSlow(PluginImageSettings_0 const& img, PluginPipeSettings_0 const& pipe) = 0;
    virtual bool isLargeRadius(PluginImageSettings_0 const& img, PluginPipeSettings_0 const& pipe) = 0;
    virtual QList<PluginDependency*> prerequisites(PluginImageSettings_0 const& img, PluginPipeSettings_0 const& pipe,
                                                   PluginTile_0 const& tile) = 0;
    // The host never calls this slot; it keeps its place because plug-in
    // libraries are built against this order.
    virtual bool reserved(PluginImageSettings_0 const& img, PluginPipeSettings_0 const& pipe) = 0;
    virtual bool run(PluginImageSettings_0 const& img, PluginPipeSettings_0 const& pipe, PluginTile_0& tile,
                     PluginOptionList_0 const& layerOptions, int layer) = 0;
};
