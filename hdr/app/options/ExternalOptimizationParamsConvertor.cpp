#include "app/options/ExternalOptimizationParamsConvertor.h"

ExternalOptimizationParams ExternalOptimizationParamsConvertor::fromOptions(OptimizationOptions const& options,
                                                                            WhiteBalanceOptions const& whiteBalance,
                                                                            int vibrance)
{
    ExternalOptimizationParams::COptParamData record;
    if (whiteBalance.data()) {
        record.EnableWhiteBalance = 1;
        whiteBalance.getRGBWhitePoint(record.WBWhitePointR, record.WBWhitePointG, record.WBWhitePointB);
        record.WBTemperature = whiteBalance.temperature();
        record.WBTint = whiteBalance.tint();
    }
    if (options.data()) {
        record.BWMode = options.isGrayScaled() ? 1 : 0;
        record.CoarseContrast = options.coarseContrast();
        record.CoarseHighlight = options.coarseHighlight();
        record.CoarseMidtone = options.coarseMidtone();
        record.CoarseShadow = options.coarseShadow();
        if (options.mode() == 1) {
            record.LocalToneStrength = options.strength();
            record.LocalToneBlock = options.blockSize();
            record.Mode = 1;
        } else {
            record.DetailHighlight = options.detailHighlight();
            record.DetailMidtone = options.detailMidtone();
            record.DetailShadow = options.detailShadow();
            record.Mode = 0;
        }
    }
    record.Vibrance = vibrance;
    ExternalOptimizationParams params;
    params.assignSelfByCOptParamData(record);
    return params;
}

void ExternalOptimizationParamsConvertor::toOptions(ExternalOptimizationParams const& params,
                                                    OptimizationOptions& options, WhiteBalanceOptions& whiteBalance,
                                                    int& vibrance)
{
    using P = ExternalOptimizationParams;
    if (params.value(P::EnableWhiteBalance) != 0) {
        // Only the low 16 bits of a stored white point count.
        whiteBalance.setRGBWhitePoint(static_cast<unsigned short>(params.value(P::WBWhitePointR)),
                                      static_cast<unsigned short>(params.value(P::WBWhitePointG)),
                                      static_cast<unsigned short>(params.value(P::WBWhitePointB)));
        whiteBalance.setTemperature(params.value(P::WBTemperature));
        whiteBalance.setTint(params.value(P::WBTint));
    }
    options.setGrayScaledEnable(params.value(P::BWMode) != 0)
        .setCoarseContrast(params.value(P::CoarseContrast))
        .setCoarseMidtone(params.value(P::CoarseMidtone))
        .setCoarseHighlight(params.value(P::CoarseHighlight))
        .setCoarseShadow(params.value(P::CoarseShadow));
    if (params.value(P::Mode) != 0) {
        options.setStrength(params.value(P::LocalToneStrength))
            .setBlockSize(params.value(P::LocalToneBlock))
            .setMode(OptimizationMode(1));
    } else {
        options.setDetailHighlight(params.value(P::DetailHighlight))
            .setDetailMidtone(params.value(P::DetailMidtone))
            .setDetailShadow(params.value(P::DetailShadow))
            .setMode(OptimizationMode(0));
    }
    vibrance = params.value(P::Vibrance);
}
