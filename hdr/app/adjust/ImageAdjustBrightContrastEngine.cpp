#include "app/adjust/ImageAdjustBrightContrastEngine.h"

#include "app/run/PictureEngineRun.h"
#include "engine/commands/AdjustBrightContrastCommand.h"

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
    return runPictureEngine<HDREngine::AdjustBrightContrastCommand, AdjustBrightContrastCommandConfigPolicy>(image, &options, delegate);
}
