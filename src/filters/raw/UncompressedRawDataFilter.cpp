#include "filters/raw/UncompressedRawDataFilter.h"

#include "cameras/base/CameraReader.h"
#include "core/base/BError.h"
#include "filters/raw/CDemosaic.h"
#include "filters/raw/RawExtraction.h"
#include "filters/raw/RawStageSource.h"
#include "filters/raw/RawTileAccess.h"
#include "image/BImage.h"
#include "pipe/engine/PipeSettings.h"
#include "pipe/engine/StackTile.h"
#include "tasks/threads/AutoUser.h"
#include "tasks/threads/TMReturnStatus.h"
#include "tasks/threads/TMWaitList.h"

#include <QCoreApplication>

namespace {

const QString kUncompressedRawSourceFile = QStringLiteral("src/Pipe/UncompressedRawDataFilter");

[[noreturn]] void failRawExtraction(const char* message)
{
    throw BError(QCoreApplication::translate("UncompressedRawDataFilter", message), BError::eGeneric, kUncompressedRawSourceFile,
                 __LINE__);
}

RawStageSource sourceFor(PipeSettings const& pipe)
{
    RawStageSource source;
    if (!RawStageSources::find(pipe, source) || !source.reader)
        failRawExtraction("No raw data for this version");
    return source;
}

} // namespace

QString UncompressedRawDataFilter::name()
{
    return QStringLiteral("UncompressedRawData");
}

bool UncompressedRawDataFilter::needsToRun(ProcessingSettings const&, PipeSettings const&)
{
    return true;
}

bool UncompressedRawDataFilter::isSlow(ProcessingSettings const&, PipeSettings const&)
{
    return false;
}

bool UncompressedRawDataFilter::isPixelSource(ProcessingSettings const&, PipeSettings const&)
{
    return true;
}

StackTile::PixelFormat UncompressedRawDataFilter::pixelFormat(ProcessingSettings const&, PipeSettings const&)
{
    return StackTile::e16BitFormat;
}

quint16 UncompressedRawDataFilter::whitePoint(ProcessingSettings const&, PipeSettings const&)
{
    return 0x3fff;
}

QSize UncompressedRawDataFilter::size(ProcessingSettings const&, PipeSettings const& pipe, QSize)
{
    const RawStageSource source = sourceFor(pipe);
    return RawExtraction::stageSize(RawTileAccess::frame(*source.reader), source.fullSize, pipe.mip);
}

void UncompressedRawDataFilter::run(ProcessingSettings const&, PipeSettings const& pipe, StackTile& tile)
{
    const RawStageSource source = sourceFor(pipe);
    CameraReader* reader = source.reader;
    const bool mosaic = reader->dataFormat == 0;

    tile.setProperty(QStringLiteral("dataFormat"), reader->dataFormat);
    if (mosaic) {
        const RawFrame area = RawExtraction::effectiveArea(RawTileAccess::frame(*reader), source.fullSize);
        tile.setProperty(QStringLiteral("grx"), RawExtraction::tileGreen(reader->grx, area.cropLeft));
        tile.setProperty(QStringLiteral("gry"), RawExtraction::tileGreen(reader->gry, area.cropTop));
    }

    const bool oneChannel = pipe.mip == 0 && mosaic;
    const int channels = oneChannel ? 1 : 3;
    const int pad = oneChannel ? 2 * pipe.pad : pipe.pad;

    AssetPtr<UnCompressedRawDataAsset> data = source.data;
    if (!data.get())
        failRawExtraction("Raw Extraction failed");
    AutoUser user;
    user.add(data.get());
    TMWaitList* list = data->waitRedispatch();
    if (!data->valid())
        throw TMReturnStatus(TMReturnStatus::Wait, list);
    list->unlock();

    const QSize tileSize = pipe.tileSize;
    BImage* current = tile.image();
    if (!current || !current->isFormat(1, tileSize.width(), tileSize.height(), channels, 2, true, pad)) {
        BImage* image = new BImage(1, tileSize.width(), tileSize.height(), channels, 2, true, pad);
        tile.setImage(image, true);
        delete current;
    }

    if (!mosaic) {
        doRgb(data, pipe, tile);
    } else if (pipe.mip > 0) {
        if (!reader->runBin(data, &tile))
            failRawExtraction("Bin failed");
    } else {
        CDemosaic demosaic;
        if (!demosaic.extractRawData(data, reader, &tile))
            failRawExtraction("Raw Extraction failed");
    }
}

void UncompressedRawDataFilter::doRgb(AssetPtr<UnCompressedRawDataAsset> const& data, PipeSettings const& pipe,
                                      StackTile& tile) const
{
    RawStageSource source = sourceFor(pipe);
    BImage* image = tile.image();
    if (!image || !data.get())
        failRawExtraction("Raw Extraction failed");
    RawPlanes planes = RawTileAccess::planes(*image);
    const quint64 rowLength = data->rowLength > 0 ? quint64(data->rowLength) : 3 * quint64(source.reader->rawWidth);
    if (!RawExtraction::copyThreeValue(RawTileAccess::frame(*source.reader), rowLength,
                                       RawTileAccess::reader(data->samples), tile.x(), tile.y(), tile.activeSize(),
                                       pipe.mip, planes))
        failRawExtraction("Raw Extraction failed");
}
