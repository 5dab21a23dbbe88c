#include "filters/geometry/GeometryStages.h"

#include "filters/tone/AutoLevelFilter.h"
#include "filters/geometry/CropMirrorFilters.h"
#include "filters/geometry/PostImageFilter.h"
#include "filters/geometry/PreScalingFilter.h"
#include "filters/geometry/SpatialDistortionFilter.h"

#include "settings/SpatialDistortionHook.h"
#include "pipe/engine/PipeStages.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"

namespace {

// Lets the settings load carry regions between the rotated and the
// unrotated image with the rotation stage's own angle and transform.
class RotationHook : public SpatialDistortionHook
{
public:
    double rotateAngleRadians(const Settings& settings) const override
    {
        SettingsLayer* base = settings.layerByID(0);
        return base && base->options ? SpatialDistortionFilter::rotateAngleRadians(base->options) : 0.0;
    }
    QTransform createTransform(double angle, const QSize& fullSize) const override
    {
        return SpatialDistortionFilter::createTransform(angle, fullSize);
    }
};

} // namespace

void registerGeometryStages()
{
    PipeStages::global().add(QStringLiteral("Mirror"), [](bool) { return new MirrorFilter; });
    PipeStages::global().add(QStringLiteral("Crop"), [](bool) { return new CropFilter; });
    PipeStages::global().add(QStringLiteral("PreScalingFilter"), [](bool) { return new PreScalingFilter; });
    PipeStages::global().add(QStringLiteral("PostImage"), [](bool) { return new PostImageFilter; });
    PipeStages::global().add(QStringLiteral("SpatialDistortion"), [](bool) { return new SpatialDistortionFilter; });
    PipeStages::global().add(QStringLiteral("AutoLevel"), [](bool) { return new AutoLevelFilter; });
    static const RotationHook hook;
    SpatialDistortionHook::install(&hook);
}
