// Image utilities of the compose, tone-mapping and preview engines.
#pragma once

#include "engine/base/BaseData.h"
#include "engine/base/HDRGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace HDREngine {

namespace ImageUtils {

// The extremes of a 1- or 3-channel float image; with skipZero, zeros do not
// count for the minimum. Both start from the first sample, so an image whose
// samples are all negative reports its true maximum.
bool getMaxMin(float& max, float& min, BaseData<float> const* data, bool skipZero);

// Luminance 0.299 R + 0.587 G + 0.114 B of a 3-channel float image into a
// 1-channel one of the same size.
bool getIntensityImage(BaseData<float>* out, BaseData<float> const* in);

// Nearest-neighbour scaling of the source rectangle of `in` to a target of
// the target rectangle's size, written from out's top-left corner. `mode` has
// no effect. False for null or different formats, a source rectangle not
// inside `in`, or a target larger than `out`.
template <typename T>
bool resize(HDRRect<int> source, HDRRect<int> target, BaseData<T> const* in, BaseData<T>* out, int mode)
{
    (void)mode;
    if (!in || !out || in->format() != out->format())
        return false;
    const int sw = source.width(), sh = source.height();
    const int tw = target.width(), th = target.height();
    if (sw < 1 || sh < 1 || tw < 1 || th < 1 || source.left < 0 || source.top < 0 || source.right > in->width() ||
        source.bottom > in->height() || tw > out->width() || th > out->height())
        return false;
    const double fx = double(tw) / sw;
    const double fy = double(th) / sh;
    const int cc = in->colorCount();
    for (int j = 0; j < th; ++j) {
        const int sy = source.top + std::clamp(int((j + 0.5) / fy), 0, sh - 1);
        T const* from = in->data() + std::ptrdiff_t(sy) * in->stride();
        T* to = out->data() + std::ptrdiff_t(j) * out->stride();
        for (int i = 0; i < tw; ++i) {
            const int sx = source.left + std::clamp(int((i + 0.5) / fx), 0, sw - 1);
            std::memcpy(to + std::ptrdiff_t(i) * cc, from + std::ptrdiff_t(sx) * cc, sizeof(T) * std::size_t(cc));
        }
    }
    return true;
}

} // namespace ImageUtils

} // namespace HDREngine
