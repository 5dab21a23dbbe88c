// The automatic exposure and colour correction's entry points and records,
// implemented here.
//
// How it works, on linear working-space RGB: `CalcImageBlobParam` gathers
// whole-image statistics once (a luminance histogram and its percentiles,
// the log-average luminance, the colour cast as the mean of near-neutral
// mid-tones, the spread of saturation and the cluster of skin-coloured
// pixels). `ApplyImageBlobParam` then corrects any tile of that image from
// those statistics and the correction variables: tint gains that
// neutralise the cast, an exposure gain toward a target key (capped, with a
// soft dead zone so well exposed images stay put) and a percentile stretch,
// folded into one 65536-entry table per channel; black enhancement and
// shadow lift as an interpolated luminance scale that keeps hues; then
// vibrancy for weakly saturated colours and skin-tone adjustments, computed
// in vector lanes (CorrectionPixels.h). Sharpening and diffusion use
// separable kernels of radius 2, so a tile needs a pad of 2 pixels for
// seamless output. The tables derived from the statistics and variables are
// kept for the next tile of the same image; nothing else is kept between
// calls, and a result never depends on an earlier call.
#pragma once

#include <cstdint>

// The statistics: opaque outside the kit.
struct PCIMAGEPARAM;

// An interleaved image for the statistics: blue, green, red, 16 bits each.
struct PERFECTLYCLEARIMAGEBLOB
{
    void* data = nullptr;
    int format = 1;
    int height = 0;
    int width = 0;
    int rowBytes = 0;
};

// A planar 16-bit image to correct in place; the planes belong to the caller.
struct PerfectlyClearImageTransfer
{
    int left = 0;
    int width = 0;
    int height = 0;
    int rowBytes = 0;      // 2 x width
    int bytesPerSample = 2;
    int flag = 1;
    unsigned char* red = nullptr;
    unsigned char* green = nullptr;
    unsigned char* blue = nullptr;
};

enum CONTRASTMODE { CONTRAST_LINEAR = 0, CONTRAST_PERCEPTUAL = 1 };
enum BIASCURVE { BIAS_NEUTRAL = 0, BIAS_LIGHTER = 1, BIAS_WARMER = 2 };
enum SKINTONEVERSION { SKINTONE_STANDARD = 0 };
enum DCFMODE { DCF_GENTLE = 0, DCF_STRONG = 1 };

using PCProgress = int (*)(int value, int maximum, void* data);

// Gathers the statistics of a blob (format 1); null for an unusable blob or
// when `progress` asks to stop. Free the result with `FreeImageParam`.
PCIMAGEPARAM* CalcImageBlobParam(void* blob, PCProgress progress, void* callerData);
void FreeImageParam(void* statistics);

// A handle on a transfer image for `ApplyImageBlobParam`; null when the
// transfer is unusable.
void* AllocImageBlob(PerfectlyClearImageTransfer* transfer);
void FreeImageBlob(void* blob);

// Corrects the transfer image in place; 0 on success. `left`/`top` place
// the image in the corrected picture, `statisticsScale` is 2 to the power of
// the statistics' level minus the image's level and `levelScale` the image's
// scale (sharpening follows it). `*warnings` receives 0.
int ApplyImageBlobParam(PerfectlyClearImageTransfer* transfer, void* blob, void* statistics, int left,
                        int top, float statisticsScale, float levelScale, int tintOn, int tintType,
                        float tintScale, int vibrancyOn, int vibrancyLevel, int autoStrengthOn,
                        int autoStrengthTarget, int autoStrengthCeiling, int* warnings, int contrastOn,
                        float contrastDegree, CONTRASTMODE contrastMode, int blackEnhance,
                        BIASCURVE skinToneBias, float biasScale, int sharpenOn, float sharpenScale,
                        int skinToneOn, SKINTONEVERSION skinToneVersion, float skinToneScale, int dcfOn,
                        DCFMODE dcfMode, int diffusion, PCProgress progress, void* callerData);
