#include "JpegTestSupport.h"

#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <jerror.h>
#include <tiffio.h>

namespace jpegtest {

namespace {

struct JumpError
{
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    int eofWarnings = 0;
};

[[noreturn]] void jumpExit(j_common_ptr coder)
{
    std::longjmp(reinterpret_cast<JumpError*>(coder->err)->jump, 1);
}

void countWarnings(j_common_ptr coder, int level)
{
    auto* error = reinterpret_cast<JumpError*>(coder->err);
    if (level < 0) {
        if (error->manager.msg_code == JWRN_JPEG_EOF)
            ++error->eofWarnings;
        ++error->manager.num_warnings;
    }
}

unsigned char patternValue(int x, int y, int c)
{
    return (unsigned char)((x * 5 + y * 3 + c * 60) & 0xFF);
}

// Fills a jump-error record as libjpeg's standard one with our exits.
jpeg_error_mgr* initJumpError(JumpError& error)
{
    jpeg_std_error(&error.manager);
    error.manager.error_exit = jumpExit;
    error.manager.emit_message = countWarnings;
    return &error.manager;
}

// Decodes every row; the setjmp frame holds no objects with destructors.
bool decodeRows(jpeg_decompress_struct* d, JumpError& error, std::vector<unsigned char>& pixels,
                const std::function<void(jpeg_decompress_struct*)>& install)
{
    if (setjmp(error.jump))
        return false;
    jpeg_create_decompress(d);
    install(d);
    jpeg_read_header(d, TRUE);
    d->out_color_space = JCS_RGB;
    jpeg_start_decompress(d);
    pixels.resize(size_t(d->output_width) * 3 * d->output_height);
    while (d->output_scanline < d->output_height) {
        JSAMPROW row = pixels.data() + size_t(d->output_scanline) * d->output_width * 3;
        jpeg_read_scanlines(d, &row, 1);
    }
    jpeg_finish_decompress(d);
    return true;
}

} // namespace

QByteArray encodeJpeg(const JpegOptions& options)
{
    jpeg_compress_struct c;
    jpeg_error_mgr errors;
    c.err = jpeg_std_error(&errors);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = JDIMENSION(options.width);
    c.image_height = JDIMENSION(options.height);
    c.input_components = options.components;
    c.in_color_space = options.components == 1 ? JCS_GRAYSCALE : options.components == 4 ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    if (options.progressive)
        jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    if (options.markers)
        options.markers(&c);
    std::vector<unsigned char> row(size_t(options.width) * size_t(options.components));
    while (c.next_scanline < c.image_height) {
        for (int x = 0; x < options.width; ++x)
            for (int k = 0; k < options.components; ++k)
                row[size_t(x * options.components + k)] = patternValue(x, int(c.next_scanline), k);
        JSAMPROW pointer = row.data();
        jpeg_write_scanlines(&c, &pointer, 1);
    }
    jpeg_finish_compress(&c);
    QByteArray jpeg(reinterpret_cast<const char*>(out), int(size));
    jpeg_destroy_compress(&c);
    std::free(out);
    return jpeg;
}

void writeMarker(jpeg_compress_struct* compressor, int marker, const QByteArray& data)
{
    jpeg_write_marker(compressor, marker, reinterpret_cast<const JOCTET*>(data.constData()),
                      unsigned(data.size()));
}

void writeIccChunks(jpeg_compress_struct* compressor, const QByteArray& profile, int chunkSize,
                    const QVector<int>& order, int count)
{
    const int chunks = (profile.size() + chunkSize - 1) / chunkSize;
    for (int sequence : order) {
        QByteArray data("ICC_PROFILE", 12);
        data += char(sequence);
        data += char(count ? count : chunks);
        data += profile.mid((sequence - 1) * chunkSize, chunkSize);
        writeMarker(compressor, JPEG_APP0 + 2, data);
    }
}

QVector<QPair<int, QByteArray>> segments(const QByteArray& jpeg)
{
    QVector<QPair<int, QByteArray>> list;
    int at = 2;
    while (at + 4 <= jpeg.size() && uchar(jpeg[at]) == 0xFF) {
        const int code = uchar(jpeg[at + 1]);
        const int length = (uchar(jpeg[at + 2]) << 8) | uchar(jpeg[at + 3]);
        list.append({code, jpeg.mid(at + 4, length - 2)});
        if (code == 0xDA)
            break;
        at += 2 + length;
    }
    return list;
}

HeaderReader::HeaderReader(const QByteArray& jpeg)
    : m_jpeg(jpeg)
{
    std::memset(&decompressor, 0, sizeof(decompressor));
    jpeg_std_error(&m_error.manager);
    m_error.manager.error_exit = jumpExit;
    decompressor.err = &m_error.manager;
    if (setjmp(m_error.jump)) {
        failed = true;
        return;
    }
    jpeg_create_decompress(&decompressor);
    for (int marker : {JPEG_APP0 + 1, JPEG_APP0 + 2, JPEG_APP0 + 13})
        jpeg_save_markers(&decompressor, marker, 0xFFFF);
    jpeg_mem_src(&decompressor, reinterpret_cast<const unsigned char*>(m_jpeg.constData()),
                 static_cast<unsigned long>(m_jpeg.size()));
    jpeg_read_header(&decompressor, TRUE);
}

HeaderReader::~HeaderReader()
{
    jpeg_destroy_decompress(&decompressor);
}

Decoded decodeWith(const std::function<void(jpeg_decompress_struct*)>& install)
{
    Decoded result;
    jpeg_decompress_struct d;
    std::memset(&d, 0, sizeof(d));
    JumpError error;
    d.err = initJumpError(error);
    std::vector<unsigned char> pixels;
    result.failed = !decodeRows(&d, error, pixels, install);
    result.errorCode = result.failed ? error.manager.msg_code : 0;
    result.eofWarnings = error.eofWarnings;
    result.width = int(d.output_width);
    result.height = int(d.output_height);
    result.pixels = QByteArray(reinterpret_cast<const char*>(pixels.data()), int(pixels.size()));
    jpeg_destroy_decompress(&d);
    return result;
}

bool writeTiff(const QString& path, const TiffOptions& o)
{
    TIFF* tiff = TIFFOpen(path.toLocal8Bit().constData(), "w");
    if (!tiff)
        return false;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, o.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, o.height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, o.bits);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, o.samples);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, o.compression);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, o.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    if (o.samples == 4) {
        const uint16_t extra = EXTRASAMPLE_ASSOCALPHA;
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    if (!o.icc.isEmpty())
        TIFFSetField(tiff, TIFFTAG_ICCPROFILE, uint32_t(o.icc.size()), o.icc.constData());
    if (!o.xmp.isEmpty())
        TIFFSetField(tiff, TIFFTAG_XMLPACKET, uint32_t(o.xmp.size()), o.xmp.constData());
    if (!o.photoshop.isEmpty())
        TIFFSetField(tiff, TIFFTAG_PHOTOSHOP, uint32_t(o.photoshop.size()), o.photoshop.constData());
    bool ok = true;
    const size_t pixelBytes = size_t(o.samples) * (o.bits / 8);
    if (o.tiled) {
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, 16);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, 16);
        std::vector<unsigned char> tile(16 * 16 * pixelBytes, 0x40);
        for (quint32 y = 0; y < o.height && ok; y += 16)
            for (quint32 x = 0; x < o.width && ok; x += 16)
                ok = TIFFWriteTile(tiff, tile.data(), x, y, 0, 0) >= 0;
    } else {
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, o.oneStrip ? o.height : 8u);
        std::vector<unsigned char> row(o.width * pixelBytes);
        for (quint32 y = 0; y < o.height && ok; ++y) {
            for (size_t i = 0; i < row.size(); ++i)
                row[i] = (unsigned char)(i + y);
            ok = TIFFWriteScanline(tiff, row.data(), y, 0) >= 0;
        }
    }
    TIFFClose(tiff);
    return ok;
}

bool patchTiffSize(const QString& path, quint32 width, quint32 height)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray bytes = file.readAll();
    if (!bytes.startsWith("II*"))
        return false;
    auto u16 = [&bytes](int at) { return qFromLittleEndian<quint16>(bytes.constData() + at); };
    const int ifd = int(qFromLittleEndian<quint32>(bytes.constData() + 4));
    int patched = 0;
    for (int i = 0; i < u16(ifd); ++i) {
        const int entry = ifd + 2 + 12 * i;
        const quint16 tag = u16(entry);
        if (tag != TIFFTAG_IMAGEWIDTH && tag != TIFFTAG_IMAGELENGTH)
            continue;
        qToLittleEndian<quint16>(4, bytes.data() + entry + 2);
        qToLittleEndian<quint32>(1, bytes.data() + entry + 4);
        qToLittleEndian<quint32>(tag == TIFFTAG_IMAGEWIDTH ? width : height, bytes.data() + entry + 8);
        ++patched;
    }
    file.seek(0);
    return patched == 2 && file.write(bytes) == bytes.size();
}

QByteArray rgbProfile(const char* manufacturer, const char* model, const char* description)
{
    const cmsCIExyY d65 = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE profile = cmsCreateRGBProfile(&d65, &primaries, curves);
    cmsFreeToneCurve(gamma);
    const std::pair<cmsTagSignature, const char*> texts[] = {{cmsSigDeviceMfgDescTag, manufacturer},
                                                             {cmsSigDeviceModelDescTag, model},
                                                             {cmsSigProfileDescriptionTag, description}};
    for (const auto& text : texts) {
        if (!text.second) {
            cmsWriteTag(profile, text.first, nullptr);
            continue;
        }
        cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
        cmsMLUsetASCII(mlu, "en", "US", text.second);
        cmsWriteTag(profile, text.first, mlu);
        cmsMLUfree(mlu);
    }
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    QByteArray bytes(int(size), '\0');
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

QByteArray grayProfile()
{
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), gamma);
    cmsFreeToneCurve(gamma);
    cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(mlu, "en", "US", "Gray test");
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, mlu);
    cmsMLUfree(mlu);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    QByteArray bytes(int(size), '\0');
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

QByteArray photoshopResource(quint16 id, const QByteArray& name, const QByteArray& data)
{
    QByteArray r("8BIM");
    r += char(id >> 8);
    r += char(id & 0xFF);
    r += char(name.size());
    r += name;
    if ((name.size() + 1) % 2)
        r += '\0';
    uchar size[4];
    qToBigEndian(quint32(data.size()), size);
    r.append(reinterpret_cast<const char*>(size), 4);
    r += data;
    if (data.size() % 2)
        r += '\0';
    return r;
}

QByteArray photoshopThumbnail(const QByteArray& jpeg)
{
    QByteArray header(28, '\0');
    header[3] = 1; // format 1: JPEG
    return photoshopResource(0x040C, QByteArray(), header + jpeg);
}

} // namespace jpegtest
