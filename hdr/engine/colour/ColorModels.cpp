// The ColorUtils members that change a colour rather than re-express it.
#include "engine/colour/ColorUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace HDREngine {

namespace {

double clamp01(double v)
{
    return std::min(1.0, std::max(0.0, v));
}

// The limit one channel sets on the scale about the grey point.
void limit(double c, double y, double bound, double& k)
{
    const double kc = std::fabs(y - c) <= 1e-10 ? 0.5 : (bound - y) / (c - y);
    k = std::min(k, kc);
}

} // namespace

void ColorUtils::ExpandRGBColor3D(double r, double g, double b, double& r2, double& g2, double& b2, double grey)
{
    const double y = clamp01(grey);
    if (r == y && g == y && b == y) {
        r2 = r;
        g2 = g;
        b2 = b;
        return;
    }
    double k = 1e10;
    for (double c : {r, g, b}) {
        if (c > y)
            limit(c, y, 1.0, k);
        else if (c < y)
            limit(c, y, 0.0, k);
    }
    r2 = y + (r - y) * k;
    g2 = y + (g - y) * k;
    b2 = y + (b - y) * k;
}

void ColorUtils::ClampRGBColor3D(double r, double g, double b, double& r2, double& g2, double& b2, double grey)
{
    auto inside = [](double c) { return c >= 0.0 && c <= 1.0; };
    if (inside(r) && inside(g) && inside(b)) {
        r2 = r;
        g2 = g;
        b2 = b;
        return;
    }
    const double y = clamp01(grey);
    double k = 1e10;
    for (double c : {r, g, b}) {
        if (c < 0.0)
            limit(c, y, 0.0, k);
        else if (c > 1.0)
            limit(c, y, 1.0, k);
    }
    r2 = y + (r - y) * k;
    g2 = y + (g - y) * k;
    b2 = y + (b - y) * k;
}

double ColorUtils::RGBYGetSR(double r, double g, double b, SColorSpecRGB const& s)
{
    if (r == g && g == b)
        return 0.0;
    const double Y = RGBYGetY(r, g, b, s);
    double re, ge, be;
    ExpandRGBColor3D(r, g, b, re, ge, be, Y);
    const double dr = std::fabs(re - Y), dg = std::fabs(ge - Y), db = std::fabs(be - Y);
    double c = b, ce = be;
    if (dr >= dg && dr >= db) {
        c = r;
        ce = re;
    } else if (dg >= dr && dg >= db) {
        c = g;
        ce = ge;
    }
    if (std::fabs(ce - Y) <= 1e-10)
        return 0.5;
    return (c - Y) / (ce - Y);
}

double ColorUtils::RGBDGetSR(double r, double g, double b, SColorSpecRGB const& s)
{
    return RGBYGetSR(DtoY(r, s), DtoY(g, s), DtoY(b, s), s);
}

void ColorUtils::RGBYSetSR(double r, double g, double b, double& ro, double& go, double& bo, SColorSpecRGB const& s,
                           double sr)
{
    const double Y = RGBYGetY(r, g, b, s);
    double re, ge, be;
    ExpandRGBColor3D(r, g, b, re, ge, be, Y);
    ro = Y + (re - Y) * sr;
    go = Y + (ge - Y) * sr;
    bo = Y + (be - Y) * sr;
}

void ColorUtils::RGBDSetSR(double r, double g, double b, double& ro, double& go, double& bo, SColorSpecRGB const& s,
                           double sr)
{
    RGBYSetSR(DtoY(r, s), DtoY(g, s), DtoY(b, s), ro, go, bo, s, sr);
    ro = YtoD(ro, s);
    go = YtoD(go, s);
    bo = YtoD(bo, s);
}

void ColorUtils::RGBYSetY(double r, double g, double b, double& ro, double& go, double& bo, SColorSpecRGB const& s,
                          double Yt, double anchor)
{
    const double c0[3] = {clamp01(r), clamp01(g), clamp01(b)};
    if (c0[0] == c0[1] && c0[1] == c0[2]) {
        ro = go = bo = Yt;
        return;
    }
    const double Yr = s.toXYZ[1], Yg = s.toXYZ[4], Yb = s.toXYZ[7];
    const double u = Yr * c0[0] + Yg * c0[1] + Yb * c0[2];
    if (u >= Yt) {
        const double f = Yt / u;
        ro = c0[0] * f;
        go = c0[1] * f;
        bo = c0[2] * f;
        return;
    }
    const double m = std::max(c0[0], std::max(c0[1], c0[2]));
    const double n[3] = {c0[0] / m, c0[1] / m, c0[2] / m};
    const double t = Yr * n[0] + Yg * n[1] + Yb * n[2];
    double p3[3];
    ClampRGBColor3D(n[0] / t, n[1] / t, n[2] / t, p3[0], p3[1], p3[2], anchor >= 0 ? anchor : Yt);
    const double F = Yr * p3[0] + Yg * p3[1] + Yb * p3[2];

    double target = Yt;
    if (anchor >= 0 && anchor < 1) {
        const double G = 2.0 * (t - u);
        const double A = 1.0 + u - 2.0 * t;
        double N = 0.0;
        if (A != 0.0) {
            const double D = std::sqrt(std::max(0.0, G * G - 4.0 * A * (u - Yt)));
            const double N1 = (D - G) / (2.0 * A);
            const double N2 = (-G - D) / (2.0 * A);
            N = std::fabs(N2 - 0.5) < std::fabs(N1 - 0.5) ? N2 : N1;
            N = clamp01(N);
        }
        target = ((u - 2.0 * t + F) * N + G) * N + u;
    }

    auto luminance = [&](double K) { return (((F - u) * K + 3.0 * (u - t)) * K - 3.0 * (u - t)) * K + u; };
    double K = std::fabs(u - F) <= 1e-10 ? 0.5 : (target - u) / (F - u);
    for (int step = 0; step < MaxNewtonSteps; ++step) {
        const double derivative = 3.0 * (F - u) * K * K + 6.0 * (u - t) * K - 3.0 * (u - t);
        const double next = std::fabs(derivative) <= 1e-6 ? K : K - (luminance(K) - target) / derivative;
        const double moved = std::fabs(next - K);
        K = next;
        if (moved <= 1e-4)
            break;
    }
    K = clamp01(K);
    const double a0 = (1 - K) * (1 - K) * (1 - K);
    const double a1 = 3 * (1 - K) * (1 - K) * K + 3 * (1 - K) * K * K;
    const double a3 = K * K * K;
    ro = a0 * c0[0] + a1 * n[0] + a3 * p3[0];
    go = a0 * c0[1] + a1 * n[1] + a3 * p3[1];
    bo = a0 * c0[2] + a1 * n[2] + a3 * p3[2];
}

void ColorUtils::RGBLSetY(double r, double g, double b, double& ro, double& go, double& bo, SColorSpecRGB const& s,
                          double Y, double anchor)
{
    RGBYSetY(LtoY(r), LtoY(g), LtoY(b), ro, go, bo, s, Y, anchor);
    ro = YtoL(ro);
    go = YtoL(go);
    bo = YtoL(bo);
}

void ColorUtils::RGBDSetY(double r, double g, double b, double& ro, double& go, double& bo, SColorSpecRGB const& s,
                          double Y, double anchor)
{
    RGBYSetY(DtoY(r, s), DtoY(g, s), DtoY(b, s), ro, go, bo, s, Y, anchor);
    ro = YtoD(ro, s);
    go = YtoD(go, s);
    bo = YtoD(bo, s);
}

void ColorUtils::RGBLSetL(double r, double g, double b, double& ro, double& go, double& bo, SColorSpecRGB const& s,
                          double L, double anchorL)
{
    RGBLSetY(r, g, b, ro, go, bo, s, LtoY(L), anchorL >= 0 ? LtoY(anchorL) : anchorL);
}

void ColorUtils::RGBDSetL(double r, double g, double b, double& ro, double& go, double& bo, SColorSpecRGB const& s,
                          double L, double anchorL)
{
    RGBDSetY(r, g, b, ro, go, bo, s, LtoY(L), anchorL >= 0 ? LtoY(anchorL) : anchorL);
}

void ColorUtils::ClassicRGBtoHSL(double r, double g, double b, double& H, double& S, double& L)
{
    double mx, mn;
    int largest;  // 0 red, 1 green, 2 blue
    if (r >= g && b >= r) {
        if (b - g <= 1e-6) {
            H = 0.0;
            S = 0.0;
            L = r;
            return;
        }
        mx = b;
        mn = g;
        largest = 2;
    } else if (r >= g) {
        mx = r;
        mn = std::min(g, b);
        largest = 0;
    } else if (b > g) {
        mx = b;
        mn = r;
        largest = 2;
    } else {
        mx = g;
        mn = std::min(r, b);
        largest = 1;
    }
    const double d = mx - mn;
    L = (mx + mn) / 2.0;
    if (d == 0.0) {
        H = 0.0;
        S = 0.0;
        return;
    }
    S = mx + mn <= 1.0 ? d / (mx + mn) : d / (2.0 - mx - mn);
    double h;
    if (largest == 0)
        h = (g - b) / d + (g < b ? 6.0 : 0.0);
    else if (largest == 1)
        h = 2.0 + (b - r) / d;
    else
        h = 4.0 + (r - g) / d;
    H = h / 6.0;
}

void ColorUtils::ClassicHSLtoRGB(double H, double S, double L, double& r, double& g, double& b)
{
    if (S == 0.0) {
        r = g = b = L;
        return;
    }
    const double m2 = L <= 0.5 ? L * (1.0 + S) : L + S - L * S;
    const double m1 = 2.0 * L - m2;
    auto value = [&](double h) {
        while (h < 0)
            h += 360.0;
        while (h >= 360.0)
            h -= 360.0;
        if (h < 60.0)
            return m1 + (m2 - m1) * h / 60.0;
        if (h < 180.0)
            return m2;
        if (h < 240.0)
            return m1 + (m2 - m1) * (240.0 - h) / 60.0;
        return m1;
    };
    r = value(360.0 * H + 120.0);
    g = value(360.0 * H);
    b = value(360.0 * H - 120.0);
}

namespace {

// max, min and the hue numerator of an integer colour (not grey).
void hueOrder(long r, long g, long b, long& mx, long& mn, long& n)
{
    if (b >= r && r >= g) {
        mx = b;
        mn = g;
        n = r - 5 * g + 4 * b;
    } else if (r > b && r >= g && g >= b) {
        mx = r;
        mn = b;
        n = g - b;
    } else if (r > b && b > g) {
        mx = r;
        mn = g;
        n = 6 * r - b - 5 * g;
    } else if (g > r && r >= b) {
        mx = g;
        mn = b;
        n = 2 * g - r - b;
    } else if (g >= b && b > r) {
        mx = g;
        mn = r;
        n = 2 * g + b - 3 * r;
    } else {
        mx = b;
        mn = r;
        n = 4 * b - g - 3 * r;
    }
}

// Integer HSL of either depth: `half` is the mid code (128 or 32768); the
// hue scale differs (8 bits: 256 a turn with wrap; 16 bits: 10922 a sextant).
template <typename T>
void integerHsl(T r, T g, T b, T& H, T& S, T& L, bool eightBit)
{
    if (r == g && g == b) {
        H = 0;
        S = 0;
        L = r;
        return;
    }
    const std::int64_t max = eightBit ? 255 : 65535;
    long mx, mn, n;
    hueOrder(r, g, b, mx, mn, n);
    const long p = (r ^ g ^ b) & 1;
    const long l = (mx + mn + p) / 2;
    const long d = mx - mn;
    std::int64_t h;
    if (eightBit) {
        h = (256 * std::int64_t(n) + 3 * d) / (6 * d);
        if (h >= 256)
            h = 0;
    } else {
        h = (std::int64_t(10922) * n + d / 2) / d;
    }
    const long den = l >= (max + 1) / 2 ? 2 * max - mx - mn : mx + mn;
    const std::int64_t s = std::min<std::int64_t>(max, ((max + 1) * std::int64_t(d) + den / 2) / den);
    H = static_cast<T>(h);
    S = static_cast<T>(s);
    L = static_cast<T>(l);
}

} // namespace

void ColorUtils::RGB_to_HSL(unsigned char r, unsigned char g, unsigned char b, unsigned char& H, unsigned char& S,
                            unsigned char& L)
{
    integerHsl(r, g, b, H, S, L, true);
}

void ColorUtils::RGB_to_HSL(unsigned short r, unsigned short g, unsigned short b, unsigned short& H,
                            unsigned short& S, unsigned short& L)
{
    integerHsl(r, g, b, H, S, L, false);
}

void ColorUtils::RGB_to_HSY_Fract(long r, long g, long b, long* H, long* S, long* Y)
{
    *Y = (4800 * r + 9440 * g + 1760 * b) / 1000;
    const long R = 16 * r, G = 16 * g, B = 16 * b;
    const long mx = std::max(R, std::max(G, B));
    const long mn = std::min(R, std::min(G, B));
    *S = mx - mn;
    if (*S == 0) {
        *H = -1;
        return;
    }
    if (R == mx)
        *H = (G - B) * 680 / *S + (B > G ? 4080 : 0);
    else if (G == mx)
        *H = 1360 + (B - R) * 680 / *S;
    else
        *H = 2720 + (R - G) * 680 / *S;
}

void ColorUtils::HSY_Fract_to_RGB(long H, long S, long Y, unsigned char* r, unsigned char* g, unsigned char* b)
{
    if (S == 0 || H < 0) {
        *r = *g = *b = static_cast<unsigned char>((Y + 8) / 16);
        return;
    }
    const long sextant = H / 680;
    const long f = H - 680 * sextant;
    const long up = f * S / 680;
    const long down = (680 - f) * S / 680;
    long c[3] = {0, 0, 0};
    switch (sextant) {
    case 0: c[0] = S; c[1] = up; break;
    case 1: c[0] = down; c[1] = S; break;
    case 2: c[1] = S; c[2] = up; break;
    case 3: c[1] = down; c[2] = S; break;
    case 4: c[0] = up; c[2] = S; break;
    case 5: c[0] = S; c[2] = down; break;
    default: break;
    }
    const long luma = (300 * c[0] + 590 * c[1] + 110 * c[2]) / 1000;
    if (luma > Y) {
        for (long& v : c)
            v = v * Y / luma;
    } else {
        for (long& v : c)
            v += Y - luma;
        const long mx = std::max(c[0], std::max(c[1], c[2]));
        if (mx > 4080) {
            const long k = 4080 - Y;
            const long e = mx - Y;
            for (long& v : c)
                v = v * k / e + (Y - k * Y / e);
        }
    }
    *r = static_cast<unsigned char>((c[0] + 8) / 16);
    *g = static_cast<unsigned char>((c[1] + 8) / 16);
    *b = static_cast<unsigned char>((c[2] + 8) / 16);
}

double ColorUtils::Brightness(double x, double b)
{
    if (b < 1e-6)
        return x == 1.0 ? 1.0 : 0.0;
    if (b > 0.999999)
        return x == 0.0 ? 0.0 : 1.0;
    return x / ((1.0 / b - 2.0) * (1.0 - x) + 1.0);
}

double ColorUtils::Contrast(double x, double g)
{
    const double b = 1.0 - g;
    if (x <= 0.5)
        return 0.5 * Brightness(2.0 * x, b);
    return 1.0 - 0.5 * Brightness(2.0 - 2.0 * x, b);
}

} // namespace HDREngine
