#include "engine/NoiseImageUtils.h"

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
    auto sample = [&](int x, int y) -> double {
        return in[NoiseMath::mirrorIndex(y, height)][NoiseMath::mirrorIndex(x, width)];
    };
    NoiseMath::forEachFixedBand(height, 32, [&](int first, int last) {
        std::vector<float> sums(std::size_t(last - first) * std::size_t(width));
        std::vector<double> carry(2 * std::size_t(width));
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
// place; work holds (n + 2 P) × lanes floats.
void noiseGaussianLines(NoiseGaussianCoefficients const& c, bool mirrored, int n, int lanes, float* line, float* work)
{
    const int P = c.extension;
    const int N = n + 2 * P;
    auto x = [&](int i, int k) -> float {
        int source;
        if (i < P)
            source = mirrored ? std::min(P - 1 - i, n - 1) : 0;
        else if (i >= P + n)
            source = mirrored ? std::max(0, n - 1 - (i - P - n)) : n - 1;
        else
            source = i - P;
        return line[std::ptrdiff_t(source) * lanes + k];
    };
    float* w = work;
    for (int k = 0; k < lanes; ++k) {
        int start;
        if (mirrored) {
            const float w0 = x(0, k);
            w[k] = w0;
            if (N > 1)
                w[lanes + k] = (c.b1 + c.b2 + c.b3) * w0 + c.B * x(1, k);
            if (N > 2)
                w[2 * lanes + k] = (c.b2 + c.b3) * w0 + c.b1 * w[lanes + k] + c.B * x(2, k);
            start = 3;
        } else {
            for (int i = 0; i < P; ++i)
                w[std::ptrdiff_t(i) * lanes + k] = x(0, k);
            start = P;
        }
        for (int i = start; i < N; ++i)
            w[std::ptrdiff_t(i) * lanes + k] = c.B * x(i, k) + c.b1 * w[std::ptrdiff_t(i - 1) * lanes + k] +
                                               c.b2 * w[std::ptrdiff_t(i - 2) * lanes + k] +
                                               c.b3 * w[std::ptrdiff_t(i - 3) * lanes + k];
        // Backward pass; states past the end equal the last forward value.
        const float tail = w[std::ptrdiff_t(N - 1) * lanes + k];
        float y1 = tail, y2 = tail, y3 = tail;
        for (int i = N - 1; i >= P; --i) {
            const float y = c.B * w[std::ptrdiff_t(i) * lanes + k] + c.b1 * y1 + c.b2 * y2 + c.b3 * y3;
            y3 = y2;
            y2 = y1;
            y1 = y;
            if (i < P + n)
                line[std::ptrdiff_t(i - P) * lanes + k] = y;
        }
    }
}

} // namespace

void gaussianBlurRec(bool mirrored, int width, int height, double sigmaX, double sigmaY, float** in, float** out)
{
    if (width <= 0 || height <= 0)
        return;
    const NoiseGaussianCoefficients cx = noiseGaussianCoefficients(sigmaX);
    if (sigmaX > 0) {
        NoiseMath::forEachFixedBand(height, 16, [&](int first, int last) {
            std::vector<float> work(std::size_t(width + 2 * cx.extension));
            for (int y = first; y < last; ++y) {
                if (out[y] != in[y])
                    std::memcpy(out[y], in[y], sizeof(float) * std::size_t(width));
                noiseGaussianLines(cx, mirrored, width, 1, out[y], work.data());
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
    const int lanes = 16;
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
