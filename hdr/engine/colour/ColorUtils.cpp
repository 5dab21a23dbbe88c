#include "engine/colour/ColorUtils.h"

#include "primitives/IsoTemperatureLines.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

namespace HDREngine {

namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr double LabEpsilon = 0.008856451679035631;  // 216/24389
constexpr double LabKappa = 903.2962962962963;       // 24389/27

struct UVSRTable
{
    double rows[31][4];
};

constexpr UVSRTable makeUVSR()
{
    UVSRTable table{};
    for (int i = 0; i < IsoTemperature::LineCount; ++i) {
        table.rows[i][0] = IsoTemperature::Lines[i].u;
        table.rows[i][1] = IsoTemperature::Lines[i].v;
        table.rows[i][2] = IsoTemperature::Lines[i].t;
        // In K⁻¹; row 0 keeps the smallest normalised double instead of 0.
        table.rows[i][3] = i == 0 ? DBL_MIN : IsoTemperature::Lines[i].r * 1e-6;
    }
    return table;
}

constexpr UVSRTable UVSR = makeUVSR();

double odd(double x, double (*f)(double))
{
    return x < 0 ? -f(-x) : f(x);
}

double LtoYPositive(double x)
{
    const double L = 100.0 * x;
    if (L <= 8.0)
        return L * 27.0 / 24389.0;
    return (((L + 48.0) * L + 768.0) * L + 4096.0) / 1560896.0;
}

double YtoLPositive(double y)
{
    const double L = y <= LabEpsilon ? y * 24389.0 / 27.0 : 116.0 * std::cbrt(y) - 16.0;
    return L * 0.01;
}

double sRGBtoLinear(double d)
{
    return d <= 0.04045 ? d / 12.92 : std::pow((d + 0.055) / 1.055, 2.4);
}

double linearTosRGB(double y)
{
    return y <= 0.0031308 ? 12.92 * y : 1.055 * std::pow(y, 0.4166666666666667) - 0.055;
}

double rec709ToLinear(double d)
{
    return d <= 0.081 ? d / 4.5 : std::pow((d + 0.099) / 1.099, 2.2222222222222223);
}

double linearToRec709(double y)
{
    return y <= 0.018 ? 4.5 * y : 1.099 * std::pow(y, 0.45) - 0.099;
}

double labF(double t)
{
    return t > LabEpsilon ? std::cbrt(t) : (LabKappa * t + 16.0) / 116.0;
}

void labToRelative(double L, double a, double b, double& xr, double& yr, double& zr)
{
    yr = L > 0.0009032962962962962 ? std::pow((L + 16.0) / 116.0, 3.0) : L / LabKappa;
    const double fy = (L + 16.0) / 116.0;
    const double fx = fy + 0.002 * a;
    const double fz = fy - 0.005 * b;
    const double fx3 = fx * fx * fx;
    const double fz3 = fz * fz * fz;
    xr = fx3 < 1e-6 ? (116.0 * fx - 16.0) / LabKappa : fx3;
    zr = fz3 < 1e-6 ? (116.0 * fz - 16.0) / LabKappa : fz3;
}

void whiteOf(SColorSpecRGB const& s, double& Xn, double& Yn, double& Zn)
{
    Xn = s.toXYZ[0] + s.toXYZ[3] + s.toXYZ[6];
    Yn = s.toXYZ[1] + s.toXYZ[4] + s.toXYZ[7];
    Zn = s.toXYZ[2] + s.toXYZ[5] + s.toXYZ[8];
}

double hueDegrees(double a, double b)
{
    double h = std::atan2(b, a) * 180.0 / Pi;
    while (h < 0)
        h += 360.0;
    while (h >= 360.0)
        h -= 360.0;
    return h;
}

void monitorEncode(double X, double Y, double Z, double& r, double& g, double& b)
{
    double c[3] = {2.04159 * X - 0.56501 * Y - 0.34473 * Z, -0.96924 * X + 1.87597 * Y + 0.04156 * Z,
                   0.01344 * X - 0.11836 * Y + 1.01518 * Z};
    for (double& v : c) {
        v = std::min(1.0, std::max(0.0, v));
        v = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 0.45475) - 0.055;
    }
    r = c[0];
    g = c[1];
    b = c[2];
}

double monitorLinear(double v)
{
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.199);
}

void monitorLinearToXYZ(double r, double g, double b, double& X, double& Y, double& Z)
{
    X = 0.57667 * r + 0.18556 * g + 0.18823 * b;
    Y = 0.29735 * r + 0.62736 * g + 0.07529 * b;
    Z = 0.02703 * r + 0.07069 * g + 0.99133 * b;
}

void monitorDecode(double r, double g, double b, double& X, double& Y, double& Z)
{
    monitorLinearToXYZ(monitorLinear(r), monitorLinear(g), monitorLinear(b), X, Y, Z);
}

void matrix3(double const m[3][3], double x, double y, double z, double& a, double& b, double& c)
{
    a = m[0][0] * x + m[0][1] * y + m[0][2] * z;
    b = m[1][0] * x + m[1][1] * y + m[1][2] * z;
    c = m[2][0] * x + m[2][1] * y + m[2][2] * z;
}

double ciede2000(double L1, double a1, double b1, double L2, double a2, double b2)
{
    const double C1 = std::sqrt(a1 * a1 + b1 * b1);
    const double C2 = std::sqrt(a2 * a2 + b2 * b2);
    const double Cm = (C1 + C2) / 2.0;
    const double Cm7 = std::pow(Cm, 7.0);
    const double G = 0.5 * (1.0 - std::sqrt(Cm7 / (Cm7 + 6103515625.0)));
    const double ap1 = (1.0 + G) * a1;
    const double ap2 = (1.0 + G) * a2;
    const double Cp1 = std::sqrt(ap1 * ap1 + b1 * b1);
    const double Cp2 = std::sqrt(ap2 * ap2 + b2 * b2);
    const double hp1 = (ap1 == 0 && b1 == 0) ? 0.0 : hueDegrees(ap1, b1);
    const double hp2 = (ap2 == 0 && b2 == 0) ? 0.0 : hueDegrees(ap2, b2);
    const double dLp = L2 - L1;
    const double dCp = Cp2 - Cp1;
    double dhp = 0.0;
    if (Cp1 * Cp2 != 0.0) {
        dhp = hp2 - hp1;
        if (dhp > 180.0)
            dhp -= 360.0;
        else if (dhp < -180.0)
            dhp += 360.0;
    }
    const double dHp = 2.0 * std::sqrt(Cp1 * Cp2) * std::sin(dhp * Pi / 360.0);
    const double Lpm = (L1 + L2) / 2.0;
    const double Cpm = (Cp1 + Cp2) / 2.0;
    double hpm = hp1 + hp2;
    if (Cp1 * Cp2 != 0.0) {
        if (std::fabs(hp1 - hp2) <= 180.0)
            hpm = (hp1 + hp2) / 2.0;
        else if (hp1 + hp2 < 360.0)
            hpm = (hp1 + hp2 + 360.0) / 2.0;
        else
            hpm = (hp1 + hp2 - 360.0) / 2.0;
    }
    const double rad = Pi / 180.0;
    const double T = 1.0 - 0.17 * std::cos((hpm - 30.0) * rad) + 0.24 * std::cos(2.0 * hpm * rad) +
                     0.32 * std::cos((3.0 * hpm + 6.0) * rad) - 0.20 * std::cos((4.0 * hpm - 63.0) * rad);
    const double dTheta = 30.0 * std::exp(-((hpm - 275.0) / 25.0) * ((hpm - 275.0) / 25.0));
    const double Cpm7 = std::pow(Cpm, 7.0);
    const double Rc = 2.0 * std::sqrt(Cpm7 / (Cpm7 + 6103515625.0));
    const double L50 = (Lpm - 50.0) * (Lpm - 50.0);
    const double Sl = 1.0 + 0.015 * L50 / std::sqrt(20.0 + L50);
    const double Sc = 1.0 + 0.045 * Cpm;
    const double Sh = 1.0 + 0.015 * Cpm * T;
    const double Rt = -std::sin(2.0 * dTheta * rad) * Rc;
    const double l = dLp / Sl;
    const double c = dCp / Sc;
    const double h = dHp / Sh;
    return std::sqrt(l * l + c * c + h * h + Rt * c * h);
}

} // namespace

const double adUVSR[31][4] = {
#define ROW(i) {UVSR.rows[i][0], UVSR.rows[i][1], UVSR.rows[i][2], UVSR.rows[i][3]}
    ROW(0),  ROW(1),  ROW(2),  ROW(3),  ROW(4),  ROW(5),  ROW(6),  ROW(7),  ROW(8),  ROW(9),  ROW(10),
    ROW(11), ROW(12), ROW(13), ROW(14), ROW(15), ROW(16), ROW(17), ROW(18), ROW(19), ROW(20), ROW(21),
    ROW(22), ROW(23), ROW(24), ROW(25), ROW(26), ROW(27), ROW(28), ROW(29), ROW(30),
#undef ROW
};

void ColorUtils::getSColorSpecRGB(SColorSpecRGB& spec)
{
    spec = SColorSpecRGB{1,
                         0.0,
                         {0.43605092, 0.222491, 0.01392889, 0.38508309, 0.716888, 0.09709693, 0.1430859, 0.060621,
                          0.71418117},
                         {3.1340605, -0.9787603, 0.0719434, -1.617035, 1.9161379, -0.2289722, -0.4906508, 0.0334489,
                          1.4052267}};
}

double ColorUtils::LtoY(double L)
{
    return odd(L, LtoYPositive);
}

double ColorUtils::YtoL(double Y)
{
    return odd(Y, YtoLPositive);
}

double ColorUtils::DtoY(double D, SColorSpecRGB const& s)
{
    if (D < 0)
        return -DtoY(-D, s);
    switch (s.transfer) {
    case 0:
        return s.gamma > 0 ? std::pow(D, s.gamma) : sRGBtoLinear(D);
    case 2:
        return LtoY(D);
    case 3:
        return rec709ToLinear(D);
    default:
        return sRGBtoLinear(D);
    }
}

double ColorUtils::YtoD(double Y, SColorSpecRGB const& s)
{
    if (Y < 0)
        return -YtoD(-Y, s);
    switch (s.transfer) {
    case 0:
        return s.gamma > 0 ? std::pow(Y, 1.0 / s.gamma) : linearTosRGB(Y);
    case 2:
        return YtoL(Y);
    case 3:
        return linearToRec709(Y);
    default:
        return linearTosRGB(Y);
    }
}

double ColorUtils::DtoL(double D, SColorSpecRGB const& s)
{
    return YtoL(DtoY(D, s));
}

double ColorUtils::LtoD(double L, SColorSpecRGB const& s)
{
    return YtoD(LtoY(L), s);
}

void ColorUtils::RGBDtoRGBY(double r, double g, double b, double& ro, double& go, double& bo, SColorSpecRGB const& s)
{
    ro = DtoY(r, s);
    go = DtoY(g, s);
    bo = DtoY(b, s);
}

void ColorUtils::RGBYtoRGBD(double r, double g, double b, double& ro, double& go, double& bo, SColorSpecRGB const& s)
{
    ro = YtoD(r, s);
    go = YtoD(g, s);
    bo = YtoD(b, s);
}

void ColorUtils::RGBYtoRGBL(double r, double g, double b, double& ro, double& go, double& bo)
{
    ro = YtoL(r);
    go = YtoL(g);
    bo = YtoL(b);
}

void ColorUtils::RGBLtoRGBY(double r, double g, double b, double& ro, double& go, double& bo)
{
    ro = LtoY(r);
    go = LtoY(g);
    bo = LtoY(b);
}

void ColorUtils::RGBDtoRGBL(double r, double g, double b, double& ro, double& go, double& bo, SColorSpecRGB const& s)
{
    ro = DtoL(r, s);
    go = DtoL(g, s);
    bo = DtoL(b, s);
}

void ColorUtils::RGBLtoRGBD(double r, double g, double b, double& ro, double& go, double& bo, SColorSpecRGB const& s)
{
    ro = LtoD(r, s);
    go = LtoD(g, s);
    bo = LtoD(b, s);
}

double ColorUtils::RGBYGetY(double r, double g, double b, SColorSpecRGB const& s)
{
    return s.toXYZ[1] * r + s.toXYZ[4] * g + s.toXYZ[7] * b;
}

double ColorUtils::RGBLGetY(double r, double g, double b, SColorSpecRGB const& s)
{
    return RGBYGetY(LtoY(r), LtoY(g), LtoY(b), s);
}

double ColorUtils::RGBDGetY(double r, double g, double b, SColorSpecRGB const& s)
{
    return RGBYGetY(DtoY(r, s), DtoY(g, s), DtoY(b, s), s);
}

double ColorUtils::RGBYGetL(double r, double g, double b, SColorSpecRGB const& s)
{
    return YtoL(RGBYGetY(r, g, b, s));
}

double ColorUtils::RGBLGetL(double r, double g, double b, SColorSpecRGB const& s)
{
    return YtoL(RGBLGetY(r, g, b, s));
}

double ColorUtils::RGBDGetL(double r, double g, double b, SColorSpecRGB const& s)
{
    return YtoL(RGBDGetY(r, g, b, s));
}

double ColorUtils::RGBYGetC(double r, double g, double b, SColorSpecRGB const& s)
{
    if (r == g && g == b)
        return 0.0;
    double L, a, bb;
    RGBYtoLab(r, g, b, L, a, bb, s);
    return std::sqrt(a * a + bb * bb);
}

double ColorUtils::RGBLGetC(double r, double g, double b, SColorSpecRGB const& s)
{
    return RGBYGetC(LtoY(r), LtoY(g), LtoY(b), s);
}

void ColorUtils::RGBYtoXYZ(double r, double g, double b, double& X, double& Y, double& Z, SColorSpecRGB const& s)
{
    X = s.toXYZ[0] * r + s.toXYZ[3] * g + s.toXYZ[6] * b;
    Y = s.toXYZ[1] * r + s.toXYZ[4] * g + s.toXYZ[7] * b;
    Z = s.toXYZ[2] * r + s.toXYZ[5] * g + s.toXYZ[8] * b;
}

void ColorUtils::XYZtoRGBY(double X, double Y, double Z, double& r, double& g, double& b, SColorSpecRGB const& s)
{
    r = s.fromXYZ[0] * X + s.fromXYZ[3] * Y + s.fromXYZ[6] * Z;
    g = s.fromXYZ[1] * X + s.fromXYZ[4] * Y + s.fromXYZ[7] * Z;
    b = s.fromXYZ[2] * X + s.fromXYZ[5] * Y + s.fromXYZ[8] * Z;
}

void ColorUtils::RGBDtoXYZ(double r, double g, double b, double& X, double& Y, double& Z, SColorSpecRGB const& s)
{
    RGBYtoXYZ(DtoY(r, s), DtoY(g, s), DtoY(b, s), X, Y, Z, s);
}

void ColorUtils::XYZtoLab(double X, double Y, double Z, double& L, double& a, double& b, double Xn, double Yn, double Zn)
{
    const double fx = labF(X / Xn);
    const double fy = labF(Y / Yn);
    const double fz = labF(Z / Zn);
    L = 116.0 * fy - 16.0;
    a = 500.0 * (fx - fy);
    b = 200.0 * (fy - fz);
}

void ColorUtils::LabtoXYZ(double L, double a, double b, double& X, double& Y, double& Z, double Xn, double Yn, double Zn)
{
    double xr, yr, zr;
    labToRelative(L, a, b, xr, yr, zr);
    X = xr * Xn;
    Y = yr * Yn;
    Z = zr * Zn;
}

void ColorUtils::RGBYtoLab(double r, double g, double b, double& L, double& a, double& bb, SColorSpecRGB const& s)
{
    double X, Y, Z, Xn, Yn, Zn;
    RGBYtoXYZ(r, g, b, X, Y, Z, s);
    whiteOf(s, Xn, Yn, Zn);
    XYZtoLab(X, Y, Z, L, a, bb, Xn, Yn, Zn);
}

void ColorUtils::RGBDtoLab(double r, double g, double b, double& L, double& a, double& bb, SColorSpecRGB const& s)
{
    RGBYtoLab(DtoY(r, s), DtoY(g, s), DtoY(b, s), L, a, bb, s);
}

void ColorUtils::LabtoRGBY(double L, double a, double b, double& r, double& g, double& bb, SColorSpecRGB const& s)
{
    double X, Y, Z, Xn, Yn, Zn;
    whiteOf(s, Xn, Yn, Zn);
    LabtoXYZ(L, a, b, X, Y, Z, Xn, Yn, Zn);
    XYZtoRGBY(X, Y, Z, r, g, bb, s);
}

void ColorUtils::LabtoRGBL(double L, double a, double b, double& r, double& g, double& bb, SColorSpecRGB const& s)
{
    LabtoRGBY(L, a, b, r, g, bb, s);
    r = YtoL(r);
    g = YtoL(g);
    bb = YtoL(bb);
}

void ColorUtils::LabtoLCHab(double L, double a, double b, double& Lo, double& C, double& h)
{
    Lo = L;
    C = std::sqrt(a * a + b * b);
    h = hueDegrees(a, b);
}

void ColorUtils::RGBDtoLCHab(double r, double g, double b, double& L, double& C, double& h, SColorSpecRGB const& s)
{
    double a, bb;
    RGBDtoLab(r, g, b, L, a, bb, s);
    LabtoLCHab(L, a, bb, L, C, h);
}

void ColorUtils::XYZ2CIEL(double Y, double& L)
{
    L = Y <= 0.008856 ? 903.3 * Y : 116.0 * std::pow(Y, 0.333333) - 16.0;
}

void ColorUtils::XYZtoxyY(double X, double Y, double Z, double& x, double& y, double& Yo, double Xn, double Yn,
                          double Zn)
{
    const double sum = X + Y + Z;
    if (sum < 1e-10) {
        const double white = Xn + Yn + Zn;
        x = Xn / white;
        y = Yn / white;
    } else {
        x = X / sum;
        y = Y / sum;
    }
    Yo = Y;
}

void ColorUtils::RGBDtoxyY(double r, double g, double b, double& x, double& y, double& Y, SColorSpecRGB const& s)
{
    double X, Z;
    RGBDtoXYZ(r, g, b, X, Y, Z, s);
    const double sum = X + Y + Z;
    if (sum < 1e-10) {
        x = 0.345702914918791;
        y = 0.3585385966799326;
    } else {
        x = X / sum;
        y = Y / sum;
    }
}

void ColorUtils::XYZtouvY(double X, double Y, double Z, double& u, double& v, double& Yo, double Xn, double Yn,
                          double Zn, EUCSType type)
{
    const double k = type == UCS1960 ? 6.0 : 9.0;
    double d = X + 15.0 * Y + 3.0 * Z;
    if (d < 1e-10) {
        d = Xn + 15.0 * Yn + 3.0 * Zn;
        u = 4.0 * Xn / d;
        v = k * Yn / d;
    } else {
        u = 4.0 * X / d;
        v = k * Y / d;
    }
    Yo = Y;
}

void ColorUtils::uvYtoXYZ(double u, double v, double Y, double& X, double& Yo, double& Z, EUCSType type)
{
    const double k = type == UCS1960 ? 6.0 : 9.0;
    if (v < 1e-10) {
        X = Yo = Z = 0.0;
        return;
    }
    X = k * u * Y / (4.0 * v);
    Z = ((4.0 - u) * k - 60.0 * v) * Y / (12.0 * v);
    Yo = Y;
}

void ColorUtils::XYZ2MonitorRGB(double X, double Y, double Z, double& r, double& g, double& b)
{
    monitorEncode(X, Y, Z, r, g, b);
}

void ColorUtils::XYZ2MonitorRGB(double X, double Y, double Z, unsigned short& r, unsigned short& g, unsigned short& b)
{
    double dr, dg, db;
    monitorEncode(X, Y, Z, dr, dg, db);
    r = static_cast<unsigned short>(dr * 65535.0);
    g = static_cast<unsigned short>(dg * 65535.0);
    b = static_cast<unsigned short>(db * 65535.0);
}

void ColorUtils::XYZ2MonitorRGB16(double X, double Y, double Z, unsigned short& r, unsigned short& g,
                                  unsigned short& b)
{
    XYZ2MonitorRGB(X, Y, Z, r, g, b);
}

void ColorUtils::XYZ2MonitorRGB(double X, double Y, double Z, unsigned char& r, unsigned char& g, unsigned char& b)
{
    double dr, dg, db;
    monitorEncode(X, Y, Z, dr, dg, db);
    r = static_cast<unsigned char>(dr * 255.0);
    g = static_cast<unsigned char>(dg * 255.0);
    b = static_cast<unsigned char>(db * 255.0);
}

void ColorUtils::MonitorRGB2XYZ(unsigned short r, unsigned short g, unsigned short b, double& X, double& Y, double& Z)
{
    monitorDecode(r / 65535.0, g / 65535.0, b / 65535.0, X, Y, Z);
}

void ColorUtils::MonitorRGB2XYZ(unsigned char r, unsigned char g, unsigned char b, double& X, double& Y, double& Z)
{
    monitorDecode(r / 255.0, g / 255.0, b / 255.0, X, Y, Z);
}

double const* ColorUtils::MonitorLinear16()
{
    static const std::vector<double> table = [] {
        std::vector<double> t(65536);
        for (int v = 0; v < 65536; ++v)
            t[std::size_t(v)] = monitorLinear(v / 65535.0);
        return t;
    }();
    return table.data();
}

double const* ColorUtils::MonitorLinear8()
{
    static const std::vector<double> table = [] {
        std::vector<double> t(256);
        for (int v = 0; v < 256; ++v)
            t[std::size_t(v)] = monitorLinear(v / 255.0);
        return t;
    }();
    return table.data();
}

void ColorUtils::MonitorLinear2XYZ(double r, double g, double b, double& X, double& Y, double& Z)
{
    monitorLinearToXYZ(r, g, b, X, Y, Z);
}

void ColorUtils::MonitorRGB2XYZ16(double r, double g, double b, double& X, double& Y, double& Z)
{
    monitorDecode(r, g, b, X, Y, Z);
}

void ColorUtils::MonitorRGB2XYZ8(double r, double g, double b, double& X, double& Y, double& Z)
{
    monitorDecode(r, g, b, X, Y, Z);
}

void ColorUtils::XYZ2CAT02(double& R, double& G, double& B, double X, double Y, double Z)
{
    static const double m[3][3] = {{0.7328, 0.4296, -0.1624}, {-0.7036, 1.6975, 0.0061}, {0.003, 0.0136, 0.9834}};
    matrix3(m, X, Y, Z, R, G, B);
}

void ColorUtils::CAT022XYZ(double& X, double& Y, double& Z, double R, double G, double B)
{
    static const double m[3][3] = {
        {1.096124, -0.278869, 0.182745}, {0.454369, 0.473533, 0.072098}, {-0.009628, -0.005698, 1.015326}};
    matrix3(m, R, G, B, X, Y, Z);
}

void ColorUtils::CAT022HPE(double& Rp, double& Gp, double& Bp, double R, double G, double B)
{
    static const double m[3][3] = {
        {0.7409792, 0.218025, 0.0410058}, {0.2853532, 0.6242014, 0.0904454}, {-0.009628, -0.005698, 1.015326}};
    matrix3(m, R, G, B, Rp, Gp, Bp);
}

void ColorUtils::HPE2XYZ(double& X, double& Y, double& Z, double Rp, double Gp, double Bp)
{
    static const double m[3][3] = {{1.910197, -1.112124, 0.201908}, {0.37095, 0.629054, -0.000008}, {0, 0, 1}};
    matrix3(m, Rp, Gp, Bp, X, Y, Z);
}

void ColorUtils::Aab_to_rgb(double* r, double* g, double* b, double A, double a, double bb)
{
    const double p = (A + 0.305) * 0.32787;
    *r = p + 0.32145 * a + 0.20527 * bb;
    *g = p - 0.63507 * a - 0.18603 * bb;
    *b = p - 0.15681 * a - 4.49038 * bb;
}

double ColorUtils::CAM02NonlinearAdaptation(double x, double FL)
{
    const double c = std::pow(FL * std::fabs(x) / 100.0, 0.42);
    const double sign = x < 0 ? -1.0 : 1.0;
    return sign * 400.0 * c / (27.13 + c) + 0.1;
}

double ColorUtils::InverseCAM02NonlinearAdaptation(double x, double FL)
{
    const double d = std::fabs(x - 0.1);
    const double sign = x - 0.1 < 0 ? -1.0 : 1.0;
    return sign * (100.0 / FL) * std::pow(27.13 * d / (400.0 - d), 2.38095238);
}

bool ColorUtils::XYZtoTempTint(double X, double Y, double Z, double& T, double& tint)
{
    if (X < 1e-20 && Y < 1e-20 && Z < 1e-20)
        return false;
    const double s = X + 15.0 * Y + 3.0 * Z;
    double u = 0.20916649040886384;
    double v = 0.32539902054894815;
    if (s >= 1e-10) {
        u = 4.0 * X / s;
        v = 6.0 * Y / s;
    }
    auto distance = [&](int i) { return (v - adUVSR[i][1]) - (u - adUVSR[i][0]) * adUVSR[i][2]; };
    double previous = distance(0);
    if (previous <= 0)
        return false;
    for (int i = 1; i < 31; ++i) {
        const double d = distance(i);
        if (d > 0) {
            previous = d;
            continue;
        }
        const double dp = previous / std::sqrt(1.0 + adUVSR[i - 1][2] * adUVSR[i - 1][2]);
        const double di = d / std::sqrt(1.0 + adUVSR[i][2] * adUVSR[i][2]);
        const double w = dp / (dp - di);
        T = 1.0 / (adUVSR[i - 1][3] + w * (adUVSR[i][3] - adUVSR[i - 1][3]));
        const double uL = adUVSR[i - 1][0] + w * (adUVSR[i][0] - adUVSR[i - 1][0]);
        const double vL = adUVSR[i - 1][1] + w * (adUVSR[i][1] - adUVSR[i - 1][1]);
        tint = std::sqrt((u - uL) * (u - uL) + (v - vL) * (v - vL));
        if (vL > v)
            tint = -tint;
        return true;
    }
    return false;
}

void ColorUtils::RGBtoTempTint(double r, double g, double b, int* T, int* tint, SColorSpecRGB const& s)
{
    double X, Y, Z;
    RGBYtoXYZ(DtoY(r / 255.0, s), DtoY(g / 255.0, s), DtoY(b / 255.0, s), X, Y, Z, s);
    double temperature = *T;
    double t = *tint;
    XYZtoTempTint(X, Y, Z, temperature, t);
    *T = int(std::trunc(temperature));
    *tint = int(std::trunc(t >= 0 ? t / 0.0005 + 0.5 : t / 0.0005 - 0.5));
    if (*T < 2000 || *T > 13000 || *tint < -100 || *tint > 100) {
        *T = 0;
        *tint = 0;
    }
}

bool ColorUtils::TempTinttoxy(double T, double tint, double& x, double& y)
{
    if (T < 1666.6666666666667)
        return false;
    const double c = 1.0 / T;
    for (int i = 1; i < 31; ++i) {
        const double r0 = adUVSR[i - 1][3];
        const double r1 = adUVSR[i][3];
        if (!(r0 <= c && c <= r1))
            continue;
        const double w = std::fabs(r0 - r1) <= 1e-10 ? 0.5 : (c - r0) / (r1 - r0);
        const double theta = std::atan(adUVSR[i - 1][2] + (adUVSR[i][2] - adUVSR[i - 1][2]) * (c - r0) / (r1 - r0));
        const double u = adUVSR[i - 1][0] + w * (adUVSR[i][0] - adUVSR[i - 1][0]) + tint * std::sin(theta);
        const double v = adUVSR[i - 1][1] + w * (adUVSR[i][1] - adUVSR[i - 1][1]) + tint * std::cos(theta);
        const double d = 2.0 * u - 8.0 * v + 4.0;
        x = 3.0 * u / d;
        y = 2.0 * v / d;
        return true;
    }
    return false;
}

double ColorUtils::DeltaE(double L1, double a1, double b1, double L2, double a2, double b2, EDeltaEType type)
{
    const double C1 = std::sqrt(a1 * a1 + b1 * b1);
    const double C2 = std::sqrt(a2 * a2 + b2 * b2);
    const double dL = L1 - L2;
    const double dC = C1 - C2;
    const double da = a1 - a2;
    const double db = b1 - b2;
    const double dH = std::sqrt(std::max(0.0, da * da + db * db - dC * dC));
    switch (type) {
    case DeltaE_CIE94: {
        const double c = dC / (1.0 + 0.045 * C1);
        const double h = dH / (1.0 + 0.015 * C1);
        return std::sqrt(dL * dL + c * c + h * h);
    }
    case DeltaE_CMC: {
        const double h1 = hueDegrees(a1, b1);
        const double Sl = L1 < 16.0 ? 0.511 : 0.040975 * L1 / (1.0 + 0.01765 * L1);
        const double Sc = 0.0638 * C1 / (1.0 + 0.0131 * C1) + 0.638;
        const double C14 = C1 * C1 * C1 * C1;
        const double F = std::sqrt(C14 / (C14 + 1900.0));
        const double rad = Pi / 180.0;
        const double T = (h1 >= 164.0 && h1 <= 345.0) ? 0.56 + std::fabs(0.2 * std::cos((h1 + 168.0) * rad))
                                                      : 0.36 + std::fabs(0.4 * std::cos((h1 + 35.0) * rad));
        const double Sh = Sc * (F * T + 1.0 - F);
        const double l = dL / Sl, c = dC / Sc, h = dH / Sh;
        return std::sqrt(l * l + c * c + h * h);
    }
    case DeltaE_CIEDE2000:
        return ciede2000(L1, a1, b1, L2, a2, b2);
    default:
        return std::sqrt(dL * dL + da * da + db * db);
    }
}

void ColorUtils::EncodeLab(double L, double a, double b, unsigned char& L8, unsigned char& a8, unsigned char& b8,
                           bool percent)
{
    const double scale = percent ? 100.0 : 255.0;
    auto byte = [](double v) { return static_cast<unsigned char>(std::min(255.0, std::max(0.0, std::trunc(v)))); };
    L8 = byte(L / scale * 255.9999);
    a8 = byte((a + 128.0) / 255.0 * 255.9999);
    b8 = byte((b + 128.0) / 255.0 * 255.9999);
}

void ColorUtils::DecodeLab(unsigned char L8, unsigned char a8, unsigned char b8, double& L, double& a, double& b,
                           bool percent)
{
    const double scale = percent ? 100.0 : 255.0;
    L = L8 / 255.0 * scale;
    a = a8 - 128.0;
    b = b8 - 128.0;
}

void ColorUtils::Float2RGBE(unsigned char* rgbe, float r, float g, float b)
{
    const float v = std::max(r, std::max(g, b));
    if (v < 1e-32f) {
        rgbe[0] = rgbe[1] = rgbe[2] = rgbe[3] = 0;
        return;
    }
    int e = 0;
    const float m = std::frexp(v, &e);
    const float scale = m * 256.0f / v;
    rgbe[0] = static_cast<unsigned char>(r * scale);
    rgbe[1] = static_cast<unsigned char>(g * scale);
    rgbe[2] = static_cast<unsigned char>(b * scale);
    rgbe[3] = static_cast<unsigned char>(e + 128);
}

} // namespace HDREngine
