#include "filters/ToneStages.h"

#include "filters/ColorFilter.h"
#include "filters/CurvesFilter.h"
#include "filters/EqualizerFilter.h"
#include "filters/ExposureFilter.h"
#include "filters/ExposureFilterCL.h"
#include "filters/FillLightFilter.h"
#include "filters/InvertFilter.h"
#include "filters/SelectiveColorFilter.h"
#include "filters/SharpenFilter.h"
#include "filters/SharpenFilterCL.h"
#include "filters/USMFilter.h"
#include "filters/VignetteFilter.h"

#include "pipe/PipeStages.h"

void registerToneStages()
{
    PipeStages::global().add(QStringLiteral("Exposure"), [](bool openCL) -> PipeFilter* {
        if (openCL)
            return new ExposureFilterCL;
        return new ExposureFilter;
    });
    PipeStages::global().add(QStringLiteral("Equalizer"), [](bool) { return new EqualizerFilter; });
    PipeStages::global().add(QStringLiteral("FillLight"), [](bool) { return new FillLightFilter; });
    PipeStages::global().add(QStringLiteral("USM"), [](bool openCL) -> PipeFilter* {
        if (openCL)
            return new USMFilterCL;
        return new USMFilter;
    });
    PipeStages::global().add(QStringLiteral("Positive Vignette"), [](bool) { return new VignetteFilter(true); });
    PipeStages::global().add(QStringLiteral("Negative Vignette"), [](bool) { return new VignetteFilter(false); });
    PipeStages::global().add(QStringLiteral("Sharpen"), [](bool openCL) -> PipeFilter* {
        if (openCL)
            return new SharpenFilterCL;
        return new SharpenFilter;
    });
    PipeStages::global().add(QStringLiteral("Invert"), [](bool) { return new InvertFilter; });
    PipeStages::global().add(QStringLiteral("Color"), [](bool) { return new ColorFilter; });
    PipeStages::global().add(QStringLiteral("SelectiveColor"), [](bool) { return new SelectiveColorFilter; });
    PipeStages::global().add(QStringLiteral("Curves"), [](bool) { return new CurvesFilter; });
}
