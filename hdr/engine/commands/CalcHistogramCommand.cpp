#include "engine/commands/CalcHistogramCommand.h"

#include "engine/colour/ColorUtils.h"

#include <algorithm>
#include <cmath>

namespace HDREngine {

namespace {
double histogramLinear(double v)
{
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double histogramEncoded(double y)
{
    return y <= 0.0031308 ? 12.92 * y : 1.055 * std::pow(y, 1 / 2.4) - 0.055;
}

struct HistogramLuminanceRow
{
    double r, g, b;
    HistogramLuminanceRow()
    {
        SColorSpecRGB spec;
        ColorUtils::getSColorSpecRGB(spec);
        // toXYZ is stored column by column: Y of red, green and blue.
        r = spec.toXYZ[1];
        g = spec.toXYZ[4];
        b = spec.toXYZ[7];
    }
};
} // namespace

double srgbGreyOf(double r, double g, double b)
{
    static const HistogramLuminanceRow row;
    return histogramEncoded(row.r * histogramLinear(r) + row.g * histogramLinear(g) + row.b * histogramLinear(b));
}

void RGBtoGrey8::operator()(unsigned char* in, unsigned char* out)
{
    const double y = srgbGreyOf(in[0] / 255.0, in[1] / 255.0, in[2] / 255.0);
    out[0] = static_cast<unsigned char>(std::clamp(int(y * 255.9999), 0, 255));
}

void RGBtoGrey16::operator()(unsigned short* in, unsigned short* out)
{
    const double y = srgbGreyOf(in[0] / 65535.0, in[1] / 65535.0, in[2] / 65535.0);
    out[0] = static_cast<unsigned short>(std::clamp(int(y * 65535.9999), 0, 65535));
}

} // namespace HDREngine
