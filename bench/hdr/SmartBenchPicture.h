// The 6000 x 4000 16-bit picture of the one-click correction benchmarks
// (ours and the libvips anchors): gradients, colour patches and noise, and
// the correction's kernels.
#pragma once

#include "engine/geometry/ConvolveMatrix.h"
#include "engine/commands/SmartAdjustCommand.h"

#include <cmath>
#include <cstddef>
#include <vector>

namespace smartbench {

constexpr int Width = 6000;
constexpr int Height = 4000;

inline std::vector<unsigned short>& picture()
{
    static std::vector<unsigned short> data = [] {
        std::vector<unsigned short> v(std::size_t(Width) * Height * 3);
        unsigned noise = 17;
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x) {
                const bool patch = (x / 400 + y / 300) % 4 == 0;
                for (int c = 0; c < 3; ++c) {
                    noise = noise * 1103515245u + 12345u;
                    double value = patch ? 0.15 + 0.3 * c : (0.1 + 0.8 * x / Width) * (0.4 + 0.6 * y / Height);
                    value = std::fmin(1.0, value + ((noise >> 16) % 1024) / 65535.0);
                    v[(std::size_t(y) * Width + x) * 3 + c] = static_cast<unsigned short>(value * 65535.0);
                }
            }
        return v;
    }();
    return data;
}

// The sharpening kernel of amount 75 as the convolution runs it: whole
// numbers over 256.
inline HDREngine::ConvolveKernelPlan sharpeningPlan()
{
    double kernel[25];
    HDREngine::sharpeningKernel(75, kernel);
    return HDREngine::ConvolveMatrix<unsigned short>::plan(kernel, 5, 5, 1.0, 2, 2, 0, 0.05);
}

// A 15-tap binomial-like smoothing kernel (whole numbers, sum 256).
inline std::vector<double> separableTaps()
{
    return {1, 3, 7, 13, 21, 29, 35, 38, 35, 29, 21, 13, 7, 3, 1};
}

} // namespace smartbench
