#include "app/ImageAdjustFillLightClarityEngine.h"

#include "app/PictureEngineRun.h"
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
    return runPictureEngine<HDREngine::AdjustFillLightClarityCommand, AdjustFillLightClarityCommandConfigPolicy>(image, &options, delegate);
}
