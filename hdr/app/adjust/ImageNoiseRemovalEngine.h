// Removes noise from a finished 8- or 16-bit RGB picture, the noise level
// measured in the picture itself.
#pragma once

#include "app/images/HDRImage.h"
#include "app/options/NoiseRemovalOptions.h"

class ProgressDelegate;

namespace HDREngine {
template <typename T>
class NoiseRemovalCommand;
}

// Copies the options into a command.
struct NoiseRemovalCommandConfigPolicy
{
    typedef NoiseRemovalOptions OptionsType;
    template <typename T>
    static void config(HDREngine::NoiseRemovalCommand<T const>& command, OptionsType const& options);
};

class ImageNoiseRemovalEngine
{
public:
    ImageNoiseRemovalEngine();
    virtual ~ImageNoiseRemovalEngine();

    // A new image of the same size and depth. InvalidArgumentException
    // "image is invalid" for a null image; CancellationException or
    // HDRException as the engine frame reports them.
    virtual HDRImage adjust(HDRImage const& source, NoiseRemovalOptions const& options, ProgressDelegate* delegate);
};
