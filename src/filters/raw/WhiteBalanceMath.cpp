#include "filters/raw/WhiteBalanceMath.h"

#include "cameras/base/CameraColorSpace.h"
#include "cameras/base/DNGWriter.h"
#include "image/BImage.h"

#include <lcms2_plugin.h>

#include <algorithm>
#include <cmath>

namespace WhiteBalanceMath {

Factors rawPreset(const PresetInput& in)
{
    float aR = in.asShot[0];
    const float aG = in.asShot[1];
    float aB = in.asShot[2];
    if (in.clickedBefore) {
        const float w = in.whiteGreen ? float(in.whiteGreen) : 1.0f;
        aR = w / float(in.whiteRed ? in.whiteRed : 1) * in.gainRed;
        aB = w / float(in.whiteBlue ? in.whiteBlue : 1) * in.gainBlue;
    }
    const float g = in.preset[1] / aG;
    Factors f;
    f.red = (in.preset[0] / aR) / g;
    f.blue = (in.preset[2] / aB) / g;
    return f;
}

Factors rawTemperature(const int illuminant[3], const float own[3], const float asShot[3])
{
    const float iR = float(illuminant[0]), iG = float(illuminant[1]), iB = float(illuminant[2]);
    Factors f;
    f.red = ((own[0] / own[1]) / (asShot[0] / asShot[1])) / (iR / iG);
    f.blue = ((own[2] / own[1]) / (asShot[2] / asShot[1])) / (iB / iG);
    return f;
}

Factors renderedTemperature(const int illuminant[3])
{
    Factors f;
    f.red = float(illuminant[0]) / float(illuminant[1]);
    f.blue = float(illuminant[2]) / float(illuminant[1]);
    return f;
}

namespace {

cmsCIEXYZ readTag(cmsHPROFILE profile, cmsTagSignature tag)
{
    const auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, tag));
    return xyz ? *xyz : cmsCIEXYZ{0, 0, 0};
}

bool isZero(const cmsCIEXYZ& v)
{
    return v.X == 0 && v.Y == 0 && v.Z == 0;
}

} // namespace

bool illuminantInProfile(cmsHPROFILE profile, int kelvin, int tint, int out[3], QString& error)
{
    if (!profile) {
        error = QStringLiteral("no profile");
        return false;
    }
    const cmsCIEXYZ white = readTag(profile, cmsSigMediaWhitePointTag);
    const cmsCIEXYZ colorants[3] = {readTag(profile, cmsSigRedColorantTag), readTag(profile, cmsSigGreenColorantTag),
                                    readTag(profile, cmsSigBlueColorantTag)};
    if (isZero(white) || isZero(colorants[0]) || isZero(colorants[1]) || isZero(colorants[2])) {
        error = QStringLiteral("the profile has no colorants or white point");
        return false;
    }
    cmsCIExyY whiteXyY;
    cmsCIExyYTRIPLE primaries;
    cmsXYZ2xyY(&whiteXyY, &white);
    cmsXYZ2xyY(&primaries.Red, &colorants[0]);
    cmsXYZ2xyY(&primaries.Green, &colorants[1]);
    cmsXYZ2xyY(&primaries.Blue, &colorants[2]);
    cmsMAT3 rgbToXyz, xyzToRgb;
    if (!CameraColorSpace::rgbToXyz(whiteXyY, primaries, rgbToXyz) || !_cmsMAT3inverse(&rgbToXyz, &xyzToRgb)) {
        error = QStringLiteral("the profile's colorants give no invertible matrix");
        return false;
    }
    double x = 0, y = 0;
    DNGWriter::get_xy_coord(double(kelvin), double(tint), x, y);
    const cmsCIExyY illuminant{x, y, 1.0};
    cmsCIEXYZ xyz;
    cmsxyY2XYZ(&xyz, &illuminant);
    const cmsVEC3 in{{xyz.X, xyz.Y, xyz.Z}};
    cmsVEC3 rgb;
    _cmsMAT3eval(&rgb, &xyzToRgb, &in);
    for (int c = 0; c < 3; ++c)
        out[c] = int(rgb.n[c] * 65535.0);
    return true;
}

QString checkMultipliers(const float m[3], const QString& what)
{
    for (int c = 0; c < 3; ++c)
        if (!std::isfinite(m[c]) || m[c] <= 0.0f)
            return QStringLiteral("white balance: the %1 multipliers are not set (%2, %3, %4)")
                .arg(what)
                .arg(double(m[0]))
                .arg(double(m[1]))
                .arg(double(m[2]));
    return QString();
}

QString checkFactors(const Factors& f)
{
    auto bad = [](float v) { return !std::isfinite(v) || v <= 0.0f; };
    if (bad(f.red) || bad(f.blue))
        return QStringLiteral("white balance factors are not usable (red %1, blue %2): check the camera's "
                              "multipliers and profile")
            .arg(double(f.red))
            .arg(double(f.blue));
    return QString();
}

void apply(const BImage& source, BImage& destination, const Factors& f)
{
    const int rows = source.height + 2 * source.padRows;
    const int cols = source.width + 2 * source.padColumns;
    const qint64 step = source.nextPixel16;
    for (int c = 0; c < 3; ++c) {
        const float factor = c == 0 ? f.red : (c == 2 ? f.blue : 1.0f);
        for (int y = 0; y < rows; ++y) {
            const quint16* in = reinterpret_cast<const quint16*>(source.data8 + qint64(y) * source.rowBytes
                                                                 + qint64(c) * source.planeBytes);
            quint16* out = reinterpret_cast<quint16*>(destination.data8 + qint64(y) * destination.rowBytes
                                                      + qint64(c) * destination.planeBytes);
            if (c == 1) {
                if (in != out)
                    for (int x = 0; x < cols; ++x)
                        out[x * step] = in[x * step];
                continue;
            }
            for (int x = 0; x < cols; ++x) {
                const float v = float(in[x * step]) * factor;
                out[x * step] = quint16(std::min(v, 65535.0f));
            }
        }
    }
}

} // namespace WhiteBalanceMath
