#include "app/engines/ImageVibrancyEngine.h"

#include "app/engines/PictureEngineRun.h"
#include "engine/VibrancyCommand.h"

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
