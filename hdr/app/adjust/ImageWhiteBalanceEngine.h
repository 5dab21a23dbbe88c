// Applies white balance to a finished 8- or 16-bit RGB picture.
#pragma once

#include "app/images/HDRImage.h"
#include "app/options/WhiteBalanceOptions.h"

class ProgressDelegate;

namespace HDREngine {
template <typename T>
class WhiteBalanceCommand;
}

// Copies every setting of the options (the defaults without a record) into
// a command.
struct WhiteBalanceCommandConfigPolicy
{
    typedef WhiteBalanceOptions OptionsType;
    template <typename T>
    static void config(HDREngine::WhiteBalanceCommand<T const>& command, OptionsType const& options);
};

class ImageWhiteBalanceEngine
{
public:
    virtual ~ImageWhiteBalanceEngine();

    // A new image of the same size and format. InvalidArgumentException
    // "image is invalid" for a null image; CancellationException or
    // HDRException when the command fails.
    virtual HDRImage apply(HDRImage const& image, WhiteBalanceOptions const& options, ProgressDelegate* delegate);
};
