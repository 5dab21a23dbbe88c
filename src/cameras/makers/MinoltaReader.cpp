#include "cameras/makers/MinoltaReader.h"

#include "cameras/base/BigEndian.h"
#include "core/files/TiffIO.h"
#include "exif/ExifList.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>

#include <memory>

DEFINE_CAMERA_READER_RECORD(MinoltaReader, ".MRW", "NONE", "MINOLTA",
                            QT_TRANSLATE_NOOP("QObject", "Minolta MRW files ( *.mrw *.MRW )"),
                            "MinoltaReader");

bool MinoltaReader::handlesExtension(const BString& extension)
{
    return extensionIn(extension, {".MRW"});
}

bool MinoltaReader::handlesFile(const BString& path, const BString&, const BString&)
{
    const FileHead file = fileHead(path);
    // The MRW signature, or a TIFF structure that names the maker.
    return file.head.startsWith(QByteArray("\0MRM", 4)) || file.make.toUpper().contains(QLatin1String("MINOLTA"));
}

qint64 MinoltaReader::tiffBlock(QIODevice& file)
{
    // "\0MRM", the length of the block list, then blocks of a 4-byte name
    // and a 4-byte length, all big-endian.
    if (!file.seek(0))
        return -1;
    const QByteArray header = file.read(8);
    if (header.size() != 8 || !header.startsWith(QByteArray("\0MRM", 4)))
        return -1;
    const qint64 end = 8 + qint64(bigEndian32At(header, 4));
    qint64 position = 8;
    while (position + 8 <= end && file.seek(position)) {
        const QByteArray block = file.read(8);
        if (block.size() != 8)
            return -1;
        if (block.startsWith(QByteArray("\0TTW", 4)))
            return position + 8;
        position += 8 + qint64(bigEndian32At(block, 4));
    }
    return -1;
}

bool MinoltaReader::loadFileExif(ExifList& list)
{
    std::unique_ptr<QFile> file(new QFile(path.toQString()));
    if (!file->open(QIODevice::ReadOnly))
        return false;
    const qint64 block = tiffBlock(*file);
    if (block < 0 || !file->seek(block))
        return false;
    TIFF* handle = tiffDeviceOpen(file.get(), path.local8Bit(), "rmc");
    if (!handle) {
        qDebug() << "MinoltaReader: the TTW block of" << path.toQString() << "is no TIFF structure";
        return false;
    }
    file.release(); // the handle owns it now
    return list.loadExifCommon(handle) == 0;
}
