// The one-click correction as an engine command: it applies the settings of
// its record to an image (the correction through a 30 × 30 × 30 colour
// table, then, for an amount of 1 … 100, a 5 × 5 sharpening), and its static
// steps analyse an image and suggest the settings.
//
// The analysis works in fixed bands of rows on the row threads; sums that
// are not whole numbers are kept per band and joined in band order, and the
// search for reference pixels keeps the first best pixel in row order, so
// suggestions do not depend on the thread count.
#pragma once

#include "engine/base/BaseCommand.h"
#include "engine/base/BaseData.h"
#include "engine/base/EngineCheck.h"
#include "engine/kernels/SmartAdjust.h"

namespace HDREngine {

class CommandEvent;

// Applies the record's correction to every pixel of `source` into `result`
// (same geometry), building the balance tables and the tone curve of the
// current settings first. False when the event stopped it.
template <typename T>
bool smartAdjustFilter(BaseData<T const> const* source, BaseData<T>* result, SmartAdjust& record,
                       CommandEvent* event = nullptr);

// The 5 × 5 sharpening of `source` into `target` for an amount 1 … 100.
template <typename T>
bool sharpening(BaseData<T>* source, BaseData<T>* target, int amount);

// The sharpening kernel of an amount (25 coefficients, row by row).
void sharpeningKernel(int amount, double* kernel);

template <typename T>
class SmartAdjustCommand;

template <typename T>
class SmartAdjustCommand<T const> : public BaseCommand<T const>
{
public:
    SmartAdjustCommand(BaseData<T const>* source, BaseData<T>* result);

    bool doImpl() override;

    static void SmartImageAdjustFunction(double& red, double& green, double& blue, int operations, int tableLength,
                                         double const* tableR, double const* tableG, double const* tableB,
                                         double const* tableL, int blackPoint, int whitePoint, int brightness,
                                         double const* toneCurve, int saturation, SColorSpecRGB const& spec)
    {
        adjustImage(red, green, blue, operations, tableLength, tableR, tableG, tableB, tableL, blackPoint, whitePoint,
                    brightness, toneCurve, saturation, spec);
    }

    // The whole analysis: fills every field of the record and copies the
    // seven suggestions into the current values.
    static void smartAdjustPreProcess(SmartAdjust& record, BaseData<T const> const& source);
    static void findBalanceSuggestedStteings(SmartAdjust& record, SPreProcessColorData& scratch,
                                             BaseData<T const> const& source);
    static void findRangeSuggestedSettings(SmartAdjust& record, double const* histogram);
    static void FindDistributionSuggestedSettings(SmartAdjust& record, double const* histogram);
    static void FindSaturationSuggestedSettings(SmartAdjust& record, SPreProcessColorData& scratch,
                                                BaseData<T const> const& source);
    static void ComputeDeltaE(SmartAdjust& record, SPreProcessColorData& scratch, BaseData<T const> const& source);
    static bool addToBalance(SmartAdjust& record, BaseData<T const> const& source, int x0, int x1, int y0, int y1,
                             double r, double g, double b);
    static void GetTargetHistogram(double* target, int n, double lightness);
    static void MakeHistogramMappingFunction(double const* source, double const* target, double* mapping, int n);
    static double EvaluateDistributionFunction(double const* mapping, int n, int brightness, double const* toneCurve);

    SmartAdjust m_smartAdjust;
    BaseData<T const>* m_pSourceData;
    BaseData<T>* m_pResultBuf;

private:
    // Balance tables from the reference colours (the bins as they were
    // afterwards) and the tone curve of the suggestions.
    static void balanceFromReferences(SmartAdjust& record, BaseData<T const> const& source);
};

} // namespace HDREngine
