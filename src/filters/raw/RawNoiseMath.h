// The raw noise passes over a plain 16-bit mosaic plane: an impulse pass that
// pulls each photosite into the range of its eight same-colour neighbours,
// and a smoothing pass that blends flat neighbourhoods towards their median.
#pragma once

#include "filters/raw/DemosaicMath.h"

namespace RawNoiseMath {

using DemosaicMath::Plane;

// Threshold T from the ISO speed and the threshold exponent (clamped to
// -100..100); 400 without EXIF data.
int threshold(bool haveExif, int iso, int exponent);
// Blend percentage b: 100 - limit option clamped to 0..100, or 50.
int blendPercentage(bool smoothing, bool haveLimit, int limitOption);
// Lower limit L = b x T / 100.
int lowerLimit(int blend, int threshold);

// Sorts the nine samples far enough that p[0] is the minimum, p[4] the
// median and p[8] the maximum (a fixed compare-and-exchange network).
template <typename T>
inline void median9(T p[9])
{
    auto sort = [&p](int a, int b) {
        const T lo = p[a] < p[b] ? p[a] : p[b];
        const T hi = p[a] < p[b] ? p[b] : p[a];
        p[a] = lo;
        p[b] = hi;
    };
    sort(1, 2); sort(4, 5); sort(7, 8);
    sort(0, 1); sort(3, 4); sort(6, 7);
    sort(1, 2); sort(4, 5); sort(7, 8);
    sort(0, 3); sort(5, 8); sort(4, 7);
    sort(3, 6); sort(1, 4); sort(2, 5);
    sort(4, 7); sort(4, 2); sort(6, 4);
    sort(4, 2);
    sort(0, 3); sort(5, 8);
}

// In place over every photosite at least two from the plane's edges, rows
// top to bottom, left to right: a value above its eight same-colour
// neighbours' maximum becomes that maximum, one below their minimum that
// minimum. The photosite at (x, y) is green when x + y + grx + gry is even.
void impulse(Plane& mosaic, int grx, int gry);

// Reads `copy` (the mosaic after the impulse pass, same geometry), writes
// `mosaic`: pairs of a red or blue photosite and the green beside it; a
// green whose nine samples span less than T takes
// (median (T - r) + centre r) / T with r = max(range, L), and only then its
// partner gets the same treatment with its own samples.
void smooth(Plane& mosaic, const Plane& copy, int threshold, int limit, int grx, int gry);

} // namespace RawNoiseMath
