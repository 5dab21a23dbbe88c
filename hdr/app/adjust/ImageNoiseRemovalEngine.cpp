#include "app/adjust/ImageNoiseRemovalEngine.h"

#include "app/base/HDRException.h"
#include "app/run/PictureEngineRun.h"
#include "engine/commands/NoiseRemovalCommand.h"

#include <new>

template <typename T>
void NoiseRemovalCommandConfigPolicy::config(HDREngine::NoiseRemovalCommand<T const>& command,
                                             OptionsType const& options)
{
    for (int level = 0; level < 3; ++level)
        command.m_detail[level] = options.detail(level);
    command.m_blending = options.blending();
    command.m_sharpening = options.sharpening();
}

ImageNoiseRemovalEngine::ImageNoiseRemovalEngine() = default;
ImageNoiseRemovalEngine::~ImageNoiseRemovalEngine() = default;

HDRImage ImageNoiseRemovalEngine::adjust(HDRImage const& source, NoiseRemovalOptions const& options,
                                         ProgressDelegate* delegate)
{
    if (source.isNull())
        throw InvalidArgumentException(QStringLiteral("image is invalid"));
    // The filter's planes are large: a failed allocation is the program's
    // out-of-memory error, not a crash.
    try {
        return runPictureEngine<HDREngine::NoiseRemovalCommand, NoiseRemovalCommandConfigPolicy>(source, &options,
                                                                                                 delegate);
    } catch (std::bad_alloc const&) {
        throw OutOfMemoryException();
    }
}
