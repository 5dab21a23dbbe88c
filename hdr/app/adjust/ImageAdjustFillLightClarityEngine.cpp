#include "app/adjust/ImageAdjustFillLightClarityEngine.h"

#include "app/base/HDRException.h"
#include "app/run/PictureEngineRun.h"
#include "engine/commands/AdjustFillLightClarityCommand.h"

#include <new>

template <typename T>
void AdjustFillLightClarityCommandConfigPolicy::config(HDREngine::AdjustFillLightClarityCommand<T const>& command,
                                                       OptionsType const& options)
{
    command.m_fillLight = options.fillLight;
    command.m_clarity = options.clarity;
}

ImageAdjustFillLightClarityEngine::~ImageAdjustFillLightClarityEngine() = default;

HDRImage ImageAdjustFillLightClarityEngine::adjust(HDRImage const& image,
                                                   AdjustFillLightClarityOptions const& options,
                                                   ProgressDelegate* delegate)
{
    // The worker's planes and block tables are large: a failed allocation
    // is the program's out-of-memory error, not a crash.
    try {
        return runPictureEngine<HDREngine::AdjustFillLightClarityCommand, AdjustFillLightClarityCommandConfigPolicy>(
            image, &options, delegate);
    } catch (std::bad_alloc const&) {
        throw OutOfMemoryException();
    }
}
