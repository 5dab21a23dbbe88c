#include "cameras/FujiReader.h"

#include "cameras/BigEndian.h"
#include "cameras/UnCompressedRawDataAsset.h"
#include "cameras/XTransInterpolation.h"

#include <QCoreApplication>
#include <QFile>

DEFINE_CAMERA_READER_RECORD(FujiReader, ".RAF", "NONE", "FUJIFILM",
                            QT_TRANSLATE_NOOP("QObject", "Fuji RAF files ( *.raf *.RAF )"),
                            "FujiReader");

namespace {

// The RAF header holds the JPEG's offset and length at 84, big-endian.
constexpr qint64 kJpegPointer = 84;
// How far into the JPEG its EXIF segment is looked for.
constexpr int kMaxSegments = 16;

} // namespace

bool FujiReader::handlesExtension(const BString& extension)
{
    return extensionIn(extension, {".RAF"});
}

bool FujiReader::handlesFile(const BString& path, const BString&, const BString&)
{
    return fileMaker(path) == FileMaker::Fuji;
}

int FujiReader::getRawRGB(int row, int col)
{
    if (!xTrans)
        return MakerRawReader::getRawRGB(row, col);
    const int r = ((row % 6) + 6) % 6;
    const int c = ((col % 6) + 6) % 6;
    return facts().xtrans[size_t(r)][size_t(c)];
}

XTransSensor FujiReader::xTransSensor() const
{
    XTransSensor sensor;
    static_cast<RawFrame&>(sensor) = rawFrame();
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 6; ++c)
            sensor.pattern[size_t(r)][size_t(c)] = facts().xtrans[size_t(r)][size_t(c)];
    return sensor;
}

bool FujiReader::runBin(AssetPtr<UnCompressedRawDataAsset> const& data, StackTile* tile)
{
    if (!xTrans)
        return MakerRawReader::runBin(data, tile);
    const XTransSensor sensor = xTransSensor();
    return withSensorRows(data, tile, [&sensor](const BinRowReader& readRow, BinTile& target) {
        return xTransBinTile(sensor, readRow, target);
    });
}

bool FujiReader::runDemosaic(StackTile* tile)
{
    const RawDataAccessor accessor = rawDataAccessor();
    if (!xTrans || !accessor || !tile)
        return false;
    const XTransSensor sensor = xTransSensor();
    return withSensorRows(accessor(tile), tile, [&sensor](const BinRowReader& readRow, BinTile& target) {
        return xTransDemosaicTile(sensor, readRow, target);
    });
}

qint64 FujiReader::exifBase(QIODevice& file)
{
    if (!file.seek(kJpegPointer))
        return -1;
    const QByteArray pointer = file.read(8);
    if (pointer.size() != 8)
        return -1;
    qint64 position = bigEndian32At(pointer, 0);
    if (!file.seek(position) || file.read(2) != QByteArray("\xFF\xD8", 2))
        return -1;
    position += 2;
    for (int segment = 0; segment < kMaxSegments && file.seek(position); ++segment) {
        const QByteArray head = file.read(10);
        if (head.size() < 4 || quint8(head[0]) != 0xFF)
            return -1;
        const int marker = quint8(head[1]);
        const int length = (quint8(head[2]) << 8) | quint8(head[3]);
        if (marker == 0xDA || length < 2)
            return -1;
        if (marker == 0xE1 && head.size() == 10 && head.mid(4, 6) == QByteArray("Exif\0\0", 6))
            return position + 10;
        position += 2 + length;
    }
    return -1;
}

bool FujiReader::loadFileExif(ExifList& list)
{
    QFile file(path.toQString());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 base = exifBase(file);
    file.close();
    return base > 0 && loadTifferExif(list, base, "FujiReader");
}

void FujiReader::cameraIdentified()
{
    xTrans = facts().filters == 9;
}
