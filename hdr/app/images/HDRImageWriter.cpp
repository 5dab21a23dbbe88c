#include "app/images/HDRImageWriter.h"

#include "app/base/HDRException.h"
#include "app/images/HDRPreviewImage.h"
#include "app/tasks/ProgressDelegate.h"

#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>

#include <cstring>
#include <vector>

namespace {

void put16(unsigned char* at, unsigned value)
{
    at[0] = static_cast<unsigned char>(value & 0xFF);
    at[1] = static_cast<unsigned char>((value >> 8) & 0xFF);
}

void put32(unsigned char* at, quint32 value)
{
    put16(at, value & 0xFFFF);
    put16(at + 2, value >> 16);
}

void entry(unsigned char* at, unsigned short tag, unsigned short type, quint32 count, quint32 value)
{
    put16(at, tag);
    put16(at + 2, type);
    put32(at + 4, count);
    if (type == 3 && count == 1)
        put16(at + 8, value);
    else
        put32(at + 8, value);
}

QImage previewOf(HDRImage const& image)
{
    HDRPreviewImage preview;
    preview << image;
    return preview.toQImage();
}

// The target's replacement: a temporary file in the same folder, moved over
// the target by commit() only when every write succeeded.
class WholeFile
{
public:
    explicit WholeFile(CancellableFile* file) : m_target(file), m_file(file->fileName()) {}

    void open()
    {
        if (!m_file.open(QIODevice::WriteOnly))
            throw IOException(QStringLiteral("Open file failed"));
    }
    bool cancelled() const
    {
        ProgressDelegate* delegate = m_target->progressDelegate();
        return delegate && delegate->isCancelled();
    }
    void write(char const* data, qint64 size)
    {
        if (cancelled() || m_file.write(data, size) != size)
            m_file.cancelWriting();
    }
    QSaveFile& device() { return m_file; }
    void commit()
    {
        if (cancelled())
            m_file.cancelWriting();
        if (!m_file.commit())
            throw IOException(QStringLiteral("write failed"));
    }

private:
    CancellableFile* m_target;
    QSaveFile m_file;
};

} // namespace

void HDRImageWriter::write(HDRImage const& image, CancellableFile* file)
{
    const QString name = file->fileName().toLower();
    if (name.endsWith(QLatin1String(".tiff")) || name.endsWith(QLatin1String(".tif")))
        writeTiff(image, file);
    else
        writeUseQt(image, file);
}

void HDRImageWriter::writeTiff(HDRImage const& image, CancellableFile* file)
{
    if (image.isNull())
        throw HDRException(QStringLiteral("Null Image"));
    if (m_bps != 8 && m_bps != 16)
        throw InvalidArgumentException(QStringLiteral("bps is not 8 or 16"));
    const QImage rgb = previewOf(image).convertToFormat(QImage::Format_RGB888);
    if (rgb.isNull())
        throw OutOfMemoryException();
    const quint32 width = quint32(rgb.width());
    const quint32 height = quint32(rgb.height());
    const quint64 stripBytes = quint64(width) * 3 * height * quint64(m_bps) / 8;
    if (stripBytes > 0xFFFFFFFFull - 300)
        throw InvalidArgumentException(QStringLiteral("image too large for TIFF"));

    WholeFile out(file);
    out.open();
    unsigned char header[300];
    std::memset(header, 0, sizeof header);
    header[0] = header[1] = 'I';
    put16(header + 2, 42);
    put32(header + 4, 10);
    put16(header + 10, 10);
    unsigned char* e = header + 12;
    entry(e + 0 * 12, 254, 4, 1, 0);
    entry(e + 1 * 12, 256, 4, 1, width);
    entry(e + 2 * 12, 257, 4, 1, height);
    entry(e + 3 * 12, 258, 3, 3, 292);
    entry(e + 4 * 12, 259, 3, 1, 1);
    entry(e + 5 * 12, 262, 3, 1, 2);
    entry(e + 6 * 12, 273, 4, 1, 300);
    entry(e + 7 * 12, 277, 3, 1, 3);
    entry(e + 8 * 12, 278, 4, 1, height);
    entry(e + 9 * 12, 279, 4, 1, quint32(stripBytes));
    for (int i = 0; i < 4; ++i)
        put16(header + 292 + 2 * i, unsigned(m_bps));
    out.write(reinterpret_cast<char const*>(header), sizeof header);

    const qint64 rowBytes = qint64(width) * 3;
    std::vector<unsigned char> wide(m_bps == 16 ? size_t(rowBytes) * 2 : 0);
    for (quint32 y = 0; y < height; ++y) {
        unsigned char const* row = rgb.constScanLine(int(y));
        if (m_bps == 8) {
            out.write(reinterpret_cast<char const*>(row), rowBytes);
        } else {
            for (qint64 i = 0; i < rowBytes; ++i) {
                wide[size_t(2 * i)] = 0;
                wide[size_t(2 * i + 1)] = row[i];
            }
            out.write(reinterpret_cast<char const*>(wide.data()), rowBytes * 2);
        }
    }
    out.commit();
}

void HDRImageWriter::writeUseQt(HDRImage const& image, CancellableFile* file)
{
    const QImage preview = previewOf(image);
    WholeFile out(file);
    out.open();
    QImageWriter writer(&out.device(), QFileInfo(file->fileName()).suffix().toLower().toLatin1());
    writer.setQuality(m_quality);
    if (out.cancelled() || !writer.write(preview))
        out.device().cancelWriting();
    out.commit();
}

void HDRImageWriter::deSet(unsigned short* directory, unsigned short tag, unsigned short type, int count,
                           int value) const
{
    unsigned short& entries = directory[0];
    unsigned short* at = directory + 1 + 6 * entries;
    at[0] = tag;
    at[1] = type;
    const quint32 c = quint32(count), v = quint32(value);
    at[2] = static_cast<unsigned short>(c & 0xFFFF);
    at[3] = static_cast<unsigned short>(c >> 16);
    at[4] = static_cast<unsigned short>(v & 0xFFFF);
    at[5] = static_cast<unsigned short>(v >> 16);
    ++entries;
}
