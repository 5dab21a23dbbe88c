#include "pipe/view/ViewTile.h"

#include "core/base/SimdLevel.h"
#include "image/BImage.h"
#include "pipe/engine/PipeSettings.h"
#include "pipe/engine/TileStack.h"
#include "pipe/view/ViewTileList.h"
#include "pipe/view/ViewTileSink.h"
#include "tasks/threads/AutoUser.h"
#include "tasks/threads/ResourceManager.h"

#include <QDebug>

#include <algorithm>
#include <limits>
#include <cmath>
#include <cstdlib>
#include <vector>

#include <immintrin.h>

namespace {

// Abandonment codes of the file decoders: a waiting tile that is still
// wanted asks its source again.
bool isAbandonment(int error)
{
    return error == 1013 || error == 1015 || error == 1018;
}

struct Weights
{
    quint32 w0, w1;
};

// 7-bit weights of a position: the sample at the truncated position alone
// unless the output is smaller than the stack.
Weights weightsOf(float s, bool interpolate)
{
    if (!interpolate)
        return {128, 0};
    const quint32 w1 = quint32(std::floor((s - std::trunc(s)) * 128.0f));
    return {128 - w1, w1};
}

// Where one position along a pass line samples the stack: its column, the
// step to the right neighbour (0 at the image's right edge) and the weights.
// Every line of a tile shares them.
struct Column
{
    int x = 0;
    int next = 0;
    Weights w{128, 0};
    bool inside = false;
};

// Four positions of a line that lie in one stack tile within eight samples:
// one 16-byte load and a byte shuffle give all their sample pairs. Within
// sixteen (a reduced view, positions up to five samples apart) a second load
// of the next eight samples and its own shuffle give the pairs that lie
// there.
struct Group
{
    __m128i pairs;     // byte shuffle: each position's sample, then its neighbour
    __m128i pairsNext; // the same from the second load; wide groups only
    __m128i weights;   // each position's (w0, w1) as 16-bit pairs
    int first;         // the load's first sample, counted from the tile's column 0
    int at;            // the first of the four positions
    bool wide;         // the pairs span more than eight samples
};

// The positions of a line, in one run, that sample one stack tile.
struct Span
{
    const BImage* image;
    int left; // the tile's first stack column
    int begin, end;
    int groupBegin, groupEnd;   // in Scratch::groups, or Scratch::picks for a nearest rendition
    int singleBegin, singleEnd; // in Scratch::singles: positions in no group
};

// Sixteen positions of a line that lie in one stack tile within sixteen
// samples, for a rendition that takes the nearest sample (not smaller than
// the stack): two 16-byte loads of a plane row and their byte shuffles give
// the sixteen samples' high bytes.
struct Pick
{
    __m128i low;  // byte shuffle of the first load: each position's high byte, or zero
    __m128i high; // the same of the second load
    int first;    // the loads' first sample, counted from the tile's column 0
    int at;       // the first of the sixteen positions
};

// A worker's buffers, kept from tile to tile.
struct Scratch
{
    std::vector<Column> columns;
    std::vector<Span> spans;
    std::vector<Group> groups;
    std::vector<Pick> picks;
    std::vector<int> singles;
    std::vector<quint8> highBytes; // a nearest line's three planes of high bytes
    std::vector<QRgb> nearestLine; // the packed line of the stack row last picked
    std::vector<quint32> across; // two stack rows blended across, three planes each
    std::vector<QRgb> line;
};

// How many stack rows ahead of the blend its samples are asked for.
constexpr int kViewTilePrefetchRows = 3;

Scratch& scratch()
{
    thread_local Scratch buffers;
    return buffers;
}

bool hasVectorPath()
{
    return simd::has(simd::Level::Sse41);
}

// The blend's eight-lane form: two groups per step.
bool hasWidePath()
{
    return simd::has(simd::Level::Avx2);
}

quint32 sampleAt(const quint8* at)
{
    return *reinterpret_cast<const quint16*>(at);
}

// Splits the inside positions of the lines over stack row `y` into spans of
// one tile each and groups them; false when a tile has no image.
void groupAcross(Scratch& s);
void groupNearest(Scratch& s);

bool spanStackRow(Scratch& s, TileStack& stack, int y, QSize tile, ViewTile::SourceReads& reads, int& rowTop,
                  bool& haveRow, bool interpolate)
{
    haveRow = false;
    s.spans.clear();
    s.groups.clear();
    s.singles.clear();
    AssetPtr<StackTile> current;
    int left = 0, top = 0;
    for (int i = 0; i < int(s.columns.size()); ++i) {
        const Column& c = s.columns[size_t(i)];
        if (!c.inside)
            continue;
        const bool sameTile = current && c.x >= left && c.x < left + tile.width() && y >= top
                              && y < top + tile.height();
        if (!sameTile) {
            current = stack.tileAtXY(c.x, y);
            // A stack that changed size since the sources were gathered
            // may lead past them: a tile read only while it is valid.
            if (!current || !reads.add(current) || !current->image())
                return false;
            left = current->x();
            top = current->y();
            if (!haveRow) {
                rowTop = top;
                haveRow = true;
            }
        }
        if (sameTile && s.spans.back().end == i)
            ++s.spans.back().end;
        else
            s.spans.push_back(Span{current->image(), left, i, i + 1, 0, 0, 0, 0});
    }
    if (interpolate)
        groupAcross(s);
    else
        groupNearest(s);
    return true;
}

// The blend's groups of four positions.
void groupAcross(Scratch& s)
{
    const bool vector = hasVectorPath();
    for (Span& span : s.spans) {
        const BImage& image = *span.image;
        // A load stays inside its row's own storage.
        const qint64 lastFirst = (image.rowBytes - qint64(image.padColumns) * 2 - 16) / 2;
        const bool groupable = vector && image.bytesPerChannel == 2 && image.planar;
        span.groupBegin = int(s.groups.size());
        span.singleBegin = int(s.singles.size());
        int i = span.begin;
        while (i < span.end) {
            if (groupable && i + 4 <= span.end) {
                int low = std::numeric_limits<int>::max(), high = std::numeric_limits<int>::min();
                for (int j = i; j < i + 4; ++j) {
                    const Column& c = s.columns[size_t(j)];
                    low = std::min(low, c.x - span.left);
                    high = std::max(high, c.x - span.left + c.next);
                }
                const bool narrow = high - low <= 7 && low <= lastFirst;
                if (narrow || (high - low <= 15 && low <= lastFirst - 8)) {
                    // Byte b of the sixteen samples' 32 comes from the first
                    // load below 16, else from the second; 0x80 gives zero.
                    alignas(16) quint8 pairs[16], pairsNext[16];
                    alignas(16) qint16 weights[8];
                    const auto place = [&](int k, int byte) {
                        pairs[k] = byte < 16 ? quint8(byte) : quint8(0x80);
                        pairsNext[k] = byte < 16 ? quint8(0x80) : quint8(byte - 16);
                    };
                    for (int j = 0; j < 4; ++j) {
                        const Column& c = s.columns[size_t(i + j)];
                        const int at = c.x - span.left - low;
                        place(4 * j, 2 * at);
                        place(4 * j + 1, 2 * at + 1);
                        place(4 * j + 2, 2 * (at + c.next));
                        place(4 * j + 3, 2 * (at + c.next) + 1);
                        weights[2 * j] = qint16(c.w.w0);
                        weights[2 * j + 1] = qint16(c.w.w1);
                    }
                    s.groups.push_back(Group{_mm_load_si128(reinterpret_cast<const __m128i*>(pairs)),
                                             _mm_load_si128(reinterpret_cast<const __m128i*>(pairsNext)),
                                             _mm_load_si128(reinterpret_cast<const __m128i*>(weights)), low, i,
                                             !narrow});
                    i += 4;
                    continue;
                }
            }
            s.singles.push_back(i++);
        }
        span.groupEnd = int(s.groups.size());
        span.singleEnd = int(s.singles.size());
    }
}

// The nearest rendition's groups of sixteen positions.
void groupNearest(Scratch& s)
{
    s.picks.clear();
    const bool vector = hasVectorPath();
    for (Span& span : s.spans) {
        const BImage& image = *span.image;
        // Both loads stay inside the row's own storage.
        const qint64 lastFirst = (image.rowBytes - qint64(image.padColumns) * 2 - 32) / 2;
        const bool groupable = vector && image.bytesPerChannel == 2 && image.planar;
        span.groupBegin = int(s.picks.size());
        span.singleBegin = int(s.singles.size());
        int i = span.begin;
        while (i < span.end) {
            // The last positions of a span, fewer than sixteen, are picked
            // by a group that ends with the span and overlaps the one
            // before: it writes the same bytes there again.
            const int from = i;
            const bool tail = i + 16 > span.end && span.end - span.begin >= 16;
            if (tail)
                i = span.end - 16;
            if (groupable && i + 16 <= span.end) {
                int low = std::numeric_limits<int>::max(), high = std::numeric_limits<int>::min();
                for (int j = i; j < i + 16; ++j) {
                    const int x = s.columns[size_t(j)].x - span.left;
                    low = std::min(low, x);
                    high = std::max(high, x);
                }
                if (high - low <= 15 && low <= lastFirst) {
                    // The high byte of sample a is byte 2a + 1 of the 32
                    // loaded; 0x80 gives zero.
                    alignas(16) quint8 low16[16], high16[16];
                    for (int j = 0; j < 16; ++j) {
                        const int byte = 2 * (s.columns[size_t(i + j)].x - span.left - low) + 1;
                        low16[j] = byte < 16 ? quint8(byte) : quint8(0x80);
                        high16[j] = byte < 16 ? quint8(0x80) : quint8(byte - 16);
                    }
                    s.picks.push_back(Pick{_mm_load_si128(reinterpret_cast<const __m128i*>(low16)),
                                           _mm_load_si128(reinterpret_cast<const __m128i*>(high16)), low, i});
                    i += 16;
                    continue;
                }
            }
            if (tail) {
                // No group: the positions not picked yet go one by one.
                for (i = from; i < span.end; ++i)
                    s.singles.push_back(i);
                break;
            }
            s.singles.push_back(i++);
        }
        span.groupEnd = int(s.picks.size());
        span.singleEnd = int(s.singles.size());
    }
}

__attribute__((target("ssse3"))) void blendGroupsAcross(const quint8* row, const Group* group, const Group* end,
                                                        quint32* plane)
{
    // Flipping the top bit makes the samples signed for the 16-bit multiply
    // and takes 128 x 32768 off every sum (the weights add up to 128).
    const __m128i flip = _mm_set1_epi16(qint16(-32768));
    const __m128i restore = _mm_set1_epi32(128 * 32768);
    for (; group != end; ++group) {
        const auto* from = reinterpret_cast<const __m128i*>(row + 2 * group->first);
        __m128i gathered = _mm_shuffle_epi8(_mm_loadu_si128(from), group->pairs);
        if (group->wide)
            gathered = _mm_or_si128(gathered, _mm_shuffle_epi8(_mm_loadu_si128(from + 1), group->pairsNext));
        const __m128i signedPairs = _mm_xor_si128(gathered, flip);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(plane + group->at),
                         _mm_add_epi32(_mm_madd_epi16(signedPairs, group->weights), restore));
    }
}

__attribute__((target("avx2"))) inline __m256i pairOf(__m128i low, __m128i high)
{
    return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

// Two groups at a time, each in its own 128-bit lane; the lanes compute
// exactly what blendGroupsAcross does for each group.
__attribute__((target("avx2"))) void blendGroupsAcrossWide(const quint8* row, const Group* group, const Group* end,
                                                           quint32* plane)
{
    const __m256i flip = _mm256_set1_epi16(qint16(-32768));
    const __m256i restore = _mm256_set1_epi32(128 * 32768);
    for (; end - group >= 2; group += 2) {
        const Group& a = group[0];
        const Group& b = group[1];
        const auto* fromA = reinterpret_cast<const __m128i*>(row + 2 * a.first);
        const auto* fromB = reinterpret_cast<const __m128i*>(row + 2 * b.first);
        __m256i gathered = _mm256_shuffle_epi8(pairOf(_mm_loadu_si128(fromA), _mm_loadu_si128(fromB)),
                                               pairOf(a.pairs, b.pairs));
        if (a.wide || b.wide) {
            // A narrow group's second load may lie past its row: it loads its
            // first again, and its all-zero shuffle takes nothing from it.
            const auto* nextA = a.wide ? fromA + 1 : fromA;
            const auto* nextB = b.wide ? fromB + 1 : fromB;
            gathered = _mm256_or_si256(gathered,
                                       _mm256_shuffle_epi8(pairOf(_mm_loadu_si128(nextA), _mm_loadu_si128(nextB)),
                                                           pairOf(a.pairsNext, b.pairsNext)));
        }
        const __m256i sums = _mm256_add_epi32(
            _mm256_madd_epi16(_mm256_xor_si256(gathered, flip), pairOf(a.weights, b.weights)), restore);
        if (b.at == a.at + 4) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(plane + a.at), sums);
        } else {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(plane + a.at), _mm256_castsi256_si128(sums));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(plane + b.at), _mm256_extracti128_si256(sums, 1));
        }
    }
    blendGroupsAcross(row, group, end, plane);
}

// Asks the cache for the samples that the spans read in stack row `row`
// (which stays inside the tiles' padded rows). A view tile reads only part
// of each plane row and skips the rest, a pattern the hardware prefetcher
// follows late; asked ahead, the next rows' loads overlap this row's blend.
void prefetchStackRow(const Scratch& s, int row)
{
    for (const Span& span : s.spans) {
        const BImage& image = *span.image;
        if (row >= image.height + image.padRows)
            continue;
        const Column& first = s.columns[size_t(span.begin)];
        const Column& last = s.columns[size_t(span.end - 1)];
        const qint64 low = std::min(first.x, last.x) - span.left;
        const qint64 high = std::max(first.x, last.x) - span.left + 1;
        for (int k = 0; k < 3; ++k) {
            const char* line = reinterpret_cast<const char*>(image.origin8 + qint64(row) * image.rowBytes
                                                             + qint64(k) * image.planeBytes);
            const char* end = line + high * image.bytesPerChannel;
            for (const char* at = line + low * image.bytesPerChannel; at <= end; at += 64)
                _mm_prefetch(at, _MM_HINT_T0);
            _mm_prefetch(end, _MM_HINT_T0);
        }
    }
}

// Stack row `row` of every span blended across, w0 s + w1 s', into three
// planes of `n` positions.
void blendAcross(const Scratch& s, int row, int n, quint32* planes)
{
    prefetchStackRow(s, row + kViewTilePrefetchRows);
    const bool wide = hasWidePath();
    for (const Span& span : s.spans) {
        const BImage& image = *span.image;
        for (int k = 0; k < 3; ++k) {
            const quint8* line = image.origin8 + qint64(row) * image.rowBytes + qint64(k) * image.planeBytes;
            quint32* plane = planes + qint64(k) * n;
            if (span.groupEnd > span.groupBegin) {
                const Group* first = s.groups.data() + span.groupBegin;
                const Group* last = s.groups.data() + span.groupEnd;
                if (wide)
                    blendGroupsAcrossWide(line, first, last, plane);
                else
                    blendGroupsAcross(line, first, last, plane);
            }
            for (int g = span.singleBegin; g < span.singleEnd; ++g) {
                const int i = s.singles[size_t(g)];
                const Column& c = s.columns[size_t(i)];
                const quint8* at = line + qint64(c.x - span.left) * image.bytesPerChannel;
                plane[i] = c.w.w0 * sampleAt(at) + c.w.w1 * sampleAt(at + c.next * image.bytesPerChannel);
            }
        }
    }
}

QRgb packHigh(quint32 red, quint32 green, quint32 blue)
{
    return 0xff000000u | red << 16 | green << 8 | blue;
}

__attribute__((target("sse4.1"))) inline __m128i blendDown4(const quint32* top, const quint32* bottom, __m128i w0,
                                                             __m128i w1)
{
    const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom));
    return _mm_srli_epi32(_mm_add_epi32(_mm_mullo_epi32(t, w0), _mm_mullo_epi32(b, w1)), 22);
}

// Positions [begin, end) of two rows blended across, blended down and packed
// (high bytes); returns where the four-wide steps stopped.
__attribute__((target("sse4.1"))) int blendDownVector(const quint32* top, const quint32* bottom, int n, Weights wy,
                                                      int begin, int end, QRgb* out)
{
    const __m128i w0 = _mm_set1_epi32(int(wy.w0)), w1 = _mm_set1_epi32(int(wy.w1));
    const __m128i opaque = _mm_set1_epi32(int(0xff000000u));
    int i = begin;
    for (; i + 4 <= end; i += 4) {
        const __m128i red = blendDown4(top + i, bottom + i, w0, w1);
        const __m128i green = blendDown4(top + n + i, bottom + n + i, w0, w1);
        const __m128i blue = blendDown4(top + 2 * n + i, bottom + 2 * n + i, w0, w1);
        const __m128i pixels = _mm_or_si128(_mm_or_si128(opaque, _mm_slli_epi32(red, 16)),
                                            _mm_or_si128(_mm_slli_epi32(green, 8), blue));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), pixels);
    }
    return i;
}

__attribute__((target("avx2"))) inline __m256i blendDown8(const quint32* top, const quint32* bottom, __m256i w0,
                                                          __m256i w1)
{
    const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(top));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bottom));
    return _mm256_srli_epi32(_mm256_add_epi32(_mm256_mullo_epi32(t, w0), _mm256_mullo_epi32(b, w1)), 22);
}

// As blendDownVector, eight positions a step.
__attribute__((target("avx2"))) int blendDownWide(const quint32* top, const quint32* bottom, int n, Weights wy,
                                                  int begin, int end, QRgb* out)
{
    const __m256i w0 = _mm256_set1_epi32(int(wy.w0)), w1 = _mm256_set1_epi32(int(wy.w1));
    const __m256i opaque = _mm256_set1_epi32(int(0xff000000u));
    int i = begin;
    for (; i + 8 <= end; i += 8) {
        const __m256i red = blendDown8(top + i, bottom + i, w0, w1);
        const __m256i green = blendDown8(top + n + i, bottom + n + i, w0, w1);
        const __m256i blue = blendDown8(top + 2 * n + i, bottom + 2 * n + i, w0, w1);
        const __m256i pixels = _mm256_or_si256(_mm256_or_si256(opaque, _mm256_slli_epi32(red, 16)),
                                               _mm256_or_si256(_mm256_slli_epi32(green, 8), blue));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), pixels);
    }
    return i;
}

void blendDown(const quint32* top, const quint32* bottom, int n, Weights wy, int begin, int end, QRgb* out)
{
    int i = hasWidePath() ? blendDownWide(top, bottom, n, wy, begin, end, out) : begin;
    i = hasVectorPath() ? blendDownVector(top, bottom, n, wy, i, end, out) : i;
    const auto channel = [=](int k, int at) {
        return (top[k * n + at] * wy.w0 + bottom[k * n + at] * wy.w1) >> 22;
    };
    for (; i < end; ++i)
        out[i] = packHigh(channel(0, i), channel(1, i), channel(2, i));
}

__attribute__((target("ssse3"))) void pickHighBytes(const quint8* row, const Pick* pick, const Pick* end,
                                                    quint8* plane)
{
    for (; pick != end; ++pick) {
        const auto* from = reinterpret_cast<const __m128i*>(row + 2 * pick->first);
        const __m128i bytes = _mm_or_si128(_mm_shuffle_epi8(_mm_loadu_si128(from), pick->low),
                                           _mm_shuffle_epi8(_mm_loadu_si128(from + 1), pick->high));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(plane + pick->at), bytes);
    }
}

// Three planes of high bytes, n positions each, as opaque RGB32 pixels.
void packHighBytes(const quint8* red, const quint8* green, const quint8* blue, int n, QRgb* out)
{
    int i = 0;
    const __m128i opaque = _mm_set1_epi8(char(0xff));
    for (; i + 16 <= n; i += 16) {
        const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(red + i));
        const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(green + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(blue + i));
        // Memory order of a pixel: blue, green, red, alpha.
        const __m128i bgLow = _mm_unpacklo_epi8(b, g), bgHigh = _mm_unpackhi_epi8(b, g);
        const __m128i raLow = _mm_unpacklo_epi8(r, opaque), raHigh = _mm_unpackhi_epi8(r, opaque);
        auto* to = reinterpret_cast<__m128i*>(out + i);
        _mm_storeu_si128(to, _mm_unpacklo_epi16(bgLow, raLow));
        _mm_storeu_si128(to + 1, _mm_unpackhi_epi16(bgLow, raLow));
        _mm_storeu_si128(to + 2, _mm_unpacklo_epi16(bgHigh, raHigh));
        _mm_storeu_si128(to + 3, _mm_unpackhi_epi16(bgHigh, raHigh));
    }
    for (; i < n; ++i)
        out[i] = packHigh(red[i], green[i], blue[i]);
}

// Stack row `row` of every span at its nearest samples, packed into `n`
// pixels; black at the positions no span covers. The blend with weights 128
// and 0 comes to the same high bytes.
void pickNearest(Scratch& s, int row, int n, QRgb* out)
{
    s.highBytes.resize(3 * size_t(n));
    quint8* planes[3] = {s.highBytes.data(), s.highBytes.data() + n, s.highBytes.data() + 2 * n};
    for (const Span& span : s.spans) {
        const BImage& image = *span.image;
        for (int k = 0; k < 3; ++k) {
            const quint8* line = image.origin8 + qint64(row) * image.rowBytes + qint64(k) * image.planeBytes;
            if (span.groupEnd > span.groupBegin)
                pickHighBytes(line, s.picks.data() + span.groupBegin, s.picks.data() + span.groupEnd, planes[k]);
            for (int g = span.singleBegin; g < span.singleEnd; ++g) {
                const int i = s.singles[size_t(g)];
                const quint8* at = line + qint64(s.columns[size_t(i)].x - span.left) * image.bytesPerChannel;
                planes[k][i] = quint8(sampleAt(at) >> 8);
            }
        }
    }
    packHighBytes(planes[0], planes[1], planes[2], n, out);
    const QRgb black = packHigh(0, 0, 0);
    int done = 0;
    for (const Span& span : s.spans) {
        std::fill(out + done, out + span.begin, black);
        done = span.end;
    }
    std::fill(out + done, out + n, black);
}

// A finished line into the tile image, past the caches where the image's
// row allows: the worker reads the tile no more, and the thread that paints
// it runs on another core. Written through the cache, each line of the
// (pooled, long unused) image would first be read from memory, traffic a
// zoom step cannot spare: its time is bound by memory already.
void storeTileLine(QRgb* to, const QRgb* from, int n)
{
    if ((reinterpret_cast<quintptr>(to) & 15) != 0 || n % 4 != 0) {
        std::copy(from, from + n, to);
        return;
    }
    for (int i = 0; i < n; i += 4)
        _mm_stream_si128(reinterpret_cast<__m128i*>(to + i),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)));
}

} // namespace

ViewTile::SourceReads::~SourceReads()
{
    for (const AssetPtr<StackTile>& tile : m_tiles)
        tile->endRead();
}

bool ViewTile::SourceReads::add(const AssetPtr<StackTile>& tile)
{
    if (holds(tile.get()))
        return true;
    // In use first: a purge would free the image as surely as a run.
    m_uses.add(tile.get());
    if (!tile->beginRead()) {
        m_uses.remove(tile.get());
        return false;
    }
    m_tiles.append(tile);
    return true;
}

bool ViewTile::SourceReads::holds(const StackTile* tile) const
{
    for (const AssetPtr<StackTile>& held : m_tiles)
        if (held.get() == tile)
            return true;
    return false;
}

ViewTile::ViewTile() : ownWaitList(this)
{
    // Nobody else can reach the tile yet.
    ownWaitList.setPriorityFloor(kPriorityFloor);
}

ViewTile::~ViewTile() = default;

void ViewTile::initialize(const ViewTileList& list, int index)
{
    m_tileList = &list;
    m_index = index;
    sourcesGathered = false;
    deadWalking = false;
    m_state = eIdle;
    const int size = list.tileSize();
    if (tileImage.width() != size)
        tileImage = QImage(size, size, QImage::Format_RGB32);
    tilePixmap = QPixmap();
}

void ViewTile::setDeadWalking()
{
    deadWalking = true;
}

TMResource* ViewTile::resource() const
{
    return ResourceManager::cpu();
}

int ViewTile::waitListPriority()
{
    return ownWaitList.priority();
}

QList<TMWaitList*> ViewTile::waitLists()
{
    return {&ownWaitList};
}

void ViewTile::queued()
{
    // A tile is not queued again before its previous run has left the queue.
    queueSemaphore.acquire();
    ownWaitList.setComplete(false);
    ownWaitList.setError(0);
    m_state = eQueued;
}

void ViewTile::dequeued()
{
    for (const BaseAssetPtr& source : m_dependencies)
        source->removeDependent(this);
    m_dependencies.clear();
    m_sources.clear();
    // Gathered anew when the tile is started again after a failure.
    sourcesGathered = false;
    queueSemaphore.release();
}

void ViewTile::waitUntilDequeued()
{
    queueSemaphore.acquire();
    queueSemaphore.release();
}

QPoint ViewTile::position() const
{
    if (!m_tileList || m_tileList->columns() <= 0)
        return QPoint(0, 0);
    const int size = m_tileList->tileSize();
    return QPoint(m_index % m_tileList->columns() * size, m_index / m_tileList->columns() * size);
}

const QPixmap& ViewTile::pixmap()
{
    if (tilePixmap.size() != tileImage.size())
        tilePixmap = QPixmap::fromImage(tileImage);
    return tilePixmap;
}

TMReturnStatus ViewTile::complete(int state, int error)
{
    ownWaitList.lock();
    m_state = state;
    ownWaitList.setError(error);
    return TMReturnStatus(TMReturnStatus::Done, &ownWaitList);
}

namespace {

// How render() walks the stack for an association of whole quarter turns:
// the output columns run along the stack's rows (row pass) or along its
// columns (column pass); positions advance by `inner` along a pass line
// (stack x) and by `outer` from line to line (stack y). gatherSources()
// takes the same steps, so that it finds the very pixels the render reads.
struct PassSteps
{
    bool rowPass;
    float inner, outer;
};

PassSteps passSteps(const QTransform& a)
{
    const bool rowPass = a.m11() != 0.0;
    return {rowPass, float(rowPass ? a.m11() : a.m21()), float(rowPass ? a.m22() : a.m12())};
}

// The first and last stack pixel, inside [0, size), that n positions from
// `start` on, `step` apart, fall on, accumulated as render() does; false
// when none is inside.
bool sampledSpan(float start, float step, int n, int size, int& low, int& high)
{
    low = std::numeric_limits<int>::max();
    high = std::numeric_limits<int>::min();
    float s = start;
    for (int i = 0; i < n; ++i, s += step) {
        if (s < 0.0f || s >= float(size))
            continue;
        low = std::min(low, int(s));
        high = std::max(high, int(s));
    }
    return low <= high;
}

} // namespace

void ViewTile::gatherSources()
{
    m_sources.clear();
    const AssetPtr<TileStack>& stack = m_tileList->tileStack();
    if (!stack)
        return;
    const QSize size = stack->size();
    const QPoint at = position();
    if (m_tileList->spec().unity) {
        if (at.x() < size.width() && at.y() < size.height())
            m_sources.append(stack->tileAtXY(at.x(), at.y()));
        return;
    }
    // Only the tiles under the positions render() samples, found by its own
    // float steps: the right and lower neighbours a blend also reads come
    // from a tile's pad. A margin around them made a tile wait for up to
    // eight neighbours, at fit mostly a tile row that was not decoded yet.
    const QTransform& a = m_tileList->association();
    const PassSteps steps = passSteps(a);
    const QPointF s0 = a.map(QPointF(at));
    const int n = m_tileList->tileSize();
    int left = 0, right = 0, top = 0, bottom = 0;
    if (!sampledSpan(float(s0.x()), steps.inner, n, size.width(), left, right)
        || !sampledSpan(float(s0.y()), steps.outer, n, size.height(), top, bottom))
        return;
    m_sources = stack->tilesIn(QRect(QPoint(left, top), QPoint(right, bottom)));
}

TMReturnStatus ViewTile::run()
{
    const int woken = blockedOn() ? lastWaitError() : 0;
    if (woken != 0 && woken != eCancelled && !(priority() > 0 && isAbandonment(woken)))
        return complete(eFailed, woken);

    ownWaitList.lock();
    if (priority() < 0 || deadWalking) {
        m_state = eFailed;
        ownWaitList.setError(eStopped);
        return TMReturnStatus(TMReturnStatus::Done, &ownWaitList);
    }
    m_state = eRunning;
    ownWaitList.unlock();

    if (!sourcesGathered) {
        gatherSources();
        sourcesGathered = true;
    }
    if (m_sources.isEmpty())
        return complete(eFailed, eNoSources);

    if (m_dependencies.isEmpty()) {
        for (const AssetPtr<StackTile>& source : m_sources) {
            m_dependencies.append(BaseAssetPtr(source.get()));
            // The stack tile renders at least at this tile's priority - 1.
            source->addDependent(this, -1);
            source->waitRedispatch()->unlock();
        }
    }
    AutoUser inUse;
    SourceReads reads;
    for (const AssetPtr<StackTile>& source : m_sources) {
        inUse.add(source.get());
        // The read is taken without the list's lock: a use taken under it
        // would turn around the order of a purge (use lock, then list).
        // A settings change in between makes the tile ask again.
        do {
            TMWaitList* list = source->waitRedispatch();
            if (!source->valid())
                return TMReturnStatus(TMReturnStatus::Wait, list);
            list->unlock();
        } while (!reads.add(source));
    }
    if (!render(reads)) {
        qDebug().noquote() << "Cancelled";
        return complete(eFailed, eCancelled);
    }
    return complete(eDone, 0);
}

bool ViewTile::render(SourceReads& reads)
{
    const ViewTileList& list = *m_tileList;
    const AssetPtr<TileStack>& stack = list.tileStack();
    const int n = list.tileSize();
    const QPoint at = position();
    const QSize stackSize = stack->size();
    const int sw = stackSize.width(), sh = stackSize.height();
    // The samples go straight into the tile's image, high bytes only: no
    // rounding or dithering, black where nothing is under the pixel. The
    // image is n x n unless it could not be allocated.
    if (tileImage.width() < n || tileImage.height() < n)
        return true;
    auto* pixels = reinterpret_cast<QRgb*>(tileImage.bits());
    const qint64 stride = tileImage.bytesPerLine() / qint64(sizeof(QRgb));
    const auto pack = [](quint16 red, quint16 green, quint16 blue) {
        return 0xff000000u | quint32(red >> 8) << 16 | quint32(green >> 8) << 8 | quint32(blue >> 8);
    };
    const QRgb black = pack(0, 0, 0);

    if (list.spec().unity) {
        BImage* image = m_sources.first()->image();
        if (!image)
            return false;
        const int rows = std::min({n, sh - at.y(), image->height});
        const int columns = std::max(0, std::min({n, sw - at.x(), image->width}));
        for (int y = 0; y < n; ++y) {
            QRgb* line = pixels + qint64(y) * stride;
            int x = 0;
            if (y < rows) {
                const auto* red = reinterpret_cast<const quint16*>(image->origin8 + y * image->rowBytes);
                const auto* green = reinterpret_cast<const quint16*>(reinterpret_cast<const quint8*>(red) + image->planeBytes);
                const auto* blue = reinterpret_cast<const quint16*>(reinterpret_cast<const quint8*>(green) + image->planeBytes);
                for (; x < columns; ++x)
                    line[x] = pack(red[x], green[x], blue[x]);
            }
            for (; x < n; ++x)
                line[x] = black;
        }
    } else {
        const QTransform& a = list.association();
        const QPointF s0 = a.map(QPointF(at));
        const PassSteps steps = passSteps(a);
        const bool rowPass = steps.rowPass;
        const float outerStep = steps.outer;
        const float innerStep = steps.inner;
        const bool interpolate = std::fabs(innerStep) > 1.0f || std::fabs(outerStep) > 1.0f;
        const int tileW = stack->pipeSettings().tileSize.width();
        const int tileH = stack->pipeSettings().tileSize.height();

        // A paint waiting for this tile takes its lines as they are made.
        // Its hold ends with the render, however that ends; only a render
        // that reached the last line counts as written whole.
        struct SinkHold
        {
            const ViewTileList& list;
            const ViewTile* tile;
            ViewTileSink* sink;
            bool whole = false;
            ~SinkHold()
            {
                if (sink)
                    list.dropSink(sink, tile, whole);
            }
        } hold{list, this, rowPass ? list.takeSink() : nullptr};

        Scratch& s = scratch();
        const size_t count = size_t(n);
        s.columns.assign(count, Column());
        float sx = float(s0.x());
        for (int i = 0; i < n; ++i, sx += innerStep) {
            if (sx < 0.0f || sx >= float(sw))
                continue;
            // Column and weights both from sx: a position kept apart from it
            // drifts by rounding and picks the neighbour of the sample the
            // weights are for.
            Column& c = s.columns[size_t(i)];
            c.inside = true;
            c.x = int(sx);
            c.next = c.x + 1 < sw ? 1 : 0;
            c.w = weightsOf(sx, interpolate);
        }
        s.across.resize(6 * count);
        s.line.resize(count);
        // Two stack rows blended across, kept for the next line: lines are
        // closer together than stack rows, so most of them share a row.
        quint32* const acrossRows[2] = {s.across.data(), s.across.data() + 3 * count};
        int slotRow[2] = {-1, -1};
        const auto cachedSlot = [&slotRow](int row) {
            for (int k = 0; k < 2; ++k)
                if (slotRow[k] == row)
                    return k;
            return -1;
        };
        // The slot holding the row, blended into the one not to be kept when
        // it is not there yet.
        const auto blendedRow = [&](int row, int keep) {
            const int cached = cachedSlot(row);
            if (cached >= 0)
                return cached;
            const int k = keep == 0 ? 1 : 0;
            blendAcross(s, row, n, acrossRows[k]);
            slotRow[k] = row;
            return k;
        };

        s.nearestLine.resize(count);
        int nearestRow = -1; // the stack row s.nearestLine holds, relative to rowTop
        bool haveRow = false;
        int rowTop = 0; // top of the stack tile row the spans point into
        float sy = float(s0.y());
        for (int o = 0; o < n; ++o, sy += outerStep) {
            // Only positions at or past the size are holes: the last row and
            // column show, their missing neighbour taken as the edge sample.
            const bool rowHole = sy < 0.0f || sy >= float(sh);
            if (!rowHole) {
                const float ty = sy - float(rowTop);
                if (!haveRow || ty < 0.0f || ty >= float(tileH)) {
                    if (!spanStackRow(s, *stack, int(sy), QSize(tileW, tileH), reads, rowTop, haveRow,
                                      interpolate))
                        return false;
                    slotRow[0] = slotRow[1] = -1;
                    nearestRow = -1;
                }
            }
            // Output pixel i of this pass line; the next one is `along` on.
            QRgb* out = pixels + (rowPass ? qint64(o) * stride : qint64(o));
            const qint64 along = rowPass ? 1 : stride;
            QRgb* line = s.line.data();
            const QRgb* finished = line;
            if (rowHole || !haveRow) {
                std::fill(line, line + n, black);
            } else if (!interpolate) {
                // Lines closer together than stack rows repeat the row
                // picked last.
                const int row = int(sy) - rowTop;
                if (row != nearestRow) {
                    pickNearest(s, row, n, s.nearestLine.data());
                    nearestRow = row;
                }
                finished = s.nearestLine.data();
            } else {
                const Weights wy = weightsOf(sy, interpolate);
                const int row = int(sy) - rowTop;
                const bool lastRow = int(sy) + 1 >= sh;
                const int top = blendedRow(row, lastRow ? -1 : cachedSlot(row + 1));
                const int bottom = lastRow ? top : blendedRow(row + 1, top);
                int done = 0;
                for (const Span& span : s.spans) {
                    std::fill(line + done, line + span.begin, black);
                    blendDown(acrossRows[top], acrossRows[bottom], n, wy, span.begin, span.end, line);
                    done = span.end;
                }
                std::fill(line + done, line + n, black);
            }
            if (rowPass) {
                storeTileLine(out, finished, n);
                if (hold.sink)
                    hold.sink->writeLine(at, o, finished, n);
            } else
                for (int i = 0; i < n; ++i)
                    out[i * along] = finished[i];
        }
        // The streamed lines are in memory before the tile is seen as done.
        _mm_sfence();
        hold.whole = true;
    }

    return true;
}
