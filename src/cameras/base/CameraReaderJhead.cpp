#include "cameras/base/CameraReaderJhead.h"

#include "core/base/BError.h"

#include <algorithm>
#include <cstring>

namespace {

// Reads one byte; false at the end of the data.
bool nextByte(TBufferedPointer<unsigned char>& in, unsigned char& byte)
{
    if (in.tell() >= in.size())
        return false;
    in.read(&byte, 1);
    return true;
}

// Reads exactly n bytes; false when fewer remain.
bool readBytes(TBufferedPointer<unsigned char>& in, unsigned char* dst, quint64 n)
{
    if (in.size() - in.tell() < n)
        return false;
    in.read(dst, n);
    return true;
}

} // namespace

CameraReaderJhead::~CameraReaderJhead() = default;

void CameraReaderJhead::clear()
{
    precision = height = width = samplesPerMcu = extraLuma = predictor = 0;
    restartInterval = 2147483647;
    std::fill(std::begin(predictors), std::end(predictors), 0);
    std::fill(std::begin(tables), std::end(tables), nullptr);
    for (auto& table : ownedTables)
        table.reset();
    rowBuffer.clear();
    bitBuffer = 0;
    bitCount = 0;
    markerHit = 0;
}

unsigned short* CameraReaderJhead::make_decoder_ref(const unsigned char** cursor, const unsigned char* end) const
{
    const unsigned char* counts = *cursor;
    if (end - counts < 16)
        return nullptr;
    int longest = 0;
    int symbols = 0;
    for (int length = 1; length <= 16; ++length) {
        symbols += counts[length - 1];
        if (counts[length - 1])
            longest = length;
    }
    if (end - counts < 16 + symbols)
        return nullptr;
    const int entries = 1 << longest;
    auto* table = new unsigned short[size_t(entries) + 1]();
    table[0] = (unsigned short)longest;
    const unsigned char* symbol = counts + 16;
    int next = 1;
    for (int length = 1; length <= longest; ++length) {
        for (int k = 0; k < counts[length - 1]; ++k, ++symbol) {
            for (int n = 0; n < (1 << (longest - length)) && next <= entries; ++n)
                table[next++] = (unsigned short)((length << 8) | *symbol);
        }
    }
    *cursor = symbol;
    return table;
}

bool CameraReaderJhead::init(TBufferedPointer<unsigned char>& in)
{
    clear();
    unsigned char head[4];
    if (!readBytes(in, head, 2) || head[1] != 0xD8)
        return false;
    // A length field reaches 65535; fields are read at fixed offsets, and
    // bytes past a short payload read as 0.
    std::vector<unsigned char> segment(65536 + 520);
    for (;;) {
        if (!readBytes(in, head, 4))
            return false;
        const int marker = (head[0] << 8) | head[1];
        const int length = (head[2] << 8) | head[3];
        if (marker < 0xFF01 || length < 2)
            return false;
        const int payload = length - 2;
        if (!readBytes(in, segment.data(), quint64(payload)))
            return false;
        std::memset(segment.data() + payload, 0, 520);
        const unsigned char* data = segment.data();
        bool scan = false;
        switch (marker) {
        case 0xFFC3:
            extraLuma = ((data[7] >> 4) * (data[7] & 0x0F) - 1) & 3;
            Q_FALLTHROUGH();
        case 0xFFC0:
            precision = data[0];
            height = (data[1] << 8) | data[2];
            width = (data[3] << 8) | data[4];
            samplesPerMcu = data[5] + extraLuma;
            // Some cameras write a one-component frame header one byte short
            // of what follows it.
            if (payload == 9) {
                unsigned char skipped;
                nextByte(in, skipped);
            }
            break;
        case 0xFFC4: {
            const unsigned char* cursor = data;
            const unsigned char* end = data + payload;
            while (cursor < end) {
                const int tableClass = *cursor++;
                if (tableClass > 3)
                    break;
                unsigned short* table = make_decoder_ref(&cursor, end);
                if (!table)
                    return false;
                ownedTables[tableClass].reset(table);
                tables[tableClass] = table;
            }
            break;
        }
        case 0xFFDA: {
            const int components = data[0];
            predictor = data[1 + 2 * components];
            precision -= data[3 + 2 * components] & 0x0F;
            scan = true;
            break;
        }
        case 0xFFDD:
            restartInterval = (data[0] << 8) | data[1];
            break;
        default:
            break;
        }
        if (scan)
            break;
    }
    if (restartInterval <= 0)
        restartInterval = 2147483647;
    for (int k = 1; k < 6; ++k) {
        if (!tables[k])
            tables[k] = tables[k - 1];
    }
    if (extraLuma != 0) {
        // Luma samples all use table 0, both chroma samples table 1.
        for (int k = 2; k < 6; ++k)
            tables[k] = tables[1];
        for (int k = 1; k <= extraLuma; ++k)
            tables[k] = tables[0];
    }
    if (!tables[0] || samplesPerMcu > 6 || samplesPerMcu < 0 || width < 0 || precision < 1 || precision > 16)
        return false;
    rowBuffer.assign(size_t(2 * width * samplesPerMcu), 0);
    return true;
}

unsigned CameraReaderJhead::getbithuff(int bitsWanted, const unsigned short* table, TBufferedPointer<unsigned char>& in)
{
    if (bitsWanted == 0)
        return 0;
    if (bitsWanted < 0) {
        bitBuffer = 0;
        bitCount = 0;
        markerHit = 0;
        return 0;
    }
    if (bitCount < 0)
        return 0;
    unsigned char byte = 0;
    while (!markerHit && bitCount < bitsWanted && nextByte(in, byte)) {
        if (byte == 0xFF) {
            unsigned char following = 0xFF;
            nextByte(in, following);
            if (following != 0) {
                // A marker, or the data ending after 0xFF.
                markerHit = 1;
                break;
            }
        }
        bitBuffer = (bitBuffer << 8) | byte;
        bitCount += 8;
    }
    // The next bits, missing ones read as 0.
    const quint64 mask = (quint64(1) << bitsWanted) - 1;
    const quint64 buffer = quint64(bitBuffer) & ((quint64(1) << std::max(bitCount, 0)) - 1);
    const unsigned value = unsigned(bitCount >= bitsWanted ? (buffer >> (bitCount - bitsWanted)) & mask
                                                           : (buffer << (bitsWanted - bitCount)) & mask);
    unsigned result = value;
    if (table) {
        const unsigned short entry = table[value];
        bitCount -= entry >> 8;
        result = entry & 0xFF;
    } else {
        bitCount -= bitsWanted;
    }
    if (bitCount < 0)
        THROW_BERROR(QStringLiteral("CameraReader::jhead::getbithuff: Error, corrupt data in lossless jpeg stream."),
                     BError::eCorruptData);
    return result;
}

const unsigned short* CameraReaderJhead::decodeRow(int line, TBufferedPointer<unsigned char>& in)
{
    const int lineSamples = width * samplesPerMcu;
    if (quint64(line) * quint64(width) % quint64(restartInterval) == 0) {
        std::fill(std::begin(predictors), std::end(predictors), 1 << (precision - 1));
        if (line > 0) {
            --in;
            --in;
            unsigned value = 0;
            unsigned char byte = 0;
            while ((value & 0xFFF0) != 0xFFD0 && nextByte(in, byte))
                value = ((value << 8) | byte) & 0xFFFF;
        }
        getbithuff(-1, nullptr, in);
    }
    unsigned short* current = rowBuffer.data() + (line & 1) * lineSamples;
    const unsigned short* previous = rowBuffer.data() + ((line + 1) & 1) * lineSamples;
    int luma = 0;
    for (int m = 0; m < width; ++m) {
        for (int i = 0; i < samplesPerMcu; ++i) {
            const unsigned short* table = tables[i];
            const int category = int(getbithuff(table[0], table + 1, in));
            if (category > 16)
                THROW_BERROR(QStringLiteral("CameraReader::jhead::getbithuff: Error, corrupt data in lossless jpeg stream."),
                             BError::eCorruptData);
            int difference = 0;
            if (category == 16) {
                difference = -32768;
            } else if (category > 0) {
                const int bits = int(getbithuff(category, nullptr, in));
                difference = (bits & (1 << (category - 1))) ? bits : bits - ((1 << category) - 1);
            }
            const int k = m * samplesPerMcu + i;
            qint64 prediction;
            bool select = true;
            if (extraLuma > 0 && i <= extraLuma && (m > 0 || i > 0)) {
                prediction = luma;
            } else if (m > 0) {
                prediction = current[k - samplesPerMcu];
            } else {
                prediction = predictors[i];
                predictors[i] = int(quint32(predictors[i]) + quint32(difference));
                select = false;
            }
            if (select && line > 0 && m > 0) {
                const qint64 b = previous[k];
                const qint64 c = previous[k - samplesPerMcu];
                switch (predictor) {
                case 1: break;
                case 2: prediction = b; break;
                case 3: prediction = c; break;
                case 4: prediction = prediction + b - c; break;
                case 5: prediction = prediction + ((b - c) >> 1); break;
                case 6: prediction = b + ((prediction - c) >> 1); break;
                case 7: prediction = (prediction + b) >> 1; break;
                default: prediction = 0; break;
                }
            }
            const unsigned short value = (unsigned short)(prediction + difference);
            if (value >> precision)
                THROW_BERROR(QStringLiteral("CameraReader::jhead::decodeRow: Error, corrupt data in lossless jpeg stream."),
                             BError::eCorruptData);
            current[k] = value;
            if (i <= extraLuma)
                luma = value;
        }
    }
    return current;
}
