#include "filters/tone/ToneStages.h"

#include "filters/color/ColorFilter.h"
#include "filters/tone/CurvesFilter.h"
#include "filters/tone/EqualizerFilter.h"
#include "filters/tone/ExposureFilter.h"
#include "filters/tone/ExposureFilterCL.h"
#include "filters/tone/FillLightFilter.h"
#include "filters/tone/InvertFilter.h"
#include "filters/color/SelectiveColorFilter.h"
#include "filters/detail/SharpenFilter.h"
#include "filters/detail/SharpenFilterCL.h"
#include "filters/detail/USMFilter.h"
#include "filters/tone/VignetteFilter.h"

#include "pipe/engine/PipeStages.h"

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
