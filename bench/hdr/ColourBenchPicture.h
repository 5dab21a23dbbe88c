// The 24 MP 16-bit picture the colour-engine benchmarks convert: gradients,
// colour patches and noise, made once per process.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

namespace colourbench {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

inline std::vector<unsigned short> const& picture()
{
    static std::vector<unsigned short> data = [] {
        std::vector<unsigned short> v(std::size_t(kWidth) * kHeight * 3);
        unsigned noise = 1;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const bool patch = (x / 500 + y / 500) % 3 == 0;
                for (int c = 0; c < 3; ++c) {
                    noise = noise * 1103515245u + 12345u;
                    double value = patch ? 0.2 + 0.25 * c
                                         : (x + c * 900.0) / (kWidth + 1800.0) * (0.3 + 0.7 * y / kHeight);
                    value = std::fmin(1.0, value + ((noise >> 16) % 512) / 65535.0);
                    v[(std::size_t(y) * kWidth + x) * 3 + c] = static_cast<unsigned short>(value * 65535.0);
                }
            }
        return v;
    }();
    return data;
}

} // namespace colourbench
