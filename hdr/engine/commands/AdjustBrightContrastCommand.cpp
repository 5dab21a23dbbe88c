#include "engine/commands/AdjustBrightContrastCommand.h"

#include "primitives/RowThreads.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace HDREngine {

std::vector<unsigned short> brightContrastTable(int largest, int brightness, int contrast)
{
    const double k = contrast * 0.01;
    const double s = k >= 0 ? 1.0 / (1.0000001 - 0.996 * k) : 1.0039 * k + 1.0039;
    const double o = (1.0 - s) * 0.5;
    const double top = double(largest);
    std::vector<unsigned short> table(std::size_t(largest) + 1);
    for (int v = 0; v <= largest; ++v) {
        // Real division throughout: brightness below 255 must count.
        const double t = ((double(v) / top + double(brightness) / 255.0) * s + o) * (top + 0.9999);
        table[std::size_t(v)] = static_cast<unsigned short>(std::clamp(t < 0 ? 0.0 : std::trunc(t), 0.0, top));
    }
    return table;
}

template <typename T>
bool AdjustBrightContrastCommand<T const>::doImpl()
{
    if (!m_pSourceData || !m_pResultBuf || m_pSourceData->width() != m_pResultBuf->width() ||
        m_pSourceData->height() != m_pResultBuf->height())
        return false;
    if (m_brightness < -255 || m_brightness > 255 || m_contrast < -100 || m_contrast > 100)
        return false;
    adjustBrightContrast(m_pSourceData, m_pResultBuf, m_brightness, m_contrast);
    return true;
}

template <typename T>
bool AdjustBrightContrastCommand<T const>::adjustBrightContrast(BaseData<T const>* source, BaseData<T>* result,
                                                                int brightness, int contrast)
{
    const std::vector<unsigned short> table = brightContrastTable(std::numeric_limits<T>::max(), brightness, contrast);
    const int channels = std::min(source->colorCount(), result->colorCount());
    const int samples = std::min(source->width(), result->width()) * channels;
    const int rows = std::min(source->height(), result->height());
    Primitives::forEachRowBand(rows, [&](int first, int last) {
        for (int y = first; y < last; ++y) {
            T const* from = source->data() + std::ptrdiff_t(y) * source->stride();
            T* to = result->data() + std::ptrdiff_t(y) * result->stride();
            for (int i = 0; i < samples; ++i)
                to[i] = static_cast<T>(table[from[i]]);
        }
    });
    return true;
}

template class AdjustBrightContrastCommand<unsigned char const>;
template class AdjustBrightContrastCommand<unsigned short const>;

} // namespace HDREngine
