#include "filters/RetouchStages.h"

#include "filters/CloneLayerFilter.h"
#include "filters/HealingRenderer.h"

#include "pipe/PipeStages.h"

void registerRetouchStages()
{
    PipeStages::global().add(QStringLiteral("CloneLayer"), [](bool) { return new CloneLayerFilter; });
    PipeStages::global().add(QStringLiteral("HealRendererFilter"), [](bool) { return new HealRendererFilter; });
}
