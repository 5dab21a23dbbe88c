// 8-bit planes with aligned rows, and the whole-plane operations the image
// engines share: copy and transpose.
#pragma once

#include <cstddef>
#include <memory>

namespace Primitives {

// A rectangle of an image: origin and size.
struct IppiRect
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

inline bool operator==(IppiRect const& a, IppiRect const& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}
inline bool operator!=(IppiRect const& a, IppiRect const& b)
{
    return !(a == b);
}

// A width x height plane of bytes whose rows start on 64-byte boundaries.
class Plane8
{
public:
    Plane8() = default;
    // Throws std::bad_alloc when the memory cannot be had.
    Plane8(int width, int height);

    unsigned char* row(int y) { return m_pixels.get() + std::ptrdiff_t(y) * m_step; }
    unsigned char const* row(int y) const { return m_pixels.get() + std::ptrdiff_t(y) * m_step; }
    unsigned char* data() { return m_pixels.get(); }
    int width() const { return m_width; }
    int height() const { return m_height; }
    int step() const { return m_step; }  // bytes from one row to the next
    bool empty() const { return !m_pixels; }

private:
    struct Free
    {
        void operator()(unsigned char* p) const;
    };
    std::unique_ptr<unsigned char, Free> m_pixels;
    int m_width = 0, m_height = 0, m_step = 0;
};

// Copies width x height bytes between planes of the given row steps.
void copyPlane8(unsigned char const* from, int fromStep, unsigned char* to, int toStep, int width, int height);
// to(x, y) = from(y, x) for a width x height source: to is height x width.
void transposePlane8(unsigned char const* from, int fromStep, unsigned char* to, int toStep, int width, int height);

} // namespace Primitives
