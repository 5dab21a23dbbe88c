#include "app/adjust/ImageHighPassEngine.h"

#include "app/base/HDRException.h"
#include "app/run/PictureEngineRun.h"
#include "engine/commands/HighPassCommand.h"

#include <new>

const HDREngine::EJBlendMode HighPassCommandConfigPolicy::ModeMapper[3] = {HDREngine::Overlay, HDREngine::HardLight,
                                                                           HDREngine::SoftLight};

template <typename T>
void HighPassCommandConfigPolicy::config(HDREngine::HighPassCommand<T const>& command, OptionsType const& options)
{
    command.m_blendMode = ModeMapper[options.modeIndex];
    command.m_radius = options.radius;
    command.m_strength = options.strength;
}

ImageHighPassEngine::ImageHighPassEngine() = default;
ImageHighPassEngine::~ImageHighPassEngine() = default;

HDRImage ImageHighPassEngine::apply(HDRImage const& image, HighPassOptions const& options, ProgressDelegate* delegate)
{
    if (image.isNull())
        throw InvalidArgumentException(QStringLiteral("image is invalid"));
    // The index reads a three-entry table.
    if (options.modeIndex < 0 || options.modeIndex > 2)
        throw InvalidArgumentException(QStringLiteral("high-pass blend mode index %1 is not 0, 1 or 2")
                                           .arg(options.modeIndex));
    // The layer and grey planes are as large as the picture: a failed
    // allocation is the program's out-of-memory error, not a crash.
    try {
        return runPictureEngine<HDREngine::HighPassCommand, HighPassCommandConfigPolicy>(image, &options, delegate);
    } catch (std::bad_alloc const&) {
        throw OutOfMemoryException();
    }
}
