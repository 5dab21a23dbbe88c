// Turns a picture by a quarter turn, exactly, without resampling.
#pragma once

#include "app/images/HDRImage.h"

class ProgressDelegate;

namespace HDREngine {
template <typename T>
class Rotate90Command;
}

namespace Rotate90 {

// The direction: 1 (counter-clockwise) for any non-zero argument, else 0.
struct Rotate90CommandConfigPolicy
{
    typedef int OptionsType;
    template <typename T>
    static void config(HDREngine::Rotate90Command<T const>& command, OptionsType const& direction);
};

} // namespace Rotate90

class ImageRotate90Engine
{
public:
    ImageRotate90Engine();
    virtual ~ImageRotate90Engine();

    // A W × H picture becomes H × W: direction 0 turns clockwise on screen,
    // any other value counter-clockwise. InvalidArgumentException "invalid
    // width or height to be allocated" for an empty picture.
    virtual HDRImage rotate(HDRImage const& image, int direction, ProgressDelegate* delegate);
};
