// JPEG and TIFF files of BImage, and the clipping warning overlay.
#include "image/BImage.h"

#include "core/base/BError.h"
#include "core/base/BString.h"
#include "core/files/JpegErrorExit.h"
#include "core/files/TiffIO.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <jerror.h>

#include <climits>
#include <cstring>
#include <new>
#include <vector>

namespace {

// A memory destination that starts at the caller's estimate and grows when
// the encoder needs more, so the output can never overrun its buffer. The
// buffer comes from new[] because the caller releases it with delete[].
struct GrowingDestination
{
    jpeg_destination_mgr manager;
    unsigned char* buffer;
    size_t capacity;
};

void initDestination(j_compress_ptr) {}

void termDestination(j_compress_ptr) {}

boolean growDestination(j_compress_ptr coder)
{
    auto* destination = reinterpret_cast<GrowingDestination*>(coder->dest);
    const size_t limit = size_t(INT_MAX);
    const size_t grown = destination->capacity >= limit / 2 ? limit : destination->capacity * 2;
    if (grown <= destination->capacity)
        ERREXIT(coder, JERR_OUT_OF_MEMORY);
    auto* bigger = new (std::nothrow) unsigned char[grown];
    if (!bigger)
        ERREXIT(coder, JERR_OUT_OF_MEMORY);
    std::memcpy(bigger, destination->buffer, destination->capacity);
    delete[] destination->buffer;
    destination->buffer = bigger;
    // libjpeg calls this only with the whole buffer full.
    destination->manager.next_output_byte = bigger + destination->capacity;
    destination->manager.free_in_buffer = grown - destination->capacity;
    destination->capacity = grown;
    return TRUE;
}

// A memory source that tells a truncated file from one that only lacks its
// end marker (which many writers omit). Running out of data inside the
// headers is an error. Later the missing end marker is supplied, as libjpeg's
// own source does; if the decoder then still needed image data (it warns that
// it hit a marker), the file was cut short and decoding fails, where libjpeg
// would pad the image with grey.
struct StrictSource
{
    jpeg_source_mgr manager;
    bool headerDone;
    bool endSupplied;
};

const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

void initSource(j_decompress_ptr) {}

void termSource(j_decompress_ptr) {}

boolean fillSource(j_decompress_ptr coder)
{
    auto* source = reinterpret_cast<StrictSource*>(coder->src);
    if (!source->headerDone)
        ERREXIT(coder, JERR_INPUT_EOF);
    source->endSupplied = true;
    source->manager.next_input_byte = kEndOfImage;
    source->manager.bytes_in_buffer = sizeof kEndOfImage;
    return TRUE;
}

void skipSource(j_decompress_ptr coder, long count)
{
    jpeg_source_mgr* source = coder->src;
    if (count <= 0)
        return;
    while (size_t(count) > source->bytes_in_buffer) {
        count -= long(source->bytes_in_buffer);
        fillSource(coder);
    }
    source->next_input_byte += count;
    source->bytes_in_buffer -= size_t(count);
}

// Warnings about corrupt data are not actionable and stay quiet; a warning
// after the supplied end marker means the data was truncated.
void emitMessage(j_common_ptr coder, int level)
{
    if (level >= 0 || coder->is_decompressor == FALSE)
        return;
    auto* source = reinterpret_cast<StrictSource*>(reinterpret_cast<j_decompress_ptr>(coder)->src);
    if (source && source->endSupplied)
        ERREXIT(coder, JERR_INPUT_EOF);
}

BImage* newImage(int stripes, int width, int height, int bytesPerChannel, bool planar)
{
    try {
        return new BImage(stripes, width, height, 3, bytesPerChannel, planar, 16);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

quint8 inkToLight(int ink, int black, bool inverted)
{
    // Adobe writers store CMYK inverted (255 is no ink).
    if (!inverted) {
        ink = 255 - ink;
        black = 255 - black;
    }
    return quint8((ink * black + 127) / 255);
}

// One decoded row (grey, RGB or CMYK) as RGB bytes.
void toRgb(const unsigned char* in, int components, bool inverted, int width, unsigned char* out)
{
    for (int x = 0; x < width; ++x) {
        const unsigned char* p = in + x * components;
        unsigned char* o = out + x * 3;
        if (components == 1) {
            o[0] = o[1] = o[2] = p[0];
        } else if (components == 4) {
            for (int k = 0; k < 3; ++k)
                o[k] = inkToLight(p[k], p[3], inverted);
        } else {
            o[0] = p[0];
            o[1] = p[1];
            o[2] = p[2];
        }
    }
}

void storeRow(BImage* image, int y, const unsigned char* rgb)
{
    const qint64 plane = image->stripeImages.first()->planeBytes / image->bytesPerChannel;
    const int step = image->nextPixel;
    if (image->bytesPerChannel == 1) {
        quint8* row = image->rowTable[y];
        for (int x = 0; x < image->width; ++x) {
            for (int k = 0; k < 3; ++k)
                row[qint64(x) * step + k * plane] = rgb[x * 3 + k];
        }
    } else {
        auto* row = reinterpret_cast<quint16*>(image->rowTable[y]);
        for (int x = 0; x < image->width; ++x) {
            for (int k = 0; k < 3; ++k)
                row[qint64(x) * step + k * plane] = quint16(rgb[x * 3 + k] << 8);
        }
    }
}

} // namespace

unsigned char* BImage::saveJpegMemory(int quality, bool, int& size)
{
    size = 0;
    if (!data8 || numChannels < 3 || (bytesPerChannel != 1 && bytesPerChannel != 2) || width <= 0 || height <= 0) {
        qDebug("BImage::saveJpegMemory(): needs an 8- or 16-bit image with three channels");
        return nullptr;
    }
    GrowingDestination destination;
    destination.capacity = size_t(std::min<quint64>(quint64(width) * quint64(height) * 3 + 16384, INT_MAX));
    destination.buffer = new (std::nothrow) unsigned char[destination.capacity];
    unsigned char* row = new (std::nothrow) unsigned char[size_t(width) * 3];
    if (!destination.buffer || !row) {
        qDebug("BImage::saveJpegMemory(): out of memory");
        delete[] destination.buffer;
        delete[] row;
        return nullptr;
    }
    destination.manager.next_output_byte = destination.buffer;
    destination.manager.free_in_buffer = destination.capacity;
    destination.manager.init_destination = initDestination;
    destination.manager.empty_output_buffer = growDestination;
    destination.manager.term_destination = termDestination;

    JpegErrorRecord record;
    jpeg_compress_struct coder;
    coder.err = jpegErrorRecordInit(record);
    jpeg_create_compress(&coder);
    if (setjmp(record.jump)) {
        char message[JMSG_LENGTH_MAX];
        (*coder.err->format_message)(reinterpret_cast<j_common_ptr>(&coder), message);
        qDebug("BImage::saveJpegMemory(): %s", message);
        jpeg_destroy_compress(&coder);
        delete[] destination.buffer;
        delete[] row;
        return nullptr;
    }
    coder.dest = &destination.manager;
    coder.image_width = JDIMENSION(width);
    coder.image_height = JDIMENSION(height);
    coder.input_components = 3;
    coder.in_color_space = JCS_RGB;
    jpeg_set_defaults(&coder);
    jpeg_set_quality(&coder, quality, TRUE);
    if (quality >= 85) {
        coder.comp_info[0].h_samp_factor = 1;
        coder.comp_info[0].v_samp_factor = 1;
    }
    jpeg_start_compress(&coder, TRUE);
    const qint64 plane = stripeImages.first()->planeBytes / bytesPerChannel;
    for (int y = 0; y < height; ++y) {
        if (bytesPerChannel == 1) {
            const quint8* in = rowTable[y];
            for (int x = 0; x < width; ++x) {
                for (int k = 0; k < 3; ++k)
                    row[x * 3 + k] = in[qint64(x) * nextPixel + k * plane];
            }
        } else {
            const auto* in = reinterpret_cast<const quint16*>(rowTable[y]);
            for (int x = 0; x < width; ++x) {
                for (int k = 0; k < 3; ++k)
                    row[x * 3 + k] = quint8(in[qint64(x) * nextPixel + k * plane] >> 8);
            }
        }
        JSAMPROW rows[1] = {row};
        jpeg_write_scanlines(&coder, rows, 1);
    }
    jpeg_finish_compress(&coder);
    size = int(destination.capacity - destination.manager.free_in_buffer);
    jpeg_destroy_compress(&coder);
    delete[] row;
    return destination.buffer;
}

bool BImage::saveJpeg(BString path, int quality, bool)
{
    int size = 0;
    unsigned char* bytes = saveJpegMemory(quality, false, size);
    if (!bytes)
        return false;
    QFile file(path.toQString());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qDebug("Jpeg Open Failed");
        delete[] bytes;
        return false;
    }
    const bool written = file.write(reinterpret_cast<const char*>(bytes), size) == size;
    file.close();
    delete[] bytes;
    if (!written) {
        qDebug("Jpeg write failed");
        return false;
    }
    return true;
}

BImage* BImage::loadJpegMemory(const unsigned char* data, int length, int bits, int scaleDenominator, int stripes,
                               bool planar, bool volatile* cancel)
{
    if (cancel && *cancel)
        return nullptr;
    if (!data || length <= 0 || (bits != 8 && bits != 16)) {
        qDebug("BImage::loadJpegMemory(): no data, or %d bits per sample", bits);
        return nullptr;
    }
    StrictSource source;
    source.headerDone = false;
    source.endSupplied = false;
    source.manager.next_input_byte = data;
    source.manager.bytes_in_buffer = size_t(length);
    source.manager.init_source = initSource;
    source.manager.fill_input_buffer = fillSource;
    source.manager.skip_input_data = skipSource;
    source.manager.resync_to_restart = jpeg_resync_to_restart;
    source.manager.term_source = termSource;

    // Changed after setjmp, so kept where the jump cannot lose them.
    BImage* volatile image = nullptr;
    unsigned char* volatile decoded = nullptr;
    unsigned char* volatile rgb = nullptr;

    JpegErrorRecord record;
    jpeg_decompress_struct coder;
    coder.err = jpegErrorRecordInit(record);
    record.manager.emit_message = emitMessage;
    jpeg_create_decompress(&coder);
    if (setjmp(record.jump)) {
        char message[JMSG_LENGTH_MAX];
        (*coder.err->format_message)(reinterpret_cast<j_common_ptr>(&coder), message);
        qDebug("BImage::loadJpegMemory(): %s", message);
        jpeg_destroy_decompress(&coder);
        delete image;
        delete[] decoded;
        delete[] rgb;
        return nullptr;
    }
    coder.src = &source.manager;
    jpeg_read_header(&coder, TRUE);
    source.headerDone = true;
    const int components = coder.num_components;
    if (components == 1)
        coder.out_color_space = JCS_GRAYSCALE;
    else if (components == 4)
        coder.out_color_space = JCS_CMYK;
    else
        coder.out_color_space = JCS_RGB;

    // libjpeg scales by eighths at most: a finer reduction decodes at half
    // of it and then averages 2 x 2 pixels.
    int box = 1;
    if (scaleDenominator > 1 && coder.image_width >= 32 && coder.image_height >= 32) {
        int denominator = scaleDenominator;
        if (denominator > 8) {
            box = 2;
            denominator /= 2;
        }
        coder.scale_num = 1;
        coder.scale_denom = unsigned(denominator);
    }
    jpeg_start_decompress(&coder);
    const int decodedWidth = int(coder.output_width);
    const int decodedHeight = int(coder.output_height);
    const int outComponents = coder.output_components;
    const bool inverted = coder.saw_Adobe_marker;
    const int imageWidth = (decodedWidth + box - 1) / box;
    const int imageHeight = (decodedHeight + box - 1) / box;

    image = newImage(stripes, imageWidth, imageHeight, bits / 8, planar);
    decoded = new (std::nothrow) unsigned char[size_t(decodedWidth) * outComponents * box];
    rgb = new (std::nothrow) unsigned char[size_t(decodedWidth) * 3 * box];
    bool failed = !image || !image->rowTable || !decoded || !rgb;
    if (failed)
        qDebug("BImage::loadJpegMemory(): cannot hold %d x %d pixels", imageWidth, imageHeight);
    bool cancelled = false;
    for (int y = 0; !failed && y < imageHeight; ++y) {
        if (cancel && *cancel) {
            cancelled = true;
            break;
        }
        for (int line = 0; line < box; ++line) {
            unsigned char* into = rgb + size_t(line) * decodedWidth * 3;
            if (coder.output_scanline < coder.output_height) {
                JSAMPROW rows[1] = {decoded};
                jpeg_read_scanlines(&coder, rows, 1);
                toRgb(decoded, outComponents, inverted, decodedWidth, into);
            } else {
                std::memcpy(into, into - size_t(decodedWidth) * 3, size_t(decodedWidth) * 3);
            }
        }
        if (box == 2) {
            // Average each 2 x 2 block; an odd last column averages its two rows.
            const unsigned char* second = rgb + size_t(decodedWidth) * 3;
            for (int x = 0; x < imageWidth; ++x) {
                const int x0 = 2 * x;
                const int x1 = std::min(x0 + 1, decodedWidth - 1);
                for (int k = 0; k < 3; ++k) {
                    const int sum = rgb[x0 * 3 + k] + rgb[x1 * 3 + k] + second[x0 * 3 + k] + second[x1 * 3 + k];
                    rgb[x * 3 + k] = (unsigned char)((sum + 2) / 4);
                }
            }
        }
        storeRow(image, y, rgb);
    }
    if (failed || cancelled) {
        jpeg_abort_decompress(&coder);
    } else {
        jpeg_finish_decompress(&coder);
    }
    jpeg_destroy_decompress(&coder);
    delete[] decoded;
    delete[] rgb;
    if (failed || cancelled) {
        delete image;
        return nullptr;
    }
    return image;
}

BImage* BImage::loadJpeg(const BString& path, int bits, int scaleDenominator, int stripes, bool planar,
                         bool volatile* cancel)
{
    if (path.isEmpty())
        return nullptr;
    QFile file(path.toQString());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        qDebug() << "BImage::loadJpeg(): cannot open" << file.fileName();
        return nullptr;
    }
    const qint64 size = file.size();
    if (size <= 0 || size > INT_MAX) {
        qDebug() << "BImage::loadJpeg(): unusable file size" << size << "of" << file.fileName();
        return nullptr;
    }
    QByteArray bytes;
    bytes.resize(int(size));
    if (file.read(bytes.data(), size) != size) {
        qDebug() << "BImage::loadJpeg(): short read of" << file.fileName();
        return nullptr;
    }
    if (cancel && *cancel)
        return nullptr;
    return loadJpegMemory(reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size(), bits,
                          scaleDenominator, stripes, planar, cancel);
}

bool BImage::saveTiff(QString path)
{
    if (!data8 || (bytesPerChannel != 1 && bytesPerChannel != 2)) {
        qDebug("BImage::saveTiff(): needs an 8- or 16-bit image");
        return false;
    }
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix != QLatin1String("tif") && suffix != QLatin1String("tiff"))
        path += QLatin1String(".tiff");

    auto* file = new QFile(path);
    TIFF* tiff = nullptr;
    std::vector<quint16> line(size_t(width) * size_t(numChannels));
    try {
        if (!file->open(QIODevice::ReadWrite | QIODevice::Truncate))
            THROW_BERROR(QStringLiteral("Error opening file for writing: %1").arg(path), BError::eOpenFailed);
        tiff = tiffDeviceOpen(file, QFile::encodeName(path).constData(), "w");
        if (!tiff)
            THROW_BERROR(QStringLiteral("Error opening TIFF for writing: %1").arg(path), BError::eTiffOpenFailed);
        // RGB for three channels and more (extra channels are declared as
        // such), grey for fewer.
        const int colours = numChannels >= 3 ? 3 : 1;
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, quint32(width));
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, quint32(height));
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, quint16(8 * bytesPerChannel));
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, quint16(numChannels));
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, quint16(PLANARCONFIG_CONTIG));
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, quint16(colours == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK));
        if (numChannels > colours) {
            std::vector<quint16> extra(size_t(numChannels - colours), EXTRASAMPLE_UNSPECIFIED);
            TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, quint16(extra.size()), extra.data());
        }
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, quint16(COMPRESSION_NONE));
        TIFFSetField(tiff, TIFFTAG_ORIENTATION, quint16(ORIENTATION_TOPLEFT));
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, quint32(1));
        TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, quint16(SAMPLEFORMAT_UINT));

        const qint64 plane = stripeImages.first()->planeBytes / bytesPerChannel;
        const qint64 step = planar ? 1 : numChannels;
        auto* bytes = reinterpret_cast<quint8*>(line.data());
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                for (int k = 0; k < numChannels; ++k) {
                    const qint64 at = x * step + k * plane;
                    const size_t to = size_t(x) * numChannels + k;
                    if (bytesPerChannel == 1)
                        bytes[to] = rowTable[y][at];
                    else
                        line[to] = reinterpret_cast<const quint16*>(rowTable[y])[at];
                }
            }
            if (TIFFWriteScanline(tiff, line.data(), quint32(y), 0) != 1)
                THROW_BERROR(QStringLiteral("Error writing TIFF scanline."), BError::eTiffWriteFailed);
        }
        TIFFClose(tiff);
        return true;
    } catch (const BError& error) {
        error.printMessage();
        if (tiff)
            TIFFClose(tiff);
        else
            delete file;
        return false;
    }
}

void BImage::warnImage(int shadowLimit, int highlightLimit)
{
    if (!data8 || bytesPerChannel != 2 || numChannels < 3) {
        qDebug("BImage::warnImage(): needs a 16-bit image with three channels");
        return;
    }
    const qint64 plane = stripeImages.first()->planeBytes / 2;
    const qint64 step = nextPixel16;
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<quint16*>(rowTable[y]);
        for (int x = 0; x < width; ++x) {
            quint16* p = row + x * step;
            const int h0 = p[0] >> 8;
            const int h1 = p[plane] >> 8;
            const int h2 = p[2 * plane] >> 8;
            if (h0 > highlightLimit && h1 > highlightLimit && h2 > highlightLimit) {
                p[0] = 0;
                p[plane] = 0;
                p[2 * plane] = 0x8000;
            } else {
                if (h0 > highlightLimit)
                    p[0] = 0;
                if (h1 > highlightLimit)
                    p[plane] = 0;
                if (h2 > highlightLimit)
                    p[2 * plane] = 0;
            }
            if (h0 < shadowLimit && h1 < shadowLimit && h2 < shadowLimit) {
                p[0] = 0x8000;
                p[plane] = 0;
                p[2 * plane] = 0;
            } else {
                if (h0 < shadowLimit)
                    p[0] = 0xFF00;
                if (h1 < shadowLimit)
                    p[plane] = 0xFF00;
                if (h2 < shadowLimit)
                    p[2 * plane] = 0xFF00;
            }
        }
    }
}
