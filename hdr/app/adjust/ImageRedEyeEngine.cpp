#include "app/adjust/ImageRedEyeEngine.h"

#include "app/base/HDRException.h"
#include "app/run/PictureEngineRun.h"
#include "engine/retouch/RemovalRedeyeCommand.h"

#include <new>

template <typename T>
void RedEyeCommandConfigPolicy::config(HDREngine::RemovalRedeyeCommand<T const>& command, OptionsType const& options)
{
    command.m_x = double(options.point().x());
    command.m_y = double(options.point().y());
    command.m_size = options.size();
}

ImageRedEyeEngine::ImageRedEyeEngine() = default;
ImageRedEyeEngine::~ImageRedEyeEngine() = default;

HDRImage ImageRedEyeEngine::apply(HDRImage const& source, RedEyeOptions const& options, ProgressDelegate* delegate)
{
    if (source.isNull())
        throw InvalidArgumentException(QStringLiteral("image is invalid"));
    // The clustering holds the square's colours as doubles: a huge size is
    // the program's out-of-memory error, not a crash.
    try {
        return runPictureEngine<HDREngine::RemovalRedeyeCommand, RedEyeCommandConfigPolicy>(source, &options,
                                                                                            delegate);
    } catch (std::bad_alloc const&) {
        throw OutOfMemoryException();
    }
}
