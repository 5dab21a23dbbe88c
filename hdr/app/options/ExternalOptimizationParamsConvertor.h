// Converts between a preset and the option records the adjustments step's
// engines read: tone mapping, white balance and the vibrancy amount.
#pragma once

#include "app/options/ExternalOptimizationParams.h"
#include "app/options/OptimizationOptions.h"
#include "app/options/WhiteBalanceOptions.h"

class ExternalOptimizationParamsConvertor
{
public:
    // A preset of what the records hold: white balance only when it has a
    // record, only the active tone-mapping mode's values.
    static ExternalOptimizationParams fromOptions(OptimizationOptions const& options,
                                                  WhiteBalanceOptions const& whiteBalance, int vibrance);
    // Sets what the preset holds; the white balance only when the preset
    // enables it, and only the values of the preset's mode.
    static void toOptions(ExternalOptimizationParams const& params, OptimizationOptions& options,
                          WhiteBalanceOptions& whiteBalance, int& vibrance);
};
