// Changes the colourfulness of a finished 8- or 16-bit RGB picture.
#pragma once

#include "app/images/HDRImage.h"

class ProgressDelegate;

namespace HDREngine {
template <typename T>
class VibrancyCommand;
}

// Stores the vibrancy given to apply in a command.
struct VibrancyCommandConfigPolicy
{
    typedef int OptionsType;
    template <typename T>
    static void config(HDREngine::VibrancyCommand<T const>& command, OptionsType const& vibrancy);
};

class ImageVibrancyEngine
{
public:
    virtual ~ImageVibrancyEngine();

    // vibrancy -100 (grey) ... 100 (double chroma); a new image of the same
    // size and format.
    virtual HDRImage apply(HDRImage const& image, int vibrancy, ProgressDelegate* delegate);
};
