// The one-click correction record and the per-colour correction it drives:
// colour balance from neutral samples per lightness band, levels (black and
// white point) linear in luminance, a brightness bias and a degree-6 tone
// curve on lightness (shadow and highlight), then saturation. The record is
// one plain block of fixed size, copied whole between the options, the
// analysis and the command.
#pragma once

#include "engine/colour/ColorUtils.h"
#include "engine/colour/Tetra.h"

#include <type_traits>

namespace HDREngine {

// Neutral samples of one lightness band: their count and the sums of their
// per-channel luminance.
struct SmartAdjustBalanceBin
{
    int count;
    double sumR;
    double sumG;
    double sumB;
};

// A reference colour of the analysis: where it was found (−1 while not
// located) and its per-channel lightness.
struct SmartAdjustRefColor
{
    int x;
    int y;
    double r;
    double g;
    double b;
};

// Operation bits of the correction.
enum { SmartBalance = 1, SmartLevels = 2, SmartToneCurve = 4, SmartSaturation = 8 };

struct SmartAdjust
{
    static constexpr int BalanceBands = 20;
    static constexpr int BalanceKnots = 22;
    static constexpr int HistogramBins = 4096;

    int m_flags;
    SmartAdjustBalanceBin m_balanceBins[BalanceBands];
    int m_blackPoint;
    int m_whitePoint;
    int m_brightness;
    int m_shadow;
    int m_highlight;
    int m_saturation;
    int m_sharpening;
    int m_refCount;
    SmartAdjustRefColor m_refs[5];
    int m_suggestedBlackPoint;
    int m_suggestedWhitePoint;
    int m_suggestedBrightness;
    int m_suggestedShadow;
    int m_suggestedHighlight;
    int m_suggestedSaturation;
    int m_suggestedSharpening;
    double m_deltaEMean;
    double m_deltaEMax;
    int m_balanceSize;
    double m_balanceL[BalanceKnots];
    double m_balanceR[BalanceKnots];
    double m_balanceG[BalanceKnots];
    double m_balanceB[BalanceKnots];
    double m_toneCurve[7];
    SColorSpecRGB m_colorSpec;
    double m_lightnessHistogram[HistogramBins];
    double m_channelMin[3];
    double m_channelMax[3];
    double m_meanLightness;
};

static_assert(std::is_trivially_copyable<SmartAdjust>::value, "the record is copied byte for byte");

// The analysis's scratch histograms (one analysis only).
struct SPreProcessColorData
{
    double m_colorHistogram[32768];
    double m_weightedHistogram[4096];
    double m_gradientHistogram[4096];
};

// The basis of the spline lookups; only the uniform cubic B-spline exists.
enum ESplineBasisType { SplineUniformCubicB = 0 };

// The four balance tables and their length (22) from the balance bins.
void optimizeBalance(SmartAdjust& record);
// The tone polynomial from the suggested (true) or current shadow and
// highlight.
void optimizeShadowHighlight(SmartAdjust& record, bool useSuggested);

// Corrects one colour (channel values 0 … 1) in place.
void adjustImage(double& red, double& green, double& blue, int operations, int tableLength, double const* tableR,
                 double const* tableG, double const* tableB, double const* tableL, int blackPoint, int whitePoint,
                 int brightness, double const* toneCurve, int saturation, SColorSpecRGB const& spec);
void doBalance(double& red, double& green, double& blue, int tableLength, double const* tableR, double const* tableG,
               double const* tableB, double const* tableL, SColorSpecRGB const& spec);

// The uniform cubic B-spline through a table of n knots at parameter x
// (0 … 1), and the parameter at which it reaches a value.
double LutCubic(double x, double const* table, int n, ESplineBasisType basis);
double InvLutCubic(double value, double const* table, int n, ESplineBasisType basis);

// Refills a record's colour space field by field, leaving the padding of
// the record as it was (records are compared and copied byte for byte).
void smartRefillColorSpec(SColorSpecRGB& spec);

// The tone polynomial (highest power first) at x.
double smartToneCurveAt(double const* toneCurve, double x);
// The levels map of lightness L for a black and white point in percent.
double smartLevels(double L, int blackPoint, int whitePoint);

// The correction of one record as a colour-table functor.
class SmartAdjustCorrection
{
public:
    explicit SmartAdjustCorrection(SmartAdjust const& record);
    void apply(double& r, double& g, double& b) const;

private:
    SColorSpecRGB m_colorSpec;
    int m_flags;
    int m_balanceSize;
    double m_balanceR[SmartAdjust::BalanceKnots];
    double m_balanceG[SmartAdjust::BalanceKnots];
    double m_balanceB[SmartAdjust::BalanceKnots];
    double m_balanceL[SmartAdjust::BalanceKnots];
    int m_blackPoint;
    int m_whitePoint;
    int m_brightness;
    double m_toneCurve[7];
    int m_saturation;
};

class RGBtoRGB16 : public VUserFunctor16, public SmartAdjustCorrection
{
public:
    using SmartAdjustCorrection::SmartAdjustCorrection;
    void operator()(unsigned short* in, unsigned short* out) override;
};

class RGBtoRGB8 : public VUserFunctor8, public SmartAdjustCorrection
{
public:
    using SmartAdjustCorrection::SmartAdjustCorrection;
    void operator()(unsigned char* in, unsigned char* out) override;
};

// How close a colour is to black (0) or white (full scale): medium greys
// lie near the middle code.
class RGBtoDist16 : public VUserFunctor16
{
public:
    explicit RGBtoDist16(SColorSpecRGB const& spec) : m_spec(spec) {}
    void operator()(unsigned short* in, unsigned short* out) override;

private:
    SColorSpecRGB m_spec;
};

class RGBtoDist8 : public VUserFunctor8
{
public:
    explicit RGBtoDist8(SColorSpecRGB const& spec) : m_spec(spec) {}
    void operator()(unsigned char* in, unsigned char* out) override;

private:
    SColorSpecRGB m_spec;
};

} // namespace HDREngine
