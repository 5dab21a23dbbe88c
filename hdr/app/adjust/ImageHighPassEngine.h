// Sharpens a finished 8- or 16-bit RGB picture by blending its high-pass
// layer back over it.
#pragma once

#include "app/options/HighPassOptions.h"
#include "app/images/HDRImage.h"
#include "engine/kernels/BlendModes.h"

class ProgressDelegate;

namespace HDREngine {
template <typename T>
class HighPassCommand;
}

// Copies the options into a command; the mode index picks one of the three
// contrast modes.
struct HighPassCommandConfigPolicy
{
    typedef HighPassOptions OptionsType;
    static const HDREngine::EJBlendMode ModeMapper[3];
    template <typename T>
    static void config(HDREngine::HighPassCommand<T const>& command, OptionsType const& options);
};

class ImageHighPassEngine
{
public:
    ImageHighPassEngine();
    virtual ~ImageHighPassEngine();

    // A new image of the same size and depth. InvalidArgumentException for a
    // null image ("image is invalid") or a mode index outside 0 … 2;
    // CancellationException or HDRException as the engine frame reports them.
    virtual HDRImage apply(HDRImage const& image, HighPassOptions const& options, ProgressDelegate* delegate);
};
