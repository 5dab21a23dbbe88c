#include "filters/raw/RawTileAccess.h"

#include "cameras/base/CameraReader.h"
#include "cameras/base/RawBinning.h"
#include "filters/raw/RawStageSource.h"
#include "image/BImage.h"
#include "pipe/engine/PipeSettings.h"
#include "pipe/engine/StackTile.h"
#include "pipe/engine/TileStack.h"

#include <algorithm>
#include <memory>

namespace RawTileAccess {

RawPlanes planes(BImage& image)
{
    RawPlanes out;
    out.corner = image.data16;
    out.rowStride = image.rowBytes / 2;
    out.planeStride = image.planeBytes / 2;
    out.width = image.width;
    out.height = image.height;
    out.pad = image.padRows;
    out.channels = image.numChannels;
    return out;
}

RawFrame frame(const CameraReader& reader)
{
    return reader.rawFrame();
}

RawSampleReader reader(const TBufferedPointer<unsigned short>& buffer)
{
    auto handle = std::make_shared<TBufferedPointer<unsigned short>>(buffer);
    return [handle](quint64 start, quint16* out, int n) {
        const quint64 size = handle->size();
        const quint64 available = start < size ? std::min<quint64>(quint64(n), size - start) : 0;
        if (available > 0) {
            handle->increment(qint64(start) - qint64(handle->tell()));
            handle->copyTo(out, available);
        }
        std::fill(out + available, out + n, quint16(0));
    };
}

bool binTile(StackTile* tile, BinTile& out)
{
    BImage* image = tile ? tile->image() : nullptr;
    if (!image || image->numChannels < 3 || image->bytesPerChannel != 2 || !image->planar || image->numStripes != 1)
        return false;
    const RawPlanes p = planes(*image);
    out.x = tile->x();
    out.y = tile->y();
    out.mip = tile->stack()->pipeSettings().mip;
    out.pad = p.pad;
    out.width = p.width;
    out.height = p.height;
    out.rowStride = p.rowStride;
    const qint64 origin = qint64(p.pad) * p.rowStride + p.pad;
    for (int c = 0; c < 3; ++c)
        out.plane[c] = p.corner + c * p.planeStride + origin;
    return true;
}

AssetPtr<UnCompressedRawDataAsset> rawData(StackTile* tile)
{
    AssetPtr<TileStack> stack = tile ? tile->stack() : AssetPtr<TileStack>();
    RawStageSource source;
    if (!stack || !RawStageSources::find(stack->pipeSettings(), source))
        return AssetPtr<UnCompressedRawDataAsset>();
    return source.data;
}

} // namespace RawTileAccess
