#include "app/adjust/ImageBlemishFixerEngine.h"

#include "app/base/HDRException.h"
#include "app/run/PictureEngineRun.h"
#include "engine/retouch/BlemishFixerCommand.h"

#include <new>

template <typename T>
void BlemishFixerCommandConfigPolicy::config(HDREngine::BlemishFixerCommand<T const>& command,
                                             OptionsType const& options)
{
    command.m_patchX = double(options.patchCentre().x());
    command.m_patchY = double(options.patchCentre().y());
    command.m_spotX = double(options.spotCentre().x());
    command.m_spotY = double(options.spotCentre().y());
    command.m_patchRadius = options.patchRadius();
    command.m_spotRadius = options.spotRadius();
    command.m_strength = options.strength();
}

ImageBlemishFixerEngine::ImageBlemishFixerEngine() = default;
ImageBlemishFixerEngine::~ImageBlemishFixerEngine() = default;

HDRImage ImageBlemishFixerEngine::apply(HDRImage const& source, BlemishFixerOptions const& options,
                                        ProgressDelegate* delegate)
{
    if (source.isNull())
        throw InvalidArgumentException(QStringLiteral("image is invalid"));
    // The patch planes grow with the square of the brush: a huge brush is
    // the program's out-of-memory error, not a crash.
    try {
        return runPictureEngine<HDREngine::BlemishFixerCommand, BlemishFixerCommandConfigPolicy>(source, &options,
                                                                                                 delegate);
    } catch (std::bad_alloc const&) {
        throw OutOfMemoryException();
    }
}
