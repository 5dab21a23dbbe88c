#include "SceneSupport.h"

#include <algorithm>
#include <cmath>

namespace scenes {

namespace {

float clamp01(float v)
{
    return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
}

uint16_t to16(float v)
{
    return static_cast<uint16_t>(std::lround(clamp01(v) * 65535.0f));
}

} // namespace

Linear makeScene(int width, int height, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(0.05f, 0.8f);
    Linear s{width, height, std::vector<Rgb>(static_cast<size_t>(width) * height)};
    const Rgb tint{u(rng), u(rng), u(rng)};
    std::vector<Rgb> blocks(16);
    for (auto& b : blocks)
        b = {u(rng), u(rng), u(rng)};
    const float freq = 0.6f + 0.4f * u(rng);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool right = x >= width / 2, bottom = y >= height / 2;
            Rgb& p = s.at(x, y);
            if (!right && !bottom) {
                const float t = float(x) / float(width / 2);
                p = {0.02f + t * tint.r, 0.02f + t * tint.g, 0.02f + t * tint.b};
            } else if (right && !bottom) {
                p = blocks[static_cast<size_t>((x / 32) % 4 + 4 * ((y / 32) % 4))];
            } else if (!right) {
                const float v = 0.25f + 0.08f * std::sin(x * freq) * std::cos(y * freq * 0.7f)
                                + 0.05f * std::sin((x + y) * 0.21f);
                p = {v, v, v};
            } else {
                const float v = ((x / 4) % 2) ? 0.6f : 0.12f;
                p = {v, v * tint.g / std::max(tint.r, 0.05f) * 0.5f + 0.05f, v * 0.7f};
                p.g = clamp01(p.g);
            }
        }
    return s;
}

Linear makeStep(int width, int height, float low, float high)
{
    Linear s{width, height, std::vector<Rgb>(static_cast<size_t>(width) * height)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const float v = x < width / 2 ? low : high;
            s.at(x, y) = {v, v, v};
        }
    return s;
}

Linear addNoise(const Linear& in, float sigmaAtGrey, unsigned seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<float> n(0.0f, 1.0f);
    Linear out = in;
    auto noisy = [&](float v) { return clamp01(v + sigmaAtGrey * std::sqrt(std::max(v, 0.0f) / 0.18f) * n(rng)); };
    for (auto& p : out.px)
        p = {noisy(p.r), noisy(p.g), noisy(p.b)};
    return out;
}

Image16 encode(const Linear& in)
{
    Image16 out{in.width, in.height, {}};
    out.samples.reserve(in.px.size() * 3);
    for (const auto& p : in.px)
        for (float v : {p.r, p.g, p.b})
            out.samples.push_back(to16(std::pow(clamp01(v), 1.0f / 2.2f)));
    return out;
}

Linear decode(const Image16& in)
{
    Linear out{in.width, in.height, std::vector<Rgb>(in.samples.size() / 3)};
    for (size_t i = 0; i < out.px.size(); ++i) {
        auto f = [&](int c) { return std::pow(in.samples[i * 3 + c] / 65535.0f, 2.2f); };
        out.px[i] = {f(0), f(1), f(2)};
    }
    return out;
}

Image16 toSamples(const Linear& in)
{
    Image16 out{in.width, in.height, {}};
    out.samples.reserve(in.px.size() * 3);
    for (const auto& p : in.px)
        for (float v : {p.r, p.g, p.b})
            out.samples.push_back(to16(v));
    return out;
}

Linear fromSamples(const Image16& in)
{
    Linear out{in.width, in.height, std::vector<Rgb>(in.samples.size() / 3)};
    for (size_t i = 0; i < out.px.size(); ++i)
        out.px[i] = {in.samples[i * 3] / 65535.0f, in.samples[i * 3 + 1] / 65535.0f,
                     in.samples[i * 3 + 2] / 65535.0f};
    return out;
}

std::vector<float> luma(const Image16& in)
{
    std::vector<float> out(in.samples.size() / 3);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = (0.2126f * in.samples[i * 3] + 0.7152f * in.samples[i * 3 + 1]
                  + 0.0722f * in.samples[i * 3 + 2])
                 / 65535.0f;
    return out;
}

double psnr(const std::vector<float>& a, const std::vector<float>& b)
{
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    const double mse = sum / double(a.size());
    return mse <= 0 ? 200.0 : 10.0 * std::log10(1.0 / mse);
}

double ssim(const std::vector<float>& a, const std::vector<float>& b, int width, int height)
{
    const double c1 = 0.01 * 0.01, c2 = 0.03 * 0.03;
    double total = 0;
    int windows = 0;
    for (int y = 0; y + 8 <= height; y += 4)
        for (int x = 0; x + 8 <= width; x += 4) {
            double ma = 0, mb = 0, va = 0, vb = 0, cov = 0;
            for (int j = 0; j < 8; ++j)
                for (int i = 0; i < 8; ++i) {
                    const size_t k = static_cast<size_t>(y + j) * width + x + i;
                    ma += a[k];
                    mb += b[k];
                }
            ma /= 64;
            mb /= 64;
            for (int j = 0; j < 8; ++j)
                for (int i = 0; i < 8; ++i) {
                    const size_t k = static_cast<size_t>(y + j) * width + x + i;
                    va += (a[k] - ma) * (a[k] - ma);
                    vb += (b[k] - mb) * (b[k] - mb);
                    cov += (a[k] - ma) * (b[k] - mb);
                }
            va /= 63;
            vb /= 63;
            cov /= 63;
            total += ((2 * ma * mb + c1) * (2 * cov + c2)) / ((ma * ma + mb * mb + c1) * (va + vb + c2));
            ++windows;
        }
    return total / windows;
}

namespace {

struct Lab
{
    double l, a, b;
};

Lab toLab(const Rgb& p)
{
    const double r = p.r, g = p.g, bl = p.b;
    const double x = (0.4124 * r + 0.3576 * g + 0.1805 * bl) / 0.95047;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * bl;
    const double z = (0.0193 * r + 0.1192 * g + 0.9505 * bl) / 1.08883;
    auto f = [](double t) { return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0; };
    return {116.0 * f(y) - 16.0, 500.0 * (f(x) - f(y)), 200.0 * (f(y) - f(z))};
}

double deltaE2000(const Lab& p, const Lab& q)
{
    const double pi = 3.14159265358979323846;
    const double c1 = std::hypot(p.a, p.b), c2 = std::hypot(q.a, q.b);
    const double cm = (c1 + c2) / 2;
    const double g = 0.5 * (1 - std::sqrt(std::pow(cm, 7) / (std::pow(cm, 7) + std::pow(25.0, 7))));
    const double a1 = (1 + g) * p.a, a2 = (1 + g) * q.a;
    const double cc1 = std::hypot(a1, p.b), cc2 = std::hypot(a2, q.b);
    auto hue = [&](double b, double a) {
        if (a == 0 && b == 0)
            return 0.0;
        double h = std::atan2(b, a) * 180 / pi;
        return h < 0 ? h + 360 : h;
    };
    const double h1 = hue(p.b, a1), h2 = hue(q.b, a2);
    const double dl = q.l - p.l, dc = cc2 - cc1;
    double dh = 0;
    if (cc1 * cc2 != 0) {
        dh = h2 - h1;
        if (dh > 180)
            dh -= 360;
        else if (dh < -180)
            dh += 360;
    }
    const double dH = 2 * std::sqrt(cc1 * cc2) * std::sin(dh * pi / 360);
    const double lm = (p.l + q.l) / 2, ccm = (cc1 + cc2) / 2;
    double hm = h1 + h2;
    if (cc1 * cc2 != 0) {
        if (std::fabs(h1 - h2) <= 180)
            hm = (h1 + h2) / 2;
        else
            hm = (h1 + h2 < 360) ? (h1 + h2 + 360) / 2 : (h1 + h2 - 360) / 2;
    }
    const double t = 1 - 0.17 * std::cos((hm - 30) * pi / 180) + 0.24 * std::cos(2 * hm * pi / 180)
                     + 0.32 * std::cos((3 * hm + 6) * pi / 180) - 0.2 * std::cos((4 * hm - 63) * pi / 180);
    const double dtheta = 30 * std::exp(-std::pow((hm - 275) / 25, 2));
    const double rc = 2 * std::sqrt(std::pow(ccm, 7) / (std::pow(ccm, 7) + std::pow(25.0, 7)));
    const double sl = 1 + 0.015 * (lm - 50) * (lm - 50) / std::sqrt(20 + (lm - 50) * (lm - 50));
    const double sc = 1 + 0.045 * ccm, sh = 1 + 0.015 * ccm * t;
    const double rt = -std::sin(2 * dtheta * pi / 180) * rc;
    return std::sqrt((dl / sl) * (dl / sl) + (dc / sc) * (dc / sc) + (dH / sh) * (dH / sh)
                     + rt * (dc / sc) * (dH / sh));
}

} // namespace

double meanDeltaE2000(const Linear& a, const Linear& b)
{
    double sum = 0;
    for (size_t i = 0; i < a.px.size(); ++i)
        sum += deltaE2000(toLab(a.px[i]), toLab(b.px[i]));
    return sum / double(a.px.size());
}

} // namespace scenes
