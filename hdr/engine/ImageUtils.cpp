#include "engine/ImageUtils.h"

namespace HDREngine {

namespace ImageUtils {

bool getMaxMin(float& max, float& min, BaseData<float> const* data, bool skipZero)
{
    if (!data || (data->format() != 4 && data->format() != 12))
        return false;
    const int count = data->width() * data->colorCount();
    min = 268435456.0f;
    bool first = true;
    for (int y = 0; y < data->height(); ++y) {
        float const* row = data->data() + std::ptrdiff_t(y) * data->stride();
        for (int i = 0; i < count; ++i) {
            const float v = row[i];
            if (first) {
                max = v;
                first = false;
            }
            if (v < min && !(skipZero && v == 0))
                min = v;
            if (v > max)
                max = v;
        }
    }
    if (first)
        max = 0;
    return true;
}

bool getIntensityImage(BaseData<float>* out, BaseData<float> const* in)
{
    if (!out || !in || out->width() != in->width() || out->height() != in->height() || out->bitCount() != 32 ||
        in->bitCount() != 96)
        return false;
    for (int y = 0; y < in->height(); ++y) {
        float const* from = in->data() + std::ptrdiff_t(y) * in->stride();
        float* to = out->data() + std::ptrdiff_t(y) * out->stride();
        for (int x = 0; x < in->width(); ++x)
            to[x] = 0.299f * from[3 * x] + 0.587f * from[3 * x + 1] + 0.114f * from[3 * x + 2];
    }
    return true;
}

} // namespace ImageUtils

} // namespace HDREngine
