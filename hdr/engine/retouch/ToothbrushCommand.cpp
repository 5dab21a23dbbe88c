#include "engine/retouch/ToothbrushCommand.h"

#include "engine/kernels/FillSelMask.h"
#include "primitives/RowThreads.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace HDREngine {

template <typename T>
bool ToothbrushCommand<T const>::doImpl()
{
    if (!m_pResultBuf)
        return false;
    m_pResultBuf->copy(m_pSourceBuf, false);
    const int width = m_pResultBuf->width();
    const int height = m_pResultBuf->height();
    if (m_x < 0 || m_y < 0 || m_x >= width || m_y >= height)
        return false;

    BaseData<unsigned char> mask;
    mask.create(width, height, 1, true);
    const DataRowIterator<T> seedPixel(*m_pResultBuf, m_y, m_x);
    SColorSpecRGB spec;
    ColorUtils::getSColorSpecRGB(spec);
    // The toothbrush's fixed setting: chromaticity and lightness, tolerance
    // 15 %, softness 10 %.
    HDRRect<int> box{0, 0, 0, 0};
    const int count = CGenerateFillSelMask<T>::BuildContiguousMatchColorMask(
        HDRPoint<int>{m_x, m_y}, *m_pResultBuf, mask, HDRRect<int>{0, 0, 0, 0}, nullptr, MatchChromaticityLightness,
        15, 10, seedPixel, box, spec);
    if (count == 0)
        return false;
    const int format = m_pResultBuf->format();
    HDR_ENGINE_CHECK(format == FormatRGB24 || format == FormatRGB48, "Unsupport image format!");

    const double k = m_strength * 0.01;
    // Rows of the selection's box are whitened independently.
    Primitives::forEachRowBand(box.height(), [&](int first, int last) {
        for (int py = box.top + first; py < box.top + last; ++py) {
            unsigned char const* weights = mask.data() + std::ptrdiff_t(py) * mask.stride();
            T* row = m_pResultBuf->data() + std::ptrdiff_t(py) * m_pResultBuf->stride();
            for (int px = box.left; px < box.right; ++px) {
                const unsigned char m = weights[px];
                if (m) {
                    T* pixel = row + std::ptrdiff_t(px) * 3;
                    teethWhiteColor(pixel[0], pixel[1], pixel[2], m / 255.0 * k);
                }
            }
        }
    });
    return true;
}

template <typename T>
void ToothbrushCommand<T const>::teethWhiteColor(T& c0, T& c1, T& c2, double factor)
{
    const double top = double(std::numeric_limits<T>::max());
    double v[3] = {c0 / top, c1 / top, c2 / top};
    const double mx = std::max({v[0], v[1], v[2]});
    T* out[3] = {&c0, &c1, &c2};
    for (int i = 0; i < 3; ++i) {
        const double value = v[i] + (mx - v[i]) * factor;
        *out[i] = T(std::min(top, std::max(0.0, std::trunc(value * (top + 0.9999)))));
    }
}

template class ToothbrushCommand<unsigned short const>;
template class ToothbrushCommand<unsigned char const>;

} // namespace HDREngine
