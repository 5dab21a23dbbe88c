// Pixel helpers shared by the pipe and the views: conversions between the
// pipe's 16-bit and float forms, exposure scaling, the process-wide sRGB tone
// table and the fading of dark Lab16 colours. Everything but sRgbLut touches
// only what it is given and may run on many threads at once.
//
// Where the SSE and scalar forms differ, the SSE form rounds to nearest with
// ties to even and the scalar form adds 0.5 and truncates.
#pragma once

#include <QtGlobal>

class BImage;
class CGammaLut;
class Spline;

class Darodere
{
public:
    // The processor's SSE level, taken at program start; the vector forms
    // run from level 2.
    static int s_nSimdVersion;

    // destination[i] = source[i] / white.
    static void convert_16UToF(float* destination, const quint16* source, float white, unsigned long count);
    // destination[i] = source[i] * white rounded and clamped to 0..65535;
    // not-a-number gives 0.
    static void convert_FTo16U(quint16* destination, const float* source, float white, unsigned long count);
    // Every sample of a planar 16-bit image (pad and row strides included)
    // times 2^ev, rounded, at most 65535.
    static void applyExposure(BImage* image, double ev);
    // The shared sRGB tone table, built from Little CMS's sRGB profile on
    // first use; always the same object. A failed build is tried again at the
    // next call.
    static CGammaLut* sRgbLut();
    // Fades the colour of dark pixels of a planar Lab16 image to neutral:
    // below threshold (L, 0..50) fully, up to threshold + range (0..20)
    // linearly less.
    static void desaturateBlackLab16(BImage* image, double threshold, double range);
    // Makes the n-entry curve apply the spline first and then the old curve.
    // Curves of fewer than two entries are left alone.
    static void preApplySplineToCurve16(Spline& spline, quint16* curve, int n);
};

// The SSE forms of the two format converters; 16-byte aligned buffers.
class DaroderePrivate
{
public:
    static void convert_16UToF_SIMD(float* destination, const quint16* source, float white, unsigned long count);
    static void convert_FTo16U_SIMD(quint16* destination, const float* source, float white, unsigned long count);
};
