// Exposure brackets of known radiance for the HDR tests of every folder: the
// sRGB coding a camera applies, and a five-decade scene exposed at chosen
// EVs with the EXIF facts the merge reads.
#pragma once

#include "app/images/HDRImage.h"

#include <QList>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace hdrtest {

// The sRGB encoding of a linear value in 0 ... 1, as the merge's curves
// assume of 8- and 16-bit frames.
inline double srgbEncode(double e)
{
    return e <= 0.0031308 ? 12.92 * e : 1.055 * std::pow(e, 1 / 2.4) - 0.055;
}

// Sample `index` of an 8- or 16-bit row: the exposed linear value, clipped
// at 1 and sRGB-coded as a camera would store it, plus `noise` codes of the
// 8-bit scale.
inline void writeExposedSample(unsigned char* row, int index, double exposed, bool sixteen, int noise)
{
    const double x01 = srgbEncode(std::min(1.0, exposed));
    if (sixteen) {
        const double v = std::round(65536.0 * x01 - 128.0) + 256 * noise;
        reinterpret_cast<unsigned short*>(row)[index] = static_cast<unsigned short>(std::clamp(v, 0.0, 65535.0));
    } else {
        const double v = std::round(256.0 * x01 - 0.5) + noise;
        row[index] = static_cast<unsigned char>(std::clamp(v, 0.0, 255.0));
    }
}

// One exposure of `time` seconds of the radiance given per (x, y, channel),
// with ±1 code of noise drawn from `random`, ISO 100, f/8 and `exifTime` as
// the EXIF exposure time.
HDRImage exposeRadiance(int width, int height, std::function<double(int x, int y, int c)> const& radiance, double time,
                        bool sixteen, std::mt19937& random, double exifTime);

struct ComposeEngineScene
{
    int width;
    int height;
    explicit ComposeEngineScene(int w = 300, int h = 80) : width(w), height(h) {}
    // Five decades left to right with a texture; channels scaled apart.
    double at(int x, int y, int c) const
    {
        return std::pow(10.0, -5.0 + 5.0 * x / (width - 1)) * (1.0 + 0.15 * std::sin(x * 0.7) * std::cos(y * 0.9))
               * (1.0 - 0.1 * c);
    }
};

// One exposure per EV of `scene` at 0.3 · 2^EV seconds, with ±1 code of
// seeded noise, ISO 100 and f/8; the EXIF exposure time only `withTimes`.
// `times`, when given, receives the exposure times.
QList<HDRImage> composeEngineBracket(ComposeEngineScene const& scene, std::vector<double> const& evs, bool sixteen,
                                     bool withTimes, std::vector<double>* times = nullptr);

} // namespace hdrtest
