#include "app/adjust/ImageCloneBrushEngine.h"

#include "app/base/HDRException.h"
#include "app/run/EngineCommandEvent.h"
#include "app/tasks/ProgressDelegate.h"
#include "engine/base/BaseData.h"
#include "engine/retouch/BrushCommand.h"
#include "engine/kernels/BrushMask.h"

#include <QImage>

#include <algorithm>
#include <memory>

namespace {

// The tip's mask and the box of its non-zero values, built as a dab builds
// them.
struct CloneBrushTip
{
    CloneBrushTip(int shape, int size, int thickness, int hardness, int rotation)
        : box(HDREngine::buildBrushTip(mask, shape, size, thickness, hardness, rotation))
    {
    }
    int width() const { return std::max(0, box.right - box.left); }
    int height() const { return std::max(0, box.bottom - box.top); }

    HDREngine::CBrushMask mask;
    HDREngine::HDRRect<int> box;
};

// The implementor of the picture's depth.
void applyCloneBrushRecord(HDRImage& image, CloneBrushOptionsData const* record, ProgressDelegate* delegate)
{
    if (image.isHDRImage())
        Private::CloneBrushImplementor<unsigned short>::apply(image, record, delegate);
    else
        Private::CloneBrushImplementor<unsigned char>::apply(image, record, delegate);
}

} // namespace

namespace Private {

template <typename T>
void CloneBrushImplementor<T>::apply(HDRImage& image, CloneBrushOptionsData const* options,
                                     ProgressDelegate* delegate)
{
    const int width = image.width();
    const int height = image.height();
    unsigned char* pixels = image.isNull() ? nullptr : image.bits();
    if (!pixels)
        throw OutOfMemoryException();
    // As for every engine: a copy made before another sharer's realloc
    // reports more than its own buffer holds and cannot be painted.
    if (!image.geometryFitsBuffer())
        throw InvalidArgumentException(QStringLiteral("image geometry exceeds its pixel buffer"));
    HDREngine::BaseData<T const> source(reinterpret_cast<T const*>(pixels), width, height, 3);
    HDREngine::BaseData<T> result(reinterpret_cast<T*>(pixels), width, height, 3, false);
    HDREngine::BrushCommand<T> command(&source, &result);
    if (options) {
        command.m_sourceX = options->sourceX;
        command.m_sourceY = options->sourceY;
        command.m_destinationX = options->destinationX;
        command.m_destinationY = options->destinationY;
        command.m_size = options->size;
        command.m_thickness = options->thickness;
        command.m_opacity = options->opacity;
        command.m_rotation = options->rotation;
        command.m_hardness = options->hardness;
        command.m_densityPercent = options->density;
        command.m_shape = options->shape;
        command.m_blendMode = options->blendMode;
    }
    std::unique_ptr<EngineCommandEvent> event;
    if (delegate) {
        delegate->reportStartedAsync(0, ProgressRange::Default, QString());
        event = std::make_unique<EngineCommandEvent>(100, delegate);
    }
    command.m_event = event.get();
    const bool painted = command.doImpl();
    command.m_event = nullptr;
    if (!painted) {
        if (delegate && delegate->isCancelled())
            throw CancellationException();
        throw HDRException(QStringLiteral("Unknown exception"));
    }
    if (event)
        event->completeHandler();
}

template class CloneBrushImplementor<unsigned char>;
template class CloneBrushImplementor<unsigned short>;

} // namespace Private

ImageCloneBrushEngine::ImageCloneBrushEngine() = default;
ImageCloneBrushEngine::~ImageCloneBrushEngine() = default;

HDRImage ImageCloneBrushEngine::apply(HDRImage const& image, CloneBrushOptions const& options,
                                      ProgressDelegate* delegate)
{
    HDRImage copy(image);
    apply(copy, options, delegate);
    return copy;
}

void ImageCloneBrushEngine::apply(HDRImage& image, CloneBrushOptions const& options, ProgressDelegate* delegate)
{
    applyCloneBrushRecord(image, options.record(), delegate);
}

void ImageCloneBrushEngine::apply(HDRImage& image, SuntanBrushOptions const& options, ProgressDelegate* delegate)
{
    applyCloneBrushRecord(image, options.record(), delegate);
}

QSize ImageCloneBrushEngine::getMaskSize(int shape, int size, int thickness, int hardness, int rotation)
{
    const CloneBrushTip tip(shape, size, thickness, hardness, rotation);
    return QSize(tip.width(), tip.height());
}

void ImageCloneBrushEngine::createMask(int shape, int size, int thickness, int hardness, int rotation, QImage& image)
{
    CloneBrushTip tip(shape, size, thickness, hardness, rotation);
    HDREngine::CBrushMaskBuffer& buffer = HDREngine::brushTipBuffer(tip.mask);
    if (!buffer.data() || image.isNull())
        return;
    buffer.InitRowInfo();
    const int mw = tip.width();
    const int mh = tip.height();
    const int iw = image.width();
    const int ih = image.height();
    // The larger of box and picture is cropped evenly, the smaller centred.
    const int rows = std::min(mh, ih);
    const int boxTop = mh >= ih ? (mh - ih) / 2 : 0;
    const int imageTop = mh >= ih ? 0 : (ih - mh) / 2;
    const int columns = std::min(mw, iw);
    const int boxLeft = mw >= iw ? (mw - iw) / 2 : 0;
    const int imageLeft = mw >= iw ? 0 : (iw - mw) / 2;
    for (int r = 0; r < rows; ++r) {
        unsigned char const* maskRow = buffer.GetRow(tip.box.top + boxTop + r, nullptr, nullptr);
        for (int c = 0; c < columns; ++c)
            image.setPixel(imageLeft + c, imageTop + r, qRgba(0, 0, 0, maskRow[tip.box.left + boxLeft + c]));
    }
}
