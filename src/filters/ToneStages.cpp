#include "filters/ToneStages.h"

#include "filters/ExposureFilter.h"
#include "filters/ExposureFilterCL.h"

#include "pipe/PipeStages.h"

void registerToneStages()
{
    PipeStages::global().add(QStringLiteral("Exposure"), [](bool openCL) -> PipeFilter* {
        if (openCL)
            return new ExposureFilterCL;
        return new ExposureFilter;
    });
}
