// Only the colour model and its tables: this file includes Tetra.h and
// therefore not BaseData.h.
#include "engine/colour/WhiteBalanceKernel.h"

#include "engine/colour/ColorUtils.h"
#include "engine/colour/SampledTable.h"

#include <algorithm>
#include <cmath>

namespace HDREngine {

CWhiteBalanceKernel::CWhiteBalanceKernel(double Yw, double Rw, double Gw, double Bw, int degree,
                                         int adaptingLuminance)
    : m_Yw(Yw), m_Rw(Rw), m_Gw(Gw), m_Bw(Bw), m_D(degree / 100.0), m_FL(luminanceFactor(adaptingLuminance)),
      m_oneMinusD(1.0 - m_D), m_DYw(m_D * Yw)
{
}

double CWhiteBalanceKernel::luminanceFactor(int adaptingLuminance)
{
    const double la5 = 5.0 * adaptingLuminance;
    const double k = 1.0 / (la5 + 1.0);
    const double k4 = k * k * k * k;
    return 0.2 * k4 * la5 + 0.1 * (1.0 - k4) * (1.0 - k4) * std::cbrt(la5);
}

void CWhiteBalanceKernel::Kernel(double X, double Y, double Z, double& Xo, double& Yo, double& Zo) const
{
    double R, G, B;
    ColorUtils::XYZ2CAT02(R, G, B, X, Y, Z);
    double L;
    ColorUtils::XYZ2CIEL(Y, L);
    double Rc, Gc, Bc;
    if (L <= 85) {
        Rc = (m_DYw / m_Rw + m_oneMinusD) * R;
        Gc = (m_DYw / m_Gw + m_oneMinusD) * G;
        Bc = (m_DYw / m_Bw + m_oneMinusD) * B;
    } else {
        // Highlights keep more of their own colour, white none at all.
        const double d = m_D * ((L - 85) / -15.0 + 1);
        Rc = (d * m_Yw / m_Rw + 1 - d) * R;
        Gc = (d * m_Yw / m_Gw + 1 - d) * G;
        Bc = (d * m_Yw / m_Bw + 1 - d) * B;
    }
    double p[3];
    ColorUtils::CAT022HPE(p[0], p[1], p[2], Rc, Gc, Bc);
    for (double& v : p)
        v = ColorUtils::InverseCAM02NonlinearAdaptation(ColorUtils::CAM02NonlinearAdaptation(v, m_forward), m_FL);
    ColorUtils::HPE2XYZ(Xo, Yo, Zo, p[0], p[1], p[2]);
    // From the equal-energy white to D65.
    Xo = std::min(Xo * 0.9505, 0.9505);
    Yo = std::min(Yo, 1.0);
    Zo = std::min(Zo * 1.0891, 1.0891);
}

void CWhiteBalance8::operator()(unsigned char* in, unsigned char* out)
{
    double X, Y, Z, Xo, Yo, Zo;
    ColorUtils::MonitorRGB2XYZ(in[0], in[1], in[2], X, Y, Z);
    Kernel(X, Y, Z, Xo, Yo, Zo);
    ColorUtils::XYZ2MonitorRGB(Xo, Yo, Zo, out[0], out[1], out[2]);
}

void CWhiteBalance16::operator()(unsigned short* in, unsigned short* out)
{
    double X, Y, Z, Xo, Yo, Zo;
    ColorUtils::MonitorRGB2XYZ(in[0], in[1], in[2], X, Y, Z);
    Kernel(X, Y, Z, Xo, Yo, Zo);
    ColorUtils::XYZ2MonitorRGB(Xo, Yo, Zo, out[0], out[1], out[2]);
}

namespace WhiteBalanceDetail {

VTetra* newTable(bool sixteenBit, double Yw, double Rw, double Gw, double Bw, int degree, int adaptingLuminance)
{
    const CWhiteBalanceKernel kernel(Yw, Rw, Gw, Bw, degree, adaptingLuminance);
    return newSampledTable<CWhiteBalance8, CWhiteBalance16>(sixteenBit, kernel);
}

} // namespace WhiteBalanceDetail

} // namespace HDREngine
