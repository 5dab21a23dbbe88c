// Cuts a turned frame out of a picture and makes it upright.
#pragma once

#include "app/options/CropOptions.h"
#include "app/images/HDRImage.h"

class ProgressDelegate;

namespace HDREngine {
template <typename T>
class CropCommand;
}

namespace CropEngine {

// The frame's centre (a half pixel for an odd size), half sizes (at least 1)
// and angle.
struct CropCommandConfigPolicy
{
    typedef CropOptions OptionsType;
    template <typename T>
    static void config(HDREngine::CropCommand<T const>& command, OptionsType const& options);
};

} // namespace CropEngine

class ImageCropEngine
{
public:
    ImageCropEngine();
    virtual ~ImageCropEngine();

    // 2·(W/2) × 2·(H/2) pixels of the frame, at least 2 × 2; black where the
    // frame leaves the picture. InvalidArgumentException "invalid width or
    // height to be allocated" for an empty picture.
    virtual HDRImage adjust(HDRImage const& image, CropOptions const& options, ProgressDelegate* delegate);
};
