#include "filters/raw/CDemosaic.h"

#include "cameras/base/CameraReader.h"
#include "filters/raw/DemosaicMath.h"
#include "filters/raw/RawExtraction.h"
#include "filters/raw/RawTileAccess.h"
#include "image/BImage.h"
#include "image/CImage.h"
#include "pipe/engine/PipeSettings.h"
#include "pipe/engine/StackTile.h"
#include "pipe/engine/TileStack.h"

#include <memory>

IDemosaic::~IDemosaic() = default;

CDemosaic::~CDemosaic() = default;

bool CDemosaic::runDemosaic(AssetPtr<UnCompressedRawDataAsset> const&, CameraReader*, BImageTileAsset*,
                            SettingsLayer*, BImage*, BImage*, BImage*)
{
    return false;
}

bool CDemosaic::extractRawData(AssetPtr<UnCompressedRawDataAsset> const& data, CameraReader* reader,
                               StackTile* tile)
{
    m_reader = reader;
    if (reader && reader->xTrans)
        return true;
    if (!tile || !tile->image() || !data.get() || !data->decoded || !reader)
        return false;
    BImage* image = tile->image();
    RawPlanes planes = RawTileAccess::planes(*image);
    // The window is the stack's tile size around the tile's origin.
    const QSize tileSize = tile->stack()->pipeSettings().tileSize;
    planes.width = std::min(planes.width, tileSize.width());
    planes.height = std::min(planes.height, tileSize.height());
    return RawExtraction::extractMosaic(RawTileAccess::frame(*reader), RawTileAccess::reader(data->samples), tile->x(),
                                        tile->y(), planes);
}

bool CDemosaic::extractRawDataCL(AssetPtr<UnCompressedRawDataAsset> const& data, CameraReader* reader,
                                 StackTile* tile)
{
    m_reader = reader;
    CImage* image = tile ? tile->clImage() : nullptr;
    if (!image || !image->buffer || !image->buffer->hostPtr || image->numChannels != 1 || image->bytesPerChannel != 2
        || !data.get() || !data->decoded || !reader)
        return false;
    const int border = 2 * tile->stack()->pipeSettings().pad;
    RawPlanes planes;
    planes.corner = static_cast<quint16*>(image->buffer->hostPtr);
    planes.rowStride = image->rowBytes / 2;
    planes.planeStride = image->planeBytes / 2;
    planes.width = image->width - 2 * border;
    planes.height = image->height - 2 * border;
    planes.pad = border;
    if (planes.width <= 0 || planes.height <= 0)
        return false;
    return RawExtraction::extractMosaic(RawTileAccess::frame(*reader), RawTileAccess::reader(data->samples), tile->x(),
                                        tile->y(), planes);
}

namespace {

DemosaicMath::Plane planeOf(BImage& image, int channel)
{
    DemosaicMath::Plane p;
    p.corner = reinterpret_cast<quint16*>(image.data8 + qint64(channel) * image.planeBytes);
    p.rowStride = image.rowBytes / 2;
    p.paddedWidth = image.width + 2 * image.padColumns;
    p.paddedHeight = image.height + 2 * image.padRows;
    return p;
}

} // namespace

bool CDemosaic::runDemosaic(CameraReader* reader, StackTile* tile, BImage* mosaic)
{
    m_reader = reader;
    if (reader && reader->xTrans)
        return reader->runDemosaic(tile);
    if (!tile || !mosaic || !reader)
        return false;
    BImage* output = tile->image();
    if (!output || output->numChannels < 3 || output->bytesPerChannel != 2 || !output->planar)
        return false;
    const int grx = tile->property(QStringLiteral("grx")).toInt();
    const int gry = tile->property(QStringLiteral("gry")).toInt();
    // The gradient planes line up with the mosaic pixel for pixel.
    std::unique_ptr<BImage> d(new BImage(1, mosaic->width, mosaic->height, 2, 2, true, mosaic->padColumns));
    const DemosaicMath::Plane source = planeOf(*mosaic, 0);
    DemosaicMath::Plane d0 = planeOf(*d, 0);
    DemosaicMath::Plane d1 = planeOf(*d, 1);
    DemosaicMath::calcD(source, d0, d1);
    DemosaicMath::Plane out[3] = {planeOf(*output, 0), planeOf(*output, 1), planeOf(*output, 2)};
    return DemosaicMath::rawInterpPlanar(out, source, d0, d1, mosaic->padColumns - output->padColumns, grx, gry,
                                         quint32(reader->greenThreshold()));
}
