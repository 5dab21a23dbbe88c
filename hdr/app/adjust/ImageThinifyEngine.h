// Slims a picture around a vertical line, keeping its size.
#pragma once

#include "app/images/HDRImage.h"
#include "app/options/ThinifyOptions.h"

class ProgressDelegate;

namespace HDREngine {
template <typename T>
class ThinifyCommand;
}

// Copies the options into a command.
struct ThinifyCommandConfigPolicy
{
    typedef ThinifyOptions OptionsType;
    template <typename T>
    static void config(HDREngine::ThinifyCommand<T const>& command, OptionsType const& options);
};

class ImageThinifyEngine
{
public:
    ImageThinifyEngine();
    virtual ~ImageThinifyEngine();

    // A new image of the same size and depth. InvalidArgumentException
    // "image is invalid" for a null image; CancellationException or
    // HDRException as the engine frame reports them.
    virtual HDRImage apply(HDRImage const& image, ThinifyOptions const& options, ProgressDelegate* delegate);
};
