#include "filters/ToneStages.h"

#include "filters/ExposureFilter.h"

#include "pipe/PipeStages.h"

void registerToneStages()
{
    PipeStages::global().add(QStringLiteral("Exposure"), [](bool) -> PipeFilter* { return new ExposureFilter; });
}
