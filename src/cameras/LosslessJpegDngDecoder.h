// Decoder of the lossless JPEG stream (Huffman coded, ITU T.81 process 14)
// that holds the raw sensor data of a DNG file (and of other readers that
// embed one). It writes the samples into the reader's 16-bit raw buffer as
// one continuous raster of rawWidth-sample rows, through the caller's
// white-balance tables when given.
//
// A decoder lives inside its reader and serves any number of decodes, one
// at a time. Its tables come from a process-wide cache keyed by the DHT
// payload bytes. Up to four components (samples per MCU) are decoded; a
// component without a table of its own uses the first table of the DHT
// segment.
#pragma once

#include "cameras/LosslessJpegCommon.h"
#include "image/TBufferedPointer.h"

#include <QByteArray>
#include <QVector>

#include <vector>

class CameraReader;
class CWbLut;
class TmTask;

class CLosslessJpegDngDecoder
{
public:
    // The decoding state carried from line to line.
    struct BufferedDecodeRec
    {
        explicit BufferedDecodeRec(const ljpeg::ByteChunks& chunks) : bits(chunks) {}
        ljpeg::BitReader bits;
        ljpeg::LineState line;
        quint64 intervalStart = 0; // first byte of the current restart interval
    };

    explicit CLosslessJpegDngDecoder(CameraReader* reader);
    virtual ~CLosslessJpegDngDecoder();
    CLosslessJpegDngDecoder(const CLosslessJpegDngDecoder&) = delete;
    CLosslessJpegDngDecoder& operator=(const CLosslessJpegDngDecoder&) = delete;

    // Decodes the stream that starts at the first byte of `in` into `out`,
    // allocated by the caller with rawWidth x rawHeight samples and rows of
    // rawWidth. Without `lut` the samples are written as decoded. True when
    // every line was decoded and placed. False with `out` untouched for a
    // null task or reader, no free memory-file slot, a header fault or a
    // frame it cannot serve; false with `out` partly written (the caller
    // releases it) when a value is 2^precision or more. Throws BError 1013
    // when the task is cancelled (after the header and before every line
    // numbered 255 modulo 256) and 1014 when the entropy-coded data ends
    // early or holds an undefined symbol; both, and memory exhaustion,
    // release `out` first.
    virtual bool decode(TBufferedPointer<unsigned short>& out, const TBufferedPointer<unsigned char>& in,
                        TmTask* task, CWbLut* lut);

protected:
    virtual bool readHeader();
    virtual bool initDecoder(QByteArray& dht);
    virtual bool decodeStream(TBufferedPointer<unsigned short>& out, TmTask* task);
    // Line r of the frame, or null when a value was out of range.
    virtual const quint16* decodeRow(int line, BufferedDecodeRec& rec);

    CameraReader* reader;
    ljpeg::FrameHeader frame;
    int memoryFile = -1;
    int rawWidth = 0;
    QByteArray tableKey; // the DHT payload of the current stream
    ljpeg::HuffTablePtr tables[4];
    std::vector<quint16> rowBuffer;
    CWbLut* lut = nullptr;

private:
    // Decoding tables of the four components, built once per distinct DHT
    // payload.
    static ljpeg::TableCache<QVector<ljpeg::HuffTablePtr>> s_hashFastds;

    TBufferedPointer<unsigned char> m_view;
    ljpeg::LineDecoder m_lineDecoder = nullptr;
};
