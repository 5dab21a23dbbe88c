#include "app/engines/FineTuneRunningTraits.h"

#include "app/HDRException.h"
#include "app/engines/BlemishFixerOptions.h"
#include "app/engines/ImageCloneBrushEngine.h"
#include "app/engines/ImageRotate90Engine.h"
#include "app/engines/RedEyeOptions.h"

#include <QtGlobal>

namespace Private {

namespace {
QRect squareAround(HDRImage const& image, QPoint const& centre, int side)
{
    if (side <= 0)
        return QRect(0, 0, image.width(), image.height());
    const int half = side / 2;
    return QRect(centre.x() - half, centre.y() - half, side, side);
}

bool hasBlock(HDRPixels const& pixels)
{
    return !pixels.data().isNull();
}
} // namespace

QRect SavedRegion::of(HDRImage const& image, RedEyeOptions const& options)
{
    return squareAround(image, options.point(), int(2 * options.size()));
}

QRect SavedRegion::of(HDRImage const& image, BlemishFixerOptions const& options)
{
    // The patch radius is the brush size.
    return squareAround(image, options.spotCentre(), options.patchRadius());
}

QRect SavedRegion::of(HDRImage const& image, SuntanBrushOptions const& options)
{
    const QRect region = options.region();
    return region.isEmpty() ? QRect(0, 0, image.width(), image.height()) : region;
}

void exchangeAt(HDRImage& image, QPoint const& origin, HDRPixels& pixels)
{
    if (hasBlock(pixels))
        image.swap(origin, pixels, HDRImageFormat(image.format()));
}

void exchangeWhole(HDRImage& image, HDRPixels& pixels)
{
    if (hasBlock(pixels))
        image.swap(pixels, HDRImageFormat(image.format()));
}

HDRImage RotateRunningTrait::rotate(HDRImage const& image, double const& angle, ProgressDelegate* delegate)
{
    ImageRotate90Engine engine;
    return engine.rotate(image, qFuzzyCompare(angle, 90.0) ? 0 : 1, delegate);
}

HDRImage UndoPixelOptionsRunningTrait<TaskCreateable::Do>::process(HDRImage& image, ImageCloneBrushEngine* engine,
                                                                   UndoPixelOptionsWrapper<SuntanBrushOptions>& wrapper,
                                                                   ProgressDelegate* delegate)
{
    UndoPixelOptionsWrapper<SuntanBrushOptions> filled(wrapper.options());
    saveRegion(image, SavedRegion::of(image, wrapper.options()), filled);
    engine->apply(image, wrapper.options(), delegate);
    wrapper = filled;
    return image;
}

HDRImage CloneBrushRunningTrait<TaskCreateable::Do>::process(HDRImage& image, ImageCloneBrushEngine* engine,
                                                             CloneBrushStrokeWrapper& wrapper,
                                                             ProgressDelegate* delegate)
{
    const QSharedPointer<CloneBrushStrokeWrapper::Pair> stroke = wrapper.stroke();
    if (!stroke)
        throw LogicException(QStringLiteral("clone dab without a stroke"));
    const CloneBrushOptions options = wrapper.record().options();
    QRect dirty = stroke->second.isNull() ? options.region() : stroke->second.united(options.region());
    dirty &= QRect(0, 0, image.width(), image.height());
    stroke->second = dirty;

    switch (wrapper.state()) {
    case ContinuousOptionsWrapperNS::Pressed:
        stroke->first = HDRPixels::fromStoredHDRImage(image);
        break;
    case ContinuousOptionsWrapperNS::Released: {
        // The store counts columns in 3-byte units: two per 16-bit pixel.
        const int units = HDRImage::bytesPerPixel(image.format()) / 3;
        HDRPixels before;
        if (!dirty.isEmpty())
            before = stroke->first.reload(QRect(QPoint(dirty.left() * units, dirty.top()),
                                                QPoint((dirty.right() + 1) * units - 1, dirty.bottom())),
                                          image.imageRawSize().width());
        wrapper.setRecord(UndoPixelOptionsWrapper<CloneBrushOptions>(options, before, dirty.topLeft()));
        break;
    }
    default:
        break;
    }
    engine->apply(image, options, delegate);
    return image;
}

} // namespace Private
