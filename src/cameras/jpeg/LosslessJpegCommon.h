// Machinery shared by the lossless JPEG decoders (LosslessJpegDecoder,
// CLosslessJpegDngDecoder): the marker parse of the stream header, Huffman
// decoding tables, a bounded bit reader over strip buffers, the line
// decoders for every predictor, and the placement of decoded lines into a
// 16-bit raw buffer through the white-balance tables.
//
// Speed matters here: every first view and every import of a lossless-JPEG
// RAW file runs through these loops. A difference costs one table lookup
// (code length and category together), one extraction of code and
// difference bits from a 64-bit window, and a refill that loads eight bytes
// at a time whenever no stuffed 0xFF byte is among them.
#pragma once

#include "core/base/BError.h"
#include "image/TBufferedPointer.h"

#include <QByteArray>
#include <QHash>
#include <QQueue>
#include <QSharedPointer>
#include <QString>
#include <QVector>
#include <QtEndian>

#include <cstring>
#include <mutex>
#include <new>
#include <vector>

class CWbLut;

namespace ljpeg {

// No DRI segment: no restart interval ever begins after line 0.
constexpr int kNoRestarts = 2147483647;
// The longest DHT payload or other segment a header may carry.
constexpr int kMaxSegment = 4096;

// Frame and scan parameters of one stream.
struct FrameHeader
{
    int precision = 0;                   // bits of a sample: frame P minus the point transform Al
    int height = 0;                      // lines of the frame
    int width = 0;                       // MCUs per line
    int samplesPerMcu = 0;               // Nf plus extraLuma
    int extraLuma = 0;                   // extra luma samples per MCU of a sub-sampled frame
    int predictor = 0;                   // prediction selection value
    int restartInterval = kNoRestarts;   // MCUs per restart interval
};

// The byte sources the header parse reads from.
class HeaderSource
{
public:
    virtual ~HeaderSource() = default;
    // A big-endian 16-bit value; false when it cannot be read.
    virtual bool readWord(quint16& value) = 0;
    // Exactly n bytes into dst; false (nothing consumed) when fewer remain.
    virtual bool read(unsigned char* dst, int n) = 0;
    // Bytes not yet read.
    virtual quint64 remaining() const = 0;
};

enum class HeaderEnd {
    Fault,    // no SOI, a bad marker or segment length, a truncated segment
    Sos,      // stopped after the scan header
    DataEnd,  // at most one byte left before any scan header
};

// Walks the markers from SOI through SOS (or the end of the data) and fills
// `header`. Only the payload of the last DHT segment is kept in `dht`.
HeaderEnd parseHeader(HeaderSource& source, FrameHeader& header, QByteArray& dht);

// Whether a parsed frame is one a decoder with `tableSlots` tables and
// predictors can decode into raw rows `rawWidth` samples wide: no more
// samples per MCU than slots, and, for a frame that holds samples, a
// precision of 1 to 16 bits (half of its range starts each line's
// prediction) and a raw width.
bool frameDecodable(const FrameHeader& frame, int tableSlots, int rawWidth);

// How codes that the table leaves unassigned decode. Streams from real
// encoders never contain them; the two decoders answer them differently.
enum class Unassigned {
    Empty,        // category 0, no bits consumed
    TreeDepth,    // category 0, consuming the bits down to where the code tree ends
};

// One Huffman decoding table for lossless (DC) differences, immutable once
// built and shared between decoders.
class HuffTable
{
public:
    static constexpr int kFastBits = 11;
    // Marks a fast entry whose code is longer than kFastBits, or whose symbol
    // is no difference category.
    static constexpr quint16 kSlow = 0xFFFF;

    enum class Build {
        Ok,
        Truncated,      // the counts or symbols run past the bytes
        Oversubscribed, // the counts claim more codes than their lengths hold
    };
    // Builds from the 16 code counts and the symbols after them, `available`
    // bytes from `definition`; `consumed` receives the bytes the table took.
    // Codes beyond what their lengths hold are never matched, or, with
    // `refuseOversubscribed`, refuse the table.
    Build build(const unsigned char* definition, int available, Unassigned unassigned, bool refuseOversubscribed,
                int& consumed);

    // A table that decodes every sample as difference 0 without bits.
    void buildEmpty(Unassigned unassigned);

    // Entry for the next bits of `window` (stream bits at its top): low byte
    // the bits one difference takes (code and difference bits), high byte
    // the category. Throws BError 1014 for a symbol above 16.
    quint16 slowEntry(quint64 window) const;

    quint16 fast[1 << kFastBits];
    int maxLength = 0;

private:
    quint16 entryFor(int length, int symbol) const;

    Unassigned m_unassigned = Unassigned::Empty;
    int m_count[17] = {};
    quint32 m_first[17] = {};      // first code of each length
    int m_firstSymbol[17] = {};    // index of that code's symbol
    std::vector<unsigned char> m_symbols;
    quint32 m_lastCode = 0;        // the last assigned code, for TreeDepth
    int m_lastLength = 0;
};

using HuffTablePtr = QSharedPointer<const HuffTable>;

// A process-wide cache of decoding tables keyed by the DHT payload bytes
// (a hash alone would let two different payloads share tables). Entries are
// shared read-only; a decoder keeps the tables it took even after they leave
// the cache. The cache is bounded: converters write optimised tables per
// image, and an import of thousands of such files must not keep all of them.
template <class Value> class TableCache
{
public:
    static constexpr int kCapacity = 256;

    bool find(const QByteArray& key, Value& value)
    {
        std::lock_guard<std::mutex> locker(m_lock);
        auto it = m_entries.constFind(key);
        if (it == m_entries.constEnd())
            return false;
        value = it.value();
        return true;
    }
    // Adds an entry; an entry already under the key stays unless `replace`.
    void insert(const QByteArray& key, const Value& value, bool replace)
    {
        std::lock_guard<std::mutex> locker(m_lock);
        if (m_entries.contains(key)) {
            if (replace)
                m_entries.insert(key, value);
            return;
        }
        if (m_order.size() >= kCapacity)
            m_entries.remove(m_order.dequeue());
        m_entries.insert(key, value);
        m_order.enqueue(key);
    }

private:
    std::mutex m_lock;
    QHash<QByteArray, Value> m_entries;
    QQueue<QByteArray> m_order; // oldest first
};

// The strips of an input buffer as contiguous chunks in array order.
struct ByteChunks
{
    struct Chunk
    {
        const unsigned char* data;
        quint64 offset;
        quint64 size;
    };
    explicit ByteChunks(const TBufferedPointer<unsigned char>& buffer);
    // Only the bytes before `end`: a stream that is one of several in the
    // buffer ends where its own bytes end.
    ByteChunks(const TBufferedPointer<unsigned char>& buffer, quint64 end);
    // The chunk holding `position`, -1 past the end.
    int find(quint64 position) const;

    std::vector<Chunk> chunks;
    quint64 total = 0;
};

// The bit reader's state. Line decoders copy it into a local for the length
// of a line, so that it lives in registers, and store it back at the end.
struct BitState
{
    quint64 window = 0; // unread stream bits at the top
    const unsigned char* p = nullptr;
    const unsigned char* end = nullptr;
    int bits = 0;    // how many bits of the window are unread
    int padBits = 0; // zero bits appended past the end of the data
    int chunk = 0;
};

// MSB-first bit reader over the entropy-coded bytes. Every 0xFF byte is
// data and takes the byte after it out of the stream, whatever it holds;
// markers inside a line are not recognised. Past the end of the data the
// window fills with zero bits, and consuming any of them throws BError 1014:
// a stream that ends early is refused, never decoded from stale bytes.
class BitReader
{
public:
    explicit BitReader(const ByteChunks& chunks) : m_chunks(chunks) {}

    // Empties the window and continues reading at `position`.
    void reset(quint64 position);
    // Array position of the next byte not yet taken into the window.
    quint64 position() const;

    // Throws BError 1014 when zero bits past the end have been consumed.
    void checkExhaustion() const { checkExhaustion(state); }
    static void checkExhaustion(const BitState& s);

    // Positions after the next restart marker (0xFF followed by 0xD0 to
    // 0xDF) at or after `from`, or at the end of the data.
    void skipToRestartMarker(quint64 from);

    // One difference decoded with `table` from the state `s` of this reader.
    Q_ALWAYS_INLINE int decode(BitState& s, const HuffTable& table) const
    {
        if (s.bits < 32)
            refill(s);
        quint16 entry = table.fast[s.window >> (64 - HuffTable::kFastBits)];
        if (Q_UNLIKELY(entry == HuffTable::kSlow))
            entry = table.slowEntry(s.window);
        const int taken = entry & 0xFF;
        const int category = entry >> 8;
        // The code and its difference bits, right-aligned; the shift pair
        // keeps a count of 0 defined.
        const quint32 bits = quint32((s.window >> 1) >> (63 - taken));
        s.window <<= taken;
        s.bits -= taken;
        // A leading 0 difference bit means a negative difference; computed
        // without a branch, as the sign of sensor noise is unpredictable.
        const Extend& e = s_extend[category];
        const int raw = int(bits & e.mask);
        return raw - (e.offset & ((raw - e.half) >> 31));
    }

    BitState state;

private:
    struct Extend
    {
        quint32 mask;
        int half;
        int offset;
    };
    static const Extend s_extend[17];

    // Fills the window to at least 32 unread bits.
    Q_ALWAYS_INLINE void refill(BitState& s) const
    {
        if (s.end - s.p >= 8) {
            quint64 word;
            std::memcpy(&word, s.p, 8);
            word = qFromBigEndian(word);
            // A zero byte in the complement is a 0xFF byte in the data.
            const quint64 inverted = ~word;
            if (((inverted - 0x0101010101010101ull) & word & 0x8080808080808080ull) == 0) {
                // Whole bytes move into the window; the part of the next
                // byte that also lands there is put back identically by the
                // next refill.
                s.window |= word >> s.bits;
                s.p += (63 - s.bits) >> 3;
                s.bits |= 56;
                return;
            }
        }
        // Taken and given back by value, so the caller's copy can stay in
        // registers.
        s = refillSlow(s);
    }
    BitState refillSlow(BitState s) const;
    void enterChunk(BitState& s, int index, quint64 within) const;
    void skipByte(BitState& s) const;

    const ByteChunks& m_chunks;
};

// State of the line decoder carried from line to line.
struct LineState
{
    FrameHeader frame;
    const HuffTable* tables[6] = {};
    int predictors[6] = {};
};

// Decodes one line into `current` (width x samplesPerMcu samples) from the
// reader, with `previous` the line above. False when a reconstructed value
// is out of range; `badValue` then holds it. `strict` also refuses values
// whose stored 16-bit form is out of range (negative values below 16 bits).
using LineDecoder = bool (*)(LineState& state, BitReader& reader, int line, quint16* current,
                             const quint16* previous, int& badValue);
LineDecoder chooseLineDecoder(const FrameHeader& frame, bool strict);

// Decodes line `line` of `state.frame` into one half of `rowBuffer` (two
// lines of samples; the other half holds the line above). At the start of a
// restart interval the predictors reset and, past line 0, the reader moves
// past the next restart marker, `intervalStart` following it. Null, with the
// value logged, when a reconstructed value is out of range.
const quint16* decodeLine(LineState& state, LineDecoder decoder, BitReader& reader, quint64& intervalStart, int line,
                          std::vector<quint16>& rowBuffer);

// The two tables a pair of samples of output row `y` goes through: by the
// row's parity against the CFA row phase and by the column phase's parity.
void cfaTables(int y, int gry, int grx, int& first, int& second);

// Writes decoded samples into a 16-bit raw buffer allocated with rows of
// `rawWidth` samples, through the white-balance tables when given (column
// parity chooses the table of a pair). Positions beyond the buffer are
// skipped.
class RawPlacer
{
public:
    RawPlacer(TBufferedPointer<unsigned short>& out, int rawWidth, int gry, int grx, const CWbLut* lut);

    // Writes n samples from `src` at (y, x) on; the run stays within row y.
    void put(const quint16* src, int n, quint64 y, int x);
    // Writes n samples from (y, x) on, wrapping to the start of the next
    // rows; y and x move past them.
    void putRaster(const quint16* src, int n, quint64& y, int& x);
    // Rows of the buffer, a partial last row included.
    quint64 rows() const { return (m_size + quint64(m_rawWidth) - 1) / quint64(m_rawWidth); }

private:
    quint16* locate(quint64 index, quint64& room);

    struct Strip
    {
        quint16* data;
        quint64 offset;
        quint64 size;
    };
    std::vector<Strip> m_strips;
    quint64 m_size = 0;
    int m_rawWidth;
    int m_gry;
    int m_grx;
    const CWbLut* m_lut;
    int m_lastIndex = 0;
};

// The debug-log text of an out-of-range reconstructed value.
QString corruptValueMessage(int value);

// Runs `decode` (returning bool); a BError or memory exhaustion releases
// `out` before it passes on.
template <typename Decode> bool releasingOnThrow(TBufferedPointer<unsigned short>& out, Decode decode)
{
    try {
        return decode();
    } catch (const BError&) {
        out.deref();
        throw;
    } catch (const std::bad_alloc&) {
        out.deref();
        throw;
    }
}

// Runs `decode` (returning bool), then frees `rowBuffer`. A BError or memory
// exhaustion also releases `out` before it passes on.
template <typename Decode>
bool releasingOnFailure(TBufferedPointer<unsigned short>& out, std::vector<quint16>& rowBuffer, Decode decode)
{
    try {
        const bool done = decode();
        rowBuffer = std::vector<quint16>();
        return done;
    } catch (const BError&) {
        out.deref();
        rowBuffer = std::vector<quint16>();
        throw;
    } catch (const std::bad_alloc&) {
        out.deref();
        rowBuffer = std::vector<quint16>();
        throw;
    }
}

} // namespace ljpeg
