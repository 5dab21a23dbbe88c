#include "cameras/jpeg/LosslessJpegDngDecoder.h"

#include "cameras/base/TaskCancel.h"
#include "cameras/base/CWbLut.h"
#include "cameras/base/CameraReader.h"
#include "core/base/BError.h"
#include "image/MemoryTileFile.h"
#include "tasks/threads/TmTask.h"

#include <QDebug>

#include <algorithm>

namespace {

// The header is read through a memory file over the stream's strips; a
// stream that is one of several ends where its bytes end.
class TileFileSource : public ljpeg::HeaderSource
{
public:
    TileFileSource(int fd, const TBufferedPointer<unsigned char>& view, quint64 end) : m_fd(fd), m_view(view), m_end(end)
    {
    }
    bool readWord(quint16& value) override
    {
        unsigned short word = 0;
        if (remaining() < 2 || !mfstile_readWordB(m_fd, word))
            return false;
        value = word;
        return true;
    }
    bool read(unsigned char* dst, int n) override
    {
        return n >= 0 && remaining() >= quint64(n) && mfstile_read(m_fd, dst, n) == n;
    }
    quint64 remaining() const override
    {
        const quint64 at = m_view.tell();
        return at < m_end ? m_end - at : 0;
    }

private:
    int m_fd;
    const TBufferedPointer<unsigned char>& m_view;
    quint64 m_end;
};

// Closes and frees the memory file of one decode, leaving its buffer alone.
class MemoryFileGuard
{
public:
    explicit MemoryFileGuard(int& fd) : m_fd(fd) {}
    ~MemoryFileGuard()
    {
        if (m_fd >= 0) {
            mfstile_close(m_fd);
            mfstile_destroy(m_fd, false);
            m_fd = -1;
        }
    }
    MemoryFileGuard(const MemoryFileGuard&) = delete;
    MemoryFileGuard& operator=(const MemoryFileGuard&) = delete;

private:
    int& m_fd;
};

} // namespace

ljpeg::TableCache<QVector<ljpeg::HuffTablePtr>> CLosslessJpegDngDecoder::s_hashFastds;

CLosslessJpegDngDecoder::CLosslessJpegDngDecoder(CameraReader* reader) : reader(reader) {}

CLosslessJpegDngDecoder::~CLosslessJpegDngDecoder() = default;

bool CLosslessJpegDngDecoder::decode(TBufferedPointer<unsigned short>& out, const TBufferedPointer<unsigned char>& in,
                                     TmTask* task, CWbLut* lut)
{
    Region whole;
    if (reader) {
        whole.width = reader->rawWidth;
        whole.height = reader->rawHeight;
    }
    return ljpeg::releasingOnThrow(out, [&] { return decodeRegion(out, in, 0, in.size(), whole, task, lut); });
}

bool CLosslessJpegDngDecoder::openStream(const TBufferedPointer<unsigned char>& in, quint64 begin, quint64 end)
{
    // A fresh view, positioned at the stream's first byte even when it
    // already shared these strips.
    m_view.deref();
    m_view = in;
    m_end = std::min<quint64>(end, in.size());
    if (begin >= m_end)
        return false;
    m_view.increment(qint64(begin) - qint64(m_view.tell()));
    memoryFile = mfstile_open(m_view, "r");
    if (memoryFile < 0) {
        qDebug() << "CLosslessJpegDngDecoder::decode - mfs_open() library error.";
        return false;
    }
    return true;
}

bool CLosslessJpegDngDecoder::readFrame(const TBufferedPointer<unsigned char>& in, quint64 begin, quint64 end,
                                        ljpeg::FrameHeader& header)
{
    const bool opened = openStream(in, begin, end);
    const MemoryFileGuard guard(memoryFile);
    if (!opened)
        return false;
    frame = ljpeg::FrameHeader();
    TileFileSource source(memoryFile, m_view, m_end);
    QByteArray dht;
    if (ljpeg::parseHeader(source, frame, dht) != ljpeg::HeaderEnd::Sos)
        return false;
    header = frame;
    return true;
}

bool CLosslessJpegDngDecoder::decodeRegion(TBufferedPointer<unsigned short>& out,
                                           const TBufferedPointer<unsigned char>& in, quint64 begin, quint64 end,
                                           const Region& region, TmTask* task, const CWbLut* lut)
{
    if (!task)
        return false;
    const bool opened = openStream(in, begin, end);
    const MemoryFileGuard guard(memoryFile);
    if (!opened)
        return false;
    if (!reader) {
        const BError error(QStringLiteral("NULL CameraReader."), BError::eNullCameraReader, QStringLiteral(__FILE__),
                           __LINE__);
        qDebug().noquote() << error.errorMessage();
        return false;
    }
    rawWidth = reader->rawWidth;
    rawHeight = reader->rawHeight;
    m_region = region;
    this->lut = lut;
    if (!readHeader())
        return false;
    if (!frameCovers(region)) {
        qDebug() << "CLosslessJpegDngDecoder: a frame of" << frame.width << "x" << frame.height << "MCUs of"
                 << frame.samplesPerMcu << "samples does not cover its" << region.width << "x" << region.height
                 << "samples at" << region.x << "," << region.y << "of a" << rawWidth << "x" << rawHeight
                 << "raw image";
        return false;
    }

    struct RowBufferRelease
    {
        std::vector<quint16>& rows;
        ~RowBufferRelease() { rows = std::vector<quint16>(); }
    } release{rowBuffer};
    if (taskCancelled(task))
        THROW_BERROR(QStringLiteral("decompressRawData cancelled"), BError::eCancelled);
    const int lineSamples = frame.width * frame.samplesPerMcu;
    if (frame.height <= 0 || lineSamples <= 0)
        return true;
    rowBuffer.assign(size_t(2 * lineSamples), 0);
    return decodeStream(out, task);
}

bool CLosslessJpegDngDecoder::frameCovers(const Region& region) const
{
    if (region.width <= 0 || region.height <= 0)
        return false;
    const qint64 cols = std::min<qint64>(region.width, qint64(rawWidth) - region.x);
    const qint64 rows = std::min<qint64>(region.height, qint64(rawHeight) - region.y);
    if (cols <= 0 || rows <= 0)
        return true;
    const quint64 needed = quint64(rows - 1) * quint64(region.width) + quint64(cols);
    const quint64 frameSamples = quint64(std::max(frame.width, 0)) * quint64(std::max(frame.samplesPerMcu, 0))
        * quint64(std::max(frame.height, 0));
    return frameSamples >= needed;
}

bool CLosslessJpegDngDecoder::readHeader()
{
    frame = ljpeg::FrameHeader();
    TileFileSource source(memoryFile, m_view, m_end);
    QByteArray dht;
    if (ljpeg::parseHeader(source, frame, dht) != ljpeg::HeaderEnd::Sos)
        return false;
    if (frame.restartInterval <= 0)
        frame.restartInterval = ljpeg::kNoRestarts;
    if (!initDecoder(dht))
        return false;
    // Four tables: no more than four samples per MCU can be decoded.
    if (!ljpeg::frameDecodable(frame, 4, rawWidth))
        return false;
    m_lineDecoder = ljpeg::chooseLineDecoder(frame, false);
    return true;
}

bool CLosslessJpegDngDecoder::initDecoder(QByteArray& dht)
{
    if (dht.isEmpty())
        return false;
    tableKey = dht;
    QVector<ljpeg::HuffTablePtr> built;
    if (s_hashFastds.find(tableKey, built)) {
        std::copy(built.cbegin(), built.cend(), tables);
        return true;
    }

    ljpeg::HuffTablePtr parsed[4];
    ljpeg::HuffTablePtr first;
    const auto* bytes = reinterpret_cast<const unsigned char*>(dht.constData());
    const int size = dht.size();
    int pos = 0;
    while (pos < size) {
        const int tableClass = bytes[pos++];
        if (tableClass > 3)
            break;
        auto table = QSharedPointer<ljpeg::HuffTable>::create();
        int consumed = 0;
        const auto result = table->build(bytes + pos, size - pos, ljpeg::Unassigned::TreeDepth, true, consumed);
        if (result == ljpeg::HuffTable::Build::Oversubscribed) {
            qDebug() << "CLosslessJpegDngDecoder::buildDecoder: Failed, too many HuffDecodes used";
            const BError error(QStringLiteral("Too many HuffDecodes used."), BError::eDecoderTableOverflow,
                               QStringLiteral(__FILE__), __LINE__);
            qDebug().noquote() << error.errorMessage();
            return false;
        }
        if (result != ljpeg::HuffTable::Build::Ok) {
            qDebug() << "CLosslessJpegDngDecoder::initDecoder: a Huffman table runs past its DHT segment";
            return false;
        }
        pos += consumed;
        parsed[tableClass] = table;
        if (!first)
            first = table;
    }
    if (!first) {
        // No DC table at all: every difference is 0, read from no bits.
        auto empty = QSharedPointer<ljpeg::HuffTable>::create();
        empty->buildEmpty(ljpeg::Unassigned::TreeDepth);
        first = empty;
    }
    built.resize(4);
    for (int k = 0; k < 4; ++k)
        built[k] = parsed[k] ? parsed[k] : first;
    std::copy(built.cbegin(), built.cend(), tables);
    s_hashFastds.insert(tableKey, built, true);
    return true;
}

const quint16* CLosslessJpegDngDecoder::decodeRow(int line, BufferedDecodeRec& rec)
{
    return ljpeg::decodeLine(rec.line, m_lineDecoder, rec.bits, rec.intervalStart, line, rowBuffer);
}

bool CLosslessJpegDngDecoder::decodeStream(TBufferedPointer<unsigned short>& out, TmTask* task)
{
    const ljpeg::ByteChunks chunks(m_view, m_end);
    BufferedDecodeRec rec(chunks);
    rec.line.frame = frame;
    for (int k = 0; k < 4; ++k)
        rec.line.tables[k] = tables[k].data();
    rec.intervalStart = m_view.tell();
    rec.bits.reset(rec.intervalStart);
    ljpeg::RawPlacer placer(out, rawWidth, reader->gry, reader->grx, lut);

    // Frame samples fill the region's rows one after the other; decoding
    // stops once every sample of the region inside the buffer is placed.
    const Region& region = m_region;
    const qint64 cols = std::min<qint64>(region.width, qint64(rawWidth) - region.x);
    const qint64 rows = std::min<qint64>(region.height, qint64(rawHeight) - region.y);
    if (cols <= 0 || rows <= 0)
        return true;
    const quint64 needed = quint64(rows - 1) * quint64(region.width) + quint64(cols);
    const int lineSamples = frame.width * frame.samplesPerMcu;
    quint64 position = 0;
    for (int r = 0; r < frame.height && position < needed; ++r) {
        if ((r & 255) == 255 && taskCancelled(task))
            THROW_BERROR(QStringLiteral("decompressRawData cancelled"), BError::eCancelled);
        const quint16* line = decodeRow(r, rec);
        if (!line)
            return false;
        for (int done = 0; done < lineSamples;) {
            const quint64 row = position / quint64(region.width);
            const int col = int(position % quint64(region.width));
            const int run = std::min(lineSamples - done, region.width - col);
            if (row < quint64(rows))
                placer.put(line + done, run, quint64(region.y) + row, region.x + col);
            done += run;
            position += quint64(run);
        }
    }
    return true;
}
