#include "engine/colour/InvLutLinear.h"

#include <cmath>

namespace HDREngine {

double InvLutLinear(double value, double const* table, int count)
{
    if (count <= 1)
        return 0.5;
    const bool rising = table[count - 1] >= table[0];
    if (rising) {
        if (value <= table[0])
            return 0.0;
        if (value >= table[count - 1])
            return 1.0;
    } else {
        if (value >= table[0])
            return 0.0;
        if (value <= table[count - 1])
            return 1.0;
    }
    int lo = 0;
    int hi = count - 1;
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        if ((table[mid] >= value) == rising)
            hi = mid;
        else
            lo = mid;
    }
    const double span = count - 1;
    if (std::abs(table[lo] - table[hi]) > 1e-10)
        return lo / span + (value - table[lo]) / (table[hi] - table[lo]) * (hi - lo) / span;
    return lo / span + 0.5 * (hi - lo) / span;
}

} // namespace HDREngine
