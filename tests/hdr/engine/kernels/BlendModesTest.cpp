// The row blender: every mode against the real-valued form of its formula
// (exhaustive over 8-bit samples at chosen opacities and alphas, extremes
// and a seeded sample at 16 bits), the exact results at full and zero
// coverage, the modes' special cases and the dissolve pattern.
#include "engine/kernels/BlendModes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

using namespace HDREngine;

namespace {

// A destination row (3 samples a pixel) and a layer row (4 samples a pixel)
// of n pixels.
template <typename T>
struct BlendCase
{
    explicit BlendCase(int n) : dst(nullptr, n, 1, 3, true), src(nullptr, n, 1, 4, true)
    {
        dst.create(n, 1, 3, true);
        src.create(n, 1, 4, true);
    }
    T* d(int i) { return dst.data() + 3 * i; }
    T* s(int i) { return src.data() + 4 * i; }
    void run(EJBlendMode mode, unsigned opacity, HDRPoint<int> position = {0, 0})
    {
        RowBlend<T> blend;
        blend.opacity = opacity;
        blend.blendMode = mode;
        blend.position = position;
        blend(DataRowIterator<T>(dst, 0, 0), DataRowIterator<T>(src, 0, 0));
    }
    BaseData<T> dst;
    BaseData<T> src;
};

template <typename T>
constexpr double blendMax()
{
    return sizeof(T) == 2 ? 65535.0 : 255.0;
}

// The real-valued form of one mode for one channel, with the weights as
// the blend defines them (g, L, O from the opacity and alpha).
template <typename T>
double realBlend(EJBlendMode mode, double b, double s, unsigned a, unsigned alpha)
{
    const double M = blendMax<T>();
    const double H = (M + 1) / 2;
    const double scale = M + 1;
    const double g = std::floor(double(alpha) * (a * 257.0 + 1) / 65536.0);
    const double L = std::floor((g * scale + std::floor(M / 2)) / M) / scale;
    const double O = (sizeof(T) == 2 ? a * 257.0 + 1 : a + 1.0) / scale;
    const double A = (alpha + 1.0) / scale;
    if (mode == Normal)
        return b + (s - b) * (std::floor((a * double(alpha) + std::floor((a * double(alpha) + 128) / 256) + 128) / 256) + 1) / scale;
    if (g == 0)
        return b;
    auto mix = [&](double t) {
        const double u = b + (t - b) * A;
        return u + (t - u) * L;
    };
    switch (mode) {
    case Darken:
        return mix(b + (std::min(b, s) - b) * O);
    case Lighten:
        return mix(b + (std::max(b, s) - b) * O);
    case Multiply:
        return mix(b + (b * s / M - b) * O);
    case Screen:
        return mix(b + (M - (M - b) * (M - s) / M - b) * O);
    case Overlay:
    case HardLight:
        return mix(b + ((s < H ? b * s / H : M - (M - b) * (M - s) / H) - b) * O);
    case Exclusion:
        return mix(b + (((M - s) * b + (M - b) * s) / M - b) * O);
    case Difference:
        return mix(std::abs(b - s * O));
    case Dodge: {
        const double faded = s * g / M;
        if (b == 0)
            return 0;
        return faded >= M ? M : std::min(M, b * M / (M - faded));
    }
    case Burn: {
        const double D = M - (M - s) * g / M;
        if (b == M)
            return M;
        return D <= 0 ? 0 : M - std::min((M - b) * M / D, M);
    }
    case SoftLight: {
        if (sizeof(T) == 2) {
            const double e = std::floor(b / 256), s2 = 2 * std::floor(s / 256);
            const double S = ((255 - s2) * e * e / 255 + s2 * e) / 255;
            return (e + (S - e) * L) * 257;
        }
        const double S = s <= 128 ? ((255 - 2 * s) * b * b / 255 + 2 * s * b) / 255
                                  : 2 * ((255 - s) * b + (s - 128) * 255 * std::sqrt(b / 255)) / 255;
        return b + (S - b) * L;
    }
    default:
        return b;
    }
}

const EJBlendMode separableModes[] = {Darken, Lighten, Multiply, Screen, Overlay, HardLight, Exclusion, Difference};
const EJBlendMode formulaModes[] = {Normal, Darken,     Lighten,   Multiply, Screen, Overlay,
                                    HardLight, Exclusion, Difference, Dodge,  Burn,   SoftLight};

// The largest distance between the blend and its real-valued form, with the
// pixel where it occurs.
struct BlendError
{
    double worst = 0;
    int b = 0, s = 0;
};

// Dodge and burn divide by a quantity the blend rounds first; their
// real-valued form is taken over that rounding's half-unit interval.
template <typename T>
double formulaDistance(EJBlendMode mode, double out, int b, int s, unsigned a, unsigned alpha)
{
    double lo = realBlend<T>(mode, b, s, a, alpha);
    double hi = lo;
    if (mode == Dodge || mode == Burn || mode == Difference || mode == SoftLight) {
        for (double shift : {-0.5, 0.5}) {
            const double v = realBlend<T>(mode, b, std::clamp(s + shift, 0.0, blendMax<T>()), a, alpha);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    }
    if (out < lo)
        return lo - out;
    if (out > hi)
        return out - hi;
    return 0;
}

} // namespace

TEST(RowBlend, EightBitModesFollowTheirFormulasForEveryPair)
{
    BlendCase<unsigned char> row(65536);
    for (EJBlendMode mode : formulaModes) {
        BlendError error;
        for (unsigned a : {0u, 1u, 127u, 254u, 255u}) {
            for (unsigned alpha : {0u, 1u, 254u, 255u}) {
                for (int i = 0; i < 65536; ++i) {
                    row.d(i)[0] = row.d(i)[1] = row.d(i)[2] = static_cast<unsigned char>(i >> 8);
                    row.s(i)[0] = row.s(i)[1] = row.s(i)[2] = static_cast<unsigned char>(i & 255);
                    row.s(i)[3] = static_cast<unsigned char>(alpha);
                }
                row.run(mode, a);
                for (int i = 0; i < 65536; ++i) {
                    const double distance = formulaDistance<unsigned char>(mode, row.d(i)[0], i >> 8, i & 255, a, alpha);
                    if (distance > error.worst)
                        error = {distance, i >> 8, i & 255};
                    ASSERT_EQ(row.d(i)[0], row.d(i)[1]);
                    ASSERT_EQ(row.d(i)[0], row.d(i)[2]);
                }
            }
        }
        // Three roundings (and hard light's truncation) in a row reach about
        // one and a half units; a wrong formula or an overflow is far off.
        std::printf("8-bit mode %2d: largest distance %.3f\n", int(mode), error.worst);
        EXPECT_LE(error.worst, 1.5) << "mode " << mode << " at Cb " << error.b << ", Cs " << error.s;
    }
}

TEST(RowBlend, SixteenBitModesFollowTheirFormulasAtTheExtremesAndASeededSample)
{
    std::vector<int> values = {0, 1, 2, 255, 256, 32767, 32768, 32769, 65279, 65280, 65534, 65535};
    std::mt19937 rng(20261219);
    for (int k = 0; k < 52; ++k)
        values.push_back(int(rng() % 65536));
    std::vector<unsigned> alphas = {0, 1, 255, 256, 32767, 32768, 65534, 65535};
    for (int k = 0; k < 8; ++k)
        alphas.push_back(unsigned(rng() % 65536));
    const int n = int(values.size() * values.size());
    BlendCase<unsigned short> row(n);
    for (EJBlendMode mode : formulaModes) {
        BlendError error;
        for (unsigned a : {0u, 1u, 127u, 254u, 255u}) {
            for (unsigned alpha : alphas) {
                for (int i = 0; i < n; ++i) {
                    const int b = values[std::size_t(i) / values.size()], s = values[std::size_t(i) % values.size()];
                    row.d(i)[0] = row.d(i)[1] = row.d(i)[2] = static_cast<unsigned short>(b);
                    row.s(i)[0] = row.s(i)[1] = row.s(i)[2] = static_cast<unsigned short>(s);
                    row.s(i)[3] = static_cast<unsigned short>(alpha);
                }
                row.run(mode, a);
                for (int i = 0; i < n; ++i) {
                    const int b = values[std::size_t(i) / values.size()], s = values[std::size_t(i) % values.size()];
                    const double distance = formulaDistance<unsigned short>(mode, row.d(i)[0], b, s, a, alpha);
                    if (distance > error.worst)
                        error = {distance, b, s};
                }
            }
        }
        // Soft light works on the high bytes and widens its 8-bit result.
        const double bound = mode == SoftLight ? 1.5 * 257 : 2.0;
        std::printf("16-bit mode %2d: largest distance %.3f\n", int(mode), error.worst);
        EXPECT_LE(error.worst, bound) << "mode " << mode << " at Cb " << error.b << ", Cs " << error.s;
    }
}

TEST(RowBlend, FullCoverageGivesTheBlendAndNoCoverageLeavesTheRow)
{
    BlendCase<unsigned char> row(65536);
    auto fill = [&](unsigned alpha) {
        for (int i = 0; i < 65536; ++i) {
            row.d(i)[0] = row.d(i)[1] = row.d(i)[2] = static_cast<unsigned char>(i >> 8);
            row.s(i)[0] = static_cast<unsigned char>(i & 255);
            row.s(i)[1] = static_cast<unsigned char>(255 - (i & 255));
            row.s(i)[2] = static_cast<unsigned char>((i * 7) & 255);
            row.s(i)[3] = static_cast<unsigned char>(alpha);
        }
    };
    auto F = [](EJBlendMode mode, int b, int s) -> int {
        switch (mode) {
        case Darken: return std::min(b, s);
        case Lighten: return std::max(b, s);
        case Multiply: return int(std::lround(b * s / 255.0));
        case Screen: return 255 - int(std::lround((255 - b) * (255 - s) / 255.0));
        case Overlay:
        case HardLight: return s < 128 ? b * s / 128 : 255 - (255 - b) * (255 - s) / 128;
        case Exclusion: return int(std::lround(((255 - s) * b + (255 - b) * s) / 255.0));
        case Difference: return std::abs(b - s);
        default: return -1;
        }
    };
    for (EJBlendMode mode : separableModes) {
        fill(255);
        row.run(mode, 255);
        for (int i = 0; i < 65536; ++i)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(row.d(i)[c], F(mode, i >> 8, row.s(i)[c])) << mode << " " << i << " " << c;
    }
    // 8-bit normal reaches the source exactly.
    fill(255);
    row.run(Normal, 255);
    for (int i = 0; i < 65536; ++i)
        ASSERT_EQ(row.d(i)[0], i & 255);
    // Colour modes at full coverage give their blended pixel exactly.
    for (EJBlendMode mode : {LegacyHue, LegacySaturation, LegacyColor, LegacyLuminosity, TrueHue, TrueSaturation,
                             TrueColor, TrueLightness}) {
        fill(255);
        std::vector<unsigned char> expected(3 * 65536);
        for (int i = 0; i < 65536; ++i) {
            unsigned char out[3];
            switch (mode) {
            case LegacyHue: CLegacyHue<unsigned char>::Apply(out, row.d(i), row.s(i)); break;
            case LegacySaturation: CLegacySaturation<unsigned char>::Apply(out, row.d(i), row.s(i)); break;
            case LegacyColor: CLegacyColor<unsigned char>::Apply(out, row.d(i), row.s(i)); break;
            case LegacyLuminosity: CLegacyLuminosity<unsigned char>::Apply(out, row.d(i), row.s(i)); break;
            case TrueHue: CTrueHue<unsigned char>::Apply(out, row.d(i), row.s(i)); break;
            case TrueSaturation: CTrueSaturation<unsigned char>::Apply(out, row.d(i), row.s(i)); break;
            case TrueColor: CTrueColor<unsigned char>::Apply(out, row.d(i), row.s(i)); break;
            default: CTrueLightness<unsigned char>::Apply(out, row.d(i), row.s(i)); break;
            }
            std::copy(out, out + 3, expected.begin() + 3 * i);
        }
        row.run(mode, 255);
        for (int i = 0; i < 65536; ++i)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(row.d(i)[c], expected[std::size_t(3 * i + c)]) << mode << " " << i;
    }
    // No coverage: every mode but normal and dissolve leaves the pixel.
    for (int mode = 0; mode < BlendModeCount; ++mode) {
        if (mode == Normal || mode == Dissolve)
            continue;
        for (auto [a, alpha] : {std::pair<unsigned, unsigned>{0, 255}, {255, 0}, {0, 0}}) {
            fill(alpha);
            row.run(EJBlendMode(mode), a);
            for (int i = 0; i < 65536; ++i)
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(row.d(i)[c], i >> 8) << mode << " a " << a << " alpha " << alpha;
        }
    }
    // Normal at α = 0 still moves a channel by one where it differs by H.
    fill(0);
    row.run(Normal, 255);
    for (int i = 0; i < 65536; ++i) {
        const int b = i >> 8, s = i & 255;
        const int expected = std::abs(s - b) >= 128 ? b + (s > b ? 1 : -1) : b;
        ASSERT_EQ(row.d(i)[0], expected) << b << " " << s;
    }
}

TEST(RowBlend, SixteenBitQuirksAndWidenedModes)
{
    const std::vector<int> values = {0, 1, 255, 256, 4660, 32767, 32768, 40000, 65280, 65534, 65535};
    const int n = int(values.size() * values.size());
    BlendCase<unsigned short> row(n);
    auto fill = [&](unsigned alpha, int lowBits) {
        for (int i = 0; i < n; ++i) {
            const int b = values[std::size_t(i) / values.size()], s = values[std::size_t(i) % values.size()];
            row.d(i)[0] = static_cast<unsigned short>(b);
            row.d(i)[1] = static_cast<unsigned short>((b & 0xFF00) | lowBits);
            row.d(i)[2] = static_cast<unsigned short>(65535 - b);
            row.s(i)[0] = static_cast<unsigned short>(s);
            row.s(i)[1] = static_cast<unsigned short>((s & 0xFF00) | (255 - lowBits));
            row.s(i)[2] = static_cast<unsigned short>(s / 2);
            row.s(i)[3] = static_cast<unsigned short>(alpha);
        }
    };
    // Normal at full: one unit short of the source when the step exceeds H.
    fill(65535, 0);
    row.run(Normal, 255);
    for (int i = 0; i < n; ++i) {
        const int b = values[std::size_t(i) / values.size()], s = values[std::size_t(i) % values.size()];
        const int expected = std::abs(s - b) > 32768 ? s + (s > b ? -1 : 1) : s;
        ASSERT_EQ(row.d(i)[0], expected) << b << " " << s;
    }
    // Soft light writes multiples of 257 and ignores the low bytes.
    for (unsigned a : {1u, 128u, 255u}) {
        fill(40000, 0);
        row.run(SoftLight, a);
        std::vector<unsigned short> first(row.dst.data(), row.dst.data() + 3 * n);
        fill(40000, 0xA7);
        row.run(SoftLight, a);
        for (int i = 0; i < n; ++i) {
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(row.d(i)[c] % 257, 0) << i;
            ASSERT_EQ(row.d(i)[1], first[std::size_t(3 * i + 1)]);
        }
    }
    // Legacy colour modes at full coverage: multiples of 257.
    for (EJBlendMode mode : {LegacyHue, LegacySaturation, LegacyColor, LegacyLuminosity}) {
        fill(65535, 0);
        row.run(mode, 255);
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(row.d(i)[c] % 257, 0) << mode;
    }
}

TEST(RowBlend, SpecialCasesOfTheModes)
{
    // Multiply 100 over 128 at full alpha: 50 at opacity 255, 75 at 127.
    BlendCase<unsigned char> one(1);
    for (auto [a, expected] : {std::pair<unsigned, int>{255, 50}, {127, 75}}) {
        one.d(0)[0] = one.d(0)[1] = one.d(0)[2] = 100;
        one.s(0)[0] = one.s(0)[1] = one.s(0)[2] = 128;
        one.s(0)[3] = 255;
        one.run(Multiply, a);
        EXPECT_EQ(one.d(0)[0], expected);
    }
    BlendCase<unsigned char> row(256 * 4);
    auto fill = [&](int b0, int s0, bool varyB, unsigned alpha) {
        for (int i = 0; i < 256 * 4; ++i) {
            const int v = i & 255;
            row.d(i)[0] = row.d(i)[1] = row.d(i)[2] = static_cast<unsigned char>(varyB ? v : b0);
            row.s(i)[0] = row.s(i)[1] = row.s(i)[2] = static_cast<unsigned char>(varyB ? s0 : v);
            row.s(i)[3] = static_cast<unsigned char>(alpha);
        }
    };
    for (unsigned alpha : {1u, 100u, 255u}) {
        // Burn: a white layer leaves every sample; a white sample stays.
        fill(0, 255, true, alpha);
        row.run(Burn, 200);
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(row.d(i)[0], i) << alpha;
        fill(255, 0, false, alpha);
        row.run(Burn, 200);
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(row.d(i)[0], 255);
        // Dodge: a black layer leaves every sample; a black sample stays.
        fill(0, 0, true, alpha);
        row.run(Dodge, 200);
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(row.d(i)[0], i) << alpha;
        fill(0, 0, false, alpha);
        row.run(Dodge, 200);
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(row.d(i)[0], 0);
    }
    // At g = M a black burn gives black unless the sample is white; a white
    // dodge gives white unless the sample is black.
    fill(0, 0, true, 255);
    row.run(Burn, 255);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(row.d(i)[0], i == 255 ? 255 : 0);
    fill(0, 255, true, 255);
    row.run(Dodge, 255);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(row.d(i)[0], i == 0 ? 0 : 255);
    // Overlay and hard light agree everywhere; paint behind changes nothing.
    BlendCase<unsigned char> a(65536), b(65536);
    std::mt19937 rng(7);
    for (int i = 0; i < 65536; ++i) {
        for (int c = 0; c < 3; ++c) {
            a.d(i)[c] = b.d(i)[c] = static_cast<unsigned char>(rng());
            a.s(i)[c] = b.s(i)[c] = static_cast<unsigned char>(rng());
        }
        a.s(i)[3] = b.s(i)[3] = static_cast<unsigned char>(rng());
    }
    const std::vector<unsigned char> before(a.dst.data(), a.dst.data() + a.dst.size());
    a.run(PaintBehind, 255);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), a.dst.data()));
    a.run(Overlay, 180);
    b.run(HardLight, 180);
    EXPECT_TRUE(std::equal(a.dst.data(), a.dst.data() + a.dst.size(), b.dst.data()));
}

TEST(RowBlend, DissolveThresholdsRepeatEvery128PixelsAndRows)
{
    // The table: 128 × 128 thresholds spread evenly over 0 … 253.
    unsigned char const* table = dissolveTable();
    std::vector<int> counts(256, 0);
    for (int i = 0; i < 128 * 128; ++i)
        ++counts[table[i]];
    EXPECT_EQ(counts[254] + counts[255], 0);
    EXPECT_GT(*std::min_element(counts.begin(), counts.begin() + 254), 30);
    EXPECT_LT(*std::max_element(counts.begin(), counts.begin() + 254), 110);

    auto pattern = [](unsigned a, unsigned alpha, HDRPoint<int> position) {
        BlendCase<unsigned short> row(300);
        for (int i = 0; i < 300; ++i) {
            row.d(i)[0] = row.d(i)[1] = row.d(i)[2] = 1000;
            row.s(i)[0] = row.s(i)[1] = row.s(i)[2] = 60000;
            row.s(i)[3] = static_cast<unsigned short>(alpha);
        }
        row.run(Dissolve, a, position);
        std::vector<bool> copied;
        for (int i = 0; i < 300; ++i)
            copied.push_back(row.d(i)[0] == 60000);
        return copied;
    };
    const auto half = pattern(255, 32768, {0, 0});
    EXPECT_EQ(half, pattern(255, 32768, {0, 0}));
    EXPECT_EQ(half, pattern(255, 32768, {128, -128}));
    EXPECT_NE(half, pattern(255, 32768, {0, 1}));
    const int share = int(std::count(half.begin(), half.end(), true));
    EXPECT_GT(share, 100);
    EXPECT_LT(share, 200);
    // Shifting the position by one column shifts the pattern.
    const auto shifted = pattern(255, 32768, {1, 0});
    EXPECT_TRUE(std::equal(shifted.begin(), shifted.end() - 1, half.begin() + 1));
    // Full coverage copies every pixel; none still copies threshold-0 ones.
    const auto full = pattern(255, 65535, {0, 0});
    EXPECT_EQ(std::count(full.begin(), full.end(), true), 300);
    const auto none = pattern(0, 65535, {5, 9});
    for (int i = 0; i < 300; ++i)
        EXPECT_EQ(none[std::size_t(i)], table[9 * 128 + (5 + i) % 128] == 0) << i;
}

TEST(RowBlend, SquareRootTableAndTheEightBitSoftLightForm)
{
    unsigned char const* roots = sqrt256Table();
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(roots[i], int(255.0 * std::sqrt(i / 255.0))) << i;
    // Above 128 the square-root branch: a mid grey lightens toward √.
    EXPECT_GT(CSoftLight<unsigned char>::Apply(64, 255, 255, 256, 255, 255), 64u);
    EXPECT_EQ(CSoftLight<unsigned char>::Apply(64, 255, 255, 256, 255, 255), unsigned(roots[64]));
    // The last two arguments are not read.
    EXPECT_EQ(CSoftLight<unsigned char>::Apply(90, 255, 40, 100, 0, 0),
              CSoftLight<unsigned char>::Apply(90, 255, 40, 100, 255, 255));
}

// Run alone (a fresh process) under ThreadSanitizer, this is the tables'
// first use: dissolve rows at 16 bits and 8-bit soft light rows at once.
TEST(RowBlend, TablesAreBuiltOnceWhenThreadsReachThemTogether)
{
    std::atomic<int> ready{0};
    std::vector<std::vector<int>> results(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            BlendCase<unsigned short> deep(512);
            BlendCase<unsigned char> row(512);
            for (int i = 0; i < 512; ++i) {
                for (int c = 0; c < 3; ++c) {
                    deep.d(i)[c] = static_cast<unsigned short>(i * 100);
                    deep.s(i)[c] = static_cast<unsigned short>(65535 - i * 100);
                    row.d(i)[c] = static_cast<unsigned char>(i);
                    row.s(i)[c] = static_cast<unsigned char>(200 + i % 50);
                }
                deep.s(i)[3] = 40000;
                row.s(i)[3] = 255;
            }
            ++ready;
            while (ready.load() < 4)
                std::this_thread::yield();
            if (t % 2) {
                deep.run(Dissolve, 200);
                results[std::size_t(t)].assign(deep.dst.data(), deep.dst.data() + deep.dst.size());
            } else {
                row.run(SoftLight, 255);
                results[std::size_t(t)].assign(row.dst.data(), row.dst.data() + row.dst.size());
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(results[0], results[2]);
    EXPECT_EQ(results[1], results[3]);
    EXPECT_EQ(results[0][30], int(CSoftLight<unsigned char>::Apply(10, 255, 210, 256, 255, 255)));
}

TEST(RowBlendDeathTest, AModeOutsideTheTableStopsTheProgram)
{
    BlendCase<unsigned char> row(2);
    EXPECT_DEATH(row.run(EJBlendMode(22), 255), "Unsupport blend mode!");
}
