// Whitens teeth (toothbrush) or the whites of the eyes (eye drop) around a
// click; both tools run the same command.
#pragma once

#include "app/images/HDRImage.h"
#include "app/options/ToothbrushOptions.h"

class ProgressDelegate;

namespace HDREngine {
template <typename T>
class ToothbrushCommand;
}

// Copies the strength and the click into a command.
template <typename Options>
struct ToothbrushCommandConfigPolicy
{
    typedef Options OptionsType;
    template <typename T>
    static void config(HDREngine::ToothbrushCommand<T const>& command, OptionsType const& options);
};

class ImageToothBrushEngine
{
public:
    ImageToothBrushEngine();
    virtual ~ImageToothBrushEngine();

    // A new image of the same size and depth; only the selected area
    // changes. A click outside the image or on nothing selectable fails
    // (HDRException "Unknown exception"). InvalidArgumentException "image is
    // invalid" for a null image; CancellationException as the engine frame
    // reports it.
    virtual HDRImage apply(HDRImage const& source, ToothbrushOptions const& options, ProgressDelegate* delegate);
    virtual HDRImage apply(HDRImage const& source, EyeDropOptions const& options, ProgressDelegate* delegate);
};
