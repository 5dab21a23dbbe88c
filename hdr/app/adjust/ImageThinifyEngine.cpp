#include "app/adjust/ImageThinifyEngine.h"

#include "app/base/HDRException.h"
#include "app/run/PictureEngineRun.h"
#include "engine/transform/ThinifyCommand.h"

#include <new>

template <typename T>
void ThinifyCommandConfigPolicy::config(HDREngine::ThinifyCommand<T const>& command, OptionsType const& options)
{
    command.m_strength = options.strength();
    command.m_position = options.position();
}

ImageThinifyEngine::ImageThinifyEngine() = default;
ImageThinifyEngine::~ImageThinifyEngine() = default;

HDRImage ImageThinifyEngine::apply(HDRImage const& image, ThinifyOptions const& options, ProgressDelegate* delegate)
{
    if (image.isNull())
        throw InvalidArgumentException(QStringLiteral("image is invalid"));
    try {
        return runPictureEngine<HDREngine::ThinifyCommand, ThinifyCommandConfigPolicy>(image, &options, delegate);
    } catch (std::bad_alloc const&) {
        throw OutOfMemoryException();
    }
}
