#include "filters/raw/DemosaicFilter.h"

#include "cameras/base/CameraReader.h"
#include "core/base/BError.h"
#include "filters/raw/CDemosaic.h"
#include "filters/raw/RawStageSource.h"
#include "image/BImage.h"
#include "pipe/engine/PipeSettings.h"
#include "pipe/engine/StackTile.h"

#include <QCoreApplication>

#include <memory>

namespace {

[[noreturn]] void failDemosaic()
{
    throw BError(QCoreApplication::translate("DemosaicFilter", "Demosaic failed"), BError::eGeneric,
                 QStringLiteral("src/Pipe/DemosaicFilter"), __LINE__);
}

} // namespace

QString DemosaicFilter::name()
{
    return QStringLiteral("Demosaic");
}

bool DemosaicFilter::needsToRun(ProcessingSettings const&, PipeSettings const& pipe)
{
    return pipe.mip == 0;
}

bool DemosaicFilter::isSlow(ProcessingSettings const&, PipeSettings const&)
{
    return false;
}

bool DemosaicFilter::isPixelSource(ProcessingSettings const&, PipeSettings const&)
{
    return false;
}

QSize DemosaicFilter::size(ProcessingSettings const&, PipeSettings const&, QSize in)
{
    return in;
}

void DemosaicFilter::run(ProcessingSettings const&, PipeSettings const& pipe, StackTile& tile)
{
    const QVariant format = tile.property(QStringLiteral("dataFormat"));
    if (format.isValid() && format.toInt() != 0)
        return;
    RawStageSource source;
    if (!RawStageSources::find(pipe, source) || !source.reader)
        THROW_BERROR(QStringLiteral("pipeSettings.cameraReader()->cameraReader() is NULL"),
                     BError::eNullCameraReader);
    std::unique_ptr<BImage> mosaic(tile.image());
    if (!mosaic || mosaic->numChannels != 1) {
        // Not a mosaic (already three channels): leave the tile as it is.
        mosaic.release();
        return;
    }
    BImage* image = new BImage(1, pipe.tileSize.width(), pipe.tileSize.height(), 3, 2, true, pipe.pad);
    tile.setImage(image, true);
    CDemosaic demosaic;
    if (!demosaic.runDemosaic(source.reader, &tile, mosaic.get()))
        failDemosaic();
}
