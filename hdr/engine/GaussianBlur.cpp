#include "engine/GaussianBlur.h"

#include <cmath>

namespace HDREngine {

double const* sdGaussian()
{
    static double const* const table = [] {
        static double values[501];
        for (int i = 0; i <= 500; ++i)
            values[i] = 0.5 * std::erfc(-(i / 100.0) / std::sqrt(2.0));
        return values;
    }();
    return table;
}

template class CGaussianBlur<unsigned char>;
template class CGaussianBlur<unsigned short>;

} // namespace HDREngine
