// Registers the raw stages with the pipes' stage registry and installs the
// binning view of stack tiles for the camera readers.
#include "filters/RawStages.h"

#include "cameras/CameraReader.h"
#include "filters/DemosaicCLFilter.h"
#include "filters/DemosaicFilter.h"
#include "filters/HighlightFilter.h"
#include "filters/HighlightFilterCL.h"
#include "filters/RawNoiseCLFilter.h"
#include "filters/RawNoiseFilter.h"
#include "filters/RawTileAccess.h"
#include "filters/UncompressedRawDataFilter.h"
#include "filters/WhiteBalanceFilter.h"
#include "pipe/PipeStages.h"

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
