// Complex numbers and discrete Fourier transforms of single-precision data.
// Forward transforms are unscaled, inverse ones divide by the element count.
#pragma once

namespace HDREngine {

struct complex
{
    float re;
    float im;
};

class CwFourier
{
public:
    CwFourier() = default;
    virtual ~CwFourier();

    static complex multiplication(complex a, complex b)
    {
        return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
    }
    static complex conjugate(complex z) { return {z.re, -z.im}; }
    static float magnitude(complex z);

    bool RFFT2d_Forward(int width, int height, float const* input, complex* output);
    bool RFFT2d_Backward(int width, int height, complex const* input, float* output);
    bool FFT2d_Forward(int width, int height, complex const* input, complex* output);
    bool FFT2d_Backward(int width, int height, complex const* input, complex* output);
    bool FFT_Forward(int length, complex const* input, complex* output);
    bool FFT_Backward(int length, complex const* input, complex* output);
    bool RFFT_Forward(int length, float const* input, complex* output);
    bool RFFT_Backward(int length, complex const* input, float* output);
    // Full linear convolution by direct sum.
    bool ConvolutionByFFT(float* output, float const* image, float const* kernel, int imageWidth, int imageHeight,
                          int kernelWidth, int kernelHeight);
};

} // namespace HDREngine
