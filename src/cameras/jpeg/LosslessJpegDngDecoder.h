// Decoder of the lossless JPEG stream (Huffman coded, ITU T.81 process 14)
// that holds the raw sensor data of a DNG file (and of other readers that
// embed one). It writes the samples into the reader's 16-bit raw buffer as
// one continuous raster of rawWidth-sample rows, through the caller's
// white-balance tables when given.
//
// A stream may also be one of several in the buffer (a tile, or one of the
// strips of a file that stores a stream per strip): its frame is then placed
// into its own rectangle of the raw buffer, rows of the rectangle's width one
// after the other. A frame must cover every sample of the raw buffer (or of
// its rectangle, as far as the rectangle lies inside the buffer); a shorter
// frame is refused before anything is written, so the output never keeps
// samples of an earlier use of its memory.
//
// A decoder lives inside its reader and serves any number of decodes, one
// at a time. Its tables come from a process-wide cache keyed by the DHT
// payload bytes. Up to four components (samples per MCU) are decoded; a
// component without a table of its own uses the first table of the DHT
// segment.
#pragma once

#include "cameras/jpeg/LosslessJpegCommon.h"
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

    // Where one stream's frame goes in the raw buffer: a rectangle of
    // `width` x `height` samples at (x, y). Parts outside the buffer (the
    // padding of edge tiles) are decoded and dropped.
    struct Region
    {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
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

    // Decodes the stream in bytes [begin, end) of `in` into `region` of
    // `out`. As decode, except that `out` is never released: several
    // decoders may fill one buffer at once, each its own regions, and the
    // caller decides. False for a frame that does not cover the region's
    // samples inside the buffer.
    bool decodeRegion(TBufferedPointer<unsigned short>& out, const TBufferedPointer<unsigned char>& in,
                      quint64 begin, quint64 end, const Region& region, TmTask* task, const CWbLut* lut);

    // The frame header of the stream in bytes [begin, end) of `in`; false
    // when it cannot be read.
    bool readFrame(const TBufferedPointer<unsigned char>& in, quint64 begin, quint64 end, ljpeg::FrameHeader& header);

protected:
    virtual bool readHeader();
    virtual bool initDecoder(QByteArray& dht);
    virtual bool decodeStream(TBufferedPointer<unsigned short>& out, TmTask* task);
    // Opens the memory file over bytes [begin, end) of `in` and reads the
    // header; `memoryFile` stays open for the caller's guard.
    bool openStream(const TBufferedPointer<unsigned char>& in, quint64 begin, quint64 end);
    // Whether the frame fills every sample of the region inside the buffer.
    bool frameCovers(const Region& region) const;
    // Line r of the frame, or null when a value was out of range.
    virtual const quint16* decodeRow(int line, BufferedDecodeRec& rec);

    CameraReader* reader;
    ljpeg::FrameHeader frame;
    int memoryFile = -1;
    int rawWidth = 0;
    int rawHeight = 0;
    QByteArray tableKey; // the DHT payload of the current stream
    ljpeg::HuffTablePtr tables[4];
    std::vector<quint16> rowBuffer;
    const CWbLut* lut = nullptr;

private:
    // Decoding tables of the four components, built once per distinct DHT
    // payload.
    static ljpeg::TableCache<QVector<ljpeg::HuffTablePtr>> s_hashFastds;

    TBufferedPointer<unsigned char> m_view;
    quint64 m_end = 0; // the stream's bytes end here
    Region m_region;
    ljpeg::LineDecoder m_lineDecoder = nullptr;
};
