#include "ui/viewer/display/TileSinkTarget.h"

#include "core/base/SimdLevel.h"
#include "pipe/view/ViewTileSink.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

std::atomic<bool> directWrites{true};

// The raster image a painter draws into, where drawing an opaque RGB32 image
// unscaled into it is a copy of its rows, and the device offset of painter
// coordinates.
QImage* copyableTarget(QPainter& painter, QPoint& offset)
{
    if (!directWrites.load())
        return nullptr;
    QPaintEngine* engine = painter.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster)
        return nullptr;
    QPaintDevice* device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return nullptr;
    auto* target = static_cast<QImage*>(device);
    if (target->format() != QImage::Format_RGB32 && target->format() != QImage::Format_ARGB32_Premultiplied)
        return nullptr;
    if (painter.opacity() != 1.0)
        return nullptr;
    const QPainter::CompositionMode mode = painter.compositionMode();
    if (mode != QPainter::CompositionMode_SourceOver && mode != QPainter::CompositionMode_Source)
        return nullptr;
    const QTransform& m = painter.deviceTransform();
    if (m.type() > QTransform::TxTranslate || m.dx() != std::round(m.dx()) || m.dy() != std::round(m.dy()))
        return nullptr;
    offset = QPoint(int(m.dx()), int(m.dy()));
    return target;
}

// What the raster engine lets through of `clip` on the painter's raster
// device: the painter's clip, the system clip (the widget's part of the
// backing store, the region being rendered) and the device itself, all in
// device pixels. Null where the device takes no direct writes.
QImage* writableRegion(QPainter& painter, const QRect& clip, QPoint& offset, QRegion& allowed)
{
    painter.setClipRect(clip);
    QImage* target = copyableTarget(painter, offset);
    if (!target)
        return nullptr;
    allowed = QRegion(clip.translated(offset));
    const QRegion system = painter.paintEngine()->systemClip();
    if (!system.isEmpty())
        allowed &= system;
    allowed &= target->rect();
    return target;
}

// The device pixels of one row, left to right, that read one column of
// tiles, and for each the tile pixel it reads.
struct TileColumnRun
{
    int column = 0;
    int from = 0;
    std::vector<int> local;
};

// Copies `count` pixels, pixel i from line[local[i]]; the local columns
// never decrease.
void gatherRun(const quint32* line, const int* local, int count, quint32* out)
{
    for (int i = 0; i < count; ++i)
        out[i] = line[local[i]];
}

#if defined(__x86_64__) || defined(__i386__)
// The same, eight pixels a load and a permute wherever the eight read
// within eight neighbouring tile pixels (a scale of one or more), inside the
// tile row's `width` pixels.
__attribute__((target("avx2"))) void gatherRunWide(const quint32* line, const int* local, int count, int width,
                                                   quint32* out)
{
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const int base = local[i];
        if (local[i + 7] - base > 7 || base + 8 > width) {
            gatherRun(line, local + i, 8, out + i);
            continue;
        }
        const __m256i index = _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(local + i)),
                                               _mm256_set1_epi32(base));
        const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(line + base));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_permutevar8x32_epi32(pixels, index));
    }
    gatherRun(line, local + i, count - i, out + i);
}
#endif

// The image pixel under device pixel d's centre along one axis, the image's
// corner on device position `corner`, within 0 ... size - 1. A centre on the
// border of two image pixels takes the first, as the raster engine does.
int sourceOf(int d, int corner, double scale, int size)
{
    const int at = int(std::ceil((d + 0.5 - corner) / scale)) - 1;
    return std::clamp(at, 0, size - 1);
}

} // namespace

bool drawScaledTiles(QPainter& painter, const QRect& clip, QPoint origin, double scale, QSize size, int edge,
                     int columns, const std::vector<const QImage*>& tiles)
{
    if (scale <= 0.0 || edge <= 0 || columns <= 0 || size.isEmpty())
        return false;
    for (const QImage* tile : tiles)
        if (tile && (tile->format() != QImage::Format_RGB32 || tile->width() < edge || tile->height() < edge))
            return false;
    QPoint offset;
    QRegion allowed;
    QImage* target = writableRegion(painter, clip, offset, allowed);
    if (!target)
        return false;
    const QPoint corner = origin + offset;
    // Where the scaled image lies on the device: its edges rounded to the
    // nearest pixel border, halves up, as the raster engine rounds them.
    const auto border = [](double at) { return int(std::floor(at + 0.5)); };
    const QRect covered(QPoint(border(corner.x()), border(corner.y())),
                        QPoint(border(corner.x() + size.width() * scale) - 1,
                               border(corner.y() + size.height() * scale) - 1));
    allowed &= covered;
    const int rows = int(tiles.size()) / columns;
#if defined(__x86_64__) || defined(__i386__)
    const bool wide = simd::has(simd::Level::Avx2);
#endif
    // The engine made the image its own when it began: its rows are written
    // as the engine writes them, without another detach.
    uchar* bits = const_cast<uchar*>(target->constBits());
    const qsizetype stride = target->bytesPerLine();
    std::vector<TileColumnRun> runs;
    for (const QRect& area : allowed) {
        runs.clear();
        for (int x = area.left(); x <= area.right(); ++x) {
            const int source = sourceOf(x, corner.x(), scale, size.width());
            if (runs.empty() || runs.back().column != source / edge) {
                runs.emplace_back();
                runs.back().column = source / edge;
                runs.back().from = x;
            }
            runs.back().local.push_back(source % edge);
        }
        int previous = -1;
        const quint32* previousRow = nullptr;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            auto* row = reinterpret_cast<quint32*>(bits + stride * y) + area.left();
            const int source = sourceOf(y, corner.y(), scale, size.height());
            if (source == previous) {
                std::memcpy(row, previousRow, size_t(area.width()) * sizeof(quint32));
                continue;
            }
            const int tileRow = source / edge;
            bool whole = true;
            for (const TileColumnRun& run : runs) {
                const QImage* tile = tileRow < rows && run.column < columns
                                         ? tiles[size_t(tileRow * columns + run.column)]
                                         : nullptr;
                if (!tile) {
                    whole = false;
                    continue;
                }
                const auto* line = reinterpret_cast<const quint32*>(tile->constScanLine(source % edge));
                quint32* out = row + (run.from - area.left());
                const int count = int(run.local.size());
#if defined(__x86_64__) || defined(__i386__)
                if (wide) {
                    gatherRunWide(line, run.local.data(), count, tile->width(), out);
                    continue;
                }
#endif
                gatherRun(line, run.local.data(), count, out);
            }
            previous = whole ? source : -1;
            previousRow = row;
        }
    }
    return true;
}

std::unique_ptr<ViewTileSink> tileSinkFor(QPainter& painter, const QRect& clip, QPoint origin)
{
    QPoint offset;
    QRegion allowed;
    QImage* target = writableRegion(painter, clip, offset, allowed);
    if (!target)
        return nullptr;
    // The engine made the image its own when it began: its rows are written
    // as the engine writes them, without another detach.
    return std::make_unique<ViewTileSink>(const_cast<uchar*>(target->constBits()), target->bytesPerLine(),
                                          origin + offset, std::vector<QRect>(allowed.begin(), allowed.end()));
}

void setDirectTileWrites(bool on)
{
    directWrites.store(on);
}
