// The camera readers' way to the camera ICC profiles: the ICC manager's
// profile cache behind the readers' CameraProfileSource interface. Installed
// at start-up.
#pragma once

#include "cameras/base/CameraProfileSource.h"

class ICCCameraProfiles : public CameraProfileSource
{
public:
    static ICCCameraProfiles* instance();
    QSharedPointer<Profile> getProfile(const BString& name) override;
};
