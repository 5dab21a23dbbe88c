#include "ExifTestSupport.h"

#include "exif/Tiffer.h"

#include <QTemporaryFile>
#include <QtEndian>

namespace tifftest {

QStringList DebugLines::s_lines;

DebugLines::DebugLines()
{
    s_lines.clear();
    m_previous = qInstallMessageHandler(&DebugLines::handler);
}

DebugLines::~DebugLines()
{
    qInstallMessageHandler(m_previous);
}

bool DebugLines::contains(const QString& text) const
{
    for (const QString& line : s_lines) {
        if (line.contains(text))
            return true;
    }
    return false;
}

void DebugLines::handler(QtMsgType, const QMessageLogContext&, const QString& text)
{
    s_lines << text;
}

std::unique_ptr<ExifList> readThroughFile(const QByteArray& tiff, int* result)
{
    ExifList::buildFactoryDefaults();
    QTemporaryFile file;
    if (!file.open() || file.write(tiff) != tiff.size() || !file.flush()) {
        ADD_FAILURE() << "cannot write a temporary file";
        return nullptr;
    }
    auto list = std::make_unique<ExifList>();
    const int code = list->loadExif(BString(file.fileName()));
    if (result)
        *result = code;
    return list;
}

std::unique_ptr<ExifList> readThroughParser(const QByteArray& tiff)
{
    ExifList::buildFactoryDefaults();
    auto device = deviceOver(tiff);
    Tiffer tiffer(*device, 0);
    auto list = std::make_unique<ExifList>();
    list->loadExif(tiffer);
    return list;
}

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
