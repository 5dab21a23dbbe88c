// Small pixel helpers shared by the kit's noise and correction code.
#pragma once

#include <cstdint>

namespace kit {

// Index `i` reflected into [0, n) about the end samples (which are not
// repeated), so any neighbourhood reads real pixels.
inline int mirror(int i, int n)
{
    if (n == 1)
        return 0;
    while (i < 0 || i >= n) {
        if (i < 0)
            i = -i;
        if (i >= n)
            i = 2 * (n - 1) - i;
    }
    return i;
}

// A value in [0, 1] as a rounded, clamped 16-bit sample; NaN gives 0.
inline uint16_t toSample(float v)
{
    const float s = v * 65535.0f + 0.5f;
    return !(s > 0.0f) ? 0 : s >= 65535.0f ? 65535 : static_cast<uint16_t>(s);
}

} // namespace kit
