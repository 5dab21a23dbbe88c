#include "filters/RetouchStages.h"

#include "filters/CloneLayerFilter.h"
#include "filters/HealingRenderer.h"
#include "filters/RedeyeFilter.h"

#include "pipe/PipeStages.h"

void registerRetouchStages()
{
    PipeStages::global().add(QStringLiteral("CloneLayer"), [](bool) { return new CloneLayerFilter; });
    PipeStages::global().add(QStringLiteral("HealRendererFilter"), [](bool) { return new HealRendererFilter; });
    PipeStages::global().add(QStringLiteral("Redeye"), [](bool) { return new RedeyeFilter; });
}
