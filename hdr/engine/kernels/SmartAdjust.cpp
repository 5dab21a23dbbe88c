#include "engine/kernels/SmartAdjust.h"

#include "engine/colour/InvLutLinear.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace HDREngine {

namespace {

// clamp(int(v · scale), 0, top), safe for values far outside 0 … 1.
int smartAdjustCode(double v, double scale, int top)
{
    if (!(v > 0))
        return 0;
    const double s = v * scale;
    return s >= top ? top : int(s);
}

struct SmartAdjustKnot
{
    bool present;
    double r, g, b;
};

// The control points of spline segment i of a table of n ≥ 3 knots.
void smartSplinePoints(double const* T, int n, int i, double& p0, double& p1, double& p2, double& p3)
{
    p0 = i == 0 ? 2 * T[0] - T[1] : T[i - 1];
    p1 = T[i];
    p2 = T[i + 1];
    p3 = i + 2 == n ? 2 * T[n - 1] - T[n - 2] : T[i + 2];
}

double smartSplineValue(double p0, double p1, double p2, double p3, double t)
{
    return (p0 + 4 * p1 + p2) / 6 +
           t * ((3 * p2 - 3 * p0) / 6 + t * ((3 * p0 - 6 * p1 + 3 * p2) / 6 + t * (3 * p1 - p0 - 3 * p2 + p3) / 6));
}

} // namespace

void optimizeBalance(SmartAdjust& record)
{
    constexpr int knots = SmartAdjust::BalanceKnots;
    SColorSpecRGB const& spec = record.m_colorSpec;
    SmartAdjustKnot knot[knots] = {};
    knot[0] = {true, 0, 0, 0};
    knot[knots - 1] = {true, 1, 1, 1};
    for (int band = 0; band < SmartAdjust::BalanceBands; ++band) {
        SmartAdjustBalanceBin const& bin = record.m_balanceBins[band];
        if (bin.count > 0)
            knot[band + 1] = {true, bin.sumR / bin.count, bin.sumG / bin.count, bin.sumB / bin.count};
    }
    for (int k = 0; k < SmartAdjust::BalanceBands; ++k) {
        if (knot[k + 1].present)
            continue;
        SmartAdjustKnot const& prev = knot[k];
        int n = k + 2;
        while (!knot[n].present)
            ++n;
        SmartAdjustKnot const& next = knot[n];
        const double yp = ColorUtils::RGBYGetY(prev.r, prev.g, prev.b, spec);
        const double yn = ColorUtils::RGBYGetY(next.r, next.g, next.b, spec);
        const double goal = ColorUtils::LtoY((2.0 * k + 1) / 40);
        const double t = std::abs(yp - yn) <= 1e-10 ? 0.5 : (goal - yp) / (yn - yp);
        knot[k + 1] = {true, prev.r + t * (next.r - prev.r), prev.g + t * (next.g - prev.g),
                       prev.b + t * (next.b - prev.b)};
    }
    for (int k = 1; k + 1 < knots; ++k) {
        record.m_balanceR[k] = ColorUtils::YtoL(knot[k].r);
        record.m_balanceG[k] = ColorUtils::YtoL(knot[k].g);
        record.m_balanceB[k] = ColorUtils::YtoL(knot[k].b);
        record.m_balanceL[k] = ColorUtils::RGBYGetL(knot[k].r, knot[k].g, knot[k].b, spec);
    }
    for (double* table : {record.m_balanceR, record.m_balanceG, record.m_balanceB, record.m_balanceL}) {
        table[0] = 0;
        table[knots - 1] = 1;
    }
    // The channel tables strictly increasing, so that they can be inverted.
    for (double* table : {record.m_balanceR, record.m_balanceG, record.m_balanceB}) {
        for (int k = 1; k < knots; ++k)
            if (table[k] > 0 && table[k] - table[k - 1] < 0.0005)
                table[k] = table[k - 1] + 0.0005;
        for (int k = knots - 2; k >= 0; --k)
            if (table[k] < 1 && table[k + 1] - table[k] < 0.0005)
                table[k] = table[k + 1] - 0.0005;
    }
    record.m_balanceSize = knots;
}

void optimizeShadowHighlight(SmartAdjust& record, bool useSuggested)
{
    const double s = (useSuggested ? record.m_suggestedShadow : record.m_shadow) / 100.0;
    const double h = (useSuggested ? record.m_suggestedHighlight : record.m_highlight) / 100.0;
    const double d = s >= 0 ? 1.0 / 6 + s * 5.0 / 6 : 1.0 / 6 + s * 1.0 / 6;
    const double e = s >= 0 ? 1.0 / 3 : 1.0 / 3 + s * 1.0 / 3;
    const double g = h > 0 ? 2.0 / 3 + h * 0.33333333333333337 : 2.0 / 3;
    const double f = h >= 0 ? 5.0 / 6 + h * 0.16666666666666663 : 5.0 / 6 + h * 5.0 / 6;
    double* p = record.m_toneCurve;
    p[0] = 1 - 6 * d + 15 * e - 10 + 15 * g - 6 * f;
    p[1] = 30 * d - 60 * e + 30 - 30 * g + 6 * f;
    p[2] = -60 * d + 90 * e - 30 + 15 * g;
    p[3] = 60 * d - 60 * e + 10;
    p[4] = -30 * d + 15 * e;
    p[5] = 6 * d;
    p[6] = 0;
}

void smartRefillColorSpec(SColorSpecRGB& spec)
{
    SColorSpecRGB fresh;
    ColorUtils::getSColorSpecRGB(fresh);
    spec.transfer = fresh.transfer;
    spec.gamma = fresh.gamma;
    std::copy(std::begin(fresh.toXYZ), std::end(fresh.toXYZ), spec.toXYZ);
    std::copy(std::begin(fresh.fromXYZ), std::end(fresh.fromXYZ), spec.fromXYZ);
}

double smartToneCurveAt(double const* p, double x)
{
    double y = p[0];
    for (int i = 1; i < 7; ++i)
        y = y * x + p[i];
    return y;
}

double smartLevels(double L, int blackPoint, int whitePoint)
{
    const double yb = ColorUtils::LtoY(blackPoint / 100.0);
    const double yw = ColorUtils::LtoY(whitePoint / 100.0);
    double t = std::abs(yb - yw) <= 1e-10 ? 0.5 : (ColorUtils::LtoY(L) - yb) / (yw - yb);
    t = std::clamp(t, 0.0, 1.0);
    return ColorUtils::YtoL(t);
}

void adjustImage(double& red, double& green, double& blue, int operations, int tableLength, double const* tableR,
                 double const* tableG, double const* tableB, double const* tableL, int blackPoint, int whitePoint,
                 int brightness, double const* toneCurve, int saturation, SColorSpecRGB const& spec)
{
    if (operations & SmartBalance)
        doBalance(red, green, blue, tableLength, tableR, tableG, tableB, tableL, spec);
    if (operations & (SmartLevels | SmartToneCurve)) {
        const double L = ColorUtils::RGBDGetL(red, green, blue, spec);
        double target = L;
        if ((operations & SmartLevels) && (blackPoint != 0 || whitePoint != 100))
            target = smartLevels(L, blackPoint, whitePoint);
        if (operations & SmartToneCurve) {
            if (brightness != 0)
                target = ColorUtils::Brightness(target, (brightness + 100) * 0.005);
            target = smartToneCurveAt(toneCurve, target);
        }
        if (target != L)
            ColorUtils::RGBDSetL(red, green, blue, red, green, blue, spec, target, 0.5 * target);
    }
    if ((operations & SmartSaturation) && saturation != 0) {
        const double S = ColorUtils::RGBDGetSR(red, green, blue, spec);
        const double changed = saturation <= 0 ? S * (saturation + 100) * 0.01
                                               : ColorUtils::Brightness(S, (saturation + 100) * 0.005);
        ColorUtils::RGBDSetSR(red, green, blue, red, green, blue, spec, changed);
    }
}

void doBalance(double& red, double& green, double& blue, int tableLength, double const* tableR, double const* tableG,
               double const* tableB, double const* tableL, SColorSpecRGB const& spec)
{
    if (tableLength < 2)
        return;
    const double L = ColorUtils::RGBDGetL(red, green, blue, spec);
    double r, g, b;
    ColorUtils::RGBDtoRGBL(red, green, blue, r, g, b, spec);
    r = LutCubic(InvLutCubic(r, tableR, tableLength, SplineUniformCubicB), tableL, tableLength, SplineUniformCubicB);
    g = LutCubic(InvLutCubic(g, tableG, tableLength, SplineUniformCubicB), tableL, tableLength, SplineUniformCubicB);
    b = LutCubic(InvLutCubic(b, tableB, tableLength, SplineUniformCubicB), tableL, tableLength, SplineUniformCubicB);
    ColorUtils::RGBLSetL(r, g, b, r, g, b, spec, L, -1);
    ColorUtils::RGBLtoRGBD(r, g, b, red, green, blue, spec);
}

double LutCubic(double x, double const* T, int n, ESplineBasisType)
{
    if (n < 1)
        return 0;
    if (n == 1)
        return T[0];
    x = std::clamp(x, 0.0, 1.0);
    const double q = (n - 1) * x;
    const int i = int(q);
    const double t = q - i;
    if (i == n - 1)
        return T[n - 1];
    if (n == 2)
        return T[i] + t * (T[i + 1] - T[i]);
    double p0, p1, p2, p3;
    smartSplinePoints(T, n, i, p0, p1, p2, p3);
    return smartSplineValue(p0, p1, p2, p3, t);
}

double InvLutCubic(double value, double const* T, int n, ESplineBasisType)
{
    if (n <= 1)
        return 0.5;
    if (n == 2)
        return InvLutLinear(value, T, 2);
    const bool rising = T[n - 1] >= T[0];
    if (rising ? value <= T[0] : value >= T[0])
        return 0;
    if (rising ? value >= T[n - 1] : value <= T[n - 1])
        return 1;
    for (int i = 0; i + 1 < n; ++i) {
        double p0, p1, p2, p3;
        smartSplinePoints(T, n, i, p0, p1, p2, p3);
        const double k0 = (p0 + 4 * p1 + p2) / 6;
        const double k1 = (p1 + 4 * p2 + p3) / 6;
        const bool encloses = (k0 <= value && value < k1) || (k0 < value && value <= k1) ||
                              (k1 <= value && value < k0) || (k1 < value && value <= k0);
        if (!encloses)
            continue;
        double lo = 0, hi = 1, t = 0.5;
        const double width = 1e-6 * (n - 1);
        while (hi - lo > width) {
            const bool above = value > smartSplineValue(p0, p1, p2, p3, t);
            if (above == rising)
                lo = t;
            else
                hi = t;
            t = (lo + hi) / 2;
        }
        return (i + t) / (n - 1);
    }
    return 0.5;
}

SmartAdjustCorrection::SmartAdjustCorrection(SmartAdjust const& record)
    : m_colorSpec(record.m_colorSpec),
      m_flags(record.m_flags),
      m_balanceSize(std::min(record.m_balanceSize, int(SmartAdjust::BalanceKnots))),
      m_blackPoint(record.m_blackPoint),
      m_whitePoint(record.m_whitePoint),
      m_brightness(record.m_brightness),
      m_saturation(record.m_saturation)
{
    std::copy(std::begin(record.m_balanceR), std::end(record.m_balanceR), m_balanceR);
    std::copy(std::begin(record.m_balanceG), std::end(record.m_balanceG), m_balanceG);
    std::copy(std::begin(record.m_balanceB), std::end(record.m_balanceB), m_balanceB);
    std::copy(std::begin(record.m_balanceL), std::end(record.m_balanceL), m_balanceL);
    std::copy(std::begin(record.m_toneCurve), std::end(record.m_toneCurve), m_toneCurve);
}

void SmartAdjustCorrection::apply(double& r, double& g, double& b) const
{
    adjustImage(r, g, b, m_flags, m_balanceSize, m_balanceR, m_balanceG, m_balanceB, m_balanceL, m_blackPoint,
                m_whitePoint, m_brightness, m_toneCurve, m_saturation, m_colorSpec);
}

void RGBtoRGB16::operator()(unsigned short* in, unsigned short* out)
{
    double v[3] = {in[0] / 65535.0, in[1] / 65535.0, in[2] / 65535.0};
    apply(v[0], v[1], v[2]);
    for (int c = 0; c < 3; ++c)
        out[c] = static_cast<unsigned short>(smartAdjustCode(v[c], 65535.9999, 65535));
}

void RGBtoRGB8::operator()(unsigned char* in, unsigned char* out)
{
    double v[3] = {in[0] / 255.0, in[1] / 255.0, in[2] / 255.0};
    apply(v[0], v[1], v[2]);
    for (int c = 0; c < 3; ++c)
        out[c] = static_cast<unsigned char>(smartAdjustCode(v[c], 255.9999, 255));
}

namespace {

// The distance code: dB from black, dW from white (lightness with half the
// chroma); codes below the middle say "near black", above "near white".
int smartDistanceCode(double r, double g, double b, SColorSpecRGB const& spec, double scale, int top)
{
    double L, C, h;
    ColorUtils::RGBDtoLCHab(r, g, b, L, C, h, spec);
    const double dW = std::sqrt((100 - L) * (100 - L) + 0.25 * C * C) * 0.01;
    const double dB = std::sqrt(L * L + 0.25 * C * C) * 0.01;
    const int half = (top + 1) / 2;
    if (dW >= dB)
        return std::min(smartAdjustCode(dB, scale, top), half - 1);
    const int v = smartAdjustCode(dW, scale, top);
    return v < half ? top - v : half;
}

} // namespace

void RGBtoDist16::operator()(unsigned short* in, unsigned short* out)
{
    out[0] = static_cast<unsigned short>(
        smartDistanceCode(in[0] / 65535.0, in[1] / 65535.0, in[2] / 65535.0, m_spec, 65535.9999, 65535));
}

void RGBtoDist8::operator()(unsigned char* in, unsigned char* out)
{
    out[0] = static_cast<unsigned char>(
        smartDistanceCode(in[0] / 255.0, in[1] / 255.0, in[2] / 255.0, m_spec, 255.9999, 255));
}

} // namespace HDREngine
