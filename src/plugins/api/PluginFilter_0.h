// A plug-in pipe stage that works on the whole image. The meaning of each
// operation is that of the pipe stage that wraps it.
//
// This is a binary interface shared with plug-in libraries: the order of the
// virtual operations and their signatures must not change.
#pragma once

#include "plugins/api/PluginDependency.h"
#include "plugins/api/PluginImageSettings_0.h"
#include "plugins/api/PluginPipeSettings_0.h"
#include "plugins/api/PluginTile_0.h"

#include <QList>
#include <QSize>
#include <QString>
#include <QTransform>

class PluginFilter_0
{
public:
    virtual ~PluginFilter_0() {}

    // Unique within the pipe.
    virtual QString name() = 0;
    virtual bool needsToRun(PluginImageSettings_0 const& img, PluginPipeSettings_0 const& pipe) = 0;
    virtual bool isSlow(PluginImageSettings_0 const& img, PluginPipeSettings_0 const& pipe) = 0;
    virtual bool isLargeRadius(PluginImageSettings_0 const& img, PluginPipeSettings_0 const& pipe) = 0;
    virtual bool isPixelSource(PluginImageSettings_0 const& img, PluginPipeSettings_0 const& pipe) = 0;
    virtual QTransform transform(PluginImageSettings_0 const& img, PluginPipeSettings_0 const& pipe,
                                 QSize const& size) = 0;
    virtual QSize size(PluginImageSettings_0 const& img, PluginPipeSettings_0 const& pipe, QSize const& size) = 0;
    virtual QList<PluginDependency*> prerequisites(PluginImageSettings_0 const& img, PluginPipeSettings_0 const& pipe,
                                                   PluginTile_0 const& tile) = 0;
    // The host does not use the result.
    virtual bool run(PluginImageSettings_0 const& img, PluginPipeSettings_0 const& pipe, PluginTile_0& tile) = 0;
};
