#include "app/adjust/ImageLocalToneMappingEngine.h"

#include "app/base/HDRException.h"
#include "app/run/PictureEngineRun.h"
#include "engine/commands/LocalToneMappingCommand.h"

#include <new>

template <typename T>
void LocalToneMappingCommandConfigPolicy::config(HDREngine::LocalToneMappingCommand<T const>& command,
                                                 OptionsType const& options)
{
    command.m_strength = options.strength();
    command.m_blockSize = options.blockSize();
}

ImageLocalToneMappingEngine::ImageLocalToneMappingEngine() = default;
ImageLocalToneMappingEngine::~ImageLocalToneMappingEngine() = default;

HDRImage ImageLocalToneMappingEngine::adjust(HDRImage const& image, LocalToneMappingOptions const& options,
                                             ProgressDelegate* delegate)
{
    if (image.isNull())
        throw InvalidArgumentException(QStringLiteral("image is invalid"));
    try {
        return runPictureEngine<HDREngine::LocalToneMappingCommand, LocalToneMappingCommandConfigPolicy>(
            image, &options, delegate);
    } catch (std::bad_alloc const&) {
        throw OutOfMemoryException();
    }
}
