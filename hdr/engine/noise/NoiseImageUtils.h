// The plane operations of the noise removal: luma/chroma planes from image
// pixels and back, box means, one-directional moving means, directional sums
// of squares and the recursive Gaussian blur. Planes are float arrays
// addressed by row pointers ([row][column]) on a 0 ... 255 scale; none of the
// operations allocates its output.
//
// Row work is spread over the row threads in bands of fixed height, each band
// starting its running sums afresh, so the bits do not depend on the thread
// count.
#pragma once

#include "engine/base/BaseData.h"
#include "engine/base/DataRowIterator.h"
#include "engine/base/HDRGeometry.h"
#include "primitives/RowThreads.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <type_traits>

namespace HDREngine {

namespace NoiseMath {

// Rounding half away from zero, as every float-to-integer step of the noise
// removal does it; values beyond the int range are limited to it.
inline int roundHalfAway(float x)
{
    const float r = x >= 0 ? x + 0.5f : x - 0.5f;
    if (!(r > -2147483520.0f))
        return r != r ? 0 : -2147483647;
    if (r > 2147483520.0f)
        return 2147483647;
    return int(r);
}

// round(x) limited to lo ... hi: the index into a table of hi − lo + 1 entries.
inline int tableIndex(float x, int lo, int hi)
{
    return std::clamp(roundHalfAway(x), lo, hi);
}

// The bit-level reciprocal square root with one Newton step. The noise
// filter's attenuation index depends on its exact rounding.
inline float rsqrt(float v)
{
    std::int32_t i;
    std::memcpy(&i, &v, sizeof i);
    i = 0x5F3759DF - (i >> 1);
    float y;
    std::memcpy(&y, &i, sizeof y);
    return y * (1.5f - 0.5f * v * y * y);
}

// Reflection about the edge sample (which is not repeated), for any offset.
inline int mirrorIndex(int i, int n)
{
    if (unsigned(i) < unsigned(n))
        return i;
    if (n <= 1)
        return 0;
    const int period = 2 * (n - 1);
    i %= period;
    if (i < 0)
        i += period;
    return i < n ? i : period - i;
}

inline int clampIndex(int i, int n)
{
    return i < 0 ? 0 : (i >= n ? n - 1 : i);
}

// Calls work(first, last) for bands of `bandHeight` rows covering 0 ... rows-1;
// the bands do not depend on the thread count.
void forEachFixedBand(int rows, int bandHeight, std::function<void(int first, int last)> const& work);

} // namespace NoiseMath

namespace ImageUtils {

// Row 0 luma, 1 blue- and 2 red-difference chroma (offset 127.5), by the
// memory order of the samples.
extern const float NoiseYCCMatrix[3][3];
extern const float NoiseYCCOffset[3];

// Channel `channel` of the luma/chroma conversion of the rectangle's pixels
// inside the image into out[row − top][column − left]; nothing else of out is
// written. Formats 1 and 2 give the (scaled) sample itself.
template <typename T>
void converToYCrCB(BaseData<T const> const& source, int channel, float** out, HDRRect<int> rect)
{
    const int format = source.format();
    if (format != 1 && format != 2 && format != 3 && format != 6)
        return;
    const int bottom = std::min(rect.bottom, source.height());
    const int right = std::min(rect.right, source.width());
    if (bottom <= rect.top || right <= rect.left)
        return;
    const int cc = source.colorCount();
    float const* m = NoiseYCCMatrix[std::clamp(channel, 0, 2)];
    const float offset = NoiseYCCOffset[std::clamp(channel, 0, 2)];
    NoiseMath::forEachFixedBand(bottom - rect.top, 64, [&](int first, int last) {
        for (int i = first; i < last; ++i) {
            const DataRowIterator<T const> cursor(source, rect.top + i, rect.left);
            T const* px = cursor.checkedSpan((right - rect.left) * cc);
            float* o = out[i];
            for (int k = 0; k < right - rect.left; ++k, px += cc) {
                switch (format) {
                case 1: o[k] = float(px[0]); break;
                case 2: o[k] = float(px[0]) / 257.0f; break;
                case 3: o[k] = float(px[2]) * m[2] + (float(px[1]) * m[1] + (float(px[0]) * m[0] + offset)); break;
                default:
                    o[k] = (float(px[2]) * m[2] + (float(px[1]) * m[1] + float(px[0]) * m[0])) / 257.0f + offset;
                    break;
                }
            }
        }
    });
}

// Luma/chroma samples back to RGB in place (16-bit samples are read and
// written on the 0 ... 255 × 255 scale).
template <typename T>
void convertToRGB(BaseData<T>& image)
{
    static_assert(std::is_same<T, unsigned char>::value || std::is_same<T, unsigned short>::value, "8 or 16 bits");
    const bool sixteen = sizeof(T) == 2;
    const float scale = sixteen ? 257.0f : 1.0f;
    const float largest = sixteen ? 65535.0f : 255.0f;
    const int cc = image.colorCount();
    if (cc < 3)
        return;
    NoiseMath::forEachFixedBand(image.height(), 64, [&](int first, int last) {
        for (int y = first; y < last; ++y) {
            T* px = image.data() + std::ptrdiff_t(y) * image.stride();
            for (int x = 0; x < image.width(); ++x, px += cc) {
                const float Y = float(px[0]) / scale;
                const float cb = float(px[1]) / scale - 127.5f;
                const float cr = float(px[2]) / scale - 127.5f;
                const float r = (Y + 1.402f * cr + 0.5f) * scale;
                const float g = (Y - 0.344f * cb - 0.714f * cr - 0.5f) * scale;
                const float b = (Y + 1.772f * cb + 0.5f) * scale;
                px[0] = T(std::clamp(NoiseMath::roundHalfAway(r), 0, int(largest)));
                px[1] = T(std::clamp(NoiseMath::roundHalfAway(g), 0, int(largest)));
                px[2] = T(std::clamp(NoiseMath::roundHalfAway(b), 0, int(largest)));
            }
        }
    });
}

// out = mean of in over (2 rx + 1) × (2 ry + 1) windows, mirrored borders.
// in and out must differ.
void averaging(int width, int height, int rx, int ry, float** in, float** out);

// out = mean of in over the 2 r + 1 samples on the line through each pixel in
// direction 0 horizontal, 1 diagonal (1, 1), 2 vertical, 3 anti-diagonal
// (1, −1), mirrored borders; other directions are left alone. in and out must
// differ.
void averageAnisotropic(int width, int height, int radius, int direction, float** in, float** out);

// Sum of the squares of the 2 r + 1 samples on the line through (x, y) in
// the direction, coordinates clamped to the plane (not divided by the count).
// 0 for a negative radius or an unknown direction.
float pixelAverage(int width, int height, int x, int y, int radius, int direction, float** plane, bool flag);

// Recursive Gaussian blur (Young and van Vliet): rows from in into out, then
// the columns of out in place; mirrored or replicated borders. in may be out.
void gaussianBlurRec(bool mirrored, int width, int height, double sigmaX, double sigmaY, float** in, float** out);

// A sample of a plane for the running sums: the value or its square (the
// square formed in float), with mirrored or clamped coordinates at the
// borders; direct() reads coordinates known to lie inside.
template <bool Square, bool Mirror>
struct PlaneSample
{
    float** plane;
    int width;
    int height;

    double direct(int x, int y) const
    {
        const float v = plane[y][x];
        return Square ? double(v * v) : double(v);
    }
    double operator()(int x, int y) const
    {
        if (Mirror)
            return direct(NoiseMath::mirrorIndex(x, width), NoiseMath::mirrorIndex(y, height));
        return direct(NoiseMath::clampIndex(x, width), NoiseMath::clampIndex(y, height));
    }
};

// Running sums of `sample` over the 2 r + 1 positions on the line through
// every pixel of rows first ... last − 1 in the direction, written to
// out[(y − first) × width + x]. The band starts its sums directly, every
// later pixel updates its neighbour's along the line (new = old − leaving +
// entering). carry is a scratch row of 2 × width doubles.
template <typename Sample>
void directionalBandSums(int width, int radius, int direction, int first, int last, Sample const& sample, float* out,
                         double* carry)
{
    const int r = radius;
    const int height = sample.height;
    static const int steps[4][2] = {{1, 0}, {1, 1}, {0, 1}, {1, -1}};
    const int dx = steps[direction][0], dy = steps[direction][1];
    auto direct = [&](int x, int y) {
        double s = 0;
        for (int t = -r; t <= r; ++t)
            s += sample(x + t * dx, y + t * dy);
        return s;
    };
    double* previous = carry;
    double* current = carry + width;
    for (int y = first; y < last; ++y) {
        float* o = out + std::ptrdiff_t(y - first) * width;
        if (direction == 0) {
            double s = direct(0, y);
            o[0] = float(s);
            for (int x = 1; x < width; ++x) {
                s += x - r - 1 >= 0 && x + r <= width - 1 ? sample.direct(x + r, y) - sample.direct(x - r - 1, y)
                                                : sample(x + r, y) - sample(x - r - 1, y);
                o[x] = float(s);
            }
            continue;
        }
        const bool rowsInside = y - r - 1 >= 0 && y + r <= height - 1;
        if (y == first) {
            for (int x = 0; x < width; ++x)
                current[x] = direct(x, y);
        } else if (direction == 2) {
            if (rowsInside) {
                for (int x = 0; x < width; ++x)
                    current[x] = previous[x] + sample.direct(x, y + r) - sample.direct(x, y - r - 1);
            } else {
                for (int x = 0; x < width; ++x)
                    current[x] = previous[x] + sample(x, y + r) - sample(x, y - r - 1);
            }
        } else if (direction == 1) {
            current[0] = direct(0, y);
            for (int x = 1; x < width; ++x)
                current[x] = previous[x - 1] + (rowsInside && x - r - 1 >= 0 && x + r <= width - 1
                                                    ? sample.direct(x + r, y + r) - sample.direct(x - r - 1, y - r - 1)
                                                    : sample(x + r, y + r) - sample(x - r - 1, y - r - 1));
        } else {
            current[width - 1] = direct(width - 1, y);
            for (int x = 0; x < width - 1; ++x)
                current[x] = previous[x + 1] + (rowsInside && x >= r && x + r + 1 <= width - 1
                                                    ? sample.direct(x - r, y + r) - sample.direct(x + r + 1, y - r - 1)
                                                    : sample(x - r, y + r) - sample(x + r + 1, y - r - 1));
        }
        for (int x = 0; x < width; ++x)
            o[x] = float(current[x]);
        std::swap(previous, current);
    }
}

} // namespace ImageUtils

} // namespace HDREngine
