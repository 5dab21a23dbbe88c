#include "cameras/readers/RawLayouts.h"

#include "cameras/base/CWbLut.h"
#include "cameras/base/CameraReader.h"
#include "cameras/jpeg/LosslessJpegCommon.h"
#include "core/base/BError.h"
#include "tasks/threads/TmTask.h"

#include <algorithm>
#include <new>
#include <vector>

namespace {

enum class Layout { Packed12High, Packed12Low, Big16, Little16, Eight };

// Bytes that hold one row of `width` samples.
quint64 rowBytes(Layout layout, int width)
{
    switch (layout) {
    case Layout::Packed12High:
    case Layout::Packed12Low:
        return (quint64(width) * 3 + 1) / 2;
    case Layout::Big16:
    case Layout::Little16:
        return quint64(width) * 2;
    case Layout::Eight:
        return quint64(width);
    }
    return 0;
}

// The smallest bit count from 8 up whose range reaches the white level.
int bitsForWhite(int white)
{
    int bits = 8;
    while (bits < 17 && (qint64(1) << bits) < qint64(white))
        ++bits;
    return bits;
}

// The two samples of the pair starting at `p`.
template <Layout L> inline void pairAt(const unsigned char* p, unsigned& a, unsigned& b)
{
    switch (L) {
    case Layout::Packed12High:
        a = (unsigned(p[0]) << 4) | (p[1] >> 4);
        b = (unsigned(p[1] & 0x0F) << 8) | p[2];
        break;
    case Layout::Packed12Low:
        a = (unsigned(p[1] & 0x0F) << 8) | p[0];
        b = (unsigned(p[2]) << 4) | (p[1] >> 4);
        break;
    case Layout::Big16:
        a = (unsigned(p[0]) << 8) | p[1];
        b = (unsigned(p[2]) << 8) | p[3];
        break;
    case Layout::Little16:
        a = (unsigned(p[1]) << 8) | p[0];
        b = (unsigned(p[3]) << 8) | p[2];
        break;
    case Layout::Eight:
        a = p[0];
        b = p[1];
        break;
    }
}

template <Layout L> constexpr int pairBytes()
{
    return L == Layout::Eight ? 2 : (L == Layout::Big16 || L == Layout::Little16) ? 4 : 3;
}

struct RowTables
{
    const quint16* even;
    const quint16* odd;
    unsigned clamp;         // samples above it take it (16-bit and 8-bit)
    const quint16* curve;   // linearisation, or null
    unsigned last;          // the tables' last index
};

template <Layout L, bool Curve> inline unsigned fix(unsigned v, const RowTables& t)
{
    if (L == Layout::Packed12High || L == Layout::Packed12Low)
        return v;
    v = std::min(v, t.clamp);
    return Curve ? std::min<unsigned>(t.curve[v], t.last) : v;
}

template <Layout L, bool Curve> void decodeRow(const unsigned char* p, quint16* out, int width, const RowTables& t)
{
    int x = 0;
    for (; x + 1 < width; x += 2, p += pairBytes<L>()) {
        unsigned a;
        unsigned b;
        pairAt<L>(p, a, b);
        out[x] = t.even[fix<L, Curve>(a, t)];
        out[x + 1] = t.odd[fix<L, Curve>(b, t)];
    }
    if (x < width) {
        // An odd width: the last sample alone, from the first bytes of a pair.
        unsigned char last[4] = {0, 0, 0, 0};
        std::copy(p, p + (L == Layout::Eight ? 1 : 2), last);
        unsigned a;
        unsigned b;
        pairAt<L>(last, a, b);
        out[x] = t.even[fix<L, Curve>(a, t)];
    }
}

using RowDecoder = void (*)(const unsigned char*, quint16*, int, const RowTables&);

template <Layout L> RowDecoder rowDecoder(bool curve)
{
    return curve ? decodeRow<L, true> : decodeRow<L, false>;
}

RowDecoder chooseRowDecoder(Layout layout, bool curve)
{
    switch (layout) {
    case Layout::Packed12High:
        return rowDecoder<Layout::Packed12High>(curve);
    case Layout::Packed12Low:
        return rowDecoder<Layout::Packed12Low>(curve);
    case Layout::Big16:
        return rowDecoder<Layout::Big16>(curve);
    case Layout::Little16:
        return rowDecoder<Layout::Little16>(curve);
    case Layout::Eight:
        break;
    }
    return rowDecoder<Layout::Eight>(curve);
}

bool decodeRows(const CameraReader& reader, TBufferedPointer<unsigned short>& out,
                const TBufferedPointer<unsigned char>& in, TmTask* task, Layout layout,
                const QVector<unsigned short>* curve)
{
    const int width = reader.rawWidth;
    const int height = reader.rawHeight;
    if (!task || in.size() == 0 || width <= 0 || height <= 0)
        return false;
    TBufferedPointer<unsigned char> view(in);
    const bool packed = layout == Layout::Packed12High || layout == Layout::Packed12Low;
    const bool withCurve = !packed && curve && !curve->isEmpty();

    CWbLut lut;
    if (!lut.init(packed ? 12 : bitsForWhite(reader.whiteLevel), reader.blackLevel, reader.whiteLevel,
                  reader.multipliers))
        return false;
    try {
        // Fresh strips, even when the caller's handle shares its old ones.
        out.deref();
        out.allocate(quint64(width) * quint64(height), width);
        const quint64 needed = rowBytes(layout, width);
        const quint64 stride = view.align() > 0 ? quint64(view.align()) : needed;
        const ljpeg::ByteChunks chunks(view);
        RowTables tables;
        tables.clamp = withCurve ? unsigned(curve->size() - 1) : unsigned(std::max(reader.whiteLevel, 0));
        tables.curve = withCurve ? curve->constData() : nullptr;
        tables.last = unsigned(lut.size - 1);
        const RowDecoder decode = chooseRowDecoder(layout, withCurve);
        std::vector<unsigned char> scratch;
        for (int r = 0; r < height; ++r) {
            if ((r & 255) == 255 && task->priority() < 0)
                THROW_BERROR(QStringLiteral("decompressRawData cancelled"), BError::eCancelled);
            const quint64 start = quint64(r) * stride;
            if (start + needed > view.size())
                THROW_BERROR(QStringLiteral("Raw data ends before row %1.").arg(r), BError::eCorruptData);
            // A row lies in one strip, unless its creator gave no row length.
            const int chunk = chunks.find(start);
            const ljpeg::ByteChunks::Chunk& c = chunks.chunks[size_t(chunk)];
            const unsigned char* bytes = c.data + (start - c.offset);
            if (start - c.offset + needed > c.size) {
                scratch.resize(size_t(needed));
                view.increment(qint64(start) - qint64(view.tell()));
                view.copyTo(scratch.data(), needed);
                bytes = scratch.data();
            }
            const quint64 index = quint64(r) * quint64(width);
            const auto* strip = out.strips().at(index - index % out.stripSize());
            int first = 0;
            int second = 0;
            ljpeg::cfaTables(r, reader.gry, reader.grx, first, second);
            tables.even = lut.channel(first);
            tables.odd = lut.channel(second);
            decode(bytes, strip->data + (index - strip->offset), width, tables);
        }
        return true;
    } catch (const BError&) {
        out.deref();
        throw;
    } catch (const std::bad_alloc&) {
        out.deref();
        throw;
    }
}

} // namespace

namespace RawLayouts {

bool decodePacked12(const CameraReader& reader, TBufferedPointer<unsigned short>& out,
                    const TBufferedPointer<unsigned char>& in, TmTask* task, bool highBitsFirst)
{
    return decodeRows(reader, out, in, task, highBitsFirst ? Layout::Packed12High : Layout::Packed12Low, nullptr);
}

bool decodeUncompressed16(const CameraReader& reader, TBufferedPointer<unsigned short>& out,
                          const TBufferedPointer<unsigned char>& in, TmTask* task, bool bigEndian,
                          const QVector<unsigned short>* curve)
{
    return decodeRows(reader, out, in, task, bigEndian ? Layout::Big16 : Layout::Little16, curve);
}

bool decodeUncompressed8(const CameraReader& reader, TBufferedPointer<unsigned short>& out,
                         const TBufferedPointer<unsigned char>& in, TmTask* task,
                         const QVector<unsigned short>* curve)
{
    return decodeRows(reader, out, in, task, Layout::Eight, curve);
}

} // namespace RawLayouts
