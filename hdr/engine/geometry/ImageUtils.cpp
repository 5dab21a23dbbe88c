#include "engine/geometry/ImageUtils.h"

#include "primitives/RowThreads.h"

#include <vector>

namespace HDREngine {

namespace ImageUtils {

bool getMaxMin(float& max, float& min, BaseData<float> const* data, bool skipZero)
{
    if (!data || (data->format() != 4 && data->format() != 12))
        return false;
    const int count = data->width() * data->colorCount();
    const int height = data->height();
    // The first sample starts the maximum (a leading NaN thus stays); each
    // row keeps its own extremes, joined in row order, so that among equal
    // values the first one seen wins as in a single pass.
    struct Extremes
    {
        float max = 0;
        float min = 268435456.0f;
        bool any = false;
    };
    std::vector<Extremes> rows(std::size_t(std::max(0, height)));
    Primitives::forEachRowBand(height, [&](int firstRow, int lastRow) {
        for (int y = firstRow; y < lastRow; ++y) {
            float const* row = data->data() + std::ptrdiff_t(y) * data->stride();
            Extremes e;
            for (int i = 0; i < count; ++i) {
                const float v = row[i];
                if (v < e.min && !(skipZero && v == 0))
                    e.min = v;
                if (!e.any ? v == v : v > e.max) {
                    e.max = v;
                    e.any = true;
                }
            }
            rows[std::size_t(y)] = e;
        }
    });
    min = 268435456.0f;
    if (count <= 0 || height <= 0) {
        max = 0;
        return true;
    }
    const float leading = data->data()[0];
    bool any = false;
    for (Extremes const& e : rows) {
        if (e.min < min)
            min = e.min;
        if (e.any && (!any || e.max > max)) {
            max = e.max;
            any = true;
        }
    }
    if (leading != leading || !any)
        max = leading;
    return true;
}

bool getIntensityImage(BaseData<float>* out, BaseData<float> const* in)
{
    if (!out || !in || out->width() != in->width() || out->height() != in->height() || out->bitCount() != 32 ||
        in->bitCount() != 96)
        return false;
    Primitives::forEachRowBand(in->height(), [&](int first, int last) {
        for (int y = first; y < last; ++y) {
            float const* from = in->data() + std::ptrdiff_t(y) * in->stride();
            float* to = out->data() + std::ptrdiff_t(y) * out->stride();
            for (int x = 0; x < in->width(); ++x)
                to[x] = 0.299f * from[3 * x] + 0.587f * from[3 * x + 1] + 0.114f * from[3 * x + 2];
        }
    });
    return true;
}

} // namespace ImageUtils

} // namespace HDREngine
