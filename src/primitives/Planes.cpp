#include "primitives/Planes.h"

#include "primitives/RowThreads.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace Primitives {

namespace {

struct Tap
{
    int first;
    int second;
    float weight;  // of the second
};

std::vector<Tap> taps(int sourceSize, int size)
{
    std::vector<Tap> result(static_cast<std::size_t>(size));
    const double scale = double(sourceSize) / size;
    for (int i = 0; i < size; ++i) {
        double position = (i + 0.5) * scale - 0.5;
        position = std::clamp(position, 0.0, double(sourceSize - 1));
        const int first = int(position);
        const int second = std::min(first + 1, sourceSize - 1);
        result[std::size_t(i)] = {first, second, float(position - first)};
    }
    return result;
}

} // namespace

void resizeLinear8u(std::uint8_t const* source, int sourceWidth, int sourceHeight, int sourceStep,
                    std::uint8_t* destination, int width, int height, int step)
{
    const std::vector<Tap> columns = taps(sourceWidth, width);
    const std::vector<Tap> rows = taps(sourceHeight, height);
    std::vector<float> upper(static_cast<std::size_t>(width));
    std::vector<float> lower(static_cast<std::size_t>(width));
    auto horizontal = [&](int y, std::vector<float>& out) {
        std::uint8_t const* line = source + std::ptrdiff_t(y) * sourceStep;
        for (int x = 0; x < width; ++x) {
            Tap const& t = columns[std::size_t(x)];
            out[std::size_t(x)] = line[t.first] + (float(line[t.second]) - line[t.first]) * t.weight;
        }
    };
    for (int y = 0; y < height; ++y) {
        Tap const& t = rows[std::size_t(y)];
        horizontal(t.first, upper);
        horizontal(t.second, lower);
        std::uint8_t* out = destination + std::ptrdiff_t(y) * step;
        for (int x = 0; x < width; ++x) {
            const float v = upper[std::size_t(x)] + (lower[std::size_t(x)] - upper[std::size_t(x)]) * t.weight;
            out[x] = std::uint8_t(std::clamp(int(v + 0.5f), 0, 255));
        }
    }
}

void rotateCenter32f(float const* source, float* destination, int width, int height, double degrees, double scale,
                     double cx, double cy)
{
    const double a = degrees * M_PI / 180.0;
    const double c = std::cos(a) / scale;
    const double s = std::sin(a) / scale;
    for (int y = 0; y < height; ++y) {
        float* out = destination + std::ptrdiff_t(y) * width;
        for (int x = 0; x < width; ++x) {
            const double sx = cx + c * (x - cx) - s * (y - cy);
            const double sy = cy + s * (x - cx) + c * (y - cy);
            if (!(sx >= 0 && sy >= 0 && sx <= width - 1 && sy <= height - 1)) {
                out[x] = 0.0f;
                continue;
            }
            const int x0 = int(sx);
            const int y0 = int(sy);
            const int x1 = std::min(x0 + 1, width - 1);
            const int y1 = std::min(y0 + 1, height - 1);
            const float fx = float(sx - x0);
            const float fy = float(sy - y0);
            float const* r0 = source + std::ptrdiff_t(y0) * width;
            float const* r1 = source + std::ptrdiff_t(y1) * width;
            const float top = r0[x0] + (r0[x1] - r0[x0]) * fx;
            const float bottom = r1[x0] + (r1[x1] - r1[x0]) * fx;
            out[x] = top + (bottom - top) * fy;
        }
    }
}

void spectrumScaled(float const* plane, int width, int height, ComplexF* spectrum)
{
    dftRealForward2d(width, height, plane, spectrum);
    const float scale = 1.0f / (float(width) * float(height));
    const std::size_t count = std::size_t(width) * std::size_t(height);
    for (std::size_t i = 0; i < count; ++i)
        spectrum[i] *= scale;
}

void mulConj(ComplexF* a, ComplexF const* b, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        a[i] *= std::conj(b[i]);
}

double normDiffL1(float const* a, int stepA, float const* b, int stepB, int width, int height)
{
    double sum = 0;
    for (int y = 0; y < height; ++y) {
        float const* ra = a + std::ptrdiff_t(y) * stepA;
        float const* rb = b + std::ptrdiff_t(y) * stepB;
        double line = 0;
        for (int x = 0; x < width; ++x)
            line += std::abs(ra[x] - rb[x]);
        sum += line;
    }
    return sum;
}

void fill32f(float* plane, std::size_t count, float value)
{
    std::fill(plane, plane + count, value);
}


void Plane8::Free::operator()(unsigned char* p) const
{
    std::free(p);
}

Plane8::Plane8(int width, int height) : m_width(width), m_height(height)
{
    m_step = ((width > 0 ? width : 1) + 63) / 64 * 64;
    const std::size_t bytes = std::size_t(m_step) * std::size_t(height > 0 ? height : 1);
    void* p = std::aligned_alloc(64, bytes);
    if (!p)
        throw std::bad_alloc();
    m_pixels.reset(static_cast<unsigned char*>(p));
}

void copyPlane8(unsigned char const* from, int fromStep, unsigned char* to, int toStep, int width, int height)
{
    forEachRowBand(height, [&](int first, int last) {
        for (int y = first; y < last; ++y)
            std::memcpy(to + std::ptrdiff_t(y) * toStep, from + std::ptrdiff_t(y) * fromStep, std::size_t(width));
    });
}

void transposePlane8(unsigned char const* from, int fromStep, unsigned char* to, int toStep, int width, int height)
{
    // In tiles, so that both planes are read and written near each other.
    // Bands of tiles on row threads: each writes its own columns of `to`.
    constexpr int Tile = 32;
    forEachRowBand((height + Tile - 1) / Tile, [&](int firstTile, int lastTile) {
        for (int y0 = firstTile * Tile; y0 < height && y0 < lastTile * Tile; y0 += Tile)
            for (int x0 = 0; x0 < width; x0 += Tile)
                for (int y = y0; y < y0 + Tile && y < height; ++y)
                    for (int x = x0; x < x0 + Tile && x < width; ++x)
                        to[std::ptrdiff_t(x) * toStep + y] = from[std::ptrdiff_t(y) * fromStep + x];
    });
}

} // namespace Primitives
