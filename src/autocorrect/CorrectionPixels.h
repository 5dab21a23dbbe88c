// The correction's per-pixel work over rows of planar 16-bit samples, once
// the tables are built: per-channel tables (gain, exposure, contrast
// stretch), a luminance scale (black point, shadow lift) that keeps hues,
// vibrancy and skin tone.
//
// Rows go four pixels at a time through SSE2 lanes, or eight through AVX2
// lanes where the processor has them; the few pixels left at a row's end go
// through a scalar twin. All three perform the same single-precision
// operations in the same order (no fused multiply-add, true divisions), so a
// pixel's result never depends on where it falls in a row or on the
// processor: tiles of any size agree to the bit.
#pragma once

#include <cstdint>

namespace kit {

// The luminance scale is tabulated at `kScaleEntries` evenly spaced
// luminances up to `kScaleTop`, and held beyond it.
constexpr int kScaleEntries = 65536;
constexpr float kScaleTop = 4.0f;

// One step of the interpolated luminance scale: its value at an entry and
// the rise to the next entry.
struct ScaleEntry
{
    float base, rise;
};

struct PixelCorrection
{
    const float* channel[3] = {}; // 65536 entries each: red, green, blue
    const ScaleEntry* scale = nullptr; // kScaleEntries entries
    float vibrancy = 0.0f;        // saturation gain at full desaturation; 0 is off
    bool skin = false;            // skin-coloured pixels eased toward `skinRatio`
    float skinPull = 0.0f;        // share of the way to the cluster's red
    float skinRatio = 0.0f;       // the cluster's red / green
    float skinGain[3] = {1.0f, 1.0f, 1.0f}; // lightening and warming
};

// The lane widths a row can go through. Both give the same results; the
// choice is only speed (and tests that compare them).
enum class LaneSet { Sse2, Avx2 };

// The widest lane set this processor runs.
LaneSet widestLanes();

// Corrects `n` pixels in place.
void correctRow(const PixelCorrection& c, uint16_t* red, uint16_t* green, uint16_t* blue, int n,
                LaneSet lanes = widestLanes());

// Corrects `n` pixels into float rows (1.0 is white, not clamped), for work
// that reads neighbours afterwards.
void correctRow(const PixelCorrection& c, const uint16_t* red, const uint16_t* green, const uint16_t* blue,
                float* outRed, float* outGreen, float* outBlue, int n, LaneSet lanes = widestLanes());

// One pixel through the scalar twin of the lanes, into samples or floats.
void correctPixel(const PixelCorrection& c, uint16_t red, uint16_t green, uint16_t blue, uint16_t* outRed,
                  uint16_t* outGreen, uint16_t* outBlue);
void correctPixel(const PixelCorrection& c, uint16_t red, uint16_t green, uint16_t blue, float* outRed,
                  float* outGreen, float* outBlue);

// Whether a linear colour counts as skin: warm, moderately saturated, red
// above green above blue.
bool skinLike(float r, float g, float b);

} // namespace kit
