#include "cameras/jpeg/LosslessJpegDecoder.h"

#include "cameras/base/TaskCancel.h"
#include "cameras/base/CameraReader.h"
#include "core/base/BError.h"
#include "tasks/threads/TmTask.h"

#include <QDebug>

#include <algorithm>

namespace {

// The header is read through the stream's own strip buffer; words past the
// end read as 0.
class StripSource : public ljpeg::HeaderSource
{
public:
    explicit StripSource(TBufferedPointer<unsigned char>& buffer) : m_buffer(buffer) {}
    bool readWord(quint16& value) override
    {
        value = m_buffer.read16_Big();
        return true;
    }
    bool read(unsigned char* dst, int n) override
    {
        if (remaining() < quint64(n))
            return false;
        m_buffer.read(dst, quint64(n));
        return true;
    }
    quint64 remaining() const override { return m_buffer.size() - m_buffer.tell(); }

private:
    TBufferedPointer<unsigned char>& m_buffer;
};

} // namespace

ljpeg::TableCache<QVector<ljpeg::HuffTablePtr>> LosslessJpegDecoder::s_mapHuffs;

LosslessJpegDecoder::LosslessJpegDecoder(CameraReader* reader) : reader(reader)
{
    std::fill(std::begin(blackLevels), std::end(blackLevels), ~0u);
}

LosslessJpegDecoder::~LosslessJpegDecoder() = default;

void LosslessJpegDecoder::setWb(int black, int ceiling, float* gains)
{
    std::fill(std::begin(blackLevels), std::end(blackLevels), unsigned(black));
    this->ceiling = ceiling;
    std::copy(gains, gains + 4, this->gains);
}

bool LosslessJpegDecoder::decode(TBufferedPointer<unsigned short>& out, const TBufferedPointer<unsigned char>& in,
                                 TmTask* task)
{
    rec.source.deref();
    rec.source = in;
    if (!task)
        return false;
    if (!reader) {
        const BError error(QStringLiteral("NULL CameraReader."), BError::eNullCameraReader, QStringLiteral(__FILE__),
                           __LINE__);
        qDebug().noquote() << error.errorMessage();
        return false;
    }
    rawWidth = reader->rawWidth;
    if (!readHeader())
        return false;

    return ljpeg::releasingOnFailure(out, rowBuffer, [&] {
        if (taskCancelled(task))
            THROW_BERROR(QStringLiteral("decompressRawData cancelled"), BError::eCancelled);
        const int lineSamples = header.width * header.samplesPerMcu;
        if (header.height <= 0 || lineSamples <= 0)
            return true;
        rowBuffer.assign(size_t(2 * lineSamples), 0);
        if (ceiling == -1)
            ceiling = (1 << header.precision) - 1;
        if (std::any_of(std::begin(blackLevels), std::end(blackLevels), [](unsigned b) { return int(b) < 0; }))
            std::fill(std::begin(blackLevels), std::end(blackLevels), 0u);
        if (!lut.init(header.precision, blackLevels, ceiling, gains))
            return false;
        const ljpeg::ByteChunks chunks(rec.source);
        ljpeg::BitReader bits(chunks);
        intervalStart = rec.source.tell();
        bits.reset(intervalStart);
        ljpeg::RawPlacer placer(out, rawWidth, reader->gry, reader->grx, &lut);
        return slices[0] ? decodeStreamCR2(placer, bits, task) : decodeStream(placer, bits, task);
    });
}

bool LosslessJpegDecoder::readHeader()
{
    StripSource source(rec.source);
    QByteArray dht;
    if (ljpeg::parseHeader(source, header, dht) == ljpeg::HeaderEnd::Fault)
        return false;
    if (header.restartInterval <= 0)
        header.restartInterval = ljpeg::kNoRestarts;
    if (!initDecoder(dht))
        return false;
    // Six table slots and six predictors.
    if (!ljpeg::frameDecodable(header, 6, rawWidth))
        return false;
    rec.line.frame = header;
    for (int i = 0; i < 6; ++i)
        rec.line.tables[i] = rec.tables[i].data();
    lineDecoder = ljpeg::chooseLineDecoder(header, true);
    return true;
}

bool LosslessJpegDecoder::initDecoder(QByteArray& dhtBytes)
{
    if (dhtBytes.isEmpty())
        return false;
    tableKey = dhtBytes;
    QVector<ljpeg::HuffTablePtr> built;
    if (s_mapHuffs.find(tableKey, built)) {
        for (int i = 0; i < 6; ++i)
            rec.tables[i] = built.at(i);
        return true;
    }

    built.resize(6);
    const auto* bytes = reinterpret_cast<const unsigned char*>(dhtBytes.constData());
    const int size = dhtBytes.size();
    int pos = 0;
    while (pos < size) {
        const int tableClass = bytes[pos++];
        if (tableClass > 3)
            break;
        auto table = QSharedPointer<ljpeg::HuffTable>::create();
        int consumed = 0;
        if (table->build(bytes + pos, size - pos, ljpeg::Unassigned::Empty, false, consumed)
            != ljpeg::HuffTable::Build::Ok) {
            qDebug() << "LosslessJpegDecoder::initDecoder: a Huffman table runs past its DHT segment";
            return false;
        }
        pos += consumed;
        built[tableClass] = table;
    }
    for (int k = 1; k < 6; ++k) {
        if (!built[k])
            built[k] = built[k - 1];
    }
    if (!built[0]) {
        qDebug() << "LosslessJpegDecoder::initDecoder: no table for the first sample of an MCU";
        return false;
    }
    for (int i = 0; i < 6; ++i)
        rec.tables[i] = built[i];

    s_mapHuffs.insert(tableKey, built, false);
    return true;
}

const quint16* LosslessJpegDecoder::decodeRow(int line, ljpeg::BitReader& bits)
{
    return ljpeg::decodeLine(rec.line, lineDecoder, bits, intervalStart, line, rowBuffer);
}

bool LosslessJpegDecoder::decodeStream(ljpeg::RawPlacer& placer, ljpeg::BitReader& bits, TmTask* task)
{
    const int lineSamples = header.width * header.samplesPerMcu;
    const quint64 rows = placer.rows();
    quint64 y = 0;
    int x = 0;
    // Lines past the end of the output have no place: decoding stops there.
    for (int r = 0; r < header.height && y < rows; ++r) {
        if ((r & 63) == 63 && taskCancelled(task))
            THROW_BERROR(QStringLiteral("decompressRawData cancelled"), BError::eCancelled);
        const quint16* line = decodeRow(r, bits);
        if (!line)
            return false;
        placer.putRaster(line, lineSamples, y, x);
    }
    return true;
}

bool LosslessJpegDecoder::decodeStreamCR2(ljpeg::RawPlacer& placer, ljpeg::BitReader& bits, TmTask* task)
{
    const int count = slices[0];
    const int fullWidth = slices[1];
    const int lastWidth = slices[2];
    const int lineSamples = header.width * header.samplesPerMcu;
    int slice = 0;
    int sliceStart = 0;
    int width = fullWidth;
    int x = 0;
    int y = 0;
    // Past the last slice, or in a slice without width, samples have no
    // place: decoding stops there.
    for (int r = 0; r < header.height && slice <= count; ++r) {
        if ((r & 63) == 63 && taskCancelled(task))
            THROW_BERROR(QStringLiteral("decompressRawData cancelled"), BError::eCancelled);
        const quint16* line = decodeRow(r, bits);
        if (!line)
            return false;
        for (int done = 0; done < lineSamples;) {
            const int run = std::min(lineSamples - done, sliceStart + width - x);
            if (slice > count || run <= 0) {
                slice = count + 1;
                break;
            }
            placer.put(line + done, run, quint64(y), x);
            done += run;
            x += run;
            if (x == sliceStart + width) {
                ++y;
                x = sliceStart;
                if (y == header.height) {
                    ++slice;
                    width = slice == count ? lastWidth : fullWidth;
                    sliceStart = fullWidth * slice;
                    x = sliceStart;
                    y = 0;
                }
            }
        }
    }
    return true;
}
