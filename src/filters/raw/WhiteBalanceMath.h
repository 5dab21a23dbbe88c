// The white-balance stage's arithmetic over plain values: the red and blue
// factors of each path, the illuminant's colour in a profile's RGB, the check
// that refuses factors that are not finite and positive, and the pass that
// scales a tile.
#pragma once

#include <QString>

#include <lcms2.h>

class BImage;

namespace WhiteBalanceMath {

struct Factors
{
    float red = 1.0f;
    float blue = 1.0f;
};

// A preset (or "As Shot") on a RAW source: the preset multipliers relative
// to the as-shot ones, green kept. After a clicked white (`clickedBefore`),
// the as-shot red and blue come from the click and the as-shot gains.
struct PresetInput
{
    float preset[3] = {1, 1, 1};
    float asShot[3] = {1, 1, 1};
    bool clickedBefore = false;
    int whiteRed = 0;
    int whiteGreen = 0;
    int whiteBlue = 0;
    float gainRed = 0;
    float gainBlue = 0;
};
Factors rawPreset(const PresetInput& in);

// A temperature and tint on a RAW source: the camera's own multipliers
// relative to the as-shot ones, divided by the illuminant's colour ratios.
Factors rawTemperature(const int illuminant[3], const float own[3], const float asShot[3]);
// A clicked white on a rendered source: the illuminant's colour ratios.
Factors renderedTemperature(const int illuminant[3]);

// The colour of the illuminant of `kelvin` and `tint` in the profile's RGB
// (each component x 65535, truncated). False, with `error` set, when the
// profile has no colorants or its matrix cannot be inverted.
bool illuminantInProfile(cmsHPROFILE profile, int kelvin, int tint, int out[3], QString& error);

// Empty when all three multipliers are finite and positive, else the cause
// (unset multipliers read -1; -1 on every channel would pass the factor check
// with meaningless factors).
QString checkMultipliers(const float m[3], const QString& what);

// Empty when both factors are finite and positive, else the cause.
QString checkFactors(const Factors& f);

// R' = R x red, B' = B x blue (float, truncated, at most 65535), G copied,
// over the padded planes of a 16-bit planar image.
void apply(const BImage& source, BImage& destination, const Factors& f);

} // namespace WhiteBalanceMath
