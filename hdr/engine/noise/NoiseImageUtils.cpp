#include "engine/noise/NoiseImageUtils.h"

#include <vector>

namespace HDREngine {

namespace NoiseMath {

void forEachFixedBand(int rows, int bandHeight, std::function<void(int first, int last)> const& work)
{
    if (rows <= 0)
        return;
    const int height = std::max(1, bandHeight);
    const int bands = (rows + height - 1) / height;
    Primitives::forEachRowBand(bands, [&](int firstBand, int lastBand) {
        for (int b = firstBand; b < lastBand; ++b)
            work(b * height, std::min(rows, (b + 1) * height));
    });
}

} // namespace NoiseMath

namespace ImageUtils {

const float NoiseYCCMatrix[3][3] = {{0.299f, 0.587f, 0.114f}, {-0.169f, -0.331f, 0.5f}, {0.5f, -0.4187f, -0.0813f}};
const float NoiseYCCOffset[3] = {0.0f, 127.5f, 127.5f};

void averaging(int width, int height, int rx, int ry, float** in, float** out)
{
    if (width <= 0 || height <= 0 || rx < 0 || ry < 0)
        return;
    const double area = double(2 * rx + 1) * double(2 * ry + 1);
    const double inverse = 1.0 / area;
    // Bands tall enough that the direct start of their column sums stays a
    // small share of the work.
    NoiseMath::forEachFixedBand(height, std::max(64, 4 * ry + 2), [&](int first, int last) {
        std::vector<double> columns(static_cast<std::size_t>(width), 0.0);
        for (int j = -ry; j <= ry; ++j) {
            float const* row = in[NoiseMath::mirrorIndex(first + j, height)];
            for (int x = 0; x < width; ++x)
                columns[std::size_t(x)] += row[x];
        }
        for (int y = first; y < last; ++y) {
            double s = 0;
            for (int i = -rx; i <= rx; ++i)
                s += columns[std::size_t(NoiseMath::mirrorIndex(i, width))];
            float* o = out[y];
            o[0] = float(s * inverse);
            for (int x = 1; x < width; ++x) {
                s += columns[std::size_t(NoiseMath::mirrorIndex(x + rx, width))] -
                     columns[std::size_t(NoiseMath::mirrorIndex(x - rx - 1, width))];
                o[x] = float(s * inverse);
            }
            if (y + 1 < last) {
                float const* entering = in[NoiseMath::mirrorIndex(y + ry + 1, height)];
                float const* leaving = in[NoiseMath::mirrorIndex(y - ry, height)];
                for (int x = 0; x < width; ++x)
                    columns[std::size_t(x)] += double(entering[x]) - double(leaving[x]);
            }
        }
    });
}

void averageAnisotropic(int width, int height, int radius, int direction, float** in, float** out)
{
    if (width <= 0 || height <= 0 || radius < 0 || direction < 0 || direction > 3)
        return;
    const double inverse = 1.0 / double(2 * radius + 1);
    const PlaneSample<false, true> sample{in, width, height};
    NoiseMath::forEachFixedBand(height, 32, [&](int first, int last) {
        thread_local std::vector<float> sums;
        thread_local std::vector<double> carry;
        sums.resize(std::size_t(last - first) * std::size_t(width));
        carry.resize(2 * std::size_t(width));
        directionalBandSums(width, radius, direction, first, last, sample, sums.data(), carry.data());
        for (int y = first; y < last; ++y) {
            float const* s = sums.data() + std::ptrdiff_t(y - first) * width;
            for (int x = 0; x < width; ++x)
                out[y][x] = float(double(s[x]) * inverse);
        }
    });
}

float pixelAverage(int width, int height, int x, int y, int radius, int direction, float** plane, bool flag)
{
    (void)flag;
    if (radius < 0 || direction < 0 || direction > 3 || width <= 0 || height <= 0)
        return 0.0f;
    static const int steps[4][2] = {{1, 0}, {1, 1}, {0, 1}, {1, -1}};
    const int cx = NoiseMath::clampIndex(x, width), cy = NoiseMath::clampIndex(y, height);
    float sum = 0;
    for (int t = -radius; t <= radius; ++t) {
        const float v = plane[NoiseMath::clampIndex(cy + t * steps[direction][1], height)]
                             [NoiseMath::clampIndex(cx + t * steps[direction][0], width)];
        sum += v * v;
    }
    return sum;
}

namespace {

struct NoiseGaussianCoefficients
{
    float B, b1, b2, b3;
    int extension;
};

NoiseGaussianCoefficients noiseGaussianCoefficients(double sigma)
{
    const double s = sigma + 0.3055845;
    const float q = float(s >= 2.5 ? 0.98711 * s - 0.9633 : 3.97156 - 4.14554 * std::sqrt(1 - 0.26891 * s));
    const float q2 = q * q, q3 = q2 * q;
    const float b0 = 1.57825f + 2.44413f * q + 1.4281f * q2 + 0.422205f * q3;
    NoiseGaussianCoefficients c;
    c.b1 = (2.44413f * q + 2.85619f * q2 + 1.26661f * q3) / b0;
    c.b2 = (-1.4281f * q2 - 1.26661f * q3) / b0;
    c.b3 = 0.422205f * q3 / b0;
    c.B = 1 - (c.b1 + c.b2 + c.b3);
    c.extension = std::max(3, int(3 * s + 1));
    return c;
}

// Filters `lanes` interleaved lines of n samples (line[i × lanes + k]) in
// place; work holds (n + 2 P) × lanes floats. The lanes run side by side so
// their recursions overlap.
void noiseGaussianLines(NoiseGaussianCoefficients const& c, bool mirrored, int n, int lanes, float* line, float* work)
{
    const int P = c.extension;
    const int N = n + 2 * P;
    const std::size_t L = std::size_t(lanes);
    for (int i = 0; i < N; ++i) {
        int source;
        if (i < P)
            source = mirrored ? std::min(P - 1 - i, n - 1) : 0;
        else if (i >= P + n)
            source = mirrored ? std::max(0, n - 1 - (i - P - n)) : n - 1;
        else
            source = i - P;
        std::memcpy(work + std::size_t(i) * L, line + std::size_t(source) * L, sizeof(float) * L);
    }
    // Forward pass in place: row i of work turns from input into state.
    int start;
    if (mirrored) {
        float* w0 = work;
        float* w1 = work + L;
        float* w2 = work + 2 * L;
        for (std::size_t k = 0; k < L; ++k) {
            if (N > 1)
                w1[k] = (c.b1 + c.b2 + c.b3) * w0[k] + c.B * w1[k];
            if (N > 2)
                w2[k] = (c.b2 + c.b3) * w0[k] + c.b1 * w1[k] + c.B * w2[k];
        }
        start = 3;
    } else {
        // The replicated left extension is its own state already.
        start = P;
    }
    for (int i = start; i < N; ++i) {
        float* w = work + std::size_t(i) * L;
        float const* p1 = w - L;
        float const* p2 = w - 2 * L;
        float const* p3 = w - 3 * L;
        for (std::size_t k = 0; k < L; ++k)
            w[k] = c.B * w[k] + c.b1 * p1[k] + c.b2 * p2[k] + c.b3 * p3[k];
    }
    // Backward pass; states past the end equal the last forward value.
    float y1[64], y2[64], y3[64];
    float const* tail = work + std::size_t(N - 1) * L;
    for (std::size_t k = 0; k < L; ++k)
        y1[k] = y2[k] = y3[k] = tail[k];
    for (int i = N - 1; i >= P; --i) {
        float const* w = work + std::size_t(i) * L;
        float* out = i < P + n ? line + std::size_t(i - P) * L : nullptr;
        for (std::size_t k = 0; k < L; ++k) {
            const float y = c.B * w[k] + c.b1 * y1[k] + c.b2 * y2[k] + c.b3 * y3[k];
            y3[k] = y2[k];
            y2[k] = y1[k];
            y1[k] = y;
            if (out)
                out[k] = y;
        }
    }
}

} // namespace

void gaussianBlurRec(bool mirrored, int width, int height, double sigmaX, double sigmaY, float** in, float** out)
{
    if (width <= 0 || height <= 0)
        return;
    const NoiseGaussianCoefficients cx = noiseGaussianCoefficients(sigmaX);
    constexpr int lanes = 32;
    if (sigmaX > 0) {
        // Rows in groups, gathered across into interleaved lines.
        const int groups = (height + lanes - 1) / lanes;
        NoiseMath::forEachFixedBand(groups, 1, [&](int firstGroup, int lastGroup) {
            std::vector<float> lines(std::size_t(width) * lanes);
            std::vector<float> work(std::size_t(width + 2 * cx.extension) * lanes);
            for (int g = firstGroup; g < lastGroup; ++g) {
                const int y0 = g * lanes;
                const int count = std::min(lanes, height - y0);
                for (int k = 0; k < count; ++k) {
                    float const* row = in[y0 + k];
                    for (int x = 0; x < width; ++x)
                        lines[std::size_t(x) * count + k] = row[x];
                }
                noiseGaussianLines(cx, mirrored, width, count, lines.data(), work.data());
                for (int k = 0; k < count; ++k) {
                    float* row = out[y0 + k];
                    for (int x = 0; x < width; ++x)
                        row[x] = lines[std::size_t(x) * count + k];
                }
            }
        });
    } else {
        for (int y = 0; y < height; ++y)
            if (out[y] != in[y])
                std::memcpy(out[y], in[y], sizeof(float) * std::size_t(width));
    }
    if (!(sigmaY > 0))
        return;
    const NoiseGaussianCoefficients cy = noiseGaussianCoefficients(sigmaY);
    // Columns in groups of adjacent ones, gathered into interleaved lines.
    const int groups = (width + lanes - 1) / lanes;
    NoiseMath::forEachFixedBand(groups, 1, [&](int firstGroup, int lastGroup) {
        std::vector<float> lines(std::size_t(height) * lanes);
        std::vector<float> work(std::size_t(height + 2 * cy.extension) * lanes);
        for (int g = firstGroup; g < lastGroup; ++g) {
            const int x0 = g * lanes;
            const int count = std::min(lanes, width - x0);
            for (int y = 0; y < height; ++y)
                std::memcpy(&lines[std::size_t(y) * count], out[y] + x0, sizeof(float) * std::size_t(count));
            noiseGaussianLines(cy, mirrored, height, count, lines.data(), work.data());
            for (int y = 0; y < height; ++y)
                std::memcpy(out[y] + x0, &lines[std::size_t(y) * count], sizeof(float) * std::size_t(count));
        }
    });
}

} // namespace ImageUtils

} // namespace HDREngine
