// Only the vibrancy model and its tables: this file includes Tetra.h and
// therefore not BaseData.h.
#include "engine/colour/VibrancyKernel.h"

#include "engine/colour/ColorUtils.h"
#include "engine/colour/SampledTable.h"

#include <algorithm>
#include <cmath>

namespace HDREngine {

ColorVibrancyK::ColorVibrancyK(int vibrancy) : m_k(double(vibrancy + 100) / 100.0)
{
    ColorUtils::MonitorRGB2XYZ(m_whiteRGB[0], m_whiteRGB[1], m_whiteRGB[2], m_Xw, m_Yw, m_Zw);
    ColorUtils::XYZ2CAT02(m_Rw, m_Gw, m_Bw, m_Xw, m_Yw, m_Zw);
}

ColorVibrancyK::Forward ColorVibrancyK::forward(double X, double Y, double Z) const
{
    double R, G, B;
    ColorUtils::XYZ2CAT02(R, G, B, X, Y, Z);
    const double Rc = (m_DYw / m_Rw + m_oneMinusD) * R;
    const double Gc = (m_DYw / m_Gw + m_oneMinusD) * G;
    const double Bc = (m_DYw / m_Bw + m_oneMinusD) * B;
    double Rp, Gp, Bp;
    ColorUtils::CAT022HPE(Rp, Gp, Bp, Rc, Gc, Bc);
    Forward f;
    f.Ra = ColorUtils::CAM02NonlinearAdaptation(Rp, m_forwardFL);
    f.Ga = ColorUtils::CAM02NonlinearAdaptation(Gp, m_forwardFL);
    f.Ba = ColorUtils::CAM02NonlinearAdaptation(Bp, m_forwardFL);
    f.a = f.Ra + 12 * f.Ga / -11 + f.Ba / 11;
    f.b = (f.Ra + f.Ga - 2 * f.Ba) * 0.11111;
    const double h = std::atan2(f.b, f.a) * 57.29577951308232;
    f.hr = h * M_PI / 180;
    f.A = 2 * f.Ra + f.Ga + 0.05 * f.Ba - 0.305;
    f.et = (std::cos(f.hr + 2) + 3.8) * 0.25;
    f.J = 100 * std::pow(f.A / m_Aw, m_c * m_z);
    return f;
}

double ColorVibrancyK::lightness(double X, double Y, double Z) const
{
    return forward(X, Y, Z).J;
}

void ColorVibrancyK::Kernel(double X, double Y, double Z, double& Xo, double& Yo, double& Zo) const
{
    const Forward f = forward(X, Y, Z);
    // Black (and the rounding just below it, which has no lightness) stays
    // black.
    if (!(f.J > 0)) {
        Xo = Yo = Zo = 0;
        return;
    }
    const double s = m_c * m_z;
    const double t = std::sqrt(f.a * f.a + f.b * f.b) * 3846.1538 * f.et / (f.Ra + f.Ga + 1.05 * f.Ba);
    const double root = std::sqrt(f.J / 100);
    const double Ch = std::pow(t, 0.9) * root * std::pow(1.64 - std::pow(0.29, m_n), 0.73) * m_k;

    const double tInverse = std::pow(Ch / (root * 0.895217), 1.1111111);
    const double A = m_Aw * std::pow(f.J / 100, 1 / s);
    const double p1 = 3846.1538 * f.et / tInverse;
    const double p2 = A + 0.305;
    const double sinH = std::sin(f.hr), cosH = std::cos(f.hr);
    double a, b;
    if (std::abs(sinH) >= std::abs(cosH)) {
        b = p2 * 3.05 * 0.3278688 / (p1 / sinH + 0.47826074 * cosH / sinH - 0.019244476 + 4.714896585);
        a = b * cosH / sinH;
    } else {
        a = p2 * 3.05 * 0.3278688 / (p1 / cosH + 0.47826074 + 4.695652109 * sinH / cosH);
        b = a * sinH / cosH;
    }
    double Ra, Ga, Ba;
    ColorUtils::Aab_to_rgb(&Ra, &Ga, &Ba, A, a, b);
    const double R = ColorUtils::InverseCAM02NonlinearAdaptation(Ra, m_inverseFL);
    const double G = ColorUtils::InverseCAM02NonlinearAdaptation(Ga, m_inverseFL);
    const double B = ColorUtils::InverseCAM02NonlinearAdaptation(Ba, m_inverseFL);
    ColorUtils::HPE2XYZ(Xo, Yo, Zo, R, G, B);
    const double M = std::max(Yo, std::max(Xo, Zo));
    const double scale = M > 102 ? M : 100;
    Xo = std::min(Xo / scale * 0.9505, 0.9505);
    Yo = std::min(Yo / scale, 1.0);
    Zo = std::min(Zo / scale * 1.0891, 1.0891);
}

void ColorVibrancy8::operator()(unsigned char* in, unsigned char* out)
{
    double X, Y, Z, Xo, Yo, Zo;
    ColorUtils::MonitorRGB2XYZ(in[0], in[1], in[2], X, Y, Z);
    Kernel(X * 100, Y * 100, Z * 100, Xo, Yo, Zo);
    ColorUtils::XYZ2MonitorRGB(Xo, Yo, Zo, out[0], out[1], out[2]);
}

void ColorVibrancy16::operator()(unsigned short* in, unsigned short* out)
{
    double X, Y, Z, Xo, Yo, Zo;
    ColorUtils::MonitorRGB2XYZ(in[0], in[1], in[2], X, Y, Z);
    Kernel(X * 100, Y * 100, Z * 100, Xo, Yo, Zo);
    ColorUtils::XYZ2MonitorRGB16(Xo, Yo, Zo, out[0], out[1], out[2]);
}

namespace VibrancyDetail {

VTetra* newTable(bool sixteenBit, int vibrancy)
{
    return newSampledTable<ColorVibrancy8, ColorVibrancy16>(sixteenBit, vibrancy);
}

} // namespace VibrancyDetail

} // namespace HDREngine
