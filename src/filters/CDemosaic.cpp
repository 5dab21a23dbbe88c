#include "filters/CDemosaic.h"

#include "cameras/CameraReader.h"
#include "filters/RawExtraction.h"
#include "filters/RawTileAccess.h"
#include "image/BImage.h"
#include "pipe/PipeSettings.h"
#include "pipe/StackTile.h"
#include "pipe/TileStack.h"

bool CDemosaic::extractRawData(AssetPtr<UnCompressedRawDataAsset> const& data, CameraReader* reader,
                               StackTile* tile)
{
    m_reader = reader;
    if (reader && reader->xTrans)
        return true;
    if (!tile || !tile->image() || !data.get() || !data->filled || !reader)
        return false;
    BImage* image = tile->image();
    RawPlanes planes = RawTileAccess::planes(*image);
    // The window is the stack's tile size around the tile's origin.
    const QSize tileSize = tile->stack()->pipeSettings().tileSize;
    planes.width = std::min(planes.width, tileSize.width());
    planes.height = std::min(planes.height, tileSize.height());
    return RawExtraction::extractMosaic(RawTileAccess::frame(*reader), RawTileAccess::reader(data->buffer), tile->x(),
                                        tile->y(), planes);
}
