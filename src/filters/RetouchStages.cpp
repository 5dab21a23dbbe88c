#include "filters/RetouchStages.h"

#include "filters/CloneLayerFilter.h"

#include "pipe/PipeStages.h"

void registerRetouchStages()
{
    PipeStages::global().add(QStringLiteral("CloneLayer"), [](bool) { return new CloneLayerFilter; });
}
