#include "ExifTestSupport.h"

#include <QtEndian>

namespace tifftest {

QString goexifFolder()
{
    return QStringLiteral("/usr/share/gocode/src/github.com/rwcarlsen/goexif/exif");
}

ExifBlock findExifBlock(const QByteArray& file)
{
    static const QByteArray exifId("Exif\0\0", 6);
    if (file.startsWith(exifId))
        return {6, file.size()};
    if (file.size() < 4 || uchar(file[0]) != 0xFF || uchar(file[1]) != 0xD8)
        return {};
    // Walk the marker segments up to the start of the scan.
    qint64 pos = 2;
    while (pos + 4 <= file.size() && uchar(file[int(pos)]) == 0xFF) {
        const uchar marker = uchar(file[int(pos + 1)]);
        if (marker == 0xDA || marker == 0xD9)
            break;
        const qint64 length = qFromBigEndian<quint16>(file.constData() + pos + 2);
        if (marker == 0xE1 && file.mid(int(pos + 4), 6) == exifId)
            return {pos + 10, qMin<qint64>(pos + 2 + length, file.size())};
        pos += 2 + length;
    }
    return {};
}

} // namespace tifftest
