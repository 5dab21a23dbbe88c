#include "engine/geometry/Fourier.h"

#include "primitives/Fft.h"

#include <cmath>

namespace HDREngine {

static_assert(sizeof(complex) == sizeof(Primitives::ComplexF), "complex must match the transform's layout");

namespace {

Primitives::ComplexF const* cast(complex const* z)
{
    return reinterpret_cast<Primitives::ComplexF const*>(z);
}

Primitives::ComplexF* cast(complex* z)
{
    return reinterpret_cast<Primitives::ComplexF*>(z);
}

bool valid(int width, int height, void const* input, void const* output)
{
    return width > 0 && height > 0 && input && output;
}

} // namespace

CwFourier::~CwFourier() = default;

float CwFourier::magnitude(complex z)
{
    return std::sqrt(z.re * z.re + z.im * z.im);
}

bool CwFourier::RFFT2d_Forward(int width, int height, float const* input, complex* output)
{
    if (!valid(width, height, input, output))
        return false;
    Primitives::dftRealForward2d(width, height, input, cast(output));
    return true;
}

bool CwFourier::RFFT2d_Backward(int width, int height, complex const* input, float* output)
{
    if (!valid(width, height, input, output))
        return false;
    Primitives::dftRealBackward2d(width, height, cast(input), output);
    return true;
}

bool CwFourier::FFT2d_Forward(int width, int height, complex const* input, complex* output)
{
    if (!valid(width, height, input, output))
        return false;
    Primitives::dftComplex2d(width, height, cast(input), cast(output), false);
    return true;
}

bool CwFourier::FFT2d_Backward(int width, int height, complex const* input, complex* output)
{
    if (!valid(width, height, input, output))
        return false;
    Primitives::dftComplex2d(width, height, cast(input), cast(output), true);
    return true;
}

bool CwFourier::FFT_Forward(int length, complex const* input, complex* output)
{
    return FFT2d_Forward(length, 1, input, output);
}

bool CwFourier::FFT_Backward(int length, complex const* input, complex* output)
{
    return FFT2d_Backward(length, 1, input, output);
}

bool CwFourier::RFFT_Forward(int length, float const* input, complex* output)
{
    return RFFT2d_Forward(length, 1, input, output);
}

bool CwFourier::RFFT_Backward(int length, complex const* input, float* output)
{
    return RFFT2d_Backward(length, 1, input, output);
}

bool CwFourier::ConvolutionByFFT(float* output, float const* image, float const* kernel, int imageWidth,
                                 int imageHeight, int kernelWidth, int kernelHeight)
{
    if (!output || !image || !kernel || imageWidth < 1 || imageHeight < 1 || kernelWidth < 1 || kernelHeight < 1)
        return false;
    Primitives::convolveFull2d(image, imageWidth, imageHeight, kernel, kernelWidth, kernelHeight, output);
    return true;
}

} // namespace HDREngine
