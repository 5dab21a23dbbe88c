#include "ui/viewer/TilePieces.h"

#include "pipe/ViewTileSink.h"
#include "primitives/RowThreads.h"

#include <QPaintEngine>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace {

thread_local bool lastCopiedDirectly = false;
std::atomic<bool> directWrites{true};

// One rectangle of the device filled from one image, rows unscaled.
struct RowCopy
{
    const uchar* from = nullptr; // the source pixel at the rectangle's top-left
    qsizetype fromStride = 0;
    QRect to;                    // device pixels
};

// Below this many pixels the row threads cost more to wake than they save.
constexpr qint64 kSharedCopyPixels = 256 * 256;
// Rows a thread takes at a time: whole cache lines of several rows, few
// enough hand-overs.
constexpr int kRowsPerBand = 16;

bool opaqueSourceFormat(QImage::Format format)
{
    return format == QImage::Format_RGB32;
}

// The raster image a painter draws into, where drawing an opaque RGB32 image
// unscaled into it is a copy of its rows; null where QPainter does more (a
// scaled or turned device transform, opacity, a blending mode, another pixel
// format).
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

// What the raster engine lets through when the painter is clipped to `clip`:
// that, the system clip (the widget's part of the backing store, the region
// being rendered) and the device itself, all in device pixels.
QRegion allowedArea(QPainter& painter, const QImage& target, const QRect& clip, QPoint offset)
{
    QRegion allowed(clip.translated(offset));
    const QRegion system = painter.paintEngine()->systemClip();
    if (!system.isEmpty())
        allowed &= system;
    return allowed & target.rect();
}

// The engine made the image its own when it began: its rows are written here
// as the engine writes them, without another detach.
uchar* targetBits(const QImage& target)
{
    return const_cast<uchar*>(target.constBits());
}

} // namespace

std::unique_ptr<ViewTileSink> tileSinkFor(QPainter& painter, const QRect& clip, QPoint origin)
{
    painter.setClipRect(clip);
    QPoint offset;
    QImage* target = copyableTarget(painter, offset);
    if (!target)
        return nullptr;
    const QRegion allowed = allowedArea(painter, *target, clip, offset);
    return std::make_unique<ViewTileSink>(targetBits(*target), target->bytesPerLine(), origin + offset,
                                          std::vector<QRect>(allowed.begin(), allowed.end()));
}

bool tilePiecesCopiedDirectly()
{
    return lastCopiedDirectly;
}

void setDirectTileWrites(bool on)
{
    directWrites.store(on);
}

void drawTilePieces(QPainter& painter, const QRect& clip, const std::vector<TilePiece>& pieces)
{
    painter.setClipRect(clip);
    lastCopiedDirectly = false;
    QPoint offset;
    QImage* target = copyableTarget(painter, offset);
    const bool opaque = std::all_of(pieces.begin(), pieces.end(), [](const TilePiece& piece) {
        return piece.image && opaqueSourceFormat(piece.image->format());
    });
    if (!target || !opaque) {
        for (const TilePiece& piece : pieces)
            painter.drawImage(piece.at, *piece.image, piece.source);
        return;
    }

    const QRegion allowed = allowedArea(painter, *target, clip, offset);

    std::vector<RowCopy> copies;
    qint64 pixels = 0;
    int top = target->height(), bottom = 0;
    for (const TilePiece& piece : pieces) {
        // drawImage draws the part of the source inside its image.
        const QRect source = piece.source & piece.image->rect();
        const QPoint shift = piece.at + offset - piece.source.topLeft();
        const QRect placed = source.translated(shift);
        for (const QRect& area : allowed) {
            const QRect to = placed & area;
            if (to.isEmpty())
                continue;
            const QPoint from = to.topLeft() - shift;
            copies.push_back({piece.image->constScanLine(from.y()) + qsizetype(from.x()) * 4,
                              piece.image->bytesPerLine(), to});
            pixels += qint64(to.width()) * to.height();
            top = std::min(top, to.top());
            bottom = std::max(bottom, to.bottom() + 1);
        }
    }
    lastCopiedDirectly = true;
    if (copies.empty())
        return;

    uchar* const bits = targetBits(*target);
    const qsizetype stride = target->bytesPerLine();
    auto copyRows = [&](int first, int last) {
        for (const RowCopy& copy : copies) {
            const int from = std::max(first, copy.to.top()), to = std::min(last, copy.to.bottom() + 1);
            const size_t bytes = size_t(copy.to.width()) * 4;
            for (int y = from; y < to; ++y)
                std::memcpy(bits + y * stride + qsizetype(copy.to.left()) * 4,
                            copy.from + (y - copy.to.top()) * copy.fromStride, bytes);
        }
    };
    if (pixels < kSharedCopyPixels) {
        copyRows(top, bottom);
        return;
    }
    const int bands = (bottom - top + kRowsPerBand - 1) / kRowsPerBand;
    Primitives::forEachRowBand(bands, [&](int first, int last) {
        copyRows(top + first * kRowsPerBand, std::min(bottom, top + last * kRowsPerBand));
    });
}
