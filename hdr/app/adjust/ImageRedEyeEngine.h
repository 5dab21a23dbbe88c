// Removes the red of one pupil around a click.
#pragma once

#include "app/images/HDRImage.h"
#include "app/options/RedEyeOptions.h"

class ProgressDelegate;

namespace HDREngine {
template <typename T>
class RemovalRedeyeCommand;
}

// Copies the click and the size into a command.
struct RedEyeCommandConfigPolicy
{
    typedef RedEyeOptions OptionsType;
    template <typename T>
    static void config(HDREngine::RemovalRedeyeCommand<T const>& command, OptionsType const& options);
};

class ImageRedEyeEngine
{
public:
    ImageRedEyeEngine();
    virtual ~ImageRedEyeEngine();

    // A new image of the same size and depth; pixels outside the eye's mask
    // are the source's. A size below 1 gives an exact copy.
    // InvalidArgumentException "image is invalid" for a null image;
    // CancellationException or HDRException as the engine frame reports them.
    virtual HDRImage apply(HDRImage const& source, RedEyeOptions const& options, ProgressDelegate* delegate);
};
