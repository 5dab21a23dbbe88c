// Helpers shared by the HDR engine tests.
#pragma once

#include "engine/colour/ColorUtils.h"

#include <string>

namespace enginetest {

// The program's colour specification.
inline HDREngine::SColorSpecRGB spec()
{
    HDREngine::SColorSpecRGB s;
    HDREngine::ColorUtils::getSColorSpecRGB(s);
    return s;
}

// A narrow path as the wide string the engine's file calls take.
inline std::wstring wide(std::string const& s)
{
    return std::wstring(s.begin(), s.end());
}

} // namespace enginetest
