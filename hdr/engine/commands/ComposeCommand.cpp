#include "engine/commands/ComposeCommand.h"

#include "primitives/RowThreads.h"

namespace HDREngine {

bool logExpArray(BaseData<float>* data, int mode)
{
    if (!data || data->bitCount() >= 128)
        return false;
    HDR_ENGINE_CHECK(mode >= 0 && mode <= 3, "!\"Unsupport LogExp Mode!\"");
    const int count = data->width() * data->colorCount();
    Primitives::forEachRowBand(data->height(), [&](int first, int last) {
        for (int y = first; y < last; ++y) {
            float* row = data->data() + std::ptrdiff_t(y) * data->stride();
            for (int i = 0; i < count; ++i) {
                const float x = row[i];
                switch (mode) {
                case 0:
                    row[i] = x > 0 ? std::log10(x) : 0.0f;
                    break;
                case 1:
                    row[i] = std::pow(10.0f, x);
                    break;
                case 2:
                    row[i] = x > 0 ? std::log(x) : 0.0f;
                    break;
                default:
                    row[i] = std::exp(x);
                    break;
                }
            }
        }
    });
    return true;
}

bool gammaAndCalcMean(BaseData<float> const* data, float gamma, float& mean)
{
    if (!data || data->colorCount() > 3)
        return false;
    float max = 0, min = 0;
    if (!ImageUtils::getMaxMin(max, min, data, false))
        return false;
    if (!(max > 0)) {  // nothing lit: no mean to speak of
        mean = 0;
        return true;
    }
    const int count = data->width() * data->colorCount();
    const double exponent = 1.0 / double(gamma);
    std::vector<double> rowMeans(std::size_t(data->height()));
    Primitives::forEachRowBand(data->height(), [&](int first, int last) {
        for (int y = first; y < last; ++y) {
            float const* row = data->data() + std::ptrdiff_t(y) * data->stride();
            double sum = 0;
            for (int i = 0; i < count; ++i)
                sum += double(max) * std::pow(double(row[i] / max), exponent);
            rowMeans[std::size_t(y)] = sum / data->width();
        }
    });
    double total = 0;
    for (double rowMean : rowMeans)
        total += rowMean;
    mean = float(total / (double(data->colorCount()) * data->height()));
    return true;
}

} // namespace HDREngine
