// Decoder of the lossless JPEG streams (an SOF3 frame, Huffman coded) in
// which cameras store raw sensor data. Every decoded sample passes through
// one of the four tables of a CWbLut, chosen by its place in the colour
// filter array, so black level, white level and white-balance gains are
// applied while decoding. The frame's samples land in the raw buffer either
// as one continuous raster of rawWidth-sample rows, or in the vertical
// slices of a CR2 file.
//
// One decoder serves one decode: construct it on the stack, give it levels,
// gains and (for CR2) the slice triple, decode, read header.precision.
//
// The Huffman tables are cached process-wide, keyed by the DHT payload
// bytes themselves: two files share tables only when their tables are
// identical.
#pragma once

#include "cameras/base/CWbLut.h"
#include "cameras/jpeg/LosslessJpegCommon.h"
#include "image/TBufferedPointer.h"

#include <QByteArray>
#include <QSharedPointer>
#include <QVector>

#include <vector>

class CameraReader;
class TmTask;

class LosslessJpegDecoder
{
public:
    using JpegHeader = ljpeg::FrameHeader;

    // The decoding state carried from one line to the next.
    struct DecodeRec
    {
        ljpeg::LineState line;
        TBufferedPointer<unsigned char> source; // shared view of the stream bytes
        ljpeg::HuffTablePtr tables[6];          // table slot of each sample index
    };

    explicit LosslessJpegDecoder(CameraReader* reader);
    virtual ~LosslessJpegDecoder();
    LosslessJpegDecoder(const LosslessJpegDecoder&) = delete;
    LosslessJpegDecoder& operator=(const LosslessJpegDecoder&) = delete;

    // All four black levels, the white level (-1: 2^precision - 1) and the
    // four gains in table order.
    void setWb(int black, int ceiling, float* gains);

    // Decodes the stream that begins at the first byte of `in` into `out`,
    // which the caller has allocated with rows of the reader's raw width.
    // True when every line was decoded and placed. False, with `out`
    // untouched, for a null task or reader, a header fault or a frame this
    // decoder cannot serve; false with `out` partly written when a value is
    // out of range. Throws BError 1013 when the task is cancelled (tested
    // after the header and before every line numbered 63 modulo 64) and 1014
    // when the entropy-coded data ends early or holds an undefined symbol;
    // both, and memory exhaustion, release `out` first.
    bool decode(TBufferedPointer<unsigned short>& out, const TBufferedPointer<unsigned char>& in, TmTask* task);

    JpegHeader header;
    // CR2 slices: the count of full-width slices, their width in samples,
    // the width of the last slice. A count of 0 places a plain raster.
    unsigned short slices[3] = {0, 0, 0};

private:
    bool readHeader();
    bool initDecoder(QByteArray& dhtBytes);
    bool decodeStream(ljpeg::RawPlacer& placer, ljpeg::BitReader& bits, TmTask* task);
    bool decodeStreamCR2(ljpeg::RawPlacer& placer, ljpeg::BitReader& bits, TmTask* task);
    // The next line of the frame, or null when a value was out of range.
    const quint16* decodeRow(int line, ljpeg::BitReader& bits);

    // Tables built once per distinct DHT payload, one per sample slot.
    static ljpeg::TableCache<QVector<ljpeg::HuffTablePtr>> s_mapHuffs;

    CameraReader* reader;
    int rawWidth = 0;
    QByteArray tableKey; // the DHT payload whose tables are installed
    CWbLut lut;
    DecodeRec rec;
    std::vector<quint16> rowBuffer;
    ljpeg::LineDecoder lineDecoder = nullptr;
    quint64 intervalStart = 0;
    int ceiling = -1;
    unsigned int blackLevels[4];
    float gains[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};
