#include "app/ImageVibrancyEngine.h"

#include "app/ConstDataCommandCreatorPolicy.h"
#include "app/ImageEngineExecutor.h"
#include "engine/VibrancyCommand.h"

template <typename T>
void VibrancyCommandConfigPolicy::config(HDREngine::VibrancyCommand<T const>& command, OptionsType const& vibrancy)
{
    command.m_vibrancy = vibrancy;
}

ImageVibrancyEngine::~ImageVibrancyEngine() = default;

HDRImage ImageVibrancyEngine::apply(HDRImage const& image, int vibrancy, ProgressDelegate* delegate)
{
    HDRImage result;
    if (image.isHDRImage()) {
        ConstDataCommandCreatorPolicy<unsigned short, HDREngine::VibrancyCommand<unsigned short const>,
                                      VibrancyCommandConfigPolicy>
            policy(&image, &result, &vibrancy);
        ImageEngineExecutor::exec<unsigned short const>(&policy, delegate);
    } else {
        ConstDataCommandCreatorPolicy<unsigned char, HDREngine::VibrancyCommand<unsigned char const>,
                                      VibrancyCommandConfigPolicy>
            policy(&image, &result, &vibrancy);
        ImageEngineExecutor::exec<unsigned char const>(&policy, delegate);
    }
    return result;
}
