// Applies fill light and clarity to a finished 8- or 16-bit RGB picture.
#pragma once

#include "app/options/AdjustFillLightClarityOptions.h"
#include "app/images/HDRImage.h"

class ProgressDelegate;

namespace HDREngine {
template <typename T>
class AdjustFillLightClarityCommand;
}

// Copies the options into a command.
struct AdjustFillLightClarityCommandConfigPolicy
{
    typedef AdjustFillLightClarityOptions OptionsType;
    template <typename T>
    static void config(HDREngine::AdjustFillLightClarityCommand<T const>& command, OptionsType const& options);
};

class ImageAdjustFillLightClarityEngine
{
public:
    virtual ~ImageAdjustFillLightClarityEngine();

    // A new image of the same size and format.
    HDRImage adjust(HDRImage const& image, AdjustFillLightClarityOptions const& options, ProgressDelegate* delegate);
};
