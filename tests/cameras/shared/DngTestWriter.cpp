#include "DngTestWriter.h"

#include "CameraTestSupport.h"
#include "LosslessJpegEncoder.h"
#include "RawDecoderTestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <tiffio.h>

#include <algorithm>
#include <memory>
#include <utility>

namespace dngtest {

namespace {

struct Closer
{
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

// The raw samples as stored bytes: rows of packed 12-bit samples (high bits
// first, each row ending on a whole byte), bytes, or 16-bit words in the
// file's byte order.
QByteArray storedRows(const DngOptions& o, const std::vector<quint16>& samples)
{
    QByteArray bytes;
    for (int y = 0; y < o.height; ++y) {
        const quint16* row = samples.data() + size_t(y) * size_t(o.width);
        if (o.bits == 12) {
            for (int x = 0; x < o.width; x += 2) {
                const quint16 a = row[x];
                const quint16 b = x + 1 < o.width ? row[x + 1] : 0;
                bytes.append(char(a >> 4));
                bytes.append(char(((a & 0xF) << 4) | (b >> 8)));
                if (x + 1 < o.width)
                    bytes.append(char(b & 0xFF));
            }
        } else if (o.bits == 8) {
            for (int x = 0; x < o.width; ++x)
                bytes.append(char(row[x]));
        } else {
            for (int x = 0; x < o.width; ++x) {
                uchar word[2];
                if (o.bigEndian)
                    qToBigEndian<quint16>(row[x], word);
                else
                    qToLittleEndian<quint16>(row[x], word);
                bytes.append(reinterpret_cast<const char*>(word), 2);
            }
        }
    }
    return bytes;
}

void writeIdentity(TIFF* tiff, const DngOptions& o)
{
    if (!o.make.isEmpty())
        TIFFSetField(tiff, TIFFTAG_MAKE, o.make.constData());
    if (!o.model.isEmpty())
        TIFFSetField(tiff, TIFFTAG_MODEL, o.model.constData());
    if (o.dngVersion.size() == 4)
        TIFFSetField(tiff, TIFFTAG_DNGVERSION, o.dngVersion.data());
    if (o.backwardVersion.size() == 4)
        TIFFSetField(tiff, TIFFTAG_DNGBACKWARDVERSION, o.backwardVersion.data());
    if (!o.asShotNeutral.empty())
        TIFFSetField(tiff, TIFFTAG_ASSHOTNEUTRAL, uint16_t(o.asShotNeutral.size()), o.asShotNeutral.data());
    if (!o.uniqueCameraModel.isEmpty())
        TIFFSetField(tiff, TIFFTAG_UNIQUECAMERAMODEL, o.uniqueCameraModel.constData());
    if (!o.colorMatrix1.empty())
        TIFFSetField(tiff, TIFFTAG_COLORMATRIX1, uint16_t(o.colorMatrix1.size()), o.colorMatrix1.data());
    if (o.calibrationIlluminant1 > 0)
        TIFFSetField(tiff, TIFFTAG_CALIBRATIONILLUMINANT1, uint16_t(o.calibrationIlluminant1));
}

bool writeThumbnail(TIFF* tiff, const DngOptions& o, int subIfds)
{
    TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_REDUCEDIMAGE);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, o.thumbWidth);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, o.thumbHeight);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, o.thumbRowsPerStrip);
    writeIdentity(tiff, o);
    std::vector<uint64_t> placeholders(size_t(subIfds), 0);
    if (subIfds > 0)
        TIFFSetField(tiff, TIFFTAG_SUBIFD, uint16_t(subIfds), placeholders.data());

    const int rowsPerStrip = std::max(o.thumbRowsPerStrip, 1);
    std::vector<unsigned char> strip;
    for (int first = 0, s = 0; first < o.thumbHeight; first += rowsPerStrip, ++s) {
        strip.clear();
        for (int y = first; y < std::min(first + rowsPerStrip, o.thumbHeight); ++y) {
            for (int x = 0; x < o.thumbWidth; ++x) {
                unsigned char rgb[3];
                thumbnailPixel(x, y, o.thumbWidth, o.thumbHeight, rgb);
                strip.insert(strip.end(), rgb, rgb + 3);
            }
        }
        if (TIFFWriteEncodedStrip(tiff, uint32_t(s), strip.data(), tmsize_t(strip.size())) < 0)
            return false;
    }
    return TIFFWriteDirectory(tiff) != 0;
}

// One lossless JPEG stream of width x height samples, jpegComponents
// samples per MCU.
QByteArray losslessStream(const DngOptions& o, int width, int height, const std::vector<quint16>& samples)
{
    ljpegtest::EncoderOptions e;
    e.precision = o.bits;
    e.components = o.jpegComponents;
    e.width = width / o.jpegComponents;
    e.height = height;
    e.predictor = 1;
    return ljpegtest::encodeLosslessJpeg(e, samples);
}

bool writeRaw(TIFF* tiff, const DngOptions& o)
{
    std::vector<quint16> samples = o.samples.empty() ? testSamples(o.width, o.height, o.bits) : o.samples;
    TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, o.rawSubfileType);
    if (o.rawInFirstIfd)
        writeIdentity(tiff, o);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, o.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, o.height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, o.bits);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_CFA);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, o.compression);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    if (o.cfaPattern.size() == 4 || o.cfaPattern.size() == 36) {
        const uint16_t side = o.cfaPattern.size() == 4 ? 2 : 6;
        const uint16_t dim[2] = {side, side};
        TIFFSetField(tiff, TIFFTAG_CFAREPEATPATTERNDIM, dim);
    }
    if (!o.cfaPattern.empty())
        TIFFSetField(tiff, TIFFTAG_CFAPATTERN, uint16_t(o.cfaPattern.size()), o.cfaPattern.data());
    if (o.cfaLayout > 0)
        TIFFSetField(tiff, TIFFTAG_CFALAYOUT, o.cfaLayout);
    if (!o.linearisation.empty())
        TIFFSetField(tiff, TIFFTAG_LINEARIZATIONTABLE, uint16_t(o.linearisation.size()), o.linearisation.data());
    if (!o.blackLevel.empty())
        TIFFSetField(tiff, TIFFTAG_BLACKLEVEL, uint16_t(o.blackLevel.size()), o.blackLevel.data());
    if (!o.whiteLevel.empty())
        TIFFSetField(tiff, TIFFTAG_WHITELEVEL, uint16_t(o.whiteLevel.size()), o.whiteLevel.data());
    if (o.activeArea.size() == 4)
        TIFFSetField(tiff, TIFFTAG_ACTIVEAREA, o.activeArea.data());
    if (o.cropOrigin.size() == 2)
        TIFFSetField(tiff, TIFFTAG_DEFAULTCROPORIGIN, o.cropOrigin.data());
    if (o.cropSize.size() == 2)
        TIFFSetField(tiff, TIFFTAG_DEFAULTCROPSIZE, o.cropSize.data());

    if (o.tileSide > 0 && o.compression == COMPRESSION_JPEG) {
        const int tileWidth = o.tileSide;
        const int tileLength = o.tileLength > 0 ? o.tileLength : o.tileSide;
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, tileWidth);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, tileLength);
        const int across = (o.width + tileWidth - 1) / tileWidth;
        for (uint32_t t = 0; t < TIFFNumberOfTiles(tiff); ++t) {
            // Edge tiles are whole tiles; their padding repeats the last
            // column and row of the image.
            const int left = int(t % uint32_t(across)) * tileWidth;
            const int top = int(t / uint32_t(across)) * tileLength;
            std::vector<quint16> tile;
            for (int y = 0; y < tileLength; ++y)
                for (int x = 0; x < tileWidth; ++x)
                    tile.push_back(samples[size_t(std::min(top + y, o.height - 1)) * size_t(o.width)
                                           + size_t(std::min(left + x, o.width - 1))]);
            const QByteArray stream = losslessStream(o, tileWidth, tileLength, tile);
            if (TIFFWriteRawTile(tiff, t, const_cast<char*>(stream.constData()), stream.size()) < 0)
                return false;
        }
        return TIFFWriteDirectory(tiff) != 0;
    }
    if (o.tileSide > 0) {
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, o.tileSide);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, o.tileLength > 0 ? o.tileLength : o.tileSide);
        const QByteArray tile(o.tileSide * (o.tileLength > 0 ? o.tileLength : o.tileSide) * 2, '\x11');
        for (uint32_t t = 0; t < TIFFNumberOfTiles(tiff); ++t) {
            if (TIFFWriteRawTile(tiff, t, const_cast<char*>(tile.constData()), tile.size()) < 0)
                return false;
        }
        return TIFFWriteDirectory(tiff) != 0;
    }

    if (o.compression == COMPRESSION_JPEG && o.streamPerStrip) {
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, o.rowsPerStrip);
        for (int first = 0, s = 0; first < o.height; first += o.rowsPerStrip, ++s) {
            const int rows = std::min(o.rowsPerStrip, o.height - first);
            const std::vector<quint16> part(samples.begin() + ptrdiff_t(first) * o.width,
                                            samples.begin() + ptrdiff_t(first + rows) * o.width);
            const QByteArray stream = losslessStream(o, o.width, rows, part);
            if (TIFFWriteRawStrip(tiff, uint32_t(s), const_cast<char*>(stream.constData()), stream.size()) < 0)
                return false;
        }
        return TIFFWriteDirectory(tiff) != 0;
    }
    if (o.compression == COMPRESSION_JPEG) {
        ljpegtest::EncoderOptions e;
        e.precision = o.bits;
        e.components = o.jpegComponents;
        e.width = o.width / o.jpegComponents;
        e.height = o.height;
        e.predictor = 1;
        const QByteArray stream = ljpegtest::encodeLosslessJpeg(e, samples);
        const int strips = std::max(o.jpegStrips, 1);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, (o.height + strips - 1) / strips);
        const int chunk = (stream.size() + strips - 1) / strips;
        for (int s = 0; s < strips; ++s) {
            const QByteArray part = stream.mid(s * chunk, chunk);
            if (TIFFWriteRawStrip(tiff, uint32_t(s), const_cast<char*>(part.constData()), part.size()) < 0)
                return false;
        }
        return TIFFWriteDirectory(tiff) != 0;
    }

    const QByteArray bytes = storedRows(o, samples);
    const int rowBytes = bytes.size() / o.height;
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, o.rowsPerStrip);
    for (int first = 0, s = 0; first < o.height; first += o.rowsPerStrip, ++s) {
        const QByteArray part = bytes.mid(first * rowBytes, std::min(o.rowsPerStrip, o.height - first) * rowBytes);
        if (TIFFWriteRawStrip(tiff, uint32_t(s), const_cast<char*>(part.constData()), part.size()) < 0)
            return false;
    }
    return TIFFWriteDirectory(tiff) != 0;
}

bool writePreview(TIFF* tiff, const DngOptions& o)
{
    const QByteArray jpeg = cameratest::makeJpeg(o.previewWidth, o.previewHeight);
    TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_REDUCEDIMAGE);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, o.previewWidth);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, o.previewHeight);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, o.previewHeight);
    if (TIFFWriteRawStrip(tiff, 0, const_cast<char*>(jpeg.constData()), jpeg.size()) < 0)
        return false;
    return TIFFWriteDirectory(tiff) != 0;
}

quint16 get16(const QByteArray& f, quint32 at, bool little)
{
    const auto* p = reinterpret_cast<const uchar*>(f.constData()) + at;
    return little ? qFromLittleEndian<quint16>(p) : qFromBigEndian<quint16>(p);
}

quint32 get32(const QByteArray& f, quint32 at, bool little)
{
    const auto* p = reinterpret_cast<const uchar*>(f.constData()) + at;
    return little ? qFromLittleEndian<quint32>(p) : qFromBigEndian<quint32>(p);
}

void put16(QByteArray& f, quint32 at, quint16 v, bool little)
{
    auto* p = reinterpret_cast<uchar*>(f.data()) + at;
    little ? qToLittleEndian(v, p) : qToBigEndian(v, p);
}

void put32(QByteArray& f, quint32 at, quint32 v, bool little)
{
    auto* p = reinterpret_cast<uchar*>(f.data()) + at;
    little ? qToLittleEndian(v, p) : qToBigEndian(v, p);
}

} // namespace

std::vector<quint16> testSamples(int width, int height, int bits, unsigned seed)
{
    return rawtest::sensorLike(size_t(width) * size_t(height), bits, seed, 1 << std::max(bits - 6, 1), bits < 16);
}

void thumbnailPixel(int x, int y, int width, int height, unsigned char* rgb)
{
    rgb[0] = (unsigned char)(x * 255 / std::max(width - 1, 1));
    rgb[1] = (unsigned char)(y * 255 / std::max(height - 1, 1));
    rgb[2] = 64;
}

bool writeDng(const QString& path, const DngOptions& o)
{
    std::unique_ptr<TIFF, Closer> tiff(TIFFOpen(path.toLocal8Bit().constData(), o.bigEndian ? "wb" : "wl"));
    if (!tiff)
        return false;
    if (o.rawInFirstIfd)
        return writeRaw(tiff.get(), o);
    if (!writeThumbnail(tiff.get(), o, o.rawInSubIfd ? 1 : 0))
        return false;
    if (o.rawInSubIfd && !writeRaw(tiff.get(), o))
        return false;
    if (o.previewWidth > 0 && !writePreview(tiff.get(), o))
        return false;
    return true;
}

DngOptions srgbCameraOptions(int width, int height)
{
    DngOptions options;
    options.width = width;
    options.height = height;
    options.bits = 16;
    options.rowsPerStrip = 64;
    options.asShotNeutral = {0.5f, 1.0f, 0.7f};
    // XYZ to camera: linear sRGB primaries as the camera's.
    options.colorMatrix1 = {3.2406f, -1.5372f, -0.4986f, -0.9689f, 1.8758f, 0.0415f, 0.0557f, -0.2040f, 1.0570f};
    options.calibrationIlluminant1 = 21;
    options.whiteLevel = {65535};
    options.samples.resize(size_t(width) * size_t(height));
    return options;
}

QByteArray dngBytes(const DngOptions& options)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("written.dng"));
    if (!writeDng(path, options))
        return QByteArray();
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

namespace {

// Calls `visit` with the position of every entry of `tag` in the chosen
// directories of the file; true when there was one.
template <class Visit> bool forEachEntry(QByteArray& file, quint16 tag, Directories where, Visit visit)
{
    if (file.size() < 8)
        return false;
    const bool little = file.startsWith("II");
    // Directories to visit, each with whether it is a sub-directory.
    std::vector<std::pair<quint32, bool>> pending = {{get32(file, 4, little), false}};
    std::vector<quint32> seen;
    bool found = false;
    while (!pending.empty()) {
        const quint32 ifd = pending.back().first;
        const bool sub = pending.back().second;
        pending.pop_back();
        if (ifd == 0 || ifd + 2 > quint32(file.size()) || std::find(seen.begin(), seen.end(), ifd) != seen.end())
            continue;
        seen.push_back(ifd);
        const quint16 entries = get16(file, ifd, little);
        if (ifd + 2 + 12 * quint32(entries) > quint32(file.size()))
            continue;
        for (quint32 i = 0; i < entries; ++i) {
            const quint32 at = ifd + 2 + 12 * i;
            const quint16 entryTag = get16(file, at, little);
            if (entryTag == 330) {
                // Sub-directories: one offset in the entry, or an array.
                const quint32 count = get32(file, at + 4, little);
                const quint32 list = count == 1 ? at + 8 : get32(file, at + 8, little);
                for (quint32 k = 0; k < count && list + 4 * k + 4 <= quint32(file.size()); ++k)
                    pending.push_back({get32(file, list + 4 * k, little), true});
            }
            const bool wanted = where == Directories::All || (where == Directories::SubDirectories) == sub;
            if (entryTag == tag && wanted && visit(at, little))
                found = true;
        }
        if (ifd + 6 + 12 * quint32(entries) <= quint32(file.size()))
            pending.push_back({get32(file, ifd + 2 + 12 * quint32(entries), little), sub});
    }
    return found;
}

} // namespace

bool setEntryInline(QByteArray& file, quint16 tag, quint16 type, quint32 value, Directories where)
{
    return forEachEntry(file, tag, where, [&](quint32 at, bool little) {
        put16(file, at + 2, type, little);
        put32(file, at + 4, 1, little);
        put32(file, at + 8, 0, little);
        if (type == 3 || type == 8)
            put16(file, at + 8, quint16(value), little);
        else if (type == 1 || type == 6)
            file[int(at + 8)] = char(value);
        else
            put32(file, at + 8, value, little);
        return true;
    });
}

bool setEntryElement(QByteArray& file, quint16 tag, quint32 index, quint32 value, Directories where)
{
    return forEachEntry(file, tag, where, [&](quint32 at, bool little) {
        const quint16 type = get16(file, at + 2, little);
        const quint32 count = get32(file, at + 4, little);
        const quint32 width = type == 3 ? 2 : type == 4 ? 4 : 0;
        if (width == 0 || index >= count)
            return false;
        const quint32 data = count * width <= 4 ? at + 8 : get32(file, at + 8, little);
        const quint32 element = data + index * width;
        if (element + width > quint32(file.size()))
            return false;
        if (width == 2)
            put16(file, element, quint16(value), little);
        else
            put32(file, element, value, little);
        return true;
    });
}

} // namespace dngtest
