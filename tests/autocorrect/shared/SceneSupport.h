// Generated test scenes for the correction kit: linear-light RGB images with
// gradients, edges, texture and bars, plus the measures the tests judge by.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

namespace scenes {

struct Rgb
{
    float r, g, b;
};

// A linear-light image, values in [0, 1].
struct Linear
{
    int width = 0, height = 0;
    std::vector<Rgb> px;
    Rgb& at(int x, int y) { return px[static_cast<size_t>(y) * width + x]; }
    const Rgb& at(int x, int y) const { return px[static_cast<size_t>(y) * width + x]; }
};

// Interleaved 16-bit RGB, as the kit takes it.
struct Image16
{
    int width = 0, height = 0;
    std::vector<uint16_t> samples; // r, g, b per pixel
    unsigned char* bytes() { return reinterpret_cast<unsigned char*>(samples.data()); }
    int rowBytes() const { return width * 6; }
};

// Four quarters: a colour gradient, blocks with hard edges, fine texture and
// vertical bars; `seed` varies levels and colours.
Linear makeScene(int width, int height, unsigned seed);

// A vertical step edge from `low` to `high` at column width / 2.
Linear makeStep(int width, int height, float low, float high);

// Signal-dependent Gaussian noise in linear light: standard deviation
// `sigmaAtGrey` (of white) at mid-grey 0.18, growing with the square root of
// the signal.
Linear addNoise(const Linear& in, float sigmaAtGrey, unsigned seed);

// Monitor encoding (gamma 2.2) to 16 bits and back.
Image16 encode(const Linear& in);
Linear decode(const Image16& in);

// Linear 16-bit samples without encoding.
Image16 toSamples(const Linear& in);
Linear fromSamples(const Image16& in);

// Luminance of the encoded image (Rec. 709 weights), in [0, 1].
std::vector<float> luma(const Image16& in);

double psnr(const std::vector<float>& a, const std::vector<float>& b);
// Mean SSIM over 8 x 8 windows, stride 4.
double ssim(const std::vector<float>& a, const std::vector<float>& b, int width, int height);

// Mean CIEDE2000 difference between two linear-light sRGB images.
double meanDeltaE2000(const Linear& a, const Linear& b);

} // namespace scenes
