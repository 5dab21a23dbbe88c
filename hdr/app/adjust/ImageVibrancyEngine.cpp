#include "app/adjust/ImageVibrancyEngine.h"

#include "app/run/PictureEngineRun.h"
#include "engine/commands/VibrancyCommand.h"

template <typename T>
void VibrancyCommandConfigPolicy::config(HDREngine::VibrancyCommand<T const>& command, OptionsType const& vibrancy)
{
    command.m_vibrancy = vibrancy;
}

ImageVibrancyEngine::~ImageVibrancyEngine() = default;

HDRImage ImageVibrancyEngine::apply(HDRImage const& image, int vibrancy, ProgressDelegate* delegate)
{
    return runPictureEngine<HDREngine::VibrancyCommand, VibrancyCommandConfigPolicy>(image, &vibrancy, delegate);
}
