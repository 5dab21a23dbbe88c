// Rebuilds a small blemish from the skin around a click.
#pragma once

#include "app/options/BlemishFixerOptions.h"
#include "app/images/HDRImage.h"

class ProgressDelegate;

namespace HDREngine {
template <typename T>
class BlemishFixerCommand;
}

// Copies the centres, radii and strength into a command.
struct BlemishFixerCommandConfigPolicy
{
    typedef BlemishFixerOptions OptionsType;
    template <typename T>
    static void config(HDREngine::BlemishFixerCommand<T const>& command, OptionsType const& options);
};

class ImageBlemishFixerEngine
{
public:
    ImageBlemishFixerEngine();
    virtual ~ImageBlemishFixerEngine();

    // A new image of the same size and depth; only the spot's pixels change.
    // InvalidArgumentException "image is invalid" for a null image;
    // CancellationException or HDRException as the engine frame reports them.
    virtual HDRImage apply(HDRImage const& source, BlemishFixerOptions const& options, ProgressDelegate* delegate);
};
