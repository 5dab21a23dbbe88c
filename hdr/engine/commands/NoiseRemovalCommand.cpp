#include "engine/commands/NoiseRemovalCommand.h"

namespace HDREngine {

float NoiseEstimation::getMaxDeviation(int width, int height, int radius, float** plane)
{
    if (double(2 * radius + 1) * 1.5 > double(std::max(width, height)))
        return 0.0f;
    FloatPlane squares(width, height), S(width, height), A(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            squares[y][x] = plane[y][x] * plane[y][x];
    ImageUtils::averaging(width, height, radius, radius, squares, S);
    ImageUtils::averaging(width, height, radius, radius, plane, A);
    float largest = 0;
    for (int y = radius; y < height - radius; ++y)
        for (int x = radius; x < width - radius; ++x)
            largest = std::max(largest, std::max(0.0f, S[y][x] - A[y][x] * A[y][x]));
    return std::sqrt(largest);
}

float NoiseEstimation::standardDeviation(int width, int height, float** plane)
{
    if (width <= 0 || height <= 0)
        return 0.0f;
    double sum = 0, squares = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            sum += plane[y][x];
            squares += double(plane[y][x]) * plane[y][x];
        }
    const double count = double(width) * double(height);
    const float mean = float(sum / count);
    const float difference = float(squares / count) - mean * mean;
    return difference > 0 ? std::sqrt(difference) : 0.0f;
}

void NoiseEstimation::interpolateDeviationArray(float** table)
{
    for (int l = 0; l < 3; ++l) {
        float* value = table[l];
        float work[256];
        std::fill(work, work + 256, -1.0f);
        // Each measured deviation b covers the bins within about b + 1 of its own.
        for (int a = 0; a < 256;) {
            int k = a;
            while (k < 255 && value[k] < 0)
                ++k;
            const float b = value[k];
            const int lo = std::max(0, int(float(k) - b - 1.0f));
            const int hi = std::min(255, int(float(k) + b + 1.0f));
            for (int i = lo; i < hi; ++i)
                work[i] = std::max(work[i], b);
            a = k + 1;
        }
        std::copy(work, work + 256, value);
        int first = 0;
        while (first < 255 && value[first] < 0)
            ++first;
        for (int i = 0; i < first; ++i)
            value[i] = value[first];
        int lastKnown = 255;
        while (lastKnown > 0 && value[lastKnown] < 0)
            --lastKnown;
        for (int i = lastKnown + 1; i < 256; ++i)
            value[i] = value[lastKnown];
        for (int p = 0; p < 255;) {
            if (value[p] < 0 || value[p + 1] >= 0) {
                ++p;
                continue;
            }
            int q = p + 1;
            while (q < 256 && value[q] < 0)
                ++q;
            if (q == 256)
                break;
            for (int e = p + 1; e < q; ++e)
                value[e] = value[p] + float(e - p) * (value[q] - value[p]) / float(q - p);
            p = q;
        }
    }
}

void NoiseEstimation::buildFilterTables(float const* detail, float sharpening, FilterTables& out)
{
    const double a[3] = {std::pow(10.0, 0.25), std::pow(10.0, -0.4), std::pow(10.0, -0.6)};
    const int e[3] = {3, 5, 6};
    const double p = std::pow(10.0, 0.1);
    for (int i = 0; i < 3; ++i) {
        const double d = detail[i];
        const double m = d > 0.0001 ? 1.0 / d : 1000.0;
        const double lm = std::log(m);
        const float fa = float(std::exp(std::pow(lm, 0.8) * std::log(0.25) / std::pow(std::log(1 / 0.57), 0.8)));
        const float fb = float(std::exp(std::pow(lm, 0.4) * std::log(0.25) / std::pow(std::log(1 / 0.67), 0.4)));
        out.detailFactor[i] = fa * 255.0f * 6.0f;
        out.residualFactor[i] = fb * 255.0f * 4.0f;
        for (int k = 0; k < 256; ++k) {
            const double x = std::log(256.0 / (256.0 - k));
            out.attenuation[i][k] = float(std::exp(-a[i] * std::pow(x, e[i])));
            const float gain = float(std::exp(-p * x) * (3.0 * sharpening));
            out.sharpening[255 - k] = gain;
            out.sharpening[256 + k] = gain;
        }
    }
}

float NoiseEstimation::blendWeight(float blending)
{
    return blending < 0.999f ? blending : 0.999f;
}

int NoiseEstimation::samplingWindow(int width, int height)
{
    const double area = double(width) * double(height);
    const float f = std::sqrt(float(area / 200000.0));
    return int((f < 1 ? 33.0f : 33.0f * f) + 0.5f);
}

} // namespace HDREngine
