// A result that a plug-in computes once per version and that other plug-ins
// can depend on (a histogram, the EXIF list).
//
// This is a binary interface shared with plug-in libraries: the order of the
// virtual operations and their signatures must not change.
#pragma once

#include "plugins/api/PluginDependency.h"
#include "plugins/api/PluginImageSettings_0.h"
#include "plugins/api/PluginPipeSettings_0.h"

#include <QList>
#include <QString>

class PluginData_0 : public PluginDependency
{
public:
    // Results of run().
    enum { eDone = 1, eRunAgain = 2 };

    ~PluginData_0() override {}

    virtual QList<PluginDependency*> prerequisites(PluginImageSettings_0 const& img,
                                                   PluginPipeSettings_0 const& pipe) const = 0;
    // 1 done, 2 run again from the prerequisites, anything else failed.
    virtual int run(PluginImageSettings_0 const& img, PluginPipeSettings_0 const& pipe) = 0;
    // Runs on the input/output resource instead of the processor.
    virtual bool requiresDisk() const = 0;
    // The pipe step whose output the data is computed from (empty for none);
    // a settings change at that step or before it drops the data.
    virtual QString filterName() const = 0;
};
