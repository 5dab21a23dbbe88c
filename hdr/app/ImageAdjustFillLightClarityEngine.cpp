#include "app/ImageAdjustFillLightClarityEngine.h"

#include "app/ConstDataCommandCreatorPolicy.h"
#include "app/ImageEngineExecutor.h"
#include "engine/AdjustFillLightClarityCommand.h"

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
    HDRImage result;
    if (image.isHDRImage()) {
        ConstDataCommandCreatorPolicy<unsigned short, HDREngine::AdjustFillLightClarityCommand<unsigned short const>,
                                      AdjustFillLightClarityCommandConfigPolicy>
            policy(&image, &result, &options);
        ImageEngineExecutor::exec<unsigned short const>(&policy, delegate);
    } else {
        ConstDataCommandCreatorPolicy<unsigned char, HDREngine::AdjustFillLightClarityCommand<unsigned char const>,
                                      AdjustFillLightClarityCommandConfigPolicy>
            policy(&image, &result, &options);
        ImageEngineExecutor::exec<unsigned char const>(&policy, delegate);
    }
    return result;
}
