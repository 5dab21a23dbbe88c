// Single-channel plane operations for image registration: bilinear resize of
// 8-bit planes, rotation of float planes about a centre, spectra of
// power-of-two float planes and their conjugate product, the L1 norm of a
// difference, filling, and aligned plane buffers. Planes are row-major with a
// row step counted in elements, except the byte planes with padded rows below
// (copy and transpose), whose step is counted in bytes.
#pragma once

#include "primitives/Fft.h"

#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <memory>
#include <new>

namespace Primitives {

// A plane buffer aligned to 64 bytes, uninitialised, freed with the object.
template <typename T>
class AlignedPlane
{
public:
    AlignedPlane() = default;
    AlignedPlane(int width, int height) : m_width(width), m_height(height)
    {
        const std::size_t bytes = (std::size_t(width) * std::size_t(height) * sizeof(T) + 63) & ~std::size_t(63);
        m_data.reset(static_cast<T*>(std::aligned_alloc(64, bytes ? bytes : 64)));
        if (!m_data)
            throw std::bad_alloc();
    }

    T* data() const { return m_data.get(); }
    T* row(int y) const { return m_data.get() + std::ptrdiff_t(y) * m_width; }
    int width() const { return m_width; }
    int height() const { return m_height; }

private:
    struct Free
    {
        void operator()(T* p) const { std::free(p); }
    };
    std::unique_ptr<T, Free> m_data;
    int m_width = 0;
    int m_height = 0;
};

// Bilinear resize with pixel centres mapped onto pixel centres and borders
// replicated; results are rounded to the nearest level.
void resizeLinear8u(std::uint8_t const* source, int sourceWidth, int sourceHeight, int sourceStep,
                    std::uint8_t* destination, int width, int height, int step);

// Single-channel float resize of the whole source onto the whole destination
// by the ratio of the two sizes: destination pixel centres map onto source
// positions ((x + 0.5) × sw / dw − 0.5, likewise for y), edges replicated.
// Linear interpolation, or the cubic B-spline (B = 1, C = 0), which smooths
// and never overshoots. Steps are counted in floats; source and destination
// must not overlap. Rows are spread over the row threads with the same bits
// for any count.
enum class PlaneInterpolation { Linear, CubicBSpline };
void resize32f(float const* source, int sourceWidth, int sourceHeight, int sourceStep, float* destination, int width,
               int height, int step, PlaneInterpolation interpolation);

// destination(x, y) = source(cx + (cos a (x − cx) − sin a (y − cy)) / k,
//                            cy + (sin a (x − cx) + cos a (y − cy)) / k),
// sampled bilinearly, 0 where the position lies outside the source; `degrees`
// is a and `scale` k (the source turned by −a and enlarged k times about the
// centre; at k = 1 a turn alone, to the bit). Source and destination are
// width × height and must not overlap.
void rotateCenter32f(float const* source, float* destination, int width, int height, double degrees, double scale,
                     double cx, double cy);

// Full spectrum of a real plane divided by the element count.
void spectrumScaled(float const* plane, int width, int height, ComplexF* spectrum);

// a ← a × conj(b), element by element.
void mulConj(ComplexF* a, ComplexF const* b, std::size_t count);

// Σ |a − b| over a width × height window of two planes with their own steps.
double normDiffL1(float const* a, int stepA, float const* b, int stepB, int width, int height);

void fill32f(float* plane, std::size_t count, float value);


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
