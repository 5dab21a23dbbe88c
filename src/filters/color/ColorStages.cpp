#include "filters/color/ColorStages.h"

#include "filters/color/CameraRgbToWsFilter.h"
#include "filters/color/CameraToWsCL.h"
#include "filters/color/RgbLabFilters.h"
#include "filters/color/WorkingToMonitor.h"
#include "filters/color/WorkingToMonitorCL.h"

#include "pipe/engine/PipeStages.h"

void registerColorStages()
{
    PipeStages::global().add(QStringLiteral("CameraRgbToWorkingspace_Rendered"),
                             [](bool) { return new CameraRgbToWsFilter(CameraRgbToWsFilter::eRendered); });
    PipeStages::global().add(QStringLiteral("CameraRgbToWorkingspace_Raw"),
                             [](bool openCL) -> PipeFilter* {
                                 if (openCL)
                                     return new CameraToWsCL(CameraRgbToWsFilter::eRaw);
                                 return new CameraRgbToWsFilter(CameraRgbToWsFilter::eRaw);
                             });
    PipeStages::global().add(QStringLiteral("RgbToLab"), [](bool) { return new RgbToLabFilter; });
    PipeStages::global().add(QStringLiteral("LabToRgb"), [](bool) { return new LabToRgbFilter; });
    PipeStages::global().add(QStringLiteral("WorkingToMonitor"), [](bool openCL) -> PipeFilter* {
        if (openCL)
            return new WorkingToMonitorCL;
        return new WorkingToMonitor;
    });
    WorkingToMonitor::publishDisplayState(false);
    static DisplayStateHooks hooks;
    if (!SoftProofingHooks::isInstalled())
        SoftProofingHooks::install(&hooks);
}

void DisplayStateHooks::guiSettingsChanged()
{
    WorkingToMonitor::publishDisplayState(WorkingToMonitor::displayState().clippingWarning);
}
