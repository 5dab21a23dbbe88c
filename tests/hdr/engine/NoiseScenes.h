// Scenes for the noise removal and local tone mapping tests: a clean RGB
// picture made in code (gradients, flat patches at several levels, sharp
// edges, fine texture) in 8- and 16-bit twins, Gaussian noise with a fixed
// seed, and the PSNR and SSIM of a result against the clean scene.
#pragma once

#include "engine/base/BaseData.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace noisescene {

// Clean values on the 0 ... 255 scale, three per pixel.
inline std::vector<double> cleanScene(int width, int height)
{
    std::vector<double> v(std::size_t(width) * std::size_t(height) * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double rgb[3];
            const double u = double(x) / width, t = double(y) / height;
            if (t < 0.3) {
                // Horizontal gradients, a different slope per channel.
                rgb[0] = 20 + 215 * u;
                rgb[1] = 40 + 150 * u * u;
                rgb[2] = 200 - 160 * u;
            } else if (t < 0.6) {
                // Flat patches at several levels, with sharp edges between.
                const int patch = int(u * 6);
                const double level = 25 + 40 * patch;
                rgb[0] = level;
                rgb[1] = std::min(255.0, level * 0.9 + 10);
                rgb[2] = std::max(0.0, level * 1.1 - 20);
            } else {
                // Fine texture over a mid-grey ramp, and a bright bar.
                const double texture = 18 * std::sin(x * 0.9) * std::sin(y * 0.7);
                const double base = 60 + 120 * t;
                const bool bar = (x / 40) % 5 == 0;
                rgb[0] = base + texture + (bar ? 50 : 0);
                rgb[1] = base + texture;
                rgb[2] = base - texture;
            }
            for (int c = 0; c < 3; ++c)
                v[(std::size_t(y) * width + x) * 3 + c] = std::clamp(rgb[c], 0.0, 255.0);
        }
    return v;
}

// A picture of samples of type T owning its pixels.
template <typename T>
struct ScenePicture
{
    int width = 0, height = 0, stride = 0;
    std::vector<T> pixels;

    HDREngine::BaseData<T const> view() const { return HDREngine::BaseData<T const>(pixels.data(), width, height, 3); }
    T& at(int x, int y, int c) { return pixels[std::size_t(y) * stride + std::size_t(x) * 3 + c]; }
    T at(int x, int y, int c) const { return pixels[std::size_t(y) * stride + std::size_t(x) * 3 + c]; }
    // The sample on the 0 ... 255 scale.
    double level(int x, int y, int c) const { return sizeof(T) == 2 ? at(x, y, c) / 257.0 : double(at(x, y, c)); }
};

template <typename T>
ScenePicture<T> blankScene(int width, int height)
{
    ScenePicture<T> p;
    p.width = width;
    p.height = height;
    p.stride = HDREngine::Layout::stride(width * 3, sizeof(T));
    p.pixels.assign(std::size_t(p.stride) * height, 0);
    return p;
}

// A clean value with noise n (8-bit codes) as a sample of type T.
template <typename T>
T noisySample(double clean, double n)
{
    const double scale = sizeof(T) == 2 ? 257.0 : 1.0;
    const double largest = sizeof(T) == 2 ? 65535.0 : 255.0;
    return T(std::clamp(std::round((clean + n) * scale), 0.0, largest));
}

// Calls add(x, y, c, n) for every sample with its noise of deviation sigma
// per channel, or on the luma only (the same offset on all three).
template <typename Add>
void drawNoise(int width, int height, double sigma, bool lumaOnly, unsigned seed, Add const& add)
{
    std::mt19937 random(seed);
    std::normal_distribution<double> normal(0.0, 1.0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double shared = normal(random);
            for (int c = 0; c < 3; ++c)
                add(x, y, c, sigma > 0 ? sigma * (lumaOnly ? shared : normal(random)) : 0.0);
        }
}

// The scene with noise of deviation sigma (8-bit codes; × 257 for 16 bits)
// per channel, or on the luma only (the same offset on all three).
template <typename T>
ScenePicture<T> noisyScene(std::vector<double> const& clean, int width, int height, double sigma, bool lumaOnly = false,
                           unsigned seed = 1234)
{
    ScenePicture<T> p = blankScene<T>(width, height);
    drawNoise(width, height, sigma, lumaOnly, seed, [&](int x, int y, int c, double n) {
        p.at(x, y, c) = noisySample<T>(clean[(std::size_t(y) * width + x) * 3 + c], n);
    });
    return p;
}

// The 8- and 16-bit twins noisyScene makes with one seed, from one draw of
// the noise: the large scenes' draws cost as much as a filter run.
struct NoisyTwins
{
    ScenePicture<unsigned char> eight;
    ScenePicture<unsigned short> sixteen;
};

inline NoisyTwins noisyTwins(std::vector<double> const& clean, int width, int height, double sigma,
                             bool lumaOnly = false, unsigned seed = 1234)
{
    NoisyTwins twins{blankScene<unsigned char>(width, height), blankScene<unsigned short>(width, height)};
    drawNoise(width, height, sigma, lumaOnly, seed, [&](int x, int y, int c, double n) {
        const double v = clean[(std::size_t(y) * width + x) * 3 + c];
        twins.eight.at(x, y, c) = noisySample<unsigned char>(v, n);
        twins.sixteen.at(x, y, c) = noisySample<unsigned short>(v, n);
    });
    return twins;
}

// PSNR in dB on the 0 ... 255 scale over all samples.
template <typename T>
double psnr(ScenePicture<T> const& p, std::vector<double> const& clean)
{
    double sum = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            for (int c = 0; c < 3; ++c) {
                const double d = p.level(x, y, c) - clean[(std::size_t(y) * p.width + x) * 3 + c];
                sum += d * d;
            }
    const double mse = sum / (double(p.width) * p.height * 3);
    return 10 * std::log10(255.0 * 255.0 / std::max(mse, 1e-12));
}

// Mean SSIM of the luma over 8 × 8 windows stepped by 4.
template <typename T>
double ssim(ScenePicture<T> const& p, std::vector<double> const& clean)
{
    // Each pixel lies in four windows: its luma is worked out once.
    std::vector<double> a(std::size_t(p.width) * std::size_t(p.height)), b(a.size());
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            double v[3], r[3];
            for (int c = 0; c < 3; ++c) {
                v[c] = p.level(x, y, c);
                r[c] = clean[(std::size_t(y) * p.width + x) * 3 + c];
            }
            a[std::size_t(y) * p.width + x] = 0.299 * v[0] + 0.587 * v[1] + 0.114 * v[2];
            b[std::size_t(y) * p.width + x] = 0.299 * r[0] + 0.587 * r[1] + 0.114 * r[2];
        }
    const double c1 = (0.01 * 255) * (0.01 * 255), c2 = (0.03 * 255) * (0.03 * 255);
    double total = 0;
    int windows = 0;
    for (int y0 = 0; y0 + 8 <= p.height; y0 += 4)
        for (int x0 = 0; x0 + 8 <= p.width; x0 += 4) {
            double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
            for (int y = y0; y < y0 + 8; ++y) {
                const double* ra = a.data() + std::size_t(y) * p.width;
                const double* rb = b.data() + std::size_t(y) * p.width;
                for (int x = x0; x < x0 + 8; ++x) {
                    sa += ra[x];
                    sb += rb[x];
                    saa += ra[x] * ra[x];
                    sbb += rb[x] * rb[x];
                    sab += ra[x] * rb[x];
                }
            }
            const double n = 64, ma = sa / n, mb = sb / n;
            const double va = saa / n - ma * ma, vb = sbb / n - mb * mb, cov = sab / n - ma * mb;
            total += ((2 * ma * mb + c1) * (2 * cov + c2)) / ((ma * ma + mb * mb + c1) * (va + vb + c2));
            ++windows;
        }
    return total / windows;
}

} // namespace noisescene
