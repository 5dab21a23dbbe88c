#include "app/ImageAdjustBrightContrastEngine.h"

#include "app/ConstDataCommandCreatorPolicy.h"
#include "app/ImageEngineExecutor.h"
#include "engine/AdjustBrightContrastCommand.h"

template <typename T>
void AdjustBrightContrastCommandConfigPolicy::config(HDREngine::AdjustBrightContrastCommand<T const>& command,
                                                     OptionsType const& options)
{
    command.m_brightness = options.brightness;
    command.m_contrast = options.contrast;
}

ImageAdjustBrightContrastEngine::~ImageAdjustBrightContrastEngine() = default;

HDRImage ImageAdjustBrightContrastEngine::adjust(HDRImage const& image, AdjustBrightContrastOptions const& options,
                                                 ProgressDelegate* delegate)
{
    HDRImage result;
    if (image.isHDRImage()) {
        ConstDataCommandCreatorPolicy<unsigned short, HDREngine::AdjustBrightContrastCommand<unsigned short const>,
                                      AdjustBrightContrastCommandConfigPolicy>
            policy(&image, &result, &options);
        ImageEngineExecutor::exec<unsigned short const>(&policy, delegate);
    } else {
        ConstDataCommandCreatorPolicy<unsigned char, HDREngine::AdjustBrightContrastCommand<unsigned char const>,
                                      AdjustBrightContrastCommandConfigPolicy>
            policy(&image, &result, &options);
        ImageEngineExecutor::exec<unsigned char const>(&policy, delegate);
    }
    return result;
}
