// Float image filters of the merge: kernels, convolution through the Fourier
// transform, resizing, and the fast bilateral filter that makes the base
// layer (a piecewise-linear approximation over equally spaced value levels,
// blurred on a reduced grid). Images are row-major float arrays without
// padding, except the bilateral filter's one-channel BaseData.
#pragma once

#include "engine/base/BaseData.h"

namespace HDREngine {

class ImageFilter
{
public:
    bool convolutionByFFT(float* output, float const* image, float const* kernel, int imageWidth, int imageHeight,
                          int kernelWidth, int kernelHeight);
    bool imageConvolutionByFFT(float* image, float const* kernel, int imageWidth, int imageHeight, int kernelWidth,
                               int kernelHeight);
    // Type 1: normalised Gaussian; type 2: Blackman window; other types: nothing.
    bool specialArray(float* array, int width, int height, int type, float sigmaX, float sigmaY);
    bool gaussianFilterByFFT(float* image, int width, int height, float sigmaX, float sigmaY);
    // Bilinear when enlarging on both axes, nearest sample when reducing on
    // both; anything else writes nothing and answers false.
    bool imageResize(float* output, float const* input, int outputWidth, int outputHeight, int inputWidth,
                     int inputHeight);
    bool fastBilaterFilter(BaseData<float>* data, float sigmaRange);
};

} // namespace HDREngine
