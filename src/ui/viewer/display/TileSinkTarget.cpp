#include "ui/viewer/display/TileSinkTarget.h"

#include "pipe/view/ViewTileSink.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QRegion>

#include <atomic>
#include <cmath>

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

} // namespace

std::unique_ptr<ViewTileSink> tileSinkFor(QPainter& painter, const QRect& clip, QPoint origin)
{
    painter.setClipRect(clip);
    QPoint offset;
    QImage* target = copyableTarget(painter, offset);
    if (!target)
        return nullptr;
    // What the raster engine lets through: the painter's clip, the system
    // clip (the widget's part of the backing store, the region being
    // rendered) and the device itself, all in device pixels.
    QRegion allowed(clip.translated(offset));
    const QRegion system = painter.paintEngine()->systemClip();
    if (!system.isEmpty())
        allowed &= system;
    allowed &= target->rect();
    // The engine made the image its own when it began: its rows are written
    // as the engine writes them, without another detach.
    return std::make_unique<ViewTileSink>(const_cast<uchar*>(target->constBits()), target->bytesPerLine(),
                                          origin + offset, std::vector<QRect>(allowed.begin(), allowed.end()));
}

void setDirectTileWrites(bool on)
{
    directWrites.store(on);
}
