#include "app/adjust/ImageWhiteBalanceEngine.h"

#include "app/base/HDRException.h"
#include "app/run/PictureEngineRun.h"
#include "engine/commands/WhiteBalanceCommand.h"

#include <algorithm>

template <typename T>
void WhiteBalanceCommandConfigPolicy::config(HDREngine::WhiteBalanceCommand<T const>& command,
                                             OptionsType const& options)
{
    const WhiteBalanceOptionsData defaults;
    WhiteBalanceOptionsData const& d = options.data() ? *options.data() : defaults;
    command.m_red = d.red;
    command.m_green = d.green;
    command.m_blue = d.blue;
    command.m_temperature = d.temperature;
    std::copy(d.whiteCorrection, d.whiteCorrection + 3, command.whiteCorrection);
    command.luminanceLevel = d.luminanceLevel;
    command.m_sensitivity = d.sensitivity;
    command.m_tint = d.tint;
}

ImageWhiteBalanceEngine::~ImageWhiteBalanceEngine() = default;

HDRImage ImageWhiteBalanceEngine::apply(HDRImage const& image, WhiteBalanceOptions const& options,
                                        ProgressDelegate* delegate)
{
    if (image.imageSize().width() < 0 || image.imageSize().height() < 0)
        throw InvalidArgumentException(QStringLiteral("image is invalid"));
    return runPictureEngine<HDREngine::WhiteBalanceCommand, WhiteBalanceCommandConfigPolicy>(image, &options, delegate);
}
