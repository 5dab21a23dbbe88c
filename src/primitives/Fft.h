// Discrete Fourier transforms of single-precision data on FFTW3.
//
// Plans are made once per size and kind under one lock (FFTW's planner is
// not thread-safe) with the estimating planner only, so a transform gives
// the same bits in every run; they are kept for the life of the process and
// executed through the new-array calls, which may run on any thread at once.
// Forward transforms are unscaled; inverse transforms divide by the element
// count.
#pragma once

#include <complex>

namespace Primitives {

using ComplexF = std::complex<float>;

// Complex 2-D transform of a width x height row-major array (height 1: one row).
void dftComplex2d(int width, int height, ComplexF const* in, ComplexF* out, bool inverse);

// Real 2-D forward transform; writes the full width x height spectrum, the
// conjugate-symmetric half filled from the computed half.
void dftRealForward2d(int width, int height, float const* in, ComplexF* out);

// Inverse of a full spectrum whose result is real: the real parts, divided
// by width x height.
void dftRealBackward2d(int width, int height, ComplexF const* in, float* out);

// Full linear convolution by direct sum: (iw + kw - 1) x (ih + kh - 1) values.
void convolveFull2d(float const* image, int iw, int ih, float const* kernel, int kw, int kh, float* out);

} // namespace Primitives
