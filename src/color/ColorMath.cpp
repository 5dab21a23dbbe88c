#include "color/ColorMath.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kEpsilon = 216.0 / 24389.0;
constexpr double kKappa = 903.2962962962963;
constexpr double kWhiteX = 0.9642791748046875;
constexpr double kWhiteY = 0.999969482421875;
constexpr double kWhiteZ = 0.8250885009765625;

// f(x) = s * f(s * x), s the sign of x.
template <typename F> double odd(double x, F f)
{
    return x < 0.0 ? -f(-x) : f(x);
}

double labF(double t)
{
    return t > kEpsilon ? std::cbrt(t) : (kKappa * t + 16.0) / 116.0;
}

double labFInverse(double f)
{
    const double cube = f * f * f;
    return cube < kEpsilon ? (116.0 * f - 16.0) / kKappa : cube;
}

double hueOf(double r, double g, double b, double max, double delta)
{
    double h;
    if (max == r)
        h = 60.0 * ((g - b) / delta);
    else if (max == g)
        h = 60.0 * ((b - r) / delta + 2.0);
    else
        h = 60.0 * ((r - g) / delta + 4.0);
    while (h < 0.0)
        h += 360.0;
    while (h >= 360.0)
        h -= 360.0;
    return h;
}

unsigned char toByte(double v)
{
    const double t = std::trunc(v * 255.9999);
    return static_cast<unsigned char>(std::clamp(t, 0.0, 255.0));
}

} // namespace

void RGBtoHSV(double r, double g, double b, double* h, double* s, double* v)
{
    const double max = std::max({r, g, b});
    const double min = std::min({r, g, b});
    *v = max;
    if (max == 0.0) {
        *h = 0.0;
        *s = 0.0;
        return;
    }
    const double delta = max - min;
    *s = delta / max;
    *h = delta == 0.0 ? 0.0 : hueOf(r, g, b, max, delta);
}

void HSVtoRGB(double* r, double* g, double* b, double h, double s, double v)
{
    if (s == 0.0) {
        *r = *g = *b = v;
        return;
    }
    const double sector = h / 60.0;
    const int i = int(std::floor(sector));
    const double f = sector - i;
    const double p = v * (1.0 - s);
    const double q = v * (1.0 - s * f);
    const double t = v * (1.0 - s * (1.0 - f));
    switch (i) {
    case 0: *r = v; *g = t; *b = p; break;
    case 1: *r = q; *g = v; *b = p; break;
    case 2: *r = p; *g = v; *b = t; break;
    case 3: *r = p; *g = q; *b = v; break;
    case 4: *r = t; *g = p; *b = v; break;
    default: *r = v; *g = p; *b = q; break;
    }
}

void RGBtoHSL(double r, double g, double b, double* h, double* s, double* l)
{
    const double max = std::max({r, g, b});
    const double min = std::min({r, g, b});
    const double lightness = (max + min) / 2.0;
    double hue = 0.0, saturation = 0.0;
    if (max != min) {
        const double delta = max - min;
        hue = hueOf(r, g, b, max, delta);
        saturation = lightness <= 0.5 ? delta / (max + min) : delta / (2.0 - max - min);
    }
    if (h)
        *h = hue;
    if (s)
        *s = saturation;
    if (l)
        *l = lightness;
}

void HSLtoRGB(double* r, double* g, double* b, double h, double s, double l)
{
    const double q = l < 0.5 ? l * (1.0 + s) : l + s - l * s;
    const double p = 2.0 * l - q;
    const double k = h / 360.0;
    auto channel = [p, q](double t) {
        if (t < 1.0 / 6.0)
            return p + 6.0 * (q - p) * t;
        if (t < 0.5)
            return q;
        if (t < 2.0 / 3.0)
            return p + 6.0 * (q - p) * (2.0 / 3.0 - t);
        return p;
    };
    double tr = k + 1.0 / 3.0;
    if (tr > 1.0)
        tr -= 1.0;
    double tb = k - 1.0 / 3.0;
    if (tb < 0.0)
        tb += 1.0;
    if (r)
        *r = channel(tr);
    if (g)
        *g = channel(k);
    if (b)
        *b = channel(tb);
}

double DtoY(double x)
{
    return odd(x, [](double d) { return d <= 0.04045 ? d / 12.92 : std::pow((d + 0.055) / 1.055, 2.4); });
}

double YtoD(double x)
{
    return odd(x, [](double y) { return y <= 0.0031308 ? 12.92 * y : 1.055 * std::pow(y, 1.0 / 2.4) - 0.055; });
}

double YtoL(double x)
{
    return odd(x, [](double y) {
        return y <= kEpsilon ? y * 24389.0 / 27.0 / 100.0 : (116.0 * std::cbrt(y) - 16.0) / 100.0;
    });
}

double LtoY(double x)
{
    return odd(x, [](double L) {
        const double l = 100.0 * L;
        return l <= 8.0 ? l * 27.0 / 24389.0 : (((48.0 + l) * l + 768.0) * l + 4096.0) / 1560896.0;
    });
}

double DtoL(double x)
{
    return YtoL(DtoY(x));
}

double LtoD(double x)
{
    return YtoD(LtoY(x));
}

void RGBDtoRGBL(double r, double g, double b, double& ro, double& go, double& bo)
{
    ro = DtoL(r);
    go = DtoL(g);
    bo = DtoL(b);
}

void RGBDtoRGBY(double r, double g, double b, double& ro, double& go, double& bo)
{
    ro = DtoY(r);
    go = DtoY(g);
    bo = DtoY(b);
}

void RGBLtoRGBY(double r, double g, double b, double& ro, double& go, double& bo)
{
    ro = LtoY(r);
    go = LtoY(g);
    bo = LtoY(b);
}

void RGBYtoRGBL(double r, double g, double b, double& ro, double& go, double& bo)
{
    ro = YtoL(r);
    go = YtoL(g);
    bo = YtoL(b);
}

double RGBYGetY(double r, double g, double b)
{
    return 0.2224884033203125 * r + 0.7168731689453125 * g + 0.06060791015625 * b;
}

double RGBLGetY(double r, double g, double b)
{
    return RGBYGetY(LtoY(r), LtoY(g), LtoY(b));
}

double RGBLGetL(double r, double g, double b)
{
    return YtoL(RGBLGetY(r, g, b));
}

void RGBYtoXYZ(double r, double g, double b, double& X, double& Y, double& Z)
{
    X = 0.436065673828125 * r + 0.3851470947265625 * g + 0.14306640625 * b;
    Y = 0.2224884033203125 * r + 0.7168731689453125 * g + 0.06060791015625 * b;
    Z = 0.013916015625 * r + 0.097076416015625 * g + 0.7140960693359375 * b;
}

void XYZtoRGBY(double X, double Y, double Z, double& r, double& g, double& b)
{
    r = 3.134112153323845 * X - 1.6173924595518705 * Y - 0.4906334045647202 * Z;
    g = -0.9787872961391831 * X + 1.9162795864266207 * Y + 0.03345471423138195 * Z;
    b = 0.07198304438569492 * X - 0.22898585024754492 * Y + 1.405385131584499 * Z;
}

void XYZtoLab(double X, double Y, double Z, double* L, double* a, double* b, double Xn, double Yn, double Zn)
{
    const double fx = labF(X / Xn), fy = labF(Y / Yn), fz = labF(Z / Zn);
    *L = 116.0 * fy - 16.0;
    *a = 500.0 * (fx - fy);
    *b = 200.0 * (fy - fz);
}

void LabtoXYZ(double L, double a, double b, double* X, double* Y, double* Z, double Xn, double Yn, double Zn)
{
    const double fy = (L + 16.0) / 116.0;
    const double y = L > 8.0 ? fy * fy * fy : L / kKappa;
    *X = labFInverse(fy + a / 500.0) * Xn;
    *Y = y * Yn;
    *Z = labFInverse(fy - b / 200.0) * Zn;
}

void RGBYtoLab(double r, double g, double b, double& L, double& a, double& bb)
{
    double X, Y, Z;
    RGBYtoXYZ(r, g, b, X, Y, Z);
    XYZtoLab(X, Y, Z, &L, &a, &bb, kWhiteX, kWhiteY, kWhiteZ);
}

void LabtoRGBY(double L, double a, double bb, double& r, double& g, double& b)
{
    double X, Y, Z;
    LabtoXYZ(L, a, bb, &X, &Y, &Z, kWhiteX, kWhiteY, kWhiteZ);
    XYZtoRGBY(X, Y, Z, r, g, b);
}

void RGBDtoLab(double r, double g, double b, double& L, double& a, double& bb)
{
    RGBYtoLab(DtoY(r), DtoY(g), DtoY(b), L, a, bb);
}

void LabtoRGBL(double L, double a, double bb, double& r, double& g, double& b)
{
    LabtoRGBY(L, a, bb, r, g, b);
    r = YtoL(r);
    g = YtoL(g);
    b = YtoL(b);
}

double RGBYGetC(double r, double g, double b)
{
    if (r == g && g == b)
        return 0.0;
    double L, a, bb;
    RGBYtoLab(r, g, b, L, a, bb);
    return std::sqrt(a * a + bb * bb);
}

double RGBLGetC(double r, double g, double b)
{
    return RGBYGetC(LtoY(r), LtoY(g), LtoY(b));
}

void EncodeLab(double L, double a, double b, unsigned char& L8, unsigned char& a8, unsigned char& b8,
               bool lightness100)
{
    L8 = toByte(L / (lightness100 ? 100.0 : 255.0));
    a8 = toByte((a + 128.0) / 255.0);
    b8 = toByte((b + 128.0) / 255.0);
}

void DecodeLab(unsigned char L8, unsigned char a8, unsigned char b8, double& L, double& a, double& b,
               bool lightness100)
{
    L = L8 / 255.0 * (lightness100 ? 100.0 : 255.0);
    a = a8 / 255.0 * 255.0 - 128.0;
    b = b8 / 255.0 * 255.0 - 128.0;
}

unsigned char CastReal64toFF(double x)
{
    return toByte(x);
}

double CastFFtoReal64(unsigned char v)
{
    return v / 255.0;
}

void calcXYFromTemp(int T, double& x, double& y)
{
    const double t = T == 0 ? 1.0 : double(T);
    x = 0.244063 + 0.09911e3 / t + 2.9678e6 / (t * t) - 4.607e9 / (t * t * t);
    y = -3.0 * x * x + 2.87 * x - 0.275;
}

void calcUVFromTemp(int T, double& u, double& v)
{
    double x, y;
    calcXYFromTemp(T, x, y);
    double d = 6.0 * y - x + 1.5;
    if (d == 0.0)
        d = 1.0;
    u = 2.0 * x / d;
    v = 3.0 * y / d;
}
