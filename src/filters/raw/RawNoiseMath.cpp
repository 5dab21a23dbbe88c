#include "filters/raw/RawNoiseMath.h"

#include <algorithm>
#include <cmath>

namespace RawNoiseMath {

namespace {

// Same-colour neighbours of a green and of a red or blue photosite.
constexpr int kGreen[8][2] = {{0, -2}, {-1, -1}, {1, -1}, {-2, 0}, {2, 0}, {-1, 1}, {1, 1}, {0, 2}};
constexpr int kColour[8][2] = {{-2, -2}, {0, -2}, {2, -2}, {-2, 0}, {2, 0}, {-2, 2}, {0, 2}, {2, 2}};

bool isGreen(int x, int y, int grx, int gry)
{
    return ((x + y + grx + gry) & 1) == 0;
}

const int (*neighbours(bool green))[2]
{
    return green ? kGreen : kColour;
}

// The smoothed value of the photosite at (x, y) read from `copy`; false
// (value untouched) when its range reaches the threshold.
bool smoothOne(const Plane& copy, int x, int y, bool green, int t, int limit, quint16& value)
{
    const quint16* centre = copy.corner + qint64(y) * copy.rowStride + x;
    int p[9];
    const int (*offsets)[2] = neighbours(green);
    for (int i = 0; i < 8; ++i)
        p[i] = centre[qint64(offsets[i][1]) * copy.rowStride + offsets[i][0]];
    p[8] = *centre;
    median9(p);
    const int range = p[8] - p[0];
    if (range >= t)
        return false;
    const int r = std::max(range, limit);
    value = quint16((qint64(p[4]) * (t - r) + qint64(*centre) * r) / t);
    return true;
}

} // namespace

int threshold(bool haveExif, int iso, int exponent)
{
    if (!haveExif)
        return 400;
    const int t = std::clamp(exponent, -100, 100);
    return int((iso / 2) * std::pow(2.0, t / 50.0));
}

int blendPercentage(bool smoothing, bool haveLimit, int limitOption)
{
    if (!smoothing || !haveLimit)
        return 50;
    return std::clamp(100 - limitOption, 0, 100);
}

int lowerLimit(int blend, int t)
{
    return int(qint64(blend) * t / 100);
}

void impulse(Plane& mosaic, int grx, int gry)
{
    for (int y = 2; y < mosaic.paddedHeight - 2; ++y) {
        quint16* row = mosaic.corner + qint64(y) * mosaic.rowStride;
        for (int x = 2; x < mosaic.paddedWidth - 2; ++x) {
            const int (*offsets)[2] = neighbours(isGreen(x, y, grx, gry));
            int hi = 0;
            int lo = 65535;
            for (int i = 0; i < 8; ++i) {
                const int v = row[qint64(offsets[i][1]) * mosaic.rowStride + x + offsets[i][0]];
                hi = std::max(hi, v);
                lo = std::min(lo, v);
            }
            const int v = row[x];
            row[x] = quint16(v > hi ? hi : (v < lo ? lo : v));
        }
    }
}

void smooth(Plane& mosaic, const Plane& copy, int t, int limit, int grx, int gry)
{
    if (t <= 0)
        return;
    const int first = 2;
    const int end = mosaic.paddedWidth - 2;
    for (int y = 2; y < mosaic.paddedHeight - 2; ++y) {
        quint16* row = mosaic.corner + qint64(y) * mosaic.rowStride;
        for (int x = first; x < end; x += 2) {
            // The pair's green and its red or blue partner (a trailing
            // single column has no partner).
            const bool leftGreen = isGreen(x, y, grx, gry);
            const int green = leftGreen ? x : x + 1;
            const int colour = leftGreen ? x + 1 : x;
            if (green >= end)
                continue;
            quint16 value;
            if (!smoothOne(copy, green, y, true, t, limit, value))
                continue;
            row[green] = value;
            if (colour < end && smoothOne(copy, colour, y, false, t, limit, value))
                row[colour] = value;
        }
    }
}

} // namespace RawNoiseMath
