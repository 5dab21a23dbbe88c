#include "cameras/base/CameraColorSpace.h"

#include "cameras/base/DNGWriter.h"

#include <cmath>
#include <limits>

namespace {

// Cone responses of the Bradford chromatic adaptation.
const cmsMAT3 kBradford = {{{{0.8951, 0.2664, -0.1614}},
                            {{-0.7502, 1.7135, 0.0367}},
                            {{0.0389, -0.0685, 1.0296}}}};

const cmsCIEXYZ kD50 = {0.9642, 1.0, 0.8249};

void setColumn(cmsMAT3& m, int column, double a, double b, double c)
{
    m.v[0].n[column] = a;
    m.v[1].n[column] = b;
    m.v[2].n[column] = c;
}

// Bradford adaptation from `source` white to `target` white.
bool adaptation(const cmsCIEXYZ& source, const cmsCIEXYZ& target, cmsMAT3& result)
{
    cmsVEC3 sourceXyz, targetXyz, sourceCone, targetCone;
    _cmsVEC3init(&sourceXyz, source.X, source.Y, source.Z);
    _cmsVEC3init(&targetXyz, target.X, target.Y, target.Z);
    _cmsMAT3eval(&sourceCone, &kBradford, &sourceXyz);
    _cmsMAT3eval(&targetCone, &kBradford, &targetXyz);

    cmsMAT3 scale = {};
    for (int i = 0; i < 3; ++i) {
        if (sourceCone.n[i] == 0.0)
            return false;
        scale.v[i].n[i] = targetCone.n[i] / sourceCone.n[i];
    }
    cmsMAT3 inverse;
    if (!_cmsMAT3inverse(&kBradford, &inverse))
        return false;
    cmsMAT3 scaled;
    _cmsMAT3per(&scaled, &scale, &kBradford);
    _cmsMAT3per(&result, &inverse, &scaled);
    return true;
}

} // namespace

bool CameraColorSpace::rgbToXyz(const cmsCIExyY& white, const cmsCIExyYTRIPLE& primaries, cmsMAT3& matrix)
{
    if (!(white.y > 0.0) || !std::isfinite(white.x) || !std::isfinite(white.y))
        return false;

    // Columns: the XYZ of each primary at Y = 1.
    cmsMAT3 chromaticities;
    const cmsCIExyY* each[3] = {&primaries.Red, &primaries.Green, &primaries.Blue};
    for (int c = 0; c < 3; ++c)
        setColumn(chromaticities, c, each[c]->x, each[c]->y, 1.0 - each[c]->x - each[c]->y);
    cmsMAT3 inverse;
    if (!_cmsMAT3inverse(&chromaticities, &inverse))
        return false;

    // Scale the primaries so that they add up to the white point.
    const cmsCIEXYZ whiteXyz = {white.x / white.y, 1.0, (1.0 - white.x - white.y) / white.y};
    cmsVEC3 whiteVector, weights;
    _cmsVEC3init(&whiteVector, whiteXyz.X, whiteXyz.Y, whiteXyz.Z);
    _cmsMAT3eval(&weights, &inverse, &whiteVector);
    cmsMAT3 unadapted;
    for (int c = 0; c < 3; ++c) {
        setColumn(unadapted, c, weights.n[c] * chromaticities.v[0].n[c], weights.n[c] * chromaticities.v[1].n[c],
                  weights.n[c] * chromaticities.v[2].n[c]);
    }

    cmsMAT3 adapt;
    if (!adaptation(whiteXyz, kD50, adapt))
        return false;
    _cmsMAT3per(&matrix, &adapt, &unadapted);
    return true;
}

const cmsCIExyYTRIPLE& CameraColorSpace::defaultPrimaries()
{
    static const cmsCIExyYTRIPLE primaries = {
        {0.725753, 0.25714, 0.98}, {0.196071, 0.795189, 0.98}, {0.130187, 0.028704, 0.98}};
    return primaries;
}

const cmsCIEXYZ& CameraColorSpace::defaultWhitePoint()
{
    return kD50;
}

const cmsMAT3& CameraColorSpace::defaultRgbToXyz()
{
    static const cmsMAT3 matrix = [] {
        cmsCIExyY white;
        cmsXYZ2xyY(&white, &defaultWhitePoint());
        cmsMAT3 m;
        rgbToXyz(white, defaultPrimaries(), m);
        return m;
    }();
    return matrix;
}

quint16 CameraColorSpace::quantise(float value)
{
    if (value > 65535.0f)
        return 65535;
    if (!(value > -9.0e18f))
        return 0;
    return quint16(qint64(value));
}

namespace {

int truncatedToInt(double value)
{
    if (value >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (value <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(value);
}

} // namespace

bool CameraColorSpace::temperatureOf(const cmsMAT3& rgbToXyzMatrix, const double rgb[3], int& temperature,
                                     int& tint)
{
    cmsVEC3 colour, xyz;
    _cmsVEC3init(&colour, rgb[0], rgb[1], rgb[2]);
    _cmsMAT3eval(&xyz, &rgbToXyzMatrix, &colour);
    const double sum = xyz.n[0] + xyz.n[1] + xyz.n[2];
    if (sum == 0.0 || !std::isfinite(sum))
        return false;
    const cmsCIEXYZ point = {xyz.n[0], xyz.n[1], xyz.n[2]};
    cmsCIExyY chromaticity;
    cmsXYZ2xyY(&chromaticity, &point);
    double kelvin = 0.0;
    double shift = 0.0;
    DNGWriter::getTemp(chromaticity.x, chromaticity.y, kelvin, shift);
    if (!std::isfinite(kelvin) || !std::isfinite(shift))
        return false;
    temperature = truncatedToInt(kelvin);
    tint = truncatedToInt(shift);
    return true;
}
