// Matrix colour spaces of the camera readers: the RGB-to-XYZ matrix of a
// space given by its white point and primaries, adapted to D50 with the
// Bradford transform (the construction Little CMS uses for matrix profiles,
// whose own builder is not exported), the default camera space used when a
// camera has no ICC profile, and the step from a white-balance colour to
// temperature and tint that the readers share.
#pragma once

#include <QtGlobal>

#include <lcms2.h>
#include <lcms2_plugin.h>

class CameraColorSpace
{
public:
    // The matrix that takes linear RGB of the space to CIE XYZ relative to
    // D50: its columns are the primaries scaled so that RGB (1, 1, 1) gives
    // the white point, then chromatically adapted from that white to D50.
    // Only the chromaticities x, y are used; Y of the inputs is ignored.
    // False, with `matrix` unchanged, for a white point with y not above 0 or
    // primaries that do not span the plane.
    static bool rgbToXyz(const cmsCIExyY& white, const cmsCIExyYTRIPLE& primaries, cmsMAT3& matrix);

    // The space of cameras without a profile: primaries red (0.725753,
    // 0.25714), green (0.196071, 0.795189), blue (0.130187, 0.028704), each
    // with Y = 0.98, and the D50 white point XYZ (0.9642, 1.0, 0.8249).
    static const cmsCIExyYTRIPLE& defaultPrimaries();
    static const cmsCIEXYZ& defaultWhitePoint();
    static const cmsMAT3& defaultRgbToXyz();

    // A white-balance channel value as a 16-bit sample: above 65535 it
    // saturates, otherwise it is truncated and keeps its low 16 bits (a
    // negative value wraps). Undefined values give 0.
    static quint16 quantise(float value);

    // Temperature and tint of the light whose camera-space colour is `rgb`
    // under `rgbToXyz`, each truncated toward zero. False when the colour
    // has no chromaticity (its XYZ sum is 0 or undefined).
    static bool temperatureOf(const cmsMAT3& rgbToXyz, const double rgb[3], int& temperature, int& tint);
};
