// The program's single entry point to colour management: resolves profile
// names to files, loads ICC profiles and keeps the 10 most recently used,
// builds transforms through chains of profiles and keeps the 40 most
// recently used, prefers the program's own matrix transform where it
// applies, and knows the working spaces and the monitor profile. Any thread
// may call it. The profile lock and the transform lock are never held
// together.
#pragma once

#include "color/ICCProfile.h"
#include "color/ICCTransform.h"
#include "core/base/BString.h"

#include <QByteArray>
#include <QSet>
#include <QSharedPointer>

#include <list>
#include <mutex>

class BImage;

enum color_managers {
    eLittleCms = 1,     // the only engine
    eDefaultEngine = 4, // the manager's default engine
};

class ICCManager
{
public:
    static constexpr int kProfileCacheSize = 10;
    static constexpr int kTransformCacheSize = 40;

    static ICCManager* instance();
    static void init() {}
    virtual ~ICCManager();

    // A profile from the file the name resolves to, or, with non-empty
    // `data`, from those bytes (an embedded profile). Embedded profiles are
    // cached by a hash of their bytes, apart from files, so an image cannot
    // stand in for one of the program's profiles by naming it; the name is
    // kept for display. Null when the profile cannot be loaded. A file
    // found missing is not opened (nor reported) again while it stays
    // missing: the monitor's profile is asked for by every picture drawn.
    QSharedPointer<ICCProfile> getProfile(BString& name, QByteArray* data, color_managers engine);
    // A transform through n (at most 7) profiles, by name or as held. An
    // unshared transform comes taken: the caller calls releaseTransform().
    QSharedPointer<ICCTransform> getTransform(int n, BString* names, bool, int flags, bool*);
    QSharedPointer<ICCTransform> getTransform(int n, QSharedPointer<ICCProfile>* profiles, bool, int flags, bool*);
    void cleanUp();
    // Whether `profile` can describe the RGB samples of an image: an RGB
    // profile of the input, display, output or colour-space class through
    // which a transform into the pipe's linear working space builds. An
    // image's embedded profile is asked this before it serves; the verdict
    // is kept on the profile, so a refused one is not tried again.
    // `reason` receives why not.
    bool fitsRgbSource(const QSharedPointer<ICCProfile>& profile, QString* reason);

    static bool validProfiles(BString names[2]);
    static bool isRgbProfile(QString path);
    bool validOutputProfile(QString path);
    bool validInputProfile(QString path);
    bool validMonitorProfile(QString path);

    // A name with "/" or "\" is a path and is used as it is. A bare file
    // name is a built-in camera profile (":/profiles/cameras/<name>") when
    // that resource exists, else a file in the support folder's "Profiles"
    // folder. An empty name leaves fullPath as it was.
    void getProfileFullPathName(BString& name, BString& fullPath);
    // A profile name taken from an image file, reduced to a bare file name
    // (no folders, never ".."); empty when nothing usable is left.
    static QString bareProfileName(const QString& nameFromFile);
    static BString workingSpace(int index);
    // The display's own profile (the path DisplayProfile found, empty when
    // the display has none), else the built-in default monitor profile.
    static BString getDefaultMonitorProfileName(const QString& displayProfile);
    QSharedPointer<ICCProfile> getMonitorProfile(BString& name, int);

    // White-point identification: the temperature of a named white point
    // (A, C, D65, daylight D40..D149) within a small distance, else by
    // Robertson's method; the tint against the daylight locus.
    static void identifyWhitePoint(cmsCIEXYZ* white, int& temperature, int& tint);
    static void identifyTint(cmsCIExyY& xy, int& temperature, int& tint);
    static bool buildProfile(BImage*) { return true; }

    int profileCacheCount();
    int transformCacheCount();

private:
    ICCManager();

    std::mutex m_profileLock;
    std::mutex m_transformLock;
    // Taken before either of the others, never while one is held.
    std::mutex m_verdictLock;
    std::list<QSharedPointer<ICCProfile>> m_profiles;
    std::list<QSharedPointer<ICCTransform>> m_transforms;
    // The full paths of profile files a load found missing, under
    // m_profileLock; each is looked for again with one check that it now
    // exists.
    QSet<QString> m_missingFiles;
    color_managers m_defaultEngine = eLittleCms;
};

// Correlated colour temperature by Robertson's isotemperature lines (-1
// outside them) and by the exponential approximation.
double Robertson(cmsCIExyY* xyY);
int tempFromWhitePoint(cmsCIExyY* xyY);
