#include "engine/geometry/ImageFilter.h"

#include "engine/geometry/Fourier.h"
#include "engine/geometry/ImageUtils.h"
#include "primitives/RowThreads.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace HDREngine {

namespace {

std::size_t area(int width, int height)
{
    return std::size_t(width) * std::size_t(height);
}

// One sample of the bilinear enlargement of a gw x gh grid to width x height
// (the enlarging branch of imageResize, computed for single pixels), or the
// grid itself when it already has the full size.
class Enlargement
{
public:
    Enlargement(int width, int height, int gw, int gh, bool enlarge) : m_gw(gw), m_enlarge(enlarge)
    {
        if (!enlarge)
            return;
        const float sx = float(gw) / float(width);
        const float sy = float(gh) / float(height);
        m_u.resize(std::size_t(width));
        m_c0.resize(std::size_t(width));
        m_c1.resize(std::size_t(width));
        for (int j = 0; j < width; ++j) {
            const float fx = (float(j) + 0.5f) * sx - 0.5f;
            const int x0 = int(fx);
            m_u[std::size_t(j)] = fx - float(x0);
            m_c0[std::size_t(j)] = std::max(0, x0);
            m_c1[std::size_t(j)] = std::min(x0 + 1, gw - 1);
        }
        m_t.resize(std::size_t(height));
        m_r0.resize(std::size_t(height));
        m_r1.resize(std::size_t(height));
        for (int i = 0; i < height; ++i) {
            const float fy = (float(i) + 0.5f) * sy - 0.5f;
            const int y0 = int(fy);
            m_t[std::size_t(i)] = fy - float(y0);
            m_r0[std::size_t(i)] = std::max(0, y0);
            m_r1[std::size_t(i)] = std::min(y0 + 1, gh - 1);
        }
    }

    float at(float const* grid, int x, int y) const
    {
        if (!m_enlarge)
            return grid[area(m_gw, y) + std::size_t(x)];
        float const* r0 = grid + area(m_gw, m_r0[std::size_t(y)]);
        float const* r1 = grid + area(m_gw, m_r1[std::size_t(y)]);
        const float t = m_t[std::size_t(y)];
        const float uu = m_u[std::size_t(x)];
        const int a = m_c0[std::size_t(x)], b = m_c1[std::size_t(x)];
        return uu * t * r1[b] + (1 - uu) * t * r1[a] + uu * (1 - t) * r0[b] + (1 - uu) * (1 - t) * r0[a];
    }

private:
    int m_gw;
    bool m_enlarge;
    std::vector<float> m_u, m_t;
    std::vector<int> m_c0, m_c1, m_r0, m_r1;
};

} // namespace

bool ImageFilter::convolutionByFFT(float* output, float const* image, float const* kernel, int imageWidth,
                                   int imageHeight, int kernelWidth, int kernelHeight)
{
    if (!output || !image || !kernel || imageWidth < 1 || imageHeight < 1 || kernelWidth < 1 || kernelHeight < 1)
        return false;
    const int w = imageWidth + kernelWidth - 1;
    const int h = imageHeight + kernelHeight - 1;
    // Zero padding to the full size makes the circular convolution linear.
    std::fill(output, output + area(w, h), 0.0f);
    std::vector<float> paddedKernel(area(w, h), 0.0f);
    for (int y = 0; y < imageHeight; ++y)
        std::copy(image + area(imageWidth, y), image + area(imageWidth, y) + imageWidth, output + area(w, y));
    for (int y = 0; y < kernelHeight; ++y)
        std::copy(kernel + area(kernelWidth, y), kernel + area(kernelWidth, y) + kernelWidth,
                  paddedKernel.data() + area(w, y));
    std::vector<complex> a(area(w, h)), b(area(w, h));
    CwFourier fourier;
    if (!fourier.RFFT2d_Forward(w, h, output, a.data()) || !fourier.RFFT2d_Forward(w, h, paddedKernel.data(), b.data()))
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        a[i] = CwFourier::multiplication(a[i], b[i]);
    return fourier.RFFT2d_Backward(w, h, a.data(), output);
}

bool ImageFilter::imageConvolutionByFFT(float* image, float const* kernel, int imageWidth, int imageHeight,
                                        int kernelWidth, int kernelHeight)
{
    if (!image || !kernel || imageWidth < 1 || imageHeight < 1 || kernelWidth < 1 || kernelHeight < 1)
        return false;
    const int w = imageWidth + kernelWidth - 1;
    const int h = imageHeight + kernelHeight - 1;
    std::vector<float> work(area(w, h));
    if (!convolutionByFFT(work.data(), image, kernel, imageWidth, imageHeight, kernelWidth, kernelHeight))
        return false;
    for (int y = 0; y < imageHeight; ++y)
        for (int x = 0; x < imageWidth; ++x)
            image[area(imageWidth, y) + std::size_t(x)] =
                work[area(w, y + kernelHeight / 2) + std::size_t(x + kernelWidth / 2)];
    return true;
}

bool ImageFilter::specialArray(float* array, int width, int height, int type, float sigmaX, float sigmaY)
{
    if (!array)
        return false;
    if (type == 1) {
        const float cx = float(width - 1) / 2.0f;
        const float cy = float(height - 1) / 2.0f;
        float sum = 0;
        for (int i = 0; i < height; ++i)
            for (int j = 0; j < width; ++j) {
                const double dx = double(float(j) - cx);
                const double dy = double(float(i) - cy);
                const float value = float(std::exp(-dx * dx / (2.0 * double(sigmaX) * double(sigmaX))) *
                                          std::exp(-dy * dy / (2.0 * double(sigmaY) * double(sigmaY))));
                array[area(width, i) + std::size_t(j)] = value;
                sum += value;
            }
        for (std::size_t i = 0; i < area(width, height); ++i)
            array[i] /= sum;
    } else if (type == 2) {
        const double pi = 3.14159265358979323846;
        for (int i = 0; i < height; ++i) {
            const float fy = float(0.42 - 0.5 * std::cos(2 * pi * i / height) + 0.08 * std::cos(4 * pi * i / height));
            for (int j = 0; j < width; ++j) {
                const float fx = float(0.42 - 0.5 * std::cos(2 * pi * j / width) + 0.08 * std::cos(4 * pi * j / width));
                array[area(width, i) + std::size_t(j)] = fx * fy;
            }
        }
    }
    return true;
}

bool ImageFilter::gaussianFilterByFFT(float* image, int width, int height, float sigmaX, float sigmaY)
{
    const int kw = std::max(1, int(sigmaX * 10));
    const int kh = std::max(1, int(sigmaY * 10));
    std::vector<float> kernel(area(kw, kh));
    return specialArray(kernel.data(), kw, kh, 1, sigmaX, sigmaY) &&
           imageConvolutionByFFT(image, kernel.data(), width, height, kw, kh);
}

bool ImageFilter::imageResize(float* output, float const* input, int outputWidth, int outputHeight, int inputWidth,
                              int inputHeight)
{
    if (!output || !input || outputWidth < 1 || outputHeight < 1 || inputWidth < 1 || inputHeight < 1)
        return false;
    const float sx = float(inputWidth) / float(outputWidth);
    const float sy = float(inputHeight) / float(outputHeight);
    if (sx < 1 && sy < 1) {
        std::vector<int> c0(std::size_t(outputWidth), 0), c1(std::size_t(outputWidth), 0);
        std::vector<float> u(std::size_t(outputWidth), 0);
        for (int j = 0; j < outputWidth; ++j) {
            const float fx = (float(j) + 0.5f) * sx - 0.5f;
            const int x0 = int(fx);  // toward zero: the first column extrapolates
            u[std::size_t(j)] = fx - float(x0);
            c0[std::size_t(j)] = std::max(0, x0);
            c1[std::size_t(j)] = std::min(x0 + 1, inputWidth - 1);
        }
        for (int i = 0; i < outputHeight; ++i) {
            const float fy = (float(i) + 0.5f) * sy - 0.5f;
            const int y0 = int(fy);
            const float t = fy - float(y0);
            float const* r0 = input + area(inputWidth, std::max(0, y0));
            float const* r1 = input + area(inputWidth, std::min(y0 + 1, inputHeight - 1));
            float* out = output + area(outputWidth, i);
            for (int j = 0; j < outputWidth; ++j) {
                const float uu = u[std::size_t(j)];
                const int a = c0[std::size_t(j)], b = c1[std::size_t(j)];
                out[j] = uu * t * r1[b] + (1 - uu) * t * r1[a] + uu * (1 - t) * r0[b] + (1 - uu) * (1 - t) * r0[a];
            }
        }
        return true;
    }
    if (sx > 1 && sy > 1) {
        for (int i = 0; i < outputHeight; ++i) {
            float const* from = input + area(inputWidth, int((float(i) + 0.5f) * sy));
            float* out = output + area(outputWidth, i);
            for (int j = 0; j < outputWidth; ++j)
                out[j] = from[int((float(j) + 0.5f) * sx)];
        }
        return true;
    }
    return false;
}

bool ImageFilter::fastBilaterFilter(BaseData<float>* data, float sigmaRange)
{
    if (!data || !data->data() || data->colorCount() > 3 || !(sigmaRange > 0))
        return false;
    float max = 0, min = 0;
    if (!ImageUtils::getMaxMin(max, min, data, false))
        return false;
    const float range = max - min;
    if (!(range > 0))
        return false;
    const int width = data->width();
    const int height = data->height();

    const int k = int(std::log(std::sqrt(double(width) * double(height)) / std::log(2.0)));
    int s = std::max(1, int(std::pow(2.0, k - 4)));
    int gw = width / s, gh = height / s;
    if (gw < 1 || gh < 1) {  // a very narrow image: no grid to reduce to
        s = 1;
        gw = width;
        gh = height;
    }

    std::vector<float> image(area(width, height));
    for (int y = 0; y < height; ++y)
        std::copy(data->data() + std::ptrdiff_t(y) * data->stride(),
                  data->data() + std::ptrdiff_t(y) * data->stride() + width, image.data() + area(width, y));
    std::vector<float> grid;
    if (s == 1) {
        grid = image;
    } else {
        grid.resize(area(gw, gh));
        if (!imageResize(grid.data(), image.data(), gw, gh, width, height))
            return false;
    }
    for (int y = 0; y < height; ++y)
        std::fill(data->data() + std::ptrdiff_t(y) * data->stride(),
                  data->data() + std::ptrdiff_t(y) * data->stride() + width, 0.0f);

    // A range narrower than sigmaRange still filters, with the two levels
    // min and max.
    const int levels = std::max(1, int(range / sigmaRange));
    const float step = range / float(levels);
    const float sigmaX = 0.02f * float(width) / float(s);
    const float sigmaY = 0.02f * float(height) / float(s);

    // The answer of every level on the grid; levels are independent.
    std::vector<std::vector<float>> answers(std::size_t(levels) + 1);
    std::vector<char> filtered(answers.size(), 0);
    Primitives::forEachRowBand(levels + 1, [&](int firstLevel, int lastLevel) {
        std::vector<float> g(grid.size()), hw(grid.size());
        for (int i = firstLevel; i < lastLevel; ++i) {
            const float level = min + float(i) * step;
            for (std::size_t p = 0; p < grid.size(); ++p) {
                const double d = (double(grid[p]) - level) / sigmaRange;
                g[p] = float(std::exp(-0.5 * d * d));
                hw[p] = g[p] * grid[p];
            }
            if (!gaussianFilterByFFT(g.data(), gw, gh, sigmaX, sigmaY) ||
                !gaussianFilterByFFT(hw.data(), gw, gh, sigmaX, sigmaY))
                continue;
            std::vector<float>& answer = answers[std::size_t(i)];
            answer.resize(grid.size());
            for (std::size_t p = 0; p < grid.size(); ++p)
                answer[p] = std::abs(hw[p]) + std::abs(g[p]) > 0.001f ? hw[p] / g[p] : grid[p];
            filtered[std::size_t(i)] = 1;
        }
    });
    if (std::find(filtered.begin(), filtered.end(), 0) != filtered.end())
        return false;

    // Each pixel takes the answers of the two levels around its value,
    // enlarged bilinearly to full size (only where they count), added in
    // level order.
    Enlargement enlarge(width, height, gw, gh, s != 1);
    Primitives::forEachRowBand(height, [&](int firstRow, int lastRow) {
        for (int y = firstRow; y < lastRow; ++y) {
            float* out = data->data() + std::ptrdiff_t(y) * data->stride();
            float const* values = image.data() + area(width, y);
            for (int x = 0; x < width; ++x) {
                const float v = values[x];
                const int a = int((v - min) / step);
                for (int i = std::max(0, a); i <= std::min(levels, a + 1); ++i) {
                    float b = 0;
                    if (i == a)
                        b = (float(i + 1) * step + min - v) / step;
                    else
                        b = (v - (float(i - 1) * step + min)) / step;
                    if (b != 0)
                        out[x] += b * enlarge.at(answers[std::size_t(i)].data(), x, y);
                }
            }
        }
    });
    return true;
}

} // namespace HDREngine
