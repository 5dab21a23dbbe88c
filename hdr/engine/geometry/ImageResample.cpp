#include "engine/geometry/ImageResample.h"

namespace HDREngine {
namespace ResampleDetail {

std::uint32_t* createKernel(int& stride, unsigned count, double start, double end, unsigned offset, unsigned scale)
{
    if (count == 0)
        return nullptr;
    const double step = (end - start) / count;
    double c = std::ceil(step);
    // A step a hair above an integer keeps its own value.
    if (c - step > 0.999999)
        c = step;
    const int taps = int(std::round(c));
    stride = taps + 3;
    std::uint32_t* kernel = new (std::nothrow) std::uint32_t[std::size_t(count) * std::size_t(stride)]();
    if (!kernel)
        return nullptr;
    const double perSource = double(scale) / step;
    for (unsigned k = 0; k < count; ++k) {
        std::uint32_t* w = kernel + std::size_t(k) * std::size_t(stride);
        const double x0 = k * step + start - double(offset);
        const double x1 = x0 + step;
        const double first = std::trunc(x0);
        w[0] = std::uint32_t(first);
        if (first + 1 > x1) {
            // The sample lies inside one source pixel.
            w[1] = 1;
            w[2] = scale;
        } else {
            w[1] = 1;
            double b = first + 1;
            const double a = (b - x0) * perSource;
            w[2] = std::uint32_t(a + 0.000001);
            double carry = a - w[2];
            for (int i = 3; i < stride; ++i) {
                const double len = x1 <= b + 1 ? x1 - b : 1.0;
                if (std::fabs(len) < 0.000001)
                    break;
                const double v = len * perSource;
                w[i] = std::uint32_t(v);
                carry += v - w[i];
                // The carried fractions decide which weight gets the extra unit.
                if (carry >= 0.999999) {
                    const std::uint32_t extra = std::uint32_t(carry + 0.000001);
                    w[i] += extra;
                    carry -= extra;
                }
                ++w[1];
                b += len;
            }
        }
        std::uint32_t sum = 0;
        for (int i = 0; i < taps + 1 && 2 + i < stride; ++i)
            sum += w[2 + i];
        if (sum != scale)
            w[2] += scale - sum;
    }
    return kernel;
}

} // namespace ResampleDetail
} // namespace HDREngine
