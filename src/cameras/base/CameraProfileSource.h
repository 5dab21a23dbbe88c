// How the camera readers reach the camera ICC profiles. The profiles are
// loaded and cached by the colour-management layer, which is built above the
// readers; it installs its source here at start-up. Until one is installed
// (and in processes without colour management) no camera has a profile: the
// preset white balances are empty and temperatures use the default camera
// space.
#pragma once

#include "core/base/BString.h"

#include <QSharedPointer>

#include <lcms2.h>
#include <lcms2_plugin.h>

class CameraProfileSource
{
public:
    // One loaded profile, shared with the source's cache.
    class Profile
    {
    public:
        virtual ~Profile();
        // Guard the use of the Little CMS handle by one thread at a time.
        virtual void lock() = 0;
        virtual void unlock() = 0;
        // The Little CMS handle whose tags the readers read; null when the
        // profile has none.
        virtual cmsHPROFILE handle() = 0;
        // The first matrix of the profile's colour-space parameters, which
        // takes CIE XYZ to the profile's RGB; false for a profile that is not
        // a matrix profile.
        virtual bool xyzToRgb(cmsMAT3& matrix) = 0;
    };

    virtual ~CameraProfileSource();

    // The camera profile of that file name (as the readers name them), or
    // null when it cannot be loaded. Any thread.
    virtual QSharedPointer<Profile> getProfile(const BString& name) = 0;

    // Installs `source` (not owned; it must outlive every reader), or
    // removes the installed one with null. Thread-safe.
    static void install(CameraProfileSource* source);
    static CameraProfileSource* installed();

    // The named profile from the installed source; null without a source or
    // for an empty name.
    static QSharedPointer<Profile> profile(const BString& name);
};
