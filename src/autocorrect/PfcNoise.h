// The noise library's entry points and records, implemented here.
//
// How it works: the image is taken into an opponent space (luminance and two
// colour differences) and split with an undecimated B3-spline wavelet (the
// "a trous" scheme, holes of 1, 2 and 4 pixels) into three detail levels and
// a residual. Detection measures, for every channel, level and one of 16
// bands of local intensity, the noise deviation as the median absolute value
// of the flattest coefficients; that table is the profile. Filtering shrinks
// every coefficient towards zero by the profile's deviation for its channel,
// level and local intensity times a strength factor, judged on the two
// finer levels by the energy of the coefficient's 3 x 3 neighbourhood and
// on the coarsest by the coefficient alone; the finest luminance
// level keeps a share set by the detail, and colour is shrunk harder than
// luminance. Block edges are mirrored, so an output pixel depends only on the
// block pixels within 14 pixels of it and never on where it sits in the
// block. Nothing is kept between calls: every call is re-entrant.
#pragma once

#include <cstdint>

// A noise profile: opaque to callers, copied as one block.
struct PFCNProfile
{
    unsigned char data[960];
};

// Detection and filter parameters. Callers set the ISO speed and the camera
// model, then `PrefillParams`, then strength and detail.
struct PFCNParams
{
    int iso = -1;               // ISO speed, -1 when unknown
    int engine = 0;             // engine index; one engine serves every preset
    int strength = 60;          // noise reduction, 0..100
    int detail = 10;            // edge clarity kept, 0..100
    const char* cameraModel = nullptr;
    int preset = 0;
    float threshold = 1.0f;     // multiple of the measured deviation
    float colourFactor = 1.5f;  // colour shrinks this much harder than luminance
};

// One pixel of an interleaved 16-bit image: red, green, blue.
struct _PfcNPixel
{
    uint16_t red;
    uint16_t green;
    uint16_t blue;
};

using PFCNProgress = int (*)(int value, int maximum, void* data);

// The only pixel format accepted: interleaved RGB with 16 bits per sample.
constexpr int PFCN_FORMAT_RGB16 = 25;

// Return codes; 0 means success.
enum PfcNoiseResult {
    PFCN_OK = 0,
    PFCN_BAD_ARGUMENT = 1,
    PFCN_BAD_FORMAT = 2,
    PFCN_TOO_SMALL = 3,
    PFCN_BAD_PROFILE = 4,
    PFCN_NO_NOISE = 5,
};

// Fills threshold and colour factors for presets 0 to 4 (others clamp); the
// ISO speed already set raises the threshold a little for high speeds.
void PrefillParams(PFCNParams* params, int preset);

// Measures the noise of an image and writes the profile. Images smaller than
// 32 x 32 pixels, or without any measurable noise, give a non-zero result.
int NoiseDetect(PFCNParams* params, unsigned char* pixels, int format, int width, int height,
                int rowBytes, PFCNProgress progress, void* progressData, PFCNProfile* profile);

// Removes noise from an image in place with a profile from `NoiseDetect`.
// `megaSamples` is informational; a profile not made by `NoiseDetect` gives
// PFCN_BAD_PROFILE and leaves the pixels untouched.
int NoiseFilter(PFCNParams* params, int reserved, unsigned char* pixels, int format, int width,
                int height, double megaSamples, int rowBytes, PFCNProgress progress,
                void* progressData, PFCNProfile* profile);
