// What the hub's test plug-in reports, read by the tests through the
// library's exported hubTestState(). Shared by the plug-in and the tests.
#pragma once

#include "plugins/api/PluginData_0.h"
#include "plugins/api/PluginOptionList_0.h"

#include <QList>
#include <QStringList>

#include <atomic>

struct HubTestState
{
    QStringList events;
    // The results of registerFilters' placements, in order.
    QList<bool> placed;
    int hubStepAtFinish = -2;
    std::atomic<int> neighbourRuns{0};
    std::atomic<int> leftSeen{0};
    std::atomic<int> undeclaredNull{0};
    // What beginSettingsChange gave inside hotnessChanged (1: not asked).
    PluginOptionList_0* changeInHotness = reinterpret_cast<PluginOptionList_0*>(1);
    bool throwInSettingsChanged = false;
    PluginData_0 const* completedData = nullptr;
    // What the plug-in's own data read from the built-in histogram.
    unsigned int histogramTotal = 0;
};
