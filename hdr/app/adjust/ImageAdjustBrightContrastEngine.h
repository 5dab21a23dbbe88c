// Applies brightness and contrast to a finished 8- or 16-bit RGB picture.
#pragma once

#include "app/options/AdjustBrightContrastOptions.h"
#include "app/images/HDRImage.h"

class ProgressDelegate;

namespace HDREngine {
template <typename T>
class AdjustBrightContrastCommand;
}

// Copies the options into a command.
struct AdjustBrightContrastCommandConfigPolicy
{
    typedef AdjustBrightContrastOptions OptionsType;
    template <typename T>
    static void config(HDREngine::AdjustBrightContrastCommand<T const>& command, OptionsType const& options);
};

class ImageAdjustBrightContrastEngine
{
public:
    virtual ~ImageAdjustBrightContrastEngine();

    // A new image of the same size and format; HDRException("Unknown
    // exception") for settings out of range.
    HDRImage adjust(HDRImage const& image, AdjustBrightContrastOptions const& options, ProgressDelegate* delegate);
};
