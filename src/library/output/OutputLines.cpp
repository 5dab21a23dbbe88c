#include "library/output/OutputLines.h"

#include "core/base/SimdLevel.h"
#include "library/output/YccConversion.h"

#include <algorithm>
#include <cstring>

#include <emmintrin.h>
#include <tmmintrin.h>
#include <xmmintrin.h>

namespace outputlines {

namespace {

// Copies n pixels starting at `p` (channel 0), `step` bytes apart, into the
// scanline: 3 samples each, from 3 planes `plane` bytes apart or, for one
// channel, the same sample three times. The common walk along a row
// (consecutive samples) has a loop of its own the compiler can vectorise.
template <typename In, bool Out16>
inline quint16 convert(In sample)
{
    if (Out16)
        return sizeof(In) == 2 ? quint16(sample) : quint16(sample << 8);
    return sizeof(In) == 2 ? quint16(sample >> 8) : quint16(sample);
}

template <typename In, bool Out16, bool Consecutive>
void emitRun(const In* __restrict c0, const In* __restrict c1, const In* __restrict c2, qint64 stride, int n,
             quint8*& out)
{
    if (Out16) {
        auto* __restrict o = reinterpret_cast<quint16*>(out);
        for (int i = 0; i < n; ++i) {
            const qint64 at = Consecutive ? i : i * stride;
            o[3 * i] = convert<In, true>(c0[at]);
            o[3 * i + 1] = convert<In, true>(c1[at]);
            o[3 * i + 2] = convert<In, true>(c2[at]);
        }
        out += qint64(n) * 6;
    } else {
        quint8* __restrict o = out;
        for (int i = 0; i < n; ++i) {
            const qint64 at = Consecutive ? i : i * stride;
            o[3 * i] = quint8(convert<In, false>(c0[at]));
            o[3 * i + 1] = quint8(convert<In, false>(c1[at]));
            o[3 * i + 2] = quint8(convert<In, false>(c2[at]));
        }
        out += qint64(n) * 3;
    }
}

// Byte shuffles that interleave three registers of sixteen R, G and B
// bytes into three registers of RGB: for output register v and channel k,
// byte j takes pixel (16v + j) / 3 when (16v + j) % 3 is k, else nothing.
struct InterleaveMasks {
    InterleaveMasks()
    {
        for (int v = 0; v < 3; ++v)
            for (int k = 0; k < 3; ++k)
                for (int j = 0; j < 16; ++j) {
                    const int p = 16 * v + j;
                    masks[v][k][j] = p % 3 == k ? qint8(p / 3) : qint8(-128);
                }
    }
    alignas(16) qint8 masks[3][3][16];
};

// The high bytes of sixteen pixels at a time with SSSE3 shuffles, where
// the processor has them; the pixels done.
__attribute__((target("ssse3"))) int emitHighBytesSsse3(const quint16* c0, const quint16* c1, const quint16* c2,
                                                          int n, quint8* out)
{
    static const InterleaveMasks table;
    auto high = [](const quint16* p) {
        return _mm_packus_epi16(_mm_srli_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), 8),
                                _mm_srli_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8)), 8));
    };
    auto mask = [&](int v, int k) { return _mm_load_si128(reinterpret_cast<const __m128i*>(table.masks[v][k])); };
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i r = high(c0 + i);
        const __m128i g = high(c1 + i);
        const __m128i b = high(c2 + i);
        for (int v = 0; v < 3; ++v) {
            const __m128i rg = _mm_or_si128(_mm_shuffle_epi8(r, mask(v, 0)), _mm_shuffle_epi8(g, mask(v, 1)));
            const __m128i rgb = _mm_or_si128(rg, _mm_shuffle_epi8(b, mask(v, 2)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * i + 16 * v), rgb);
        }
    }
    return i;
}

// The common case of 8-bit output along a row of 16-bit planes, eight
// pixels at a time after what the wider path did: the high bytes of R, G, B
// are packed into one 32-bit word per pixel and stored 3 bytes apart, each
// store's fourth byte being overwritten by the next pixel (the scanline
// keeps kScanlineSlack bytes after its last pixel for the final one).
void emitHighBytes(const quint16* c0, const quint16* c1, const quint16* c2, int n, quint8*& out)
{
    const bool ssse3 = simd::has(simd::Level::Ssse3);
    int i = ssse3 ? emitHighBytesSsse3(c0, c1, c2, n, out) : 0;
    for (; i + 8 <= n; i += 8) {
        const __m128i r = _mm_srli_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c0 + i)), 8);
        const __m128i g = _mm_srli_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c1 + i)), 8);
        const __m128i b = _mm_srli_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c2 + i)), 8);
        const __m128i rg = _mm_or_si128(r, _mm_slli_epi16(g, 8));
        __m128i words[2] = {_mm_unpacklo_epi16(rg, b), _mm_unpackhi_epi16(rg, b)};
        quint8* at = out + 3 * i;
        for (__m128i& four : words) {
            for (int k = 0; k < 4; ++k) {
                const quint32 pixel = quint32(_mm_cvtsi128_si32(four));
                std::memcpy(at, &pixel, 4);
                at += 3;
                four = _mm_srli_si128(four, 4);
            }
        }
    }
    out += qint64(i) * 3;
    emitRun<quint16, false, true>(c0 + i, c1 + i, c2 + i, 1, n - i, out);
}

template <typename In, bool Out16>
void emitPixels(const quint8* p, qint64 step, qint64 plane, bool threeChannels, int n, quint8*& out)
{
    const auto* c0 = reinterpret_cast<const In*>(p);
    const auto* c1 = reinterpret_cast<const In*>(p + (threeChannels ? plane : 0));
    const auto* c2 = reinterpret_cast<const In*>(p + (threeChannels ? 2 * plane : 0));
    const qint64 stride = step / qint64(sizeof(In));
    if (stride == 1 && sizeof(In) == 2 && !Out16)
        emitHighBytes(reinterpret_cast<const quint16*>(c0), reinterpret_cast<const quint16*>(c1),
                      reinterpret_cast<const quint16*>(c2), n, out);
    else if (stride == 1)
        emitRun<In, Out16, true>(c0, c1, c2, 1, n, out);
    else
        emitRun<In, Out16, false>(c0, c1, c2, stride, n, out);
}

template <typename In>
void gatherRun(const quint8* p, qint64 step, qint64 plane, bool threeChannels, int n, quint16* const out[3])
{
    const qint64 stride = step / qint64(sizeof(In));
    for (int k = 0; k < 3; ++k) {
        const auto* c = reinterpret_cast<const In*>(p + (threeChannels ? k * plane : 0));
        for (int i = 0; i < n; ++i)
            out[k][i] = convert<In, true>(c[i * stride]);
    }
}

// The three 16-bit planes of a segment: the tile's own rows where they run
// along the output line as 16-bit planes, else gathered into `scratch`
// (three runs of n).
void segmentPlanes(const BImage& image, const Segment& s, int n, quint16* scratch, const quint16* planes[3])
{
    const quint8* p =
        image.origin8 + qint64(s.ly) * image.rowBytes + qint64(s.lx) * image.nextPixel * image.bytesPerChannel;
    const bool three = image.numChannels >= 3;
    if (image.bytesPerChannel == 2 && three && s.step == 2) {
        for (int k = 0; k < 3; ++k)
            planes[k] = reinterpret_cast<const quint16*>(p + k * image.planeBytes);
        return;
    }
    quint16* const out[3] = {scratch, scratch + n, scratch + 2 * n};
    if (image.bytesPerChannel == 2)
        gatherRun<quint16>(p, s.step, image.planeBytes, three, n, out);
    else
        gatherRun<quint8>(p, s.step, image.planeBytes, three, n, out);
    for (int k = 0; k < 3; ++k)
        planes[k] = out[k];
}

// Asks for the three planes of a segment ahead of their use, when they run
// along the output line: a tile's rows are short runs that the processor's
// own prefetching does not pick up.
void prefetchSegment(const BImage& image, const Segment& s, int n)
{
    if (image.bytesPerChannel != 2 || image.numChannels < 3 || s.step != 2)
        return;
    const char* p = reinterpret_cast<const char*>(image.origin8) + qint64(s.ly) * image.rowBytes
        + qint64(s.lx) * image.nextPixel * image.bytesPerChannel;
    for (int k = 0; k < 3; ++k)
        for (qint64 at = 0; at < qint64(n) * 2; at += 64)
            _mm_prefetch(p + k * image.planeBytes + at, _MM_HINT_T0);
}

// How many lines ahead of the conversion the tiles' rows are asked for.
constexpr int kAhead = 4;

void groupRows(quint8* rows, const OutputAsset::YccLayout& layout, int line, quint8*& y, quint8*& cb, quint8*& cr)
{
    const int row = line % OutputAsset::kYccGroupLines;
    const int chromaRows = OutputAsset::kYccGroupLines / layout.halving;
    quint8* chroma = rows + size_t(OutputAsset::kYccGroupLines) * size_t(layout.lumaWidth);
    y = rows + size_t(row) * size_t(layout.lumaWidth);
    cb = chroma + size_t(row / layout.halving) * size_t(layout.chromaWidth);
    cr = chroma + size_t(chromaRows + row / layout.halving) * size_t(layout.chromaWidth);
}

} // namespace

void emitSegment(const BImage& image, int lx, int ly, qint64 step, int n, bool out16, quint8*& out)
{
    const quint8* p = image.origin8 + qint64(ly) * image.rowBytes + qint64(lx) * image.nextPixel * image.bytesPerChannel;
    const bool three = image.numChannels >= 3;
    if (image.bytesPerChannel == 2) {
        if (out16)
            emitPixels<quint16, true>(p, step, image.planeBytes, three, n, out);
        else
            emitPixels<quint16, false>(p, step, image.planeBytes, three, n, out);
    } else {
        if (out16)
            emitPixels<quint8, true>(p, step, image.planeBytes, three, n, out);
        else
            emitPixels<quint8, false>(p, step, image.planeBytes, three, n, out);
    }
}

Segment segmentOf(int orientation, const BImage& image, const StackTile& tile, int source, int pixels)
{
    const qint64 pixelStep = qint64(image.nextPixel) * image.bytesPerChannel;
    switch (orientation) {
    case 0:
        return {0, source - tile.y(), pixelStep};
    case 2:
        return {pixels - 1, source - tile.y(), -pixelStep};
    case 1:
        return {source - tile.x(), 0, image.rowBytes};
    default:
        return {source - tile.x(), pixels - 1, -qint64(image.rowBytes)};
    }
}

size_t groupBytes(const OutputAsset::YccLayout& layout)
{
    const int chromaRows = OutputAsset::kYccGroupLines / layout.halving;
    return size_t(OutputAsset::kYccGroupLines) * size_t(layout.lumaWidth)
        + size_t(2 * chromaRows) * size_t(layout.chromaWidth);
}

// Converts group g of the band into `rows`.
void convertGroup(const YccBand& band, int g, quint8* rows, std::vector<quint16>& scratch)
{
    const int orientation = band.orientation;
    const bool alongRows = orientation == 0 || orientation == 2;
    const bool reversed = orientation == 2 || orientation == 3;
    const int count = band.last - band.first + 1;
    const int pair = band.layout.halving == 2 ? 2 : 1;
    // Two lines of gathered planes for segments that need them.
    const int longest = alongRows ? band.tile.width() : band.tile.height();
    scratch.resize(size_t(6) * size_t(longest));
    const int from = band.groups[size_t(g)].first;
    const int to = band.groups[size_t(g)].second;
    const QVector<StackTile*>& along = band.along;
    auto sourceOf = [&](int n) { return orientation == 0 || orientation == 3 ? band.first + n : band.last - n; };
    auto pixelsOf = [&](const StackTile& tile) {
        return alongRows ? std::min(band.tile.width(), band.size.width() - tile.x())
                         : std::min(band.tile.height(), band.size.height() - tile.y());
    };
    int offset = 0;
    for (int k = 0; k < along.size(); ++k) {
        const StackTile& tile = *along[reversed ? along.size() - 1 - k : k];
        const BImage& image = *tile.image();
        const int pixels = pixelsOf(tile);
        for (int n = from; n < to; n += pair) {
            // The lines a few lines on, in this tile or the next one.
            for (int ahead = n + kAhead; ahead < n + kAhead + pair; ++ahead) {
                if (ahead < to) {
                    prefetchSegment(image, segmentOf(orientation, image, tile, sourceOf(ahead), pixels), pixels);
                } else if (k + 1 < along.size()) {
                    const StackTile& next = *along[reversed ? along.size() - 2 - k : k + 1];
                    const int line = from + ahead - to;
                    if (line < to)
                        prefetchSegment(*next.image(),
                                        segmentOf(orientation, *next.image(), next, sourceOf(line), pixelsOf(next)),
                                        pixelsOf(next));
                }
            }
            // Line n of the band and, when halving, its partner below
            // (the last line of an odd image is its own partner).
            const int partner = std::min(n + pair - 1, count - 1);
            const int sources[2] = {sourceOf(n), sourceOf(partner)};
            const quint16* planes[2][3];
            for (int j = 0; j < pair; ++j) {
                const Segment s = segmentOf(orientation, image, tile, sources[j], pixels);
                segmentPlanes(image, s, pixels, scratch.data() + size_t(j) * 3 * size_t(longest), planes[j]);
            }
            quint8 *y = nullptr, *cb = nullptr, *cr = nullptr;
            groupRows(rows, band.layout, band.firstLine + n, y, cb, cr);
            if (pair == 1) {
                YccConversion::fullChroma(planes[0][0], planes[0][1], planes[0][2], pixels, y + offset, cb + offset,
                                          cr + offset);
                continue;
            }
            quint8* below = y;
            if (partner != n) {
                quint8 *cbBelow = nullptr, *crBelow = nullptr;
                groupRows(rows, band.layout, band.firstLine + partner, below, cbBelow, crBelow);
            }
            YccConversion::halvedChroma(planes[0], planes[1], pixels, y + offset, below + offset, cb + offset / 2,
                                        cr + offset / 2);
        }
        offset += pixels;
    }
}

} // namespace outputlines
