// Raises the local contrast of a finished 8- or 16-bit RGB picture by
// equalising its lightness block by block, keeping every pixel's hue.
#pragma once

#include "app/images/HDRImage.h"
#include "app/options/LocalToneMappingOptions.h"

class ProgressDelegate;

namespace HDREngine {
template <typename T>
class LocalToneMappingCommand;
}

// Copies the options into a command.
struct LocalToneMappingCommandConfigPolicy
{
    typedef LocalToneMappingOptions OptionsType;
    template <typename T>
    static void config(HDREngine::LocalToneMappingCommand<T const>& command, OptionsType const& options);
};

class ImageLocalToneMappingEngine
{
public:
    ImageLocalToneMappingEngine();
    virtual ~ImageLocalToneMappingEngine();

    // A new image of the same size and depth. InvalidArgumentException
    // "image is invalid" for a null image; CancellationException or
    // HDRException as the engine frame reports them. A block count below 1
    // or above a side (or 256 across) is kept within those limits.
    virtual HDRImage adjust(HDRImage const& image, LocalToneMappingOptions const& options, ProgressDelegate* delegate);
};
