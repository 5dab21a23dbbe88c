// A 3 -> 3 colour table of 30 nodes per axis sampled from the 8-bit or the
// 16-bit functor of a colour model. Includes Tetra.h (not BaseData.h).
#pragma once

#include "engine/colour/Tetra.h"

namespace HDREngine {

template <typename Functor8, typename Functor16, typename... Settings>
VTetra* newSampledTable(bool sixteenBit, Settings const&... settings)
{
    if (sixteenBit) {
        Functor16 functor(settings...);
        return new CTetra16(3, 3, 30, functor);
    }
    Functor8 functor(settings...);
    return new CTetra8(3, 3, 30, functor);
}

} // namespace HDREngine
