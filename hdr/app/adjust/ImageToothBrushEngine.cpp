#include "app/adjust/ImageToothBrushEngine.h"

#include "app/base/HDRException.h"
#include "app/run/PictureEngineRun.h"
#include "engine/retouch/ToothbrushCommand.h"

#include <new>

template <typename Options>
template <typename T>
void ToothbrushCommandConfigPolicy<Options>::config(HDREngine::ToothbrushCommand<T const>& command,
                                                    OptionsType const& options)
{
    command.m_strength = options.strength();
    command.m_x = options.x();
    command.m_y = options.y();
}

namespace {

template <typename Options>
HDRImage runToothbrush(HDRImage const& source, Options const& options, ProgressDelegate* delegate)
{
    if (source.isNull())
        throw InvalidArgumentException(QStringLiteral("image is invalid"));
    // The selection mask and the lookup table are whole-image buffers.
    try {
        return runPictureEngine<HDREngine::ToothbrushCommand, ToothbrushCommandConfigPolicy<Options>>(
            source, &options, delegate);
    } catch (std::bad_alloc const&) {
        throw OutOfMemoryException();
    }
}

} // namespace

ImageToothBrushEngine::ImageToothBrushEngine() = default;
ImageToothBrushEngine::~ImageToothBrushEngine() = default;

HDRImage ImageToothBrushEngine::apply(HDRImage const& source, ToothbrushOptions const& options,
                                      ProgressDelegate* delegate)
{
    return runToothbrush(source, options, delegate);
}

HDRImage ImageToothBrushEngine::apply(HDRImage const& source, EyeDropOptions const& options,
                                      ProgressDelegate* delegate)
{
    return runToothbrush(source, options, delegate);
}
