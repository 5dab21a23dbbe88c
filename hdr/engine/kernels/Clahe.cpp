// Only the functors and the table helpers of the equalisation: this file
// includes Tetra.h and therefore not BaseData.h.
#include "engine/kernels/ClaheFunctors.h"

#include <algorithm>
#include <cmath>

namespace HDREngine {

namespace {
template <typename T>
T code(double x, double factor, double largest)
{
    return static_cast<T>(std::clamp(std::trunc(x * factor), 0.0, largest));
}
} // namespace

void RGBtoL8::operator()(unsigned char* in, unsigned char* out)
{
    const double y = ColorUtils::RGBDGetY(in[0] / 255.0, in[1] / 255.0, in[2] / 255.0, m_spec);
    out[0] = code<unsigned char>(ColorUtils::YtoL(y), 255.9999, 255);
}

void RGBLtoRGB8::operator()(unsigned char* in, unsigned char* out)
{
    double r, g, b;
    ColorUtils::RGBDSetL(in[0] / 255.0, in[1] / 255.0, in[2] / 255.0, r, g, b, m_spec, in[3] / 255.0, 0.5);
    out[0] = code<unsigned char>(r, 255.9999, 255);
    out[1] = code<unsigned char>(g, 255.9999, 255);
    out[2] = code<unsigned char>(b, 255.9999, 255);
}

void RGBtoL16::operator()(unsigned short* in, unsigned short* out)
{
    const double y = ColorUtils::RGBDGetY(in[0] / 65535.0, in[1] / 65535.0, in[2] / 65535.0, m_spec);
    out[0] = code<unsigned short>(ColorUtils::YtoL(y), 65535.9999, 65535);
}

void RGBLtoRGB16::operator()(unsigned short* in, unsigned short* out)
{
    double r, g, b;
    ColorUtils::RGBDSetL(in[0] / 65535.0, in[1] / 65535.0, in[2] / 65535.0, r, g, b, m_spec, in[3] / 65535.0, 0.5);
    out[0] = code<unsigned short>(r, 65535.9999, 65535);
    out[1] = code<unsigned short>(g, 65535.9999, 65535);
    out[2] = code<unsigned short>(b, 65535.9999, 65535);
}

class VTetra;

namespace ClaheDetail {

VTetra* newLightnessTable8(SColorSpecRGB const& spec)
{
    CTetraSamples8 samples(30, 30, 30, 2, 2);
    for (int axis = 0; axis < 3; ++axis)
        ColorUtils::BuildTetraSamples(samples, axis, spec, 0, 255);
    RGBtoL8 functor(spec);
    return new CTetra8(3, 1, samples, functor);
}

VTetra* newLightnessTable16(SColorSpecRGB const& spec)
{
    CTetraSamples16 samples(30, 30, 30, 2, 2);
    for (int axis = 0; axis < 3; ++axis)
        ColorUtils::BuildTetraSamples(samples, axis, spec, 0, 65535);
    RGBtoL16 functor(spec);
    return new CTetra16(3, 1, samples, functor);
}

VTetra* newColourTable8(SColorSpecRGB const& spec, int nodes)
{
    RGBLtoRGB8 functor(spec);
    return new CTetra8(4, 3, nodes, functor);
}

VTetra* newColourTable16(SColorSpecRGB const& spec, int nodes)
{
    RGBLtoRGB16 functor(spec);
    return new CTetra16(4, 3, nodes, functor);
}

VTetra* newLightnessSampledColourTable8(SColorSpecRGB const& spec)
{
    CTetraSamples8 samples(14, 14, 14, 14, 2);
    for (int axis = 0; axis < 4; ++axis)
        ColorUtils::BuildTetraSamples(samples, axis, spec, 0, 255);
    RGBLtoRGB8 functor(spec);
    return new CTetra8(4, 3, samples, functor);
}

VTetra* newLightnessSampledColourTable16(SColorSpecRGB const& spec)
{
    CTetraSamples16 samples(14, 14, 14, 14, 2);
    for (int axis = 0; axis < 4; ++axis)
        ColorUtils::BuildTetraSamples(samples, axis, spec, 0, 65535);
    RGBLtoRGB16 functor(spec);
    return new CTetra16(4, 3, samples, functor);
}

void transform(VTetra const* table, void const* src, void* dst, int count, int srcStride, int dstStride)
{
    table->Transform(src, dst, count, srcStride, dstStride, true);
}

void destroy(VTetra* table)
{
    delete table;
}

} // namespace ClaheDetail

} // namespace HDREngine
