#include "cameras/makers/FujiReader.h"

#include "cameras/base/BigEndian.h"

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
    const FileHead file = fileHead(path);
    // The RAF signature, or a TIFF structure that names the maker.
    return file.head.startsWith("FUJIFILM") || file.make.toUpper().contains(QLatin1String("FUJIFILM"));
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
