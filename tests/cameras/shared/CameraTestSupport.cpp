#include "CameraTestSupport.h"

#include <QMutexLocker>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace cameratest {

TestProfile::~TestProfile()
{
    if (m_handle)
        cmsCloseProfile(m_handle);
}

cmsHPROFILE createSrgbPrimariesProfile()
{
    const cmsCIExyY d65 = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    return cmsCreateRGBProfile(&d65, &primaries, nullptr);
}

QStringList DebugLines::s_lines;
QMutex DebugLines::s_lock;

DebugLines::DebugLines()
{
    {
        QMutexLocker lock(&s_lock);
        s_lines.clear();
    }
    m_previous = qInstallMessageHandler(&DebugLines::handler);
}

DebugLines::~DebugLines()
{
    qInstallMessageHandler(m_previous);
}

QStringList DebugLines::lines() const
{
    QMutexLocker lock(&s_lock);
    return s_lines;
}

int DebugLines::count(const QString& text) const
{
    int n = 0;
    for (const QString& line : lines())
        n += line.contains(text) ? 1 : 0;
    return n;
}

void DebugLines::handler(QtMsgType, const QMessageLogContext&, const QString& text)
{
    QMutexLocker lock(&s_lock);
    s_lines << text;
}

namespace {

class TiffWriter
{
public:
    explicit TiffWriter(bool bigEndian)
        : m_big(bigEndian)
    {
    }
    void u16(QByteArray& out, quint32 v) const
    {
        uchar b[2];
        if (m_big)
            qToBigEndian(quint16(v), b);
        else
            qToLittleEndian(quint16(v), b);
        out.append(reinterpret_cast<const char*>(b), 2);
    }
    void u32(QByteArray& out, quint32 v) const
    {
        uchar b[4];
        if (m_big)
            qToBigEndian(v, b);
        else
            qToLittleEndian(v, b);
        out.append(reinterpret_cast<const char*>(b), 4);
    }
    // The value bytes of an entry.
    QByteArray payload(const TiffEntry& e, quint32 subOffset) const
    {
        QByteArray bytes;
        if (e.type == 2)
            return e.text + QByteArray(1, '\0');
        for (quint32 v : e.values) {
            if (e.type == 3)
                u16(bytes, v);
            else
                u32(bytes, v == kSubDirectory ? subOffset : v);
        }
        return bytes;
    }
    // A directory at `at` (its data follows it); no next directory.
    QByteArray directory(QVector<TiffEntry> entries, quint32 at, quint32 subOffset) const
    {
        std::sort(entries.begin(), entries.end(), [](const TiffEntry& a, const TiffEntry& b) { return a.tag < b.tag; });
        QByteArray head;
        QByteArray data;
        const quint32 dataStart = at + 2 + 12 * quint32(entries.size()) + 4;
        u16(head, quint32(entries.size()));
        for (const TiffEntry& e : entries) {
            const QByteArray bytes = payload(e, subOffset);
            u16(head, e.tag);
            u16(head, e.type);
            u32(head, e.type == 2 ? quint32(bytes.size()) : quint32(e.values.size()));
            if (bytes.size() <= 4) {
                head += bytes + QByteArray(4 - bytes.size(), '\0');
            } else {
                u32(head, dataStart + quint32(data.size()));
                data += bytes;
                if (data.size() % 2)
                    data += '\0';
            }
        }
        u32(head, 0);
        return head + data;
    }

private:
    bool m_big;
};

} // namespace

QByteArray makeTiff(const QVector<TiffEntry>& extra, const QVector<TiffEntry>& subEntries, bool bigEndian)
{
    const TiffWriter w(bigEndian);
    const quint32 pixelsAt = 8;
    const quint32 pixelBytes = 8 * 8 * 3;
    const quint32 ifdAt = pixelsAt + pixelBytes;
    QVector<TiffEntry> entries = {
        {256, 3, {8}, {}},        {257, 3, {8}, {}},      {258, 3, {8, 8, 8}, {}}, {259, 3, {1}, {}},
        {262, 3, {2}, {}},        {273, 4, {pixelsAt}, {}}, {277, 3, {3}, {}},     {278, 3, {8}, {}},
        {279, 4, {pixelBytes}, {}},
    };
    entries += extra;

    QByteArray file(bigEndian ? "MM" : "II");
    w.u16(file, 42);
    w.u32(file, ifdAt);
    for (quint32 i = 0; i < pixelBytes; ++i)
        file += char(i * 7);
    // Lay IFD0 out once to learn where the sub-directory goes.
    const quint32 subAt = ifdAt + quint32(w.directory(entries, ifdAt, 0).size());
    file += w.directory(entries, ifdAt, subAt);
    if (!subEntries.isEmpty())
        file += w.directory(subEntries, subAt, 0);
    return file;
}

QByteArray makeJpeg(int width, int height)
{
    jpeg_compress_struct coder;
    jpeg_error_mgr errors;
    coder.err = jpeg_std_error(&errors);
    jpeg_create_compress(&coder);
    unsigned char* memory = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&coder, &memory, &size);
    coder.image_width = JDIMENSION(width);
    coder.image_height = JDIMENSION(height);
    coder.input_components = 3;
    coder.in_color_space = JCS_RGB;
    jpeg_set_defaults(&coder);
    jpeg_set_quality(&coder, 90, TRUE);
    jpeg_start_compress(&coder, TRUE);
    std::vector<unsigned char> row(size_t(width) * 3);
    while (coder.next_scanline < coder.image_height) {
        const unsigned y = coder.next_scanline;
        for (int x = 0; x < width; ++x) {
            row[size_t(x) * 3] = (unsigned char)(x * 255 / std::max(width - 1, 1));
            row[size_t(x) * 3 + 1] = (unsigned char)(y * 255 / std::max(height - 1, 1));
            row[size_t(x) * 3 + 2] = 128;
        }
        JSAMPROW pointer = row.data();
        jpeg_write_scanlines(&coder, &pointer, 1);
    }
    jpeg_finish_compress(&coder);
    jpeg_destroy_compress(&coder);
    QByteArray bytes(reinterpret_cast<const char*>(memory), int(size));
    free(memory);
    return bytes;
}

namespace {

struct SizeError
{
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void sizeErrorExit(j_common_ptr coder)
{
    std::longjmp(reinterpret_cast<SizeError*>(coder->err)->jump, 1);
}

} // namespace

QSize jpegSize(const QByteArray& jpeg)
{
    jpeg_decompress_struct coder;
    SizeError errors;
    coder.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = sizeErrorExit;
    jpeg_create_decompress(&coder);
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&coder);
        return QSize();
    }
    jpeg_mem_src(&coder, reinterpret_cast<const unsigned char*>(jpeg.constData()), (unsigned long)jpeg.size());
    jpeg_read_header(&coder, TRUE);
    const QSize size(int(coder.image_width), int(coder.image_height));
    jpeg_destroy_decompress(&coder);
    return size;
}

QString writeTempFile(const QString& name, const QByteArray& bytes)
{
    static QTemporaryDir folder;
    const QString path = folder.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        ADD_FAILURE() << "cannot write " << path.toStdString();
    return path;
}

} // namespace cameratest
