// Registration points, frame differences and brightness matching of the
// alignment by features, and the inverse table lookup.
#include "engine/align/AlignByFeature.h"

#include "../AlignScene.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

using namespace HDREngine;
using AlignPointsFeature8 = AlignByFeature<unsigned char>;
using AlignPointsFeature16 = AlignByFeature<unsigned short>;

template <typename T>
std::unique_ptr<BaseData<T>> flat(int w, int h, T value)
{
    auto f = std::make_unique<BaseData<T>>();
    f->create(w, h, 3, true);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * 3; ++x)
            f->data()[y * f->stride() + x] = value;
    return f;
}

template <typename T>
void setPixel(BaseData<T>& f, int x, int y, T v0, T v1, T v2)
{
    T* p = f.data() + y * f.stride() + x * 3;
    p[0] = v0;
    p[1] = v1;
    p[2] = v2;
}

TEST(InvLutLinear, PositionsInRisingAndFallingTables)
{
    const double rising[5] = {0, 0.25, 0.25, 0.5, 1};
    const double falling[3] = {1, 0.5, 0};
    struct Case
    {
        double const* table;
        int count;
        double value;
        double expected;
    } const cases[] = {
        {rising, 5, -1, 0},     {rising, 5, 0, 0},        {rising, 5, 2, 1},   {rising, 5, 0.125, 0.125},
        {rising, 5, 0.75, 0.875}, {rising, 5, 0.25, 0.25}, {falling, 3, 2, 0}, {falling, 3, -1, 1},
        {falling, 3, 0.75, 0.25}, {rising, 1, 0.3, 0.5},
    };
    for (Case const& c : cases)
        EXPECT_DOUBLE_EQ(InvLutLinear(c.value, c.table, c.count), c.expected) << c.value;
    // Between two (numerically) equal entries: the midpoint of their positions.
    const double plateau[4] = {0, 0.5, 0.5 + 1e-11, 1};
    EXPECT_DOUBLE_EQ(InvLutLinear(0.5 + 5e-12, plateau, 4), 0.5);
}

TEST(RegistrationPoints, StrongestPixelPerCellAndFlatFrames)
{
    // A flat frame: every energy 0, each cell keeps its first pixel, strength 0.
    auto plain = flat<unsigned char>(64, 32, 90);
    std::vector<AlignPointsFeature8::SAutoReg> points(256);
    int h = -1, v = -1;
    AlignPointsFeature8::findRegistrationPoints(*plain, points.data(), 16, h, v);
    for (int row = 0; row < 16; ++row)
        for (int col = 0; col < 16; ++col) {
            auto const& p = points[std::size_t(16 * row + col)];
            EXPECT_EQ(p.strength, 0);
            EXPECT_EQ(p.x, 1 + col * 4);
            EXPECT_EQ(p.y, 1 + row * 2);
        }

    // One bright pixel: its right and lower neighbours carry the energy.
    auto dot = flat<unsigned char>(64, 32, 90);
    setPixel<unsigned char>(*dot, 20, 10, 200, 200, 200);
    AlignPointsFeature8::findRegistrationPoints(*dot, points.data(), 16, h, v);
    // Pixel (21, 11) has the dot as its upper-left neighbour: both differences.
    auto const& strongest = points[std::size_t(16 * (10 / 2) + 20 / 4)];
    EXPECT_EQ(strongest.strength, 255);
    EXPECT_EQ(strongest.x, 21);
    EXPECT_EQ(strongest.y, 11);
    // (21, 10) and (20, 11) see one difference each: half the energy.
    auto const& half = points[std::size_t(16 * (9 / 2) + 20 / 4)];
    EXPECT_EQ(half.strength, int(std::sqrt(0.5) * 255 + 0.5));

    // A frame smaller than the grid: cells without pixels count for nothing.
    auto tiny = flat<unsigned char>(8, 8, 10);
    setPixel<unsigned char>(*tiny, 3, 3, 250, 250, 250);
    AlignPointsFeature8::findRegistrationPoints(*tiny, points.data(), 16, h, v);
    int withStrength = 0;
    for (auto const& p : points)
        withStrength += p.strength > 0;
    EXPECT_EQ(withStrength, 3);

    // Relocation: the point moves to the strongest position within the radius.
    AlignPointsFeature8::SAutoReg p{100, 18, 9};
    AlignPointsFeature8::refineAutoReg(p, *dot, 2);
    EXPECT_EQ(p.x, 20);
    EXPECT_EQ(p.y, 10);
    EXPECT_EQ(p.strength, 100);
    AlignPointsFeature8::SAutoReg away{5, 50, 25};
    AlignPointsFeature8::refineAutoReg(away, *dot, 2);
    EXPECT_EQ(away.x, 50);
}

TEST(RegistrationPoints, WindowAndShiftedDifferences)
{
    auto a = flat<unsigned char>(40, 30, 100);
    auto b = flat<unsigned char>(40, 30, 110);
    const unsigned outside = 195075;
    EXPECT_EQ(AlignPointsFeature8::colorDifference(*a, -10, -10, *b, -10, -10, 2), 25 * outside);
    EXPECT_EQ(AlignPointsFeature8::colorDifference(*a, 20, 15, *b, 20, 15, 2), 25u * 300u);
    // One row of the window leaves image 2: five outside costs.
    EXPECT_EQ(AlignPointsFeature8::colorDifference(*a, 20, 2, *b, 20, 0, 1), 3 * outside + 6 * 300u);
    // One column outside: three.
    EXPECT_EQ(AlignPointsFeature8::colorDifference(*a, 39, 10, *b, 20, 10, 1), 3 * outside + 6 * 300u);

    // A shift of (4, 0) compares only the columns whose shifted position is
    // inside: mark columns 36 … 39 of image 1 and 0 … 3 of image 2, which no
    // pair meets.
    auto c = flat<unsigned char>(40, 30, 100);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 4; ++x) {
            setPixel<unsigned char>(*a, 36 + x, y, 0, 0, 0);
            setPixel<unsigned char>(*c, x, y, 255, 255, 255);
        }
    EXPECT_EQ(AlignPointsFeature8::imageDiff(*a, {0, 0, 39, 29}, *c, 4, 0), 0u);
    EXPECT_GT(AlignPointsFeature8::imageDiff(*a, {0, 0, 39, 29}, *c, -4, 0), 0u);
    EXPECT_EQ(AlignPointsFeature8::imageDiff(*a, {0, 0, 39, 29}, *c, 40, 0), outside);

    // 16-bit samples compare through their high byte.
    auto d16 = flat<unsigned short>(8, 8, 0xFF80);
    auto e16 = flat<unsigned short>(8, 8, 0xFF00);
    EXPECT_EQ(AlignPointsFeature16::colorDifference(*d16, 4, 4, *e16, 4, 4, 1), 0u);
    auto low16 = flat<unsigned short>(8, 8, 0x0100);
    DataRowIterator<unsigned short> r1(*d16, 0, 0);
    DataRowIterator<unsigned short> r2(*low16, 0, 0);
    EXPECT_EQ(AlignPointsFeature16::colorDiff(r1, 3, r2, 0, false), 3u * 254u * 254u);
}

TEST(BrightnessMatching, MapsHistogramsAndLeavesSingleLevelsAlone)
{
    // A single grey level: identity table, image unchanged.
    auto single = flat<unsigned char>(16, 16, 77);
    auto reference = flat<unsigned char>(16, 16, 10);
    setPixel<unsigned char>(*reference, 1, 1, 200, 200, 200);
    AlignPointsFeature8::matchImageBrightness(*reference, *single);
    EXPECT_EQ(single->data()[0], 77);

    // 16-bit: 0xFF80 is level 255, written back as table[255] × 257.
    auto high = flat<unsigned short>(4, 4, 0xFF80);
    setPixel<unsigned short>(*high, 0, 0, 0x1000, 0x1000, 0x1000);
    auto ref16 = flat<unsigned short>(4, 4, 0x8000);
    setPixel<unsigned short>(*ref16, 0, 0, 0x0800, 0x0800, 0x0800);
    double source[256] = {};
    double target[256] = {};
    source[0x10] = 1;
    source[0xFF] = 15;
    target[0x08] = 1;
    target[0x80] = 15;
    unsigned char table[256];
    AlignPointsFeature16::makeHistogramMapping(source, target, table);
    AlignPointsFeature16::matchImageBrightness(*ref16, *high);
    EXPECT_EQ(high->data()[3], table[255] * 257);
    EXPECT_EQ(high->data()[0], table[0x10] * 257);
    EXPECT_EQ(table[0x10], 8);

    // A darker exposure of the same scene, matched, agrees with its
    // neighbour within the noise and one code wherever neither clips.
    const aligntest::Scene scene(200, 150);
    const std::vector<double> radiance = scene.render({});
    auto dark = aligntest::expose<unsigned char>(radiance, 200, 150, -2, 1, 3);
    auto normal = aligntest::expose<unsigned char>(radiance, 200, 150, 0, 1, 4);
    auto before = std::make_unique<BaseData<unsigned char>>();
    before->copy(dark.get(), true);
    AlignPointsFeature8::matchImageBrightness(*normal, *dark);
    int far = 0;
    int compared = 0;
    double worstBefore = 0;
    for (int i = 0; i < normal->size(); ++i) {
        const int n = normal->data()[i];
        if (n <= 2 || n >= 253 || before->data()[i] <= 2)
            continue;
        ++compared;
        worstBefore = std::max(worstBefore, double(std::abs(n - before->data()[i])));
        if (std::abs(n - dark->data()[i]) > 1 + 2 + 4)  // one code, noise of both, dark's quantisation
            ++far;
    }
    EXPECT_GT(worstBefore, 40);
    EXPECT_GT(compared, 50000);
    EXPECT_LT(far, compared / 200);
}

} // namespace
