#include "primitives/Planes.h"

#include "primitives/RowThreads.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace Primitives {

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
