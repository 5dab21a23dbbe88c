// Turns a picture so that a drawn line becomes level or upright, optionally
// trimmed to the largest upright rectangle.
#pragma once

#include "app/images/HDRImage.h"
#include "app/options/StraightenOptions.h"

class ProgressDelegate;

namespace HDREngine {
template <typename T>
class StraightenCommand;
}

// Copies line, mode and crop flag into a command.
struct StraightenCommandConfigPolicy
{
    typedef StraightenOptions OptionsType;
    template <typename T>
    static void config(HDREngine::StraightenCommand<T const>& command, OptionsType const& options);
};

class ImageStraightenEngine
{
public:
    ImageStraightenEngine();
    virtual ~ImageStraightenEngine();

    // The turned picture on a white canvas, or its crop.
    // InvalidArgumentException "invalid width or height to be allocated" for
    // an empty picture or an empty crop; CancellationException or
    // HDRException as the engine frame reports them.
    virtual HDRImage adjust(HDRImage const& image, StraightenOptions const& options, ProgressDelegate* delegate);
};
