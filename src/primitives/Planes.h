// Single-channel plane operations for image registration: bilinear resize of
// 8-bit planes, rotation of float planes about a centre, spectra of
// power-of-two float planes and their conjugate product, the L1 norm of a
// difference, filling, and aligned plane buffers. Planes are row-major with a
// row step counted in elements.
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

// destination(x, y) = source(cx + cos a (x − cx) − sin a (y − cy),
//                            cy + sin a (x − cx) + cos a (y − cy)),
// sampled bilinearly, 0 where the position lies outside the source; `degrees`
// is a. Source and destination are width × height and must not overlap.
void rotateCenter32f(float const* source, float* destination, int width, int height, double degrees, double cx,
                     double cy);

// Full spectrum of a real plane divided by the element count.
void spectrumScaled(float const* plane, int width, int height, ComplexF* spectrum);

// a ← a × conj(b), element by element.
void mulConj(ComplexF* a, ComplexF const* b, std::size_t count);

// Σ |a − b| over a width × height window of two planes with their own steps.
double normDiffL1(float const* a, int stepA, float const* b, int stepB, int width, int height);

void fill32f(float* plane, std::size_t count, float value);

} // namespace Primitives
