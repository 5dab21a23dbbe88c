#include "color/WorkingSpaceProfiles.h"

#include <QDir>

#include <lcms2.h>

namespace {

enum CurveKind { ePower, eSrgb, eLStar, eRimm };

struct Space
{
    const char* file;
    const char* description;
    double white[2];
    double red[2];
    double green[2];
    double blue[2];
    CurveKind curve;
    double gamma;
};

constexpr double kD50[2] = {0.3457, 0.3585};
constexpr double kD65WhiteXy[2] = {0.3127, 0.3290};

// Published primaries and whites of each space (xy), and their tone curves.
const Space kSpaces[] = {
    {"Adobe.icm", "Adobe RGB (1998)", {kD65WhiteXy[0], kD65WhiteXy[1]}, {0.64, 0.33}, {0.21, 0.71}, {0.15, 0.06}, ePower, 563.0 / 256.0},
    {"srgb.icm", "sRGB", {kD65WhiteXy[0], kD65WhiteXy[1]}, {0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}, eSrgb, 0},
    {"ProPhotoRGB.icm", "ProPhoto RGB", {kD50[0], kD50[1]}, {0.7347, 0.2653}, {0.1596, 0.8404}, {0.0366, 0.0001}, ePower, 1.8},
    {"LStar-RGB.icc", "L* RGB", {kD50[0], kD50[1]}, {0.67, 0.33}, {0.21, 0.71}, {0.14, 0.08}, eLStar, 0},
    {"Apple.icm", "Apple RGB", {kD65WhiteXy[0], kD65WhiteXy[1]}, {0.625, 0.34}, {0.28, 0.595}, {0.155, 0.07}, ePower, 1.8},
    {"CIE.icm", "CIE RGB", {1.0 / 3.0, 1.0 / 3.0}, {0.735, 0.265}, {0.274, 0.717}, {0.167, 0.009}, ePower, 2.2},
    {"ColorMatch.icm", "ColorMatch RGB", {kD50[0], kD50[1]}, {0.63, 0.34}, {0.295, 0.605}, {0.15, 0.075}, ePower, 1.8},
    {"NTSC.icm", "NTSC (1953)", {0.3101, 0.3162}, {0.67, 0.33}, {0.21, 0.71}, {0.14, 0.08}, ePower, 2.2},
    {"PAL.icm", "PAL/SECAM", {kD65WhiteXy[0], kD65WhiteXy[1]}, {0.64, 0.33}, {0.29, 0.60}, {0.15, 0.06}, ePower, 2.2},
    {"SMPTE-C.icm", "SMPTE-C", {kD65WhiteXy[0], kD65WhiteXy[1]}, {0.63, 0.34}, {0.31, 0.595}, {0.155, 0.07}, ePower, 2.2},
    {"WideGamut.icm", "Wide Gamut RGB", {kD50[0], kD50[1]}, {0.7347, 0.2653}, {0.1152, 0.8264}, {0.1566, 0.0177}, ePower, 563.0 / 256.0},
    {"bruce.icm", "Bruce RGB", {kD65WhiteXy[0], kD65WhiteXy[1]}, {0.64, 0.33}, {0.28, 0.65}, {0.15, 0.06}, ePower, 2.2},
    {"Ekta Space PS 5, Vorrel.icc", "Ekta Space PS 5", {kD50[0], kD50[1]}, {0.695, 0.305}, {0.26, 0.70}, {0.11, 0.005}, ePower, 2.2},
    {"rimm.icm", "RIMM RGB", {kD50[0], kD50[1]}, {0.7347, 0.2653}, {0.1596, 0.8404}, {0.0366, 0.0001}, eRimm, 0},
    {"Zandrel Linear RGB.icc", "Zandrel Linear RGB", {kD50[0], kD50[1]}, {0.7347, 0.2653}, {0.1596, 0.8404}, {0.0366, 0.0001}, ePower, 1.0},
    {"DefaultMonitor.icm", "Default monitor (sRGB)", {kD65WhiteXy[0], kD65WhiteXy[1]}, {0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}, eSrgb, 0},
};

const char* const kLabFile = "nklab.icm";

cmsToneCurve* curveFor(const Space& space)
{
    switch (space.curve) {
    case eSrgb: {
        // IEC 61966-2-1: Y = ((X + 0.055) / 1.055)^2.4 above 0.04045, X / 12.92 below.
        const double p[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
        return cmsBuildParametricToneCurve(nullptr, 4, p);
    }
    case eRimm: {
        // The ITU-R BT.709 style encoding of RIMM: Y = ((X + 0.099) / 1.099)^(1/0.45) above 0.081, X / 4.5 below.
        const double p[5] = {1.0 / 0.45, 1.0 / 1.099, 0.099 / 1.099, 1.0 / 4.5, 0.081};
        return cmsBuildParametricToneCurve(nullptr, 4, p);
    }
    case eLStar: {
        // CIE lightness: Y = ((X + 0.16) / 1.16)^3 above 0.08, X / 9.033 below.
        const double p[5] = {3.0, 1.0 / 1.16, 0.16 / 1.16, 1.0 / 9.0329629, 0.08};
        return cmsBuildParametricToneCurve(nullptr, 4, p);
    }
    case ePower:
        break;
    }
    return cmsBuildGamma(nullptr, space.gamma);
}

cmsHPROFILE makeSpace(const Space& space)
{
    const cmsCIExyY white = {space.white[0], space.white[1], 1.0};
    const cmsCIExyYTRIPLE primaries = {{space.red[0], space.red[1], 1.0},
                                       {space.green[0], space.green[1], 1.0},
                                       {space.blue[0], space.blue[1], 1.0}};
    cmsToneCurve* curve = curveFor(space);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = curve ? cmsCreateRGBProfile(&white, &primaries, curves) : nullptr;
    if (curve)
        cmsFreeToneCurve(curve);
    if (!profile)
        return nullptr;
    cmsMLU* description = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(description, "en", "US", space.description);
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, description);
    cmsMLUfree(description);
    return profile;
}

bool writeSpace(const Space& space, const QString& folder)
{
    cmsHPROFILE profile = makeSpace(space);
    if (!profile)
        return false;
    const QString path = QDir(folder).filePath(QString::fromLatin1(space.file));
    const bool ok = cmsSaveProfileToFile(profile, path.toLocal8Bit().constData());
    cmsCloseProfile(profile);
    return ok;
}

QByteArray profileBytes(cmsHPROFILE profile)
{
    QByteArray bytes;
    cmsUInt32Number size = 0;
    if (profile && cmsSaveProfileToMem(profile, nullptr, &size) && size > 0) {
        bytes.resize(int(size));
        if (!cmsSaveProfileToMem(profile, bytes.data(), &size))
            bytes.clear();
    }
    if (profile)
        cmsCloseProfile(profile);
    return bytes;
}

} // namespace

QStringList WorkingSpaceProfiles::fileNames()
{
    QStringList names;
    for (const Space& space : kSpaces)
        names << QString::fromLatin1(space.file);
    names << QString::fromLatin1(kLabFile);
    return names;
}

QByteArray WorkingSpaceProfiles::profileData(const QString& fileName)
{
    for (const Space& space : kSpaces)
        if (fileName == QLatin1String(space.file))
            return profileBytes(makeSpace(space));
    if (fileName == QLatin1String(kLabFile))
        return profileBytes(cmsCreateLab2Profile(nullptr));
    return QByteArray();
}

bool WorkingSpaceProfiles::write(const QString& folder)
{
    if (!QDir().mkpath(folder))
        return false;
    for (const Space& space : kSpaces) {
        if (!writeSpace(space, folder))
            return false;
    }
    // Lab, version 2 encoding, D50.
    cmsHPROFILE lab = cmsCreateLab2Profile(nullptr);
    const bool ok =
        lab && cmsSaveProfileToFile(lab, QDir(folder).filePath(QString::fromLatin1(kLabFile)).toLocal8Bit().constData());
    if (lab)
        cmsCloseProfile(lab);
    return ok;
}
