// Ring diameters from panel and record sizes, which may be anything: a
// negative size shows no ring and a huge one the largest ring there is,
// instead of wrapping round as unsigned.
#pragma once

#include <QtGlobal>

#include <cmath>
#include <limits>

namespace ToolRingWidths {

inline unsigned int scaled(double size, double factor)
{
    const double w = size * factor;
    if (!(w > 0))
        return 0;
    if (w >= double(std::numeric_limits<unsigned int>::max()))
        return std::numeric_limits<unsigned int>::max();
    return unsigned(w);
}

} // namespace ToolRingWidths
