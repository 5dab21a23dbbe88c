#include "cameras/makers/GenericDngReader.h"

#include "cameras/base/CWbLut.h"
#include "cameras/readers/CameraReaderFactory.h"
#include "core/base/BError.h"
#include "core/files/RawFrameBounds.h"
#include "tasks/threads/TmTask.h"

#include <QDebug>
#include <QFileInfo>

#include <tiffio.h>

#include <memory>
#include <new>

DEFINE_CAMERA_READER_RECORD(GenericDngReader, ".DNG", "NONE", "", "", "GenericDngReader");

CameraReaderFactoryInstance<GenericDngReader>* GenericDngReader_factory = nullptr;

namespace {

constexpr uint16_t kPhotometricCfa = 32803;
constexpr uint16_t kGenericDngCompressionNone = 1;
constexpr uint16_t kCompressionLosslessJpeg = 7;

// What one directory holds, as far as the choice of the raw directory and
// its decoding need.
struct Directory
{
    uint32_t subfileType = 0;
    uint16_t photometric = 0;
    uint16_t compression = 0;
    uint16_t bits = 0;
    uint16_t samplesPerPixel = 1;
    uint32_t width = 0;
    uint32_t height = 0;
    bool linearised = false;
};

Directory readDirectory(TIFF* tiff)
{
    Directory d;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SUBFILETYPE, &d.subfileType);
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &d.photometric);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &d.compression);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &d.bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &d.samplesPerPixel);
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &d.width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &d.height);
    uint32_t count = 0;
    uint16_t* table = nullptr;
    d.linearised = TIFFGetField(tiff, TIFFTAG_LINEARIZATIONTABLE, &count, &table) && count > 0;
    return d;
}

} // namespace

GenericDngReader::GenericDngReader(const BString& path)
    : MakerRawReader(path)
{
}

bool GenericDngReader::handlesExtension(const BString& extension)
{
    return extension.toQString() == s_extension.toQString();
}

bool GenericDngReader::handlesFile(const BString&, const BString&, const BString&)
{
    return true;
}

int GenericDngReader::parseMaker(ExifList* list)
{
    const bool identified = makerParsed;
    const int result = MakerRawReader::parseMaker(list);
    if (result == 0 && !identified)
        readLayout();
    return result;
}

void GenericDngReader::readLayout()
{
    m_layout = Layout();
    CameraTiffHandle tiff(openTiff());
    if (!tiff)
        return;
    const quint64 fileSize = quint64(std::max<qint64>(QFileInfo(path.toQString()).size(), 0));

    // The candidates: the first directory and its sub-directories.
    std::vector<uint64_t> subOffsets;
    {
        uint16_t count = 0;
        uint64_t* offsets = nullptr;
        if (TIFFGetField(tiff.get(), TIFFTAG_SUBIFD, &count, &offsets) && offsets)
            subOffsets.assign(offsets, offsets + count);
    }
    Directory raw;
    bool found = false;
    for (int candidate = -1; candidate < int(subOffsets.size()) && !found; ++candidate) {
        if (candidate >= 0 && !TIFFSetSubDirectory(tiff.get(), subOffsets[size_t(candidate)]))
            continue;
        const Directory d = readDirectory(tiff.get());
        found = d.subfileType == 0 && d.photometric == kPhotometricCfa && d.samplesPerPixel == 1
            && qint64(d.width) == rawWidth && qint64(d.height) == rawHeight;
        if (found)
            raw = d;
    }
    if (!found)
        return;
    m_layout.found = true;
    if (raw.compression != kCompressionLosslessJpeg && raw.compression != kGenericDngCompressionNone)
        return;

    // The streams (or strips) and where each goes.
    const bool tiled = TIFFIsTiled(tiff.get()) != 0;
    uint32_t cellWidth = uint32_t(rawWidth);
    uint32_t cellHeight = 0;
    uint64_t* offsets = nullptr;
    uint64_t* counts = nullptr;
    quint64 cells = 0;
    if (tiled) {
        TIFFGetField(tiff.get(), TIFFTAG_TILEWIDTH, &cellWidth);
        TIFFGetField(tiff.get(), TIFFTAG_TILELENGTH, &cellHeight);
        cells = TIFFNumberOfTiles(tiff.get());
        TIFFGetField(tiff.get(), TIFFTAG_TILEOFFSETS, &offsets);
        TIFFGetField(tiff.get(), TIFFTAG_TILEBYTECOUNTS, &counts);
    } else {
        TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_ROWSPERSTRIP, &cellHeight);
        cellHeight = std::min<uint32_t>(cellHeight, uint32_t(rawHeight));
        cells = TIFFNumberOfStrips(tiff.get());
        TIFFGetField(tiff.get(), TIFFTAG_STRIPOFFSETS, &offsets);
        TIFFGetField(tiff.get(), TIFFTAG_STRIPBYTECOUNTS, &counts);
    }
    // Cells wider or taller than any sensor only come from corrupt files.
    if (cellWidth == 0 || cellHeight == 0 || cellWidth > 65536 || cellHeight > 65536 || !offsets || !counts) {
        m_layout.refusal = QStringLiteral("the raw directory has no usable tiles or strips");
        return;
    }
    const quint64 across = (quint64(rawWidth) + cellWidth - 1) / cellWidth;
    const quint64 down = (quint64(rawHeight) + cellHeight - 1) / cellHeight;
    if (cells < across * down) {
        m_layout.refusal = QStringLiteral("%1 tiles or strips cannot cover the raw image").arg(cells);
        return;
    }
    quint64 stored = 0;
    std::vector<DngTile> tiles;
    for (quint64 i = 0; i < across * down; ++i) {
        if (offsets[i] > fileSize || counts[i] > fileSize - offsets[i]) {
            m_layout.refusal = QStringLiteral("tile or strip %1 lies outside the file").arg(i);
            return;
        }
        stored += counts[i];
        DngTile tile;
        tile.begin = offsets[i];
        tile.end = offsets[i] + counts[i];
        tile.region = {int((i % across) * cellWidth), int((i / across) * cellHeight), int(cellWidth),
                       int(cellHeight)};
        tiles.push_back(tile);
    }

    // Sizes the data cannot hold are refused before they size the output.
    const quint64 samples = quint64(rawWidth) * quint64(rawHeight);
    const unsigned uncompressedBits = raw.compression == kGenericDngCompressionNone ? std::max<uint16_t>(raw.bits, 1) : 0;
    if (!rawframe::bytesCanHold(stored, samples, uncompressedBits)) {
        m_layout.refusal = QStringLiteral("%1 bytes of raw data cannot hold %2 x %3 samples")
                               .arg(stored)
                               .arg(rawWidth)
                               .arg(rawHeight);
        return;
    }
    if (raw.compression != kCompressionLosslessJpeg || raw.bits == 0 || raw.bits > 16 || raw.linearised)
        return;
    m_layout.losslessJpeg = true;
    m_layout.strips = !tiled;
    m_layout.tiles = std::move(tiles);
}

bool GenericDngReader::decompressRawData(TBufferedPointer<unsigned short>& out, TBufferedPointer<unsigned char>& raw,
                                         int* bits, TmTask* task)
{
    if (!m_layout.refusal.isEmpty()) {
        qDebug().noquote() << QStringLiteral("GenericDngReader: cannot decode \"%1\": %2")
                                  .arg(path.toQString(), m_layout.refusal);
        out.deref();
        return false;
    }
    if (!m_layout.losslessJpeg)
        return MakerRawReader::decompressRawData(out, raw, bits, task);
    return guardedDecode(out, [&] {
        if (task && task->priority() < 0)
            THROW_BERROR(QStringLiteral("decompressRawData cancelled"), BError::eCancelled);
        // The raw buffer is the whole file; the tiles address it by offset.
        if (m_layout.tiles.back().end > raw.size()) {
            qDebug() << "GenericDngReader: the raw data of" << path.toQString() << "is shorter than its tiles";
            return false;
        }
        const std::vector<DngTile> tiles = streams(raw);
        return decodeThroughTables(out, bits, [&](const CWbLut& lut) {
            return DngTileDecoder::decode(this, out, raw, tiles, task, &lut);
        });
    });
}

std::vector<DngTile> GenericDngReader::streams(const TBufferedPointer<unsigned char>& raw)
{
    const std::vector<DngTile>& tiles = m_layout.tiles;
    if (!m_layout.strips || tiles.size() < 2)
        return tiles;
    ljpeg::FrameHeader first;
    CLosslessJpegDngDecoder decoder(this);
    if (!decoder.readFrame(raw, tiles.front().begin, tiles.front().end, first))
        return tiles;
    const quint64 frameSamples = quint64(std::max(first.width, 0)) * quint64(std::max(first.samplesPerMcu, 0))
        * quint64(std::max(first.height, 0));
    if (frameSamples < quint64(rawWidth) * quint64(rawHeight))
        return tiles;
    // The stream runs on through the strips, which must lie back to back.
    DngTile whole;
    whole.begin = tiles.front().begin;
    whole.end = whole.begin;
    for (const DngTile& strip : tiles) {
        if (strip.begin != whole.end)
            return tiles;
        whole.end = strip.end;
    }
    whole.region = {0, 0, rawWidth, rawHeight};
    return {whole};
}
