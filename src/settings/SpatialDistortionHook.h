// What the settings load needs of the spatial distortion stage (rotation),
// which is built with the filters and installs itself at start-up. Without
// it the regions of old settings cannot be mapped yet and are left as they
// are, still marked as not following the rotation, so that a later load
// maps them.
#pragma once

#include <QSize>
#include <QTransform>

class Settings;

class SpatialDistortionHook
{
public:
    virtual ~SpatialDistortionHook() = default;

    // The free rotation of the settings in radians.
    virtual double rotateAngleRadians(const Settings& settings) const = 0;
    // The transform from unrotated to rotated image coordinates for an image
    // of the full size.
    virtual QTransform createTransform(double angle, const QSize& fullSize) const = 0;

    // The hook stays owned by the caller and must outlive its use; null
    // uninstalls. Read from any thread.
    static void install(const SpatialDistortionHook* hook);
    static const SpatialDistortionHook* installed();
};
