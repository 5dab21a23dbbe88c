#include "filters/GeometryStages.h"

#include "filters/AutoLevelFilter.h"
#include "filters/CropMirrorFilters.h"
#include "filters/PostImageFilter.h"
#include "filters/PreScalingFilter.h"
#include "filters/SpatialDistortionFilter.h"

#include "pipe/PipeStages.h"

void registerGeometryStages()
{
    PipeStages::global().add(QStringLiteral("Mirror"), [](bool) { return new MirrorFilter; });
    PipeStages::global().add(QStringLiteral("Crop"), [](bool) { return new CropFilter; });
    PipeStages::global().add(QStringLiteral("PreScalingFilter"), [](bool) { return new PreScalingFilter; });
    PipeStages::global().add(QStringLiteral("PostImage"), [](bool) { return new PostImageFilter; });
    PipeStages::global().add(QStringLiteral("SpatialDistortion"), [](bool) { return new SpatialDistortionFilter; });
    PipeStages::global().add(QStringLiteral("AutoLevel"), [](bool) { return new AutoLevelFilter; });
}
