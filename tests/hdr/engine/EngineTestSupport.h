// Helpers shared by the HDR engine tests.
#pragma once

#include "engine/ColorUtils.h"

namespace enginetest {

// The program's colour specification.
inline HDREngine::SColorSpecRGB spec()
{
    HDREngine::SColorSpecRGB s;
    HDREngine::ColorUtils::getSColorSpecRGB(s);
    return s;
}

} // namespace enginetest
