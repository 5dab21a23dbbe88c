#include "app/adjust/FineTuneRunningTraits.h"

#include "app/base/HDRException.h"
#include "app/options/BlemishFixerOptions.h"
#include "app/adjust/ImageCloneBrushEngine.h"
#include "app/adjust/ImageRotate90Engine.h"
#include "app/options/RedEyeOptions.h"

#include <QtGlobal>

namespace Private {

namespace {
QRect wholePictureOf(HDRImage const& image)
{
    return QRect(0, 0, image.width(), image.height());
}

bool holdsSavedBlock(HDRPixels const& pixels)
{
    return !pixels.data().isNull();
}
} // namespace

// The saved squares are the pixels the engines can change, so undo restores
// every one of them.
QRect SavedRegion::of(HDRImage const& image, RedEyeOptions const& options)
{
    // The engine's search square: its corner is clamped to the picture but
    // its side is not shortened, so near the top or left edge it reaches
    // further down or right than a square centred on the click.
    const int side = int(2 * options.size());
    if (side <= 0)
        return wholePictureOf(image);
    return QRect(qMax(0, int(options.x() - options.size())), qMax(0, int(options.y() - options.size())), side, side);
}

QRect SavedRegion::of(HDRImage const& image, BlemishFixerOptions const& options)
{
    // The engine rebuilds a disc of half the brush size, rim included.
    const int side = options.patchRadius();
    if (side <= 0)
        return wholePictureOf(image);
    const int half = side / 2;
    return QRect(options.spotCentre() - QPoint(half, half), QSize(2 * half + 1, 2 * half + 1));
}

QRect SavedRegion::of(HDRImage const& image, SuntanBrushOptions const& options)
{
    const QRect region = options.region();
    return region.isEmpty() ? wholePictureOf(image) : region;
}

void exchangeAt(HDRImage& image, QPoint const& origin, HDRPixels& pixels)
{
    if (holdsSavedBlock(pixels))
        image.swap(origin, pixels, HDRImageFormat(image.format()));
}

void exchangeWhole(HDRImage& image, HDRPixels& pixels)
{
    if (holdsSavedBlock(pixels))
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
