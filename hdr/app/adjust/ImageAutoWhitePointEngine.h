// Finds the colour of a picture that should be neutral.
#pragma once

#include "app/images/HDRImage.h"

class ProgressDelegate;

namespace Private {

template <typename T>
class AutoWhitePointImplementor
{
public:
    void calcWhitePoint(HDRImage const& image, short (&whitePoint)[3], ProgressDelegate* delegate);
};

} // namespace Private

class ImageAutoWhitePointEngine
{
public:
    virtual ~ImageAutoWhitePointEngine();

    // Writes red, green, blue in the image's channel units when a white point
    // was found (some sample of L* 30 ... 90), else leaves them.
    // InvalidArgumentException "image is invalid" for a null image.
    virtual void calculateWhitePoint(HDRImage const& image, short (&whitePoint)[3], ProgressDelegate* delegate);
};
