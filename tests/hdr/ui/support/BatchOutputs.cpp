#include "BatchOutputs.h"

#include "RadianceFiles.h"

#include <QCryptographicHash>
#include <QFile>

#include <cstdarg>
#include <cstdio>
#include <csetjmp>

#include <jpeglib.h>
#include <tiffio.h>

namespace batchtest {

double TiffFile::grey(int x, int y) const
{
    const std::size_t at = (std::size_t(y) * width + std::size_t(x)) * samples;
    return 0.299 * data[at] + 0.587 * data[at + 1] + 0.114 * data[at + 2];
}

namespace {

thread_local int* tiffWarningCount = nullptr;

void countTiffWarning(char const*, char const*, va_list)
{
    if (tiffWarningCount)
        ++*tiffWarningCount;
}

// Counts libtiff's warnings into `count` while it lives.
class TiffWarningCounter
{
public:
    explicit TiffWarningCounter(int* count) : m_previous(TIFFSetWarningHandler(countTiffWarning))
    {
        tiffWarningCount = count;
    }
    ~TiffWarningCounter()
    {
        TIFFSetWarningHandler(m_previous);
        tiffWarningCount = nullptr;
    }
    TiffWarningCounter(TiffWarningCounter const&) = delete;
    TiffWarningCounter& operator=(TiffWarningCounter const&) = delete;

private:
    TIFFErrorHandler m_previous;
};

} // namespace

TiffFile readTiff(QString const& path)
{
    TiffFile out;
    const TiffWarningCounter counter(&out.warnings);
    TIFF* tiff = TIFFOpen(path.toLocal8Bit().constData(), "r");
    if (!tiff)
        return out;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &out.width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &out.height);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &out.samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &out.bits);
    std::vector<unsigned char> line(std::size_t(TIFFScanlineSize(tiff)));
    out.data.reserve(std::size_t(out.width) * out.height * out.samples);
    bool ok = out.bits == 8 || out.bits == 16;
    for (uint32_t y = 0; ok && y < out.height; ++y) {
        if (TIFFReadScanline(tiff, line.data(), y, 0) != 1) {
            ok = false;
            break;
        }
        const std::size_t n = std::size_t(out.width) * out.samples;
        for (std::size_t i = 0; i < n; ++i)
            out.data.push_back(out.bits == 8 ? line[i] : reinterpret_cast<uint16_t const*>(line.data())[i]);
    }
    TIFFClose(tiff);
    out.read = ok;
    return out;
}

namespace {

struct CountingError
{
    jpeg_error_mgr manager;
    std::jmp_buf bail;
    int warnings = 0;
};

void onJpegError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<CountingError*>(info->err)->bail, 1);
}

void onJpegMessage(j_common_ptr info, int level)
{
    if (level < 0)
        ++reinterpret_cast<CountingError*>(info->err)->warnings;
}

} // namespace

JpegFile readJpeg(QString const& path)
{
    JpegFile out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return out;
    const QByteArray bytes = file.readAll();
    jpeg_decompress_struct info;
    CountingError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = onJpegError;
    error.manager.emit_message = onJpegMessage;
    jpeg_create_decompress(&info);
    if (setjmp(error.bail)) {
        jpeg_destroy_decompress(&info);
        return out;
    }
    jpeg_mem_src(&info, reinterpret_cast<unsigned char const*>(bytes.constData()), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    const std::size_t rowSize = std::size_t(info.output_width) * info.output_components;
    out.data.resize(rowSize * info.output_height);
    while (info.output_scanline < info.output_height) {
        JSAMPROW rows[1] = {out.data.data() + rowSize * info.output_scanline};
        jpeg_read_scanlines(&info, rows, 1);
    }
    jpeg_finish_decompress(&info);
    out.width = int(info.output_width);
    out.height = int(info.output_height);
    out.components = info.output_components;
    out.warnings = error.warnings;
    out.read = true;
    jpeg_destroy_decompress(&info);
    return out;
}

bool radianceMatchesBracketScene(QString const& hdrPath, QString const& pfmPath, int width, int height, double band,
                                 QString* why)
{
    int w = 0, h = 0;
    std::vector<float> radiance;
    if (!uitest::readRadianceWithPfstools(hdrPath, pfmPath, w, h, radiance)) {
        *why = QStringLiteral("pfstools could not read %1").arg(hdrPath);
        return false;
    }
    if (w != width || h != height) {
        *why = QStringLiteral("size %1 x %2").arg(w).arg(h);
        return false;
    }
    // The scene's room runs from 0.04 to 0.12 (x0.8, 0.9, 0.6 by channel)
    // and its window is 0.9 (x1, 0.9, 1.1): compared against the room's
    // middle, so that one scale removes the radiance's unknown unit.
    const double scale = 1.0 / uitest::luminanceAt(radiance, w, w / 2 - w / 30, h * 3 / 4);
    const double roomLeft = uitest::luminanceAt(radiance, w, w / 30, h * 3 / 4) * scale;
    const double window = uitest::luminanceAt(radiance, w, w * 3 / 4, h / 4) * scale;
    const double middle = 0.04 + 0.08 * (0.5 - 1.0 / 30);
    const double roomTruth = (0.04 + 0.08 * (1.0 / 30)) / middle;
    const double windowTruth = 0.9 * (0.2126 + 0.7152 * 0.9 + 0.0722 * 1.1)
                               / (middle * (0.2126 * 0.8 + 0.7152 * 0.9 + 0.0722 * 0.6));
    const auto within = [band](double v, double truth) { return v > truth / band && v < truth * band; };
    if (!within(roomLeft, roomTruth) || !within(window, windowTruth)) {
        *why = QStringLiteral("room %1 (truth %2), window %3 (truth %4)")
                   .arg(roomLeft)
                   .arg(roomTruth)
                   .arg(window)
                   .arg(windowTruth);
        return false;
    }
    return true;
}

QByteArray fileChecksum(QString const& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

} // namespace batchtest
