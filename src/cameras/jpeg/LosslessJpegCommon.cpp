#include "cameras/jpeg/LosslessJpegCommon.h"

#include "cameras/base/CWbLut.h"
#include "core/base/BError.h"

#include <QDebug>
#include <QtEndian>

#include <algorithm>

namespace ljpeg {

// ---- Header ----

HeaderEnd parseHeader(HeaderSource& source, FrameHeader& header, QByteArray& dht)
{
    quint16 word = 0;
    if (!source.readWord(word) || word != 0xFFD8)
        return HeaderEnd::Fault;
    // Fields are read at fixed offsets; bytes past a short payload read as 0.
    constexpr int kSlack = 520;
    unsigned char segment[kMaxSegment + kSlack];
    for (;;) {
        if (source.remaining() <= 1)
            return HeaderEnd::DataEnd;
        quint16 marker = 0;
        quint16 length = 0;
        if (!source.readWord(marker) || !source.readWord(length) || marker < 0xFF01)
            return HeaderEnd::Fault;
        const quint16 payload = quint16(length - 2);
        if (payload > kMaxSegment || !source.read(segment, payload))
            return HeaderEnd::Fault;
        std::memset(segment + payload, 0, kSlack);
        switch (marker) {
        case 0xFFC3: {
            const int sampling = (segment[7] >> 4) * (segment[7] & 0x0F);
            header.extraLuma = (sampling - 1) & 3;
        }
            Q_FALLTHROUGH();
        case 0xFFC0:
            header.precision = segment[0];
            header.height = (segment[1] << 8) | segment[2];
            header.width = (segment[3] << 8) | segment[4];
            header.samplesPerMcu = segment[5] + header.extraLuma;
            break;
        case 0xFFC4:
            dht = QByteArray(reinterpret_cast<const char*>(segment), payload);
            break;
        case 0xFFDA: {
            const int components = segment[0];
            header.predictor = segment[1 + 2 * components];
            header.precision -= segment[3 + 2 * components] & 0x0F;
            return HeaderEnd::Sos;
        }
        case 0xFFDD:
            header.restartInterval = (segment[0] << 8) | segment[1];
            break;
        default:
            break;
        }
    }
}

bool frameDecodable(const FrameHeader& frame, int tableSlots, int rawWidth)
{
    if (frame.samplesPerMcu > tableSlots)
        return false;
    const bool holdsSamples = frame.height > 0 && frame.width * frame.samplesPerMcu > 0;
    return !holdsSamples || (frame.precision >= 1 && frame.precision <= 16 && rawWidth > 0);
}

// ---- Huffman tables ----

namespace {

// Bits that follow the code of a category: none for 0 and for 16 (-32768).
inline int differenceBits(int category)
{
    return category == 16 ? 0 : category;
}

} // namespace

quint16 HuffTable::entryFor(int length, int symbol) const
{
    if (symbol > 16)
        return kSlow;
    return quint16((length + differenceBits(symbol)) | (symbol << 8));
}

HuffTable::Build HuffTable::build(const unsigned char* definition, int available, Unassigned unassigned,
                                  bool refuseOversubscribed, int& consumed)
{
    m_unassigned = unassigned;
    if (available < 16)
        return Build::Truncated;
    int total = 0;
    maxLength = 0;
    for (int length = 1; length <= 16; ++length) {
        m_count[length] = definition[length - 1];
        total += m_count[length];
        if (m_count[length])
            maxLength = length;
    }
    if (available < 16 + total)
        return Build::Truncated;
    m_symbols.assign(definition + 16, definition + 16 + total);
    consumed = 16 + total;

    // Canonical codes: consecutive values within a length, the next length
    // continuing from the doubled successor. A code past its length's range
    // (an over-subscribed table) is never matched.
    quint64 code = 0;
    int symbol = 0;
    m_lastLength = 0;
    for (int length = 1; length <= 16; ++length) {
        m_first[length] = quint32(std::min<quint64>(code, 0xFFFFFFFFu));
        m_firstSymbol[length] = symbol;
        for (int k = 0; k < m_count[length]; ++k, ++code, ++symbol) {
            if (code < (quint64(1) << length)) {
                m_lastCode = quint32(code);
                m_lastLength = length;
            } else if (refuseOversubscribed) {
                return Build::Oversubscribed;
            }
        }
        code <<= 1;
    }

    // Unassigned codes first, then every code over them.
    constexpr int kSize = 1 << kFastBits;
    for (int index = 0; index < kSize; ++index) {
        quint16 entry = 0;
        if (unassigned == Unassigned::TreeDepth && m_lastLength > 0) {
            const int bits = std::min(kFastBits, m_lastLength);
            const quint32 a = quint32(index) >> (kFastBits - bits);
            const quint32 b = m_lastCode >> (m_lastLength - bits);
            const quint32 differ = a ^ b;
            if (differ)
                entry = quint16(bits - (31 - __builtin_clz(differ)));
        }
        fast[index] = entry;
    }
    code = 0;
    symbol = 0;
    for (int length = 1; length <= 16; ++length) {
        for (int k = 0; k < m_count[length]; ++k, ++code, ++symbol) {
            if (code >= (quint64(1) << length))
                continue;
            if (length <= kFastBits) {
                const int shift = kFastBits - length;
                const quint16 entry = entryFor(length, m_symbols[size_t(symbol)]);
                std::fill(fast + (code << shift), fast + ((code + 1) << shift), entry);
            } else {
                fast[code >> (length - kFastBits)] = kSlow;
            }
        }
        code <<= 1;
    }
    return Build::Ok;
}

void HuffTable::buildEmpty(Unassigned unassigned)
{
    m_unassigned = unassigned;
    maxLength = 0;
    m_lastLength = 0;
    std::fill(std::begin(m_count), std::end(m_count), 0);
    m_symbols.clear();
    std::fill(std::begin(fast), std::end(fast), quint16(0));
}

quint16 HuffTable::slowEntry(quint64 window) const
{
    for (int length = 1; length <= maxLength; ++length) {
        if (!m_count[length])
            continue;
        const quint64 code = window >> (64 - length);
        const quint64 offset = code - m_first[length];
        if (code >= m_first[length] && offset < quint64(m_count[length])) {
            const int symbol = m_symbols[size_t(m_firstSymbol[length] + int(offset))];
            if (symbol > 16)
                THROW_BERROR(QStringLiteral("Bad data in JPEG stream"), BError::eCorruptData);
            return entryFor(length, symbol);
        }
    }
    if (m_unassigned == Unassigned::Empty || m_lastLength == 0)
        return 0;
    const quint32 a = quint32(window >> (64 - m_lastLength));
    const quint32 differ = a ^ m_lastCode;
    return differ ? quint16(m_lastLength - (31 - __builtin_clz(differ))) : 0;
}

// ---- Input chunks and bit reader ----

ByteChunks::ByteChunks(const TBufferedPointer<unsigned char>& buffer)
    : ByteChunks(buffer, buffer.size())
{
}

ByteChunks::ByteChunks(const TBufferedPointer<unsigned char>& buffer, quint64 end)
{
    total = std::min<quint64>(end, buffer.size());
    for (const auto& entry : buffer.strips()) {
        const auto* strip = entry.second;
        if (strip->size > 0 && strip->offset < total)
            chunks.push_back({strip->data, strip->offset, std::min<quint64>(strip->size, total - strip->offset)});
    }
}

int ByteChunks::find(quint64 position) const
{
    if (position >= total)
        return -1;
    auto it = std::upper_bound(chunks.begin(), chunks.end(), position,
                               [](quint64 p, const Chunk& c) { return p < c.offset; });
    if (it == chunks.begin())
        return -1;
    --it;
    return position - it->offset < it->size ? int(it - chunks.begin()) : -1;
}

const BitReader::Extend BitReader::s_extend[17] = {
    {0, 0, 0},           {1, 1, 1},           {3, 2, 3},           {7, 4, 7},           {15, 8, 15},
    {31, 16, 31},        {63, 32, 63},        {127, 64, 127},      {255, 128, 255},     {511, 256, 511},
    {1023, 512, 1023},   {2047, 1024, 2047},  {4095, 2048, 4095},  {8191, 4096, 8191},  {16383, 8192, 16383},
    {32767, 16384, 32767}, {0, 1, 32768},
};

void BitReader::enterChunk(BitState& s, int index, quint64 within) const
{
    s.chunk = index;
    const ByteChunks::Chunk& chunk = m_chunks.chunks[size_t(index)];
    s.p = chunk.data + within;
    s.end = chunk.data + chunk.size;
}

void BitReader::reset(quint64 position)
{
    state = BitState();
    const int chunk = m_chunks.find(position);
    if (chunk < 0) {
        state.chunk = int(m_chunks.chunks.size());
        return;
    }
    enterChunk(state, chunk, position - m_chunks.chunks[size_t(chunk)].offset);
}

quint64 BitReader::position() const
{
    if (state.chunk >= int(m_chunks.chunks.size()))
        return m_chunks.total;
    const ByteChunks::Chunk& chunk = m_chunks.chunks[size_t(state.chunk)];
    return chunk.offset + quint64(state.p - chunk.data);
}

void BitReader::checkExhaustion(const BitState& s)
{
    if (s.bits < s.padBits)
        THROW_BERROR(QStringLiteral("Bad data in JPEG stream"), BError::eCorruptData);
}

void BitReader::skipByte(BitState& s) const
{
    for (;;) {
        if (s.p < s.end) {
            ++s.p;
            return;
        }
        if (s.chunk + 1 >= int(m_chunks.chunks.size()))
            return;
        enterChunk(s, s.chunk + 1, 0);
    }
}

BitState BitReader::refillSlow(BitState s) const
{
    while (s.bits <= 56) {
        if (s.p == s.end) {
            if (s.chunk + 1 < int(m_chunks.chunks.size())) {
                enterChunk(s, s.chunk + 1, 0);
                continue;
            }
            // The data has ended: zero bits from here, counted so that
            // consuming one of them is detected.
            checkExhaustion(s);
            s.padBits += 64 - s.bits;
            s.bits = 64;
            return s;
        }
        const unsigned char byte = *s.p++;
        if (byte == 0xFF)
            skipByte(s);
        s.window |= quint64(byte) << (56 - s.bits);
        s.bits += 8;
    }
    return s;
}

void BitReader::skipToRestartMarker(quint64 from)
{
    int chunk = m_chunks.find(from);
    quint64 within = chunk < 0 ? 0 : from - m_chunks.chunks[size_t(chunk)].offset;
    bool pendingFF = false;
    while (chunk >= 0 && chunk < int(m_chunks.chunks.size())) {
        const ByteChunks::Chunk& c = m_chunks.chunks[size_t(chunk)];
        const unsigned char* p = c.data + within;
        const unsigned char* end = c.data + c.size;
        if (pendingFF && p < end) {
            if ((*p & 0xF0) == 0xD0) {
                reset(c.offset + quint64(p - c.data) + 1);
                return;
            }
            pendingFF = false;
        }
        while (p < end) {
            const auto* ff = static_cast<const unsigned char*>(std::memchr(p, 0xFF, size_t(end - p)));
            if (!ff)
                break;
            if (ff + 1 == end) {
                pendingFF = true;
                break;
            }
            if ((ff[1] & 0xF0) == 0xD0) {
                reset(c.offset + quint64(ff - c.data) + 2);
                return;
            }
            p = ff + 1;
        }
        ++chunk;
        within = 0;
    }
    reset(m_chunks.total);
}

// ---- Line decoders ----

namespace {

// Sums as the 32-bit two's complement values they wrap to: corrupt data may
// drive predictions far out of range, and must not overflow.
inline int wrapAdd(int a, int b)
{
    return int(quint32(a) + quint32(b));
}

// A reconstructed value within 0 .. 2^P - 1 passes. Lax: a negative value
// is stored modulo 2^16. Strict: so is it, but the stored value must also
// be in range.
template <bool Strict> inline bool valueOk(int value, int limit)
{
    if (Q_LIKELY(unsigned(value) < unsigned(limit)))
        return true;
    if (value >= limit)
        return false;
    return !Strict || int(quint16(value)) < limit;
}

template <int Predictor> inline int select(int a, int b, int c)
{
    switch (Predictor) {
    case 1:
        return a;
    case 2:
        return b;
    case 3:
        return c;
    case 4:
        return int(qint64(a) + b - c);
    case 5:
        return int(qint64(a) + ((b - c) >> 1));
    case 6:
        return int(b + ((qint64(a) - c) >> 1));
    case 7:
        return int((qint64(a) + b) >> 1);
    default:
        return 0;
    }
}

template <int Predictor, bool Strict>
bool decodeGeneral(LineState& state, BitReader& reader, int line, quint16* current, const quint16* previous,
                   int& badValue)
{
    const FrameHeader& frame = state.frame;
    const int samples = frame.samplesPerMcu;
    const int extra = frame.extraLuma;
    const int limit = 1 << frame.precision;
    BitState bits = reader.state;
    int luma = 0;
    for (int m = 0; m < frame.width; ++m) {
        quint16* out = current + m * samples;
        for (int i = 0; i < samples; ++i) {
            const int difference = reader.decode(bits, *state.tables[i]);
            int prediction;
            if (extra > 0 && i <= extra && (m > 0 || i > 0)) {
                prediction = luma;
            } else if (m > 0) {
                prediction = out[i - samples];
            } else {
                prediction = state.predictors[i];
                state.predictors[i] = wrapAdd(prediction, difference);
            }
            if (line > 0 && m > 0)
                prediction = select<Predictor>(prediction, previous[m * samples + i], previous[(m - 1) * samples + i]);
            const int value = wrapAdd(prediction, difference);
            if (!valueOk<Strict>(value, limit)) {
                reader.state = bits;
                badValue = value;
                return false;
            }
            out[i] = quint16(value);
            if (i <= extra)
                luma = value;
        }
    }
    reader.state = bits;
    return true;
}

// Predictor 1 without extra luma samples: the prediction is the left
// neighbour on every line, kept in registers with the tables and the bit
// reader's state.
template <int Samples, bool Strict>
bool decodeLeft(LineState& state, BitReader& reader, int, quint16* current, const quint16*, int& badValue)
{
    const int width = state.frame.width;
    const int limit = 1 << state.frame.precision;
    if (width <= 0)
        return true;
    BitState bits = reader.state;
    const HuffTable* tables[Samples];
    int left[Samples];
    for (int i = 0; i < Samples; ++i) {
        tables[i] = state.tables[i];
        const int value = wrapAdd(state.predictors[i], reader.decode(bits, *tables[i]));
        state.predictors[i] = value;
        if (!valueOk<Strict>(value, limit)) {
            reader.state = bits;
            badValue = value;
            return false;
        }
        current[i] = quint16(value);
        left[i] = current[i];
    }
    quint16* out = current + Samples;
    for (int m = 1; m < width; ++m, out += Samples) {
#pragma GCC unroll 4
        for (int i = 0; i < Samples; ++i) {
            const int value = left[i] + reader.decode(bits, *tables[i]);
            if (Q_UNLIKELY(!valueOk<Strict>(value, limit))) {
                reader.state = bits;
                badValue = value;
                return false;
            }
            out[i] = quint16(value);
            left[i] = out[i];
        }
    }
    reader.state = bits;
    return true;
}

template <bool Strict> LineDecoder chooseFor(const FrameHeader& frame)
{
    if (frame.predictor == 1 && frame.extraLuma == 0) {
        switch (frame.samplesPerMcu) {
        case 1:
            return decodeLeft<1, Strict>;
        case 2:
            return decodeLeft<2, Strict>;
        case 3:
            return decodeLeft<3, Strict>;
        case 4:
            return decodeLeft<4, Strict>;
        default:
            break;
        }
    }
    switch (frame.predictor) {
    case 1:
        return decodeGeneral<1, Strict>;
    case 2:
        return decodeGeneral<2, Strict>;
    case 3:
        return decodeGeneral<3, Strict>;
    case 4:
        return decodeGeneral<4, Strict>;
    case 5:
        return decodeGeneral<5, Strict>;
    case 6:
        return decodeGeneral<6, Strict>;
    case 7:
        return decodeGeneral<7, Strict>;
    default:
        return decodeGeneral<0, Strict>;
    }
}

} // namespace

LineDecoder chooseLineDecoder(const FrameHeader& frame, bool strict)
{
    return strict ? chooseFor<true>(frame) : chooseFor<false>(frame);
}

// ---- Placement ----

void cfaTables(int y, int gry, int grx, int& first, int& second)
{
    const bool columnOdd = (grx & 1) != 0;
    if ((y & 1) == gry) {
        first = columnOdd ? 0 : 1;
        second = columnOdd ? 1 : 0;
    } else {
        first = columnOdd ? 2 : 3;
        second = columnOdd ? 3 : 2;
    }
}

RawPlacer::RawPlacer(TBufferedPointer<unsigned short>& out, int rawWidth, int gry, int grx, const CWbLut* lut)
    : m_rawWidth(rawWidth), m_gry(gry), m_grx(grx), m_lut(lut)
{
    m_size = out.size();
    for (const auto& entry : out.strips()) {
        auto* strip = entry.second;
        if (strip->size > 0 && strip->offset < m_size)
            m_strips.push_back({strip->data, strip->offset, std::min<quint64>(strip->size, m_size - strip->offset)});
    }
}

quint16* RawPlacer::locate(quint64 index, quint64& room)
{
    if (index >= m_size || m_strips.empty())
        return nullptr;
    const Strip* strip = &m_strips[size_t(m_lastIndex)];
    if (index < strip->offset || index - strip->offset >= strip->size) {
        auto it = std::upper_bound(m_strips.begin(), m_strips.end(), index,
                                   [](quint64 p, const Strip& s) { return p < s.offset; });
        if (it == m_strips.begin())
            return nullptr;
        --it;
        if (index - it->offset >= it->size)
            return nullptr;
        m_lastIndex = int(it - m_strips.begin());
        strip = &*it;
    }
    room = strip->size - (index - strip->offset);
    return strip->data + (index - strip->offset);
}

void RawPlacer::put(const quint16* src, int n, quint64 y, int x)
{
    if (x < 0 || x >= m_rawWidth)
        return;
    n = std::min(n, m_rawWidth - x);
    const quint16* tables[2] = {nullptr, nullptr};
    unsigned limit = 0;
    if (m_lut) {
        int first = 0;
        int second = 0;
        cfaTables(int(y & 1), m_gry, m_grx, first, second);
        tables[0] = m_lut->channel(first);
        tables[1] = m_lut->channel(second);
        limit = unsigned(m_lut->size - 1);
    }
    quint64 index = y * quint64(m_rawWidth) + quint64(x);
    while (n > 0) {
        quint64 room = 0;
        quint16* dst = locate(index, room);
        if (!dst)
            return;
        const int k = int(std::min<quint64>(quint64(n), room));
        if (!m_lut) {
            std::memcpy(dst, src, size_t(k) * sizeof(quint16));
        } else {
            int j = 0;
            if (x & 1) {
                dst[0] = tables[1][std::min<unsigned>(src[0], limit)];
                j = 1;
            }
            const quint16* even = tables[0];
            const quint16* odd = tables[1];
            for (; j + 1 < k; j += 2) {
                dst[j] = even[std::min<unsigned>(src[j], limit)];
                dst[j + 1] = odd[std::min<unsigned>(src[j + 1], limit)];
            }
            if (j < k)
                dst[j] = tables[(x + j) & 1][std::min<unsigned>(src[j], limit)];
        }
        src += k;
        n -= k;
        x += k;
        index += quint64(k);
    }
}

void RawPlacer::putRaster(const quint16* src, int n, quint64& y, int& x)
{
    for (int done = 0; done < n;) {
        const int run = std::min(n - done, m_rawWidth - x);
        put(src + done, run, y, x);
        done += run;
        x += run;
        if (x == m_rawWidth) {
            x = 0;
            ++y;
        }
    }
}

const quint16* decodeLine(LineState& state, LineDecoder decoder, BitReader& reader, quint64& intervalStart, int line,
                          std::vector<quint16>& rowBuffer)
{
    const FrameHeader& frame = state.frame;
    const int lineSamples = frame.width * frame.samplesPerMcu;
    if (quint64(line) * quint64(frame.width) % quint64(frame.restartInterval) == 0) {
        std::fill(std::begin(state.predictors), std::end(state.predictors), 1 << (frame.precision - 1));
        if (line > 0) {
            reader.skipToRestartMarker(intervalStart);
            intervalStart = reader.position();
        }
    }
    quint16* current = rowBuffer.data() + (line & 1) * lineSamples;
    const quint16* previous = rowBuffer.data() + ((line + 1) & 1) * lineSamples;
    int badValue = 0;
    const bool ok = decoder(state, reader, line, current, previous, badValue);
    reader.checkExhaustion();
    if (!ok) {
        qDebug().noquote() << corruptValueMessage(badValue);
        return nullptr;
    }
    return current;
}

QString corruptValueMessage(int value)
{
    return QStringLiteral("CLosslessJpegDngDecoder::decodeRow: Corrupt data in JPEG stream - %1").arg(value);
}

} // namespace ljpeg
