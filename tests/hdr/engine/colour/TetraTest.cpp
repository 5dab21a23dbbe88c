// Lookup tables: node values, interpolation weights, layouts, strides, in
// place use, errors, and the lightness-spaced node placement.
#include "engine/colour/ColorUtils.h"
#include "engine/colour/Tetra.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

using namespace HDREngine;

// out[k] = a linear function of the inputs, exact at every node.
struct Linear8 : VUserFunctor8
{
    int outputs = 1;
    void operator()(unsigned char* in, unsigned char* out) override
    {
        out[0] = in[0];
        if (outputs > 1) {
            out[1] = static_cast<unsigned char>(255 - in[1]);
            out[2] = static_cast<unsigned char>((in[0] + in[2]) / 2);
        }
    }
};

// A distinct value at every node: lets a test see which vertex was used.
struct NodeId8 : VUserFunctor8
{
    void operator()(unsigned char* in, unsigned char* out) override
    {
        out[0] = static_cast<unsigned char>((in[0] == 0 ? 0 : 1) + (in[1] == 0 ? 0 : 2) + (in[2] == 0 ? 0 : 4));
    }
};

std::vector<int> positions(CTetraSamples8 const& s, int axis)
{
    std::vector<int> v;
    for (int i = 0; i < s.getSampleCount(axis); ++i)
        v.push_back(s.getSample(axis, i));
    return v;
}

TEST(CTetra, NodesAreExactAndAxisZeroInterpolatesLinearly)
{
    Linear8 f;
    CTetra8 table(3, 1, 30, f);
    CTetraSamples8 even(30, 30, 30);
    for (int i = 0; i < 30; ++i) {
        const unsigned char node[3] = {even.getSample(0, i), even.getSample(1, 7), even.getSample(2, 29)};
        unsigned char out = 0;
        table.transform(node, &out, 1, 3, 1, true);
        ASSERT_EQ(out, node[0]);
    }
    // Between two nodes along axis 0: the rounded linear blend.
    for (int code = 0; code < 256; ++code) {
        const unsigned char in[3] = {static_cast<unsigned char>(code), even.getSample(1, 3), 0};
        unsigned char out = 0;
        table.transform(in, &out, 1, 0, 0, true);
        ASSERT_NEAR(out, code, 1) << code;
    }
    const unsigned char top[3] = {255, 255, 255};
    unsigned char out = 0;
    table.transform(top, &out, 1, 0, 0, true);
    EXPECT_EQ(out, 255);  // the largest code lands on the last node
}

TEST(CTetra, WeightsFollowTheSortedFractions)
{
    // Two nodes per axis (0 and 255): fractions are code·256/255, so codes
    // 100, 199 and 50 give fractions 100, 199 and 50.
    NodeId8 f;
    CTetra8 table(3, 1, 2, f);
    const unsigned char in[3] = {100, 200, 50};  // fractions 100, 200, 50
    unsigned char out = 0;
    table.transform(in, &out, 1, 0, 0, false);
    EXPECT_EQ(out, 2);  // weights 56, 100, 50, 50: the vertex +axis 1
    table.transform(in, &out, 1, 0, 0, true);
    // (56·0 + 100·2 + 50·3 + 50·7 + 128) / 256
    EXPECT_EQ(out, (100 * 2 + 50 * 3 + 50 * 7 + 128) / 256);
    const unsigned char tie[3] = {128, 128, 0};  // weights 128, 0, 128, 0: the nearer vertex (base) wins
    table.transform(tie, &out, 1, 0, 0, false);
    EXPECT_EQ(out, 0);
}

TEST(CTetra, StridesInPlaceAndSeparableLayouts)
{
    Linear8 f;
    f.outputs = 3;
    CTetra8 table(3, 3, 30, f);
    QRandomGenerator random(3);
    std::vector<unsigned char> pixels(4 * 50);
    for (auto& p : pixels)
        p = static_cast<unsigned char>(random.bounded(256));
    std::vector<unsigned char> separate(pixels.size(), 0xAB);
    table.transform(pixels.data(), separate.data(), 50, 4, 4, true);
    for (size_t i = 3; i < separate.size(); i += 4)
        ASSERT_EQ(separate[i], 0xAB);  // every fourth element untouched
    std::vector<unsigned char> inPlace = pixels;
    table.transform(inPlace.data(), inPlace.data(), 50, 4, 4, true);
    for (size_t i = 0; i < pixels.size(); ++i) {
        if (i % 4 != 3) {
            ASSERT_EQ(inPlace[i], separate[i]);
        }
    }
    table.transform(pixels.data(), separate.data(), 0, 4, 4, true);
    table.transform(pixels.data(), separate.data(), -3, 4, 4, true);

    struct Invert : VUserFunctor8
    {
        void operator()(unsigned char* in, unsigned char* out) override
        {
            for (int j = 0; j < 3; ++j)
                out[j] = static_cast<unsigned char>(255 - in[j] + j);
        }
    } invert;
    CTetra8 curves(3, invert);
    EXPECT_TRUE(curves.isSeparable());
    const unsigned char in[3] = {10, 20, 30};
    unsigned char out[3];
    curves.transform(in, out, 1, 0, 0, true);
    EXPECT_EQ(out[0], 245);
    EXPECT_EQ(out[1], 236);
    EXPECT_EQ(out[2], 227);
    CTetra8 fan(1, 3, 30, invert);  // one input, three outputs
    fan.transform(in, out, 1, 0, 0, true);
    EXPECT_EQ(out[0], 245);
    EXPECT_EQ(out[1], 246);
    EXPECT_EQ(out[2], 247);
}

TEST(CTetra, SixteenBitTableMatchesItsNodes)
{
    struct Identity16 : VUserFunctor16
    {
        void operator()(unsigned short* in, unsigned short* out) override
        {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
        }
    } identity;
    CTetra16 table(3, 3, 30, identity);
    QRandomGenerator random(8);
    for (int i = 0; i < 1000; ++i) {
        unsigned short px[3] = {static_cast<unsigned short>(random.bounded(65536)),
                                static_cast<unsigned short>(random.bounded(65536)),
                                static_cast<unsigned short>(random.bounded(65536))};
        unsigned short out[3];
        table.transform(px, out, 1, 0, 0, true);
        for (int c = 0; c < 3; ++c)
            ASSERT_NEAR(out[c], px[c], 2) << i;  // linear functions are reproduced
    }
}

// A value at every node that no smooth function would give, so that a wrong
// vertex or weight shows; out[ch] depends on the node and the channel.
template <typename T, typename Base, unsigned Max>
struct ScrambledNodes : Base
{
    int outputs = 1;
    void operator()(T* in, T* out) override
    {
        for (int ch = 0; ch < outputs; ++ch) {
            unsigned h = unsigned(in[0]) * 2654435761u ^ unsigned(in[1]) * 2246822519u ^
                         unsigned(in[2]) * 3266489917u ^ unsigned(ch + 1) * 668265263u;
            h ^= h >> 15;
            out[ch] = T(h % (Max + 1));
        }
    }
};

// The interpolation written out from its definition: each code's cell and
// fraction from the node positions, the fractions sorted largest first, the
// simplex's vertices evaluated by the node function itself.
template <typename T, typename Samples, typename Functor, unsigned Codes, unsigned Scale>
T tetraReference(Samples const& samples, Functor& f, T const* px, int channel)
{
    int cell[3];
    unsigned fraction[3];
    for (int a = 0; a < 3; ++a) {
        const int n = samples.getSampleCount(a);
        int k = 0;
        while (k < n - 2 && unsigned(samples.getSample(a, k + 1)) <= unsigned(px[a]))
            ++k;
        const unsigned lo = samples.getSample(a, k), hi = samples.getSample(a, k + 1);
        cell[a] = k;
        fraction[a] = unsigned(px[a]) == Codes - 1 ? Scale : (px[a] < lo ? 0 : (px[a] - lo) * Scale / (hi - lo));
    }
    int order[3] = {0, 1, 2};
    std::stable_sort(order, order + 3, [&](int a, int b) { return fraction[a] > fraction[b]; });
    int corner[3] = {cell[0], cell[1], cell[2]};
    auto value = [&]() {
        T in[5] = {samples.getSample(0, corner[0]), samples.getSample(1, corner[1]), samples.getSample(2, corner[2]),
                   samples.getSample(3, 0), samples.getSample(4, 0)};
        T out[8] = {};
        f(in, out);
        return unsigned(out[channel]);
    };
    unsigned sum = Scale / 2 + (Scale - fraction[order[0]]) * value();
    for (int j = 0; j < 3; ++j) {
        ++corner[order[j]];
        sum += (j < 2 ? fraction[order[j]] - fraction[order[j + 1]] : fraction[order[j]]) * value();
    }
    return T(sum / Scale);
}

template <typename T, typename Table, typename Samples, typename Base, unsigned Max, unsigned Scale>
void checkThreeInputTablesAgainstTheDefinition(unsigned seed)
{
    std::mt19937 random(seed);
    for (int round = 0; round < 12; ++round) {
        // Uneven nodes: a few evenly spaced, more added at random places.
        Samples samples(2 + int(random() % 6), 2 + int(random() % 6), 2 + int(random() % 6));
        for (int a = 0; a < 3; ++a)
            for (int extra = int(random() % 12); extra > 0; --extra)
                samples.addSample(a, T(random() % (Max + 1)));
        ScrambledNodes<T, Base, Max> f;
        f.outputs = 1 + int(random() % 5);
        Table table(3, f.outputs, samples, f);
        // Random codes, node codes, the ends, and equal codes on all axes
        // (equal fractions where the axes' nodes agree).
        std::vector<T> pixels;
        for (int i = 0; i < 400; ++i) {
            const int kind = int(random() % 4);
            for (int a = 0; a < 3; ++a) {
                T code = T(random() % (Max + 1));
                if (kind == 1)
                    code = samples.getSample(a, int(random() % unsigned(samples.getSampleCount(a))));
                else if (kind == 2)
                    code = random() % 2 ? T(Max) : T(0);
                else if (kind == 3 && a > 0)
                    code = pixels[pixels.size() - 1];
                pixels.push_back(code);
            }
            pixels.push_back(T(0xA5));  // a fourth element per pixel: strides
        }
        const int count = int(pixels.size() / 4);
        std::vector<T> rows(std::size_t(count) * std::size_t(f.outputs));
        table.transform(pixels.data(), rows.data(), count, 4, f.outputs, true);
        std::vector<T> inPlace = pixels;
        if (f.outputs <= 4)
            table.transform(inPlace.data(), inPlace.data(), count, 4, 4, true);
        for (int p = 0; p < count; ++p) {
            T const* px = pixels.data() + 4 * p;
            for (int ch = 0; ch < f.outputs; ++ch) {
                const T expected = tetraReference<T, Samples, decltype(f), Max + 1, Scale>(samples, f, px, ch);
                ASSERT_EQ(rows[std::size_t(p) * std::size_t(f.outputs) + std::size_t(ch)], expected)
                    << "round " << round << " pixel " << p << " channel " << ch;
                ASSERT_EQ(table.interpolate3(px, ch), expected) << "round " << round << " pixel " << p;
                if (f.outputs <= 4) {
                    ASSERT_EQ(inPlace[std::size_t(4 * p + ch)], expected) << "round " << round << " pixel " << p;
                }
            }
        }
    }
}

TEST(CTetra, ThreeInputTablesFollowTheDefinitionAtBothDepths)
{
    checkThreeInputTablesAgainstTheDefinition<unsigned char, CTetra8, CTetraSamples8, VUserFunctor8, 255, 256>(11);
    checkThreeInputTablesAgainstTheDefinition<unsigned short, CTetra16, CTetraSamples16, VUserFunctor16, 65535,
                                              32768>(12);
}

TEST(CTetra, Errors)
{
    Linear8 f;
    CTetra8 table;
    EXPECT_THROW(table.initialize(3, 9, 30, f), VTetra::BadChannelCount);
    EXPECT_THROW(table.initialize(6, 1, 30, f), VTetra::BadChannelCount);
    EXPECT_FALSE(table.isInitialized());
    EXPECT_THROW(CTetraSamples8(1, 2, 2, 2, 2), VTetra::BadSampleCount);
    EXPECT_THROW(CTetraSamples8(2, 257, 2, 2, 2), VTetra::BadSampleCount);
    unsigned char in[3] = {}, out[3] = {};
    EXPECT_THROW(table.transform(in, out, 1, 0, 0, true), VTetra::UninitializedTetra);
    EXPECT_THROW(table.getNumberOfInputChannels(), VTetra::UninitializedTetra);
    table.initialize(3, 1, 30, f);
    EXPECT_EQ(table.getNumberOfSamplesPerAxis(2), 30);
    EXPECT_THROW(table.getNumberOfSamplesPerAxis(5), VTetra::BadChannelCount);
    char text[256];
    std::string longText(400, 'x');
    table.setDescription(longText.data());
    table.getDescription(text);
    EXPECT_EQ(std::string(text).size(), 255u);
}

TEST(BuildTetraSamples, LightnessSpacedNodes)
{
    SColorSpecRGB spec;
    ColorUtils::getSColorSpecRGB(spec);
    CTetraSamples8 thirty(30, 14, 30);
    ColorUtils::BuildTetraSamples(thirty, 0, spec, 0, 255);
    EXPECT_EQ(positions(thirty, 0),
              (std::vector<int>{0,   12,  21,  28,  35,  42,  49,  57,  65,  73,  81,  89,  97,  106, 115,
                                123, 132, 141, 150, 159, 168, 178, 187, 197, 206, 216, 226, 236, 246, 255}));
    ColorUtils::BuildTetraSamples(thirty, 1, spec, 0, 255);
    EXPECT_EQ(positions(thirty, 1), (std::vector<int>{0, 22, 38, 55, 72, 90, 109, 129, 149, 169, 190, 211, 233, 255}));
    ColorUtils::BuildTetraSamples(thirty, 2, spec, 100, 110);
    EXPECT_EQ(positions(thirty, 2),
              (std::vector<int>{0,   12,  25,  37,  50,  62,  75,  87,  100, 101, 102, 103, 104, 105, 106,
                                107, 108, 109, 110, 119, 128, 137, 146, 164, 182, 200, 218, 236, 245, 255}));

    int filled = 2;
    CTetraSamples8 s(4, 2, 2, 2, 2);
    s.setSample(0, 0, 0);
    s.setSample(0, 1, 1);
    FillLargestGap(s, 0, filled);
    EXPECT_EQ(filled, 2);  // gaps of 1: nothing to add
    AddTetraSampleIfPossible(s, 0, filled, 1);
    EXPECT_EQ(filled, 2);  // already placed
    AddTetraSampleIfPossible(s, 0, filled, 9);
    EXPECT_EQ(filled, 3);
}

} // namespace
