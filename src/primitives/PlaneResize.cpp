#include "primitives/Planes.h"
#include "primitives/RowThreads.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace Primitives {

namespace {

// The source positions and weights behind one destination coordinate.
struct PlaneResizeTaps
{
    int index[4];
    float weight[4];
    int count;
};

std::vector<PlaneResizeTaps> planeResizeTaps(int sourceSize, int size, PlaneInterpolation interpolation)
{
    std::vector<PlaneResizeTaps> out(static_cast<std::size_t>(std::max(size, 0)));
    const double scale = double(sourceSize) / double(size);
    const int last = sourceSize - 1;
    for (int i = 0; i < size; ++i) {
        const double position = (i + 0.5) * scale - 0.5;
        const double base = std::floor(position);
        const double t = position - base;
        const int b = int(base);
        PlaneResizeTaps& tap = out[std::size_t(i)];
        if (interpolation == PlaneInterpolation::Linear) {
            tap.count = 2;
            tap.index[0] = std::clamp(b, 0, last);
            tap.index[1] = std::clamp(b + 1, 0, last);
            tap.weight[0] = float(1.0 - t);
            tap.weight[1] = float(t);
        } else {
            const double t2 = t * t, t3 = t2 * t;
            const double w[4] = {(1 - t) * (1 - t) * (1 - t) / 6.0, (3 * t3 - 6 * t2 + 4) / 6.0,
                                 (-3 * t3 + 3 * t2 + 3 * t + 1) / 6.0, t3 / 6.0};
            tap.count = 4;
            for (int k = 0; k < 4; ++k) {
                tap.index[k] = std::clamp(b - 1 + k, 0, last);
                tap.weight[k] = float(w[k]);
            }
        }
    }
    return out;
}

} // namespace

void resize32f(float const* source, int sourceWidth, int sourceHeight, int sourceStep, float* destination, int width,
               int height, int step, PlaneInterpolation interpolation)
{
    if (sourceWidth < 1 || sourceHeight < 1 || width < 1 || height < 1)
        return;
    const std::vector<PlaneResizeTaps> columns = planeResizeTaps(sourceWidth, width, interpolation);
    const std::vector<PlaneResizeTaps> rows = planeResizeTaps(sourceHeight, height, interpolation);
    // Blocks of destination rows: the source rows a block reads are
    // resampled across once into a small buffer, then combined down. Every
    // destination row is computed the same way whatever the blocks.
    const int block = 64;
    forEachRowBand(height, [&](int first, int last) {
        std::vector<float> across;
        for (int b0 = first; b0 < last; b0 += block) {
            const int b1 = std::min(last, b0 + block);
            const int lo = rows[std::size_t(b0)].index[0];
            PlaneResizeTaps const& lastTaps = rows[std::size_t(b1 - 1)];
            const int hi = lastTaps.index[lastTaps.count - 1];
            across.resize(std::size_t(hi - lo + 1) * std::size_t(width));
            for (int y = lo; y <= hi; ++y) {
                float const* in = source + std::ptrdiff_t(y) * sourceStep;
                float* out = across.data() + std::ptrdiff_t(y - lo) * width;
                for (int x = 0; x < width; ++x) {
                    PlaneResizeTaps const& t = columns[std::size_t(x)];
                    float v = 0;
                    for (int k = 0; k < t.count; ++k)
                        v += in[t.index[k]] * t.weight[k];
                    out[x] = v;
                }
            }
            for (int y = b0; y < b1; ++y) {
                PlaneResizeTaps const& t = rows[std::size_t(y)];
                float* out = destination + std::ptrdiff_t(y) * step;
                float const* r0 = across.data() + std::ptrdiff_t(t.index[0] - lo) * width;
                float const* r1 = across.data() + std::ptrdiff_t(t.index[1] - lo) * width;
                if (t.count == 2) {
                    for (int x = 0; x < width; ++x)
                        out[x] = r0[x] * t.weight[0] + r1[x] * t.weight[1];
                    continue;
                }
                float const* r2 = across.data() + std::ptrdiff_t(t.index[2] - lo) * width;
                float const* r3 = across.data() + std::ptrdiff_t(t.index[3] - lo) * width;
                for (int x = 0; x < width; ++x)
                    out[x] = ((r0[x] * t.weight[0] + r1[x] * t.weight[1]) + r2[x] * t.weight[2]) + r3[x] * t.weight[3];
            }
        }
    });
}

} // namespace Primitives
