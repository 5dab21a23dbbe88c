#include "filters/ColorStages.h"

#include "filters/CameraRgbToWsFilter.h"

#include "pipe/PipeStages.h"

void registerColorStages()
{
    PipeStages::global().add(QStringLiteral("CameraRgbToWorkingspace_Rendered"),
                             [](bool) { return new CameraRgbToWsFilter(CameraRgbToWsFilter::eRendered); });
    PipeStages::global().add(QStringLiteral("CameraRgbToWorkingspace_Raw"),
                             [](bool) { return new CameraRgbToWsFilter(CameraRgbToWsFilter::eRaw); });
}
