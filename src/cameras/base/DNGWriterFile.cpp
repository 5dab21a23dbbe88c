// Writing a DNG of a reader's decoded sensor samples.
#include "cameras/base/DNGWriter.h"

#include "cameras/base/CWbLut.h"
#include "cameras/base/CameraReader.h"
#include "core/files/TiffIO.h"
#include "exif/XTiffFieldInfo.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QVector>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <emmintrin.h>

namespace {

// The white of decoded samples when the reader names none (the 14-bit scale
// every decoder fills).
constexpr int kDecodedWhite = 16383;

// Samples swapped per write: 1 MiB. The write copies from the cache what
// the swap has just put there, and each write call has a fixed cost in the
// kernel that smaller pieces pay too often (256 KiB pieces measured about
// a fifth slower over the whole export).
constexpr quint64 kSwapPiece = 512 * 1024;

// Copies n samples with their two bytes exchanged, 32 at a time.
void swapCopy(const quint16* from, quint16* to, quint64 n)
{
    auto swapped = [](__m128i v) { return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8)); };
    quint64 i = 0;
    for (; i + 32 <= n; i += 32) {
        const auto* in = reinterpret_cast<const __m128i*>(from + i);
        auto* out = reinterpret_cast<__m128i*>(to + i);
        const __m128i a = _mm_loadu_si128(in);
        const __m128i b = _mm_loadu_si128(in + 1);
        const __m128i c = _mm_loadu_si128(in + 2);
        const __m128i d = _mm_loadu_si128(in + 3);
        _mm_storeu_si128(out, swapped(a));
        _mm_storeu_si128(out + 1, swapped(b));
        _mm_storeu_si128(out + 2, swapped(c));
        _mm_storeu_si128(out + 3, swapped(d));
    }
    for (; i < n; ++i)
        to[i] = quint16((from[i] >> 8) | (from[i] << 8));
}

// ColorMatrix2 as ColorMatrix1 is defined: signed rationals, count passed.
const TIFFFieldInfo kColorMatrix2[] = {
    {50722, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_SRATIONAL, FIELD_CUSTOM, 1, 1, const_cast<char*>("ColorMatrix2")},
};

// Sets a numeric tag however libtiff defines it: with or without a count
// (16 or 32 bits), one value or an array, integers or floating point of the
// width it stores. False when libtiff refuses it.
bool setNumbers(TIFF* tif, ttag_t tag, const QVector<double>& values)
{
    const TIFFField* field = TIFFFieldWithTag(tif, tag);
    if (!field || values.isEmpty())
        return false;
    const TIFFDataType type = TIFFFieldDataType(field);
    const bool real = type == TIFF_RATIONAL || type == TIFF_SRATIONAL || type == TIFF_FLOAT || type == TIFF_DOUBLE;
    const int width = TIFFFieldSetGetSize(field);
    const bool passCount = TIFFFieldPassCount(field) != 0;
    const int readCount = TIFFFieldReadCount(field);
    if (!passCount && readCount == 1) {
        if (real)
            return TIFFSetField(tif, tag, values.first()) == 1;
        return TIFFSetField(tif, tag, quint32(values.first())) == 1;
    }
    std::vector<unsigned char> buffer(size_t(values.size()) * size_t(width));
    for (int i = 0; i < values.size(); ++i) {
        unsigned char* at = buffer.data() + size_t(i) * size_t(width);
        const double v = values.at(i);
        if (real && width == 4) {
            const float f = float(v);
            std::memcpy(at, &f, 4);
        } else if (real && width == 8) {
            std::memcpy(at, &v, 8);
        } else if (width == 1) {
            *at = static_cast<unsigned char>(v);
        } else if (width == 2) {
            const quint16 s = quint16(v);
            std::memcpy(at, &s, 2);
        } else if (width == 4) {
            const quint32 l = quint32(qint64(v));
            std::memcpy(at, &l, 4);
        } else {
            return false;
        }
    }
    if (!passCount)
        return TIFFSetField(tif, tag, buffer.data()) == 1;
    if (TIFFFieldSetGetCountSize(field) == 4)
        return TIFFSetField(tif, tag, quint32(values.size()), buffer.data()) == 1;
    return TIFFSetField(tif, tag, int(values.size()), buffer.data()) == 1;
}

QVector<double> numbers(const QVector<float>& values)
{
    QVector<double> out;
    for (float v : values)
        out.append(v);
    return out;
}

// The pattern to write: the reader's, or one from its phase.
void cfaLayout(CameraReader& reader, quint16& rows, quint16& cols, QByteArray& pattern)
{
    rows = reader.cfaRepeatRows;
    cols = reader.cfaRepeatCols;
    pattern = reader.cfaPattern;
    if (rows && cols && pattern.size() == rows * cols)
        return;
    if (reader.xTrans) {
        // The reader's own 6 x 6 layout.
        rows = cols = 6;
        pattern.clear();
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 6; ++x)
                pattern.append(char(qBound(0, reader.getRawRGB(y, x), 2)));
        return;
    }
    // Bayer: in the green-red row the green stands at column grx.
    const int gx = reader.grx < 0 ? 0 : reader.grx & 1;
    const int gy = reader.gry < 0 ? 0 : reader.gry & 1;
    rows = cols = 2;
    pattern = QByteArray(4, '\0');
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            const bool redRow = y == gy;
            const bool green = redRow ? x == gx : x != gx;
            pattern[y * 2 + x] = char(green ? 1 : redRow ? 0 : 2);
        }
}

// Decoders apply the white-balance gains while decoding (CWbLut), so a
// channel's samples reach up to gain x white. A DNG holds sensor data below
// its WhiteLevel and says the white balance with AsShotNeutral: the samples
// are divided by their channel's gain again and the neutral is 1 / gain,
// relative to green. Gains of 1 leave the samples as they are.
//
// The gains in the decoded samples by colour code (red, green, blue); false
// when there are none to divide out.
bool decodedGains(const CameraReader& reader, float gains[3])
{
    if (!CWbLut::switches().applyGains)
        return false;
    gains[0] = reader.multipliers[0];
    gains[1] = reader.multipliers[1];
    gains[2] = reader.multipliers[3];
    for (int c = 0; c < 3; ++c)
        if (!(gains[c] > 0.0f) || !std::isfinite(gains[c]))
            return false;
    return !(gains[0] == 1.0f && gains[1] == 1.0f && gains[2] == 1.0f);
}

quint16 ungained(quint16 sample, float gain)
{
    return quint16(std::min(65535.0, std::floor(double(sample) / double(gain) + 0.5)));
}

struct Ungain {
    bool active = false;
    float gain[3] = {1.0f, 1.0f, 1.0f};
    std::vector<quint16> table[3]; // sample -> un-gained sample, by colour

    explicit Ungain(const CameraReader& reader)
    {
        active = decodedGains(reader, gain);
        for (int c = 0; active && c < 3; ++c) {
            table[c].resize(65536);
            for (int v = 0; v < 65536; ++v)
                table[c][size_t(v)] = ungained(quint16(v), gain[c]);
        }
    }
};

} // namespace

quint16 DNGWriter::exportedSample(const CameraReader& reader, int colour, quint16 decoded)
{
    float gains[3];
    return decodedGains(reader, gains) ? ungained(decoded, gains[qBound(0, colour, 2)]) : decoded;
}

bool DNGWriter::writeDngFile(CameraReader& reader, const TBufferedPointer<unsigned short>& samples,
                             const QString& path)
{
    const qint64 w = reader.rawWidth;
    const qint64 h = reader.rawHeight;
    if (path.isEmpty() || w <= 0 || h <= 0 || samples.size() < quint64(w * h)) {
        qDebug().noquote() << "DNGWriter: no sensor data to write to" << path;
        return false;
    }
    const QFileInfo target(path);
    auto* file = new QTemporaryFile(target.absolutePath() + QStringLiteral("/.") + target.fileName()
                                    + QStringLiteral(".XXXXXX"));
    file->setAutoRemove(false);
    if (!file->open()) {
        qDebug("Tiff FDOpen Failed");
        delete file;
        return false;
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(file->handle(), 0666 & ~mask);
    const QString temporary = file->fileName();
    TIFF* tif = tiffDeviceOpen(file, QFile::encodeName(path).constData(), reader.swapBytes ? "w+b" : "w+l");
    if (!tif) {
        qDebug("Tiff FDOpen Failed");
        delete file;
        QFile::remove(temporary);
        return false;
    }
    registerExtraTiffFields(tif);
    TIFFMergeFieldInfo(tif, kColorMatrix2, 1);

    quint16 cfaRows = 0, cfaCols = 0;
    QByteArray pattern;
    cfaLayout(reader, cfaRows, cfaCols, pattern);
    const quint16 dim[2] = {cfaRows, cfaCols};

    bool ok = TIFFSetField(tif, TIFFTAG_SUBFILETYPE, 0) == 1;
    ok = ok && TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, quint32(h)) == 1;
    ok = ok && TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, quint32(w)) == 1;
    ok = ok && TIFFSetField(tif, TIFFTAG_IMAGELENGTH, quint32(h)) == 1;
    ok = ok && TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE) == 1;
    ok = ok && TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16) == 1;
    ok = ok && TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, 32803) == 1;
    ok = ok && TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1) == 1;
    ok = ok && TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) == 1;
    ok = ok && TIFFSetField(tif, TIFFTAG_ORIENTATION, int(reader.orientation)) == 1;
    QVector<double> cfa;
    for (char c : pattern)
        cfa.append(uchar(c));
    ok = ok && setNumbers(tif, 33422, cfa);
    ok = ok && TIFFCheckpointDirectory(tif) == 1;
    // Set after the checkpoint: in a byte-swapped file libtiff swaps a
    // SHORT array in place when it writes the directory, so an array set
    // before the checkpoint would reach the final directory in host order
    // (2 x 2 stored as 512 x 512).
    ok = ok && setNumbers(tif, 33421, {double(dim[0]), double(dim[1])});

    QVector<double> version;
    for (quint8 b : reader.dngVersion)
        version.append(b);
    ok = ok && setNumbers(tif, 50706, version);
    const QByteArray model = reader.uniqueCameraModel.toQString().toLocal8Bit();
    if (!model.isEmpty())
        ok = ok && TIFFSetField(tif, 50708, model.constData()) == 1;
    ok = ok && setNumbers(tif, 50717, {double(reader.dngWhiteLevel ? reader.dngWhiteLevel : kDecodedWhite)});
    if (reader.colorMatrix1Rows * reader.colorMatrix1Cols > 0)
        ok = ok && setNumbers(tif, 50721, numbers(reader.colorMatrix1.mid(0, reader.colorMatrix1Rows * reader.colorMatrix1Cols)));
    if (reader.colorMatrix2Rows * reader.colorMatrix2Cols > 0)
        ok = ok && setNumbers(tif, 50722, numbers(reader.colorMatrix2.mid(0, reader.colorMatrix2Rows * reader.colorMatrix2Cols)));
    ok = ok && setNumbers(tif, 50778, {double(reader.calibrationIlluminant1)});
    ok = ok && setNumbers(tif, 50779, {double(reader.calibrationIlluminant2)});
    const Ungain ungain(reader);
    double neutral[3] = {double(reader.asShotNeutral[0]), double(reader.asShotNeutral[1]),
                         double(reader.asShotNeutral[2])};
    if (ungain.active)
        for (int c = 0; c < 3; ++c)
            neutral[c] = double(ungain.gain[1]) / double(ungain.gain[c]);
    ok = ok && setNumbers(tif, 50728, {neutral[0], neutral[1], neutral[2]});

    // The strip in the file's byte order: samples in the host's order go
    // out as they lie, strip by strip; swapped ones piece by piece through
    // one buffer, left uninitialised (fresh pages cost more than the swap).
    auto writeRaw = [tif](const void* data, quint64 bytes) {
        return TIFFWriteRawStrip(tif, 0, const_cast<void*>(data), tmsize_t(bytes)) == tmsize_t(bytes);
    };
    std::unique_ptr<quint16[]> piece(reader.swapBytes || ungain.active ? new quint16[kSwapPiece] : nullptr);
    quint64 left = quint64(w) * quint64(h);
    quint64 position = 0; // index of the strip's first sample in the image
    for (const auto& entry : samples.strips()) {
        if (!ok || left == 0)
            break;
        const auto* strip = entry.second;
        const quint64 n = qMin<quint64>(strip->size, left);
        if (ungain.active) {
            // Each sample through the table of its filter colour, then
            // swapped in place when the file's order asks for it.
            for (quint64 done = 0; ok && done < n; done += kSwapPiece) {
                const quint64 m = qMin(kSwapPiece, n - done);
                quint64 at = position + done;
                quint64 y = at / quint64(w);
                quint64 x = at % quint64(w);
                const quint16* from = strip->data + done;
                for (quint64 i = 0; i < m; ++i) {
                    const int colour = qBound(0, int(uchar(pattern[int((y % cfaRows) * cfaCols + x % cfaCols)])), 2);
                    piece[i] = ungain.table[colour][from[i]];
                    if (++x == quint64(w)) {
                        x = 0;
                        ++y;
                    }
                }
                if (reader.swapBytes)
                    swapCopy(piece.get(), piece.get(), m);
                ok = writeRaw(piece.get(), m * 2);
            }
        } else if (reader.swapBytes) {
            for (quint64 done = 0; ok && done < n; done += kSwapPiece) {
                const quint64 m = qMin(kSwapPiece, n - done);
                swapCopy(strip->data + done, piece.get(), m);
                ok = writeRaw(piece.get(), m * 2);
            }
        } else {
            ok = writeRaw(strip->data, n * 2);
        }
        left -= n;
        position += n;
    }
    ok = ok && left == 0 && TIFFFlush(tif) == 1;
    TIFFClose(tif);
    if (!ok) {
        qDebug().noquote() << "DNGWriter: writing" << path << "failed";
        QFile::remove(temporary);
        return false;
    }
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0) {
        qDebug().noquote() << "DNGWriter: cannot replace" << path;
        QFile::remove(temporary);
        return false;
    }
    return true;
}
