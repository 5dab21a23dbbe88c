// Registers the raw stages with the pipes' stage registry and installs the
// binning view of stack tiles for the camera readers.
#include "filters/raw/RawStages.h"

#include "cameras/base/CameraReader.h"
#include "filters/raw/DemosaicCLFilter.h"
#include "filters/raw/DemosaicFilter.h"
#include "filters/raw/HighlightFilter.h"
#include "filters/raw/HighlightFilterCL.h"
#include "filters/raw/RawNoiseCLFilter.h"
#include "filters/raw/RawNoiseFilter.h"
#include "filters/raw/RawTileAccess.h"
#include "filters/raw/UncompressedRawDataFilter.h"
#include "filters/raw/WhiteBalanceFilter.h"
#include "pipe/engine/PipeStages.h"

void registerRawStages()
{
    CameraReader::setBinTileAccessor(&RawTileAccess::binTile);
    CameraReader::setRawDataAccessor(&RawTileAccess::rawData);
    PipeStages::global().add(QStringLiteral("UncompressedRawData"),
                             [](bool) -> PipeFilter* { return new UncompressedRawDataFilter; });
    PipeStages::global().add(QStringLiteral("RawNoise"), [](bool openCL) -> PipeFilter* {
        return openCL ? new RawNoiseCLFilter : new RawNoiseFilter;
    });
    PipeStages::global().add(QStringLiteral("Demosaic"), [](bool openCL) -> PipeFilter* {
        return openCL ? new DemosaicCLFilter : new DemosaicFilter;
    });
    PipeStages::global().add(QStringLiteral("Highlights"), [](bool openCL) -> PipeFilter* {
        return openCL ? new HighlightFilterCL : new HighlightFilter;
    });
    PipeStages::global().add(QStringLiteral("WhiteBalance"), [](bool) -> PipeFilter* { return new WhiteBalanceFilter; });
}

namespace {
const bool s_rawStagesRegistered = [] {
    registerRawStages();
    return true;
}();
} // namespace
