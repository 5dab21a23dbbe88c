// Colour temperature and tint of white-balance multipliers. The light that
// the multipliers neutralise has, in camera space, the colour of the
// reference multipliers divided by them; the camera's matrix profile (or the
// default camera space) takes it to XYZ, and its chromaticity gives the
// temperature and tint the user sees.
#include "cameras/base/CameraReader.h"

#include "cameras/base/CameraColorSpace.h"
#include "cameras/base/CameraProfileSource.h"

#include <QDebug>

namespace {

// The RGB-to-XYZ matrix of a matrix profile from its media white point and
// colorant tags, read under the profile's lock. False when the profile lacks
// one of them.
bool profileRgbToXyz(CameraProfileSource::Profile& profile, cmsMAT3& matrix)
{
    profile.lock();
    cmsHPROFILE handle = profile.handle();
    const cmsCIEXYZ* tags[4] = {nullptr, nullptr, nullptr, nullptr};
    if (handle) {
        const cmsTagSignature signatures[4] = {cmsSigMediaWhitePointTag, cmsSigRedColorantTag,
                                               cmsSigGreenColorantTag, cmsSigBlueColorantTag};
        for (int i = 0; i < 4; ++i)
            tags[i] = static_cast<const cmsCIEXYZ*>(cmsReadTag(handle, signatures[i]));
    }
    bool complete = handle != nullptr;
    cmsCIExyY white = {};
    cmsCIExyYTRIPLE primaries = {};
    for (const cmsCIEXYZ* tag : tags)
        complete = complete && tag;
    if (complete) {
        cmsXYZ2xyY(&white, tags[0]);
        cmsXYZ2xyY(&primaries.Red, tags[1]);
        cmsXYZ2xyY(&primaries.Green, tags[2]);
        cmsXYZ2xyY(&primaries.Blue, tags[3]);
    }
    profile.unlock();
    return complete && CameraColorSpace::rgbToXyz(white, primaries, matrix);
}

} // namespace

bool CameraReader::calcTemp(float red, float green, float blue, int* temperature, int* tint)
{
    if (!(red > 0.0f) || !(blue > 0.0f))
        return false;

    float referenceRed = 0.0f;
    float referenceGreen = 0.0f;
    float referenceBlue = 0.0f;
    getOWB(referenceRed, referenceGreen, referenceBlue);

    cmsMAT3 rgbToXyz = CameraColorSpace::defaultRgbToXyz();
    const BString profileName = getCameraProfileNew(0);
    const QSharedPointer<CameraProfileSource::Profile> profile = CameraProfileSource::profile(profileName);
    if (profile && !profileRgbToXyz(*profile, rgbToXyz)) {
        qDebug() << "CameraReader::calcTemp: profile" << profileName.toQString()
                 << "is not a complete matrix profile, using the default camera space";
        rgbToXyz = CameraColorSpace::defaultRgbToXyz();
    }

    // The camera-space colour of the light, as 16-bit samples on a 0..1 scale.
    const float reference[3] = {referenceRed, referenceGreen, referenceBlue};
    const float multiplier[3] = {red, green, blue};
    double colour[3];
    for (int k = 0; k < 3; ++k)
        colour[k] = CameraColorSpace::quantise(reference[k] / multiplier[k] * 16384.0f) / 65535.0;

    int kelvin = 0;
    int shift = 0;
    if (!CameraColorSpace::temperatureOf(rgbToXyz, colour, kelvin, shift)) {
        qDebug() << "CameraReader::calcTemp: multipliers" << red << green << blue << "give no colour";
        return false;
    }
    *(temperature ? temperature : &asShotKelvin) = kelvin;
    *(tint ? tint : &asShotTint) = shift;
    return true;
}
