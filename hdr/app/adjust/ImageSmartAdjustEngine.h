// The one-click correction: suggestions for an image (black and white
// point, brightness, shadow, highlight, saturation, sharpening) and the
// application of settings to an image.
#pragma once

#include "app/images/HDRImage.h"
#include "app/options/SmartAdjustOptions.h"

class ProgressDelegate;

namespace HDREngine {
template <typename T>
class SmartAdjustCommand;
}

// Copies the options' whole record (a default record without one) into a
// command.
struct SmartAdjustCommandConfigPolicy
{
    typedef SmartAdjustOptions OptionsType;
    template <typename T>
    static void config(HDREngine::SmartAdjustCommand<T const>& command, OptionsType const& options);
};

namespace Private {

// The analysis of one sample type.
template <typename T>
class SmartAdjustmentImplementor
{
public:
    // A new record of suggestions, owned by the caller.
    static SmartAdjustOptionsData* calculateSuggested(HDRImage const& image);
};

} // namespace Private

class ImageSmartAdjustEngine
{
public:
    virtual ~ImageSmartAdjustEngine();

    // The suggestions for the image, as options whose current values are
    // the suggestions. InvalidArgumentException "image is invalid" for a
    // null image; the defaults for an image without pixels.
    static SmartAdjustOptions getSuggestedOptions(HDRImage const& image);

    // A new image of the same size and format with the settings applied.
    // InvalidArgumentException "image is invalid" for a null image, an empty
    // image for one without pixels; CancellationException, or HDRException
    // "Unknown exception" for settings out of range.
    virtual HDRImage adjust(HDRImage const& image, SmartAdjustOptions const& options, ProgressDelegate* delegate);
};
