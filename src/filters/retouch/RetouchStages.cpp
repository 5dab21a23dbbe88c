#include "filters/retouch/RetouchStages.h"

#include "filters/retouch/CloneLayerFilter.h"
#include "filters/retouch/HealingRenderer.h"
#include "filters/retouch/RedeyeFilter.h"

#include "pipe/engine/PipeStages.h"

void registerRetouchStages()
{
    PipeStages::global().add(QStringLiteral("CloneLayer"), [](bool) { return new CloneLayerFilter; });
    PipeStages::global().add(QStringLiteral("HealRendererFilter"), [](bool) { return new HealRendererFilter; });
    PipeStages::global().add(QStringLiteral("Redeye"), [](bool) { return new RedeyeFilter; });
}
