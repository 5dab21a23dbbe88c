// The red-eye analysis primitives: the 8-bit mask, k-means and the
// minimal-standard generator.
#include "primitives/CKMeans.h"
#include "primitives/CMask08.h"
#include "primitives/CRandomMinStd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {
// '#' pixels are `on`, the others `off`.
CMask08 maskOf(std::vector<std::string> const& rows, unsigned char on = 255, unsigned char off = 0)
{
    CMask08 m(int(rows[0].size()), int(rows.size()), 0, 0, 0);
    for (int y = 0; y < int(rows.size()); ++y)
        for (int x = 0; x < int(rows[0].size()); ++x)
            m(x, y) = rows[size_t(y)][size_t(x)] == '#' ? on : off;
    return m;
}

std::vector<int> values(CMask08 const& m)
{
    std::vector<int> out;
    for (int y = 0; y < m.getYSize(); ++y)
        for (int x = 0; x < m.getXSize(); ++x)
            out.push_back(m(x, y));
    return out;
}

// The 4-connected component of (x, y) among pixels of its value, by a plain
// breadth-first search.
std::vector<char> component(CMask08 const& m, int x, int y)
{
    const int w = m.getXSize(), h = m.getYSize();
    std::vector<char> in(size_t(w) * h, 0);
    std::vector<std::pair<int, int>> todo{{x, y}};
    const int v = m(x, y);
    in[size_t(y) * w + x] = 1;
    while (!todo.empty()) {
        auto [px, py] = todo.back();
        todo.pop_back();
        const int nb[4][2] = {{px + 1, py}, {px - 1, py}, {px, py + 1}, {px, py - 1}};
        for (auto const& n : nb)
            if (n[0] >= 0 && n[1] >= 0 && n[0] < w && n[1] < h && !in[size_t(n[1]) * w + n[0]] && m(n[0], n[1]) == v) {
                in[size_t(n[1]) * w + n[0]] = 1;
                todo.emplace_back(n[0], n[1]);
            }
    }
    return in;
}
}

TEST(Mask08, ClampedAccessAndCoordinates)
{
    CMask08 m(4, 3, 0, 10, 20);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            m(x, y) = static_cast<unsigned char>(10 * y + x);
    const struct {
        int x, y, expected;
    } cases[] = {{-5, 3, 20}, {-5, 1, 10}, {6, 3, 23}, {2, -1, 2}, {3, 2, 23}, {1, 1, 11}};
    for (auto const& c : cases)
        EXPECT_EQ(m.getValue(c.x, c.y), c.expected) << c.x << "," << c.y;
    m.setValue(9, 9, 77); // writes outside land on the nearest pixel
    EXPECT_EQ(m(3, 2), 77);
    EXPECT_FALSE(m.setValueConditional(4, 0, 5));
    EXPECT_TRUE(m.setValueConditional(0, 0, 5));
    EXPECT_EQ(m(0, 0), 5);
    EXPECT_EQ(m.xMaskToImage(1), 11);
    EXPECT_EQ(m.yImageToMask(25), 5);

    CMask08 copy(m);
    copy(1, 1) = 200;
    EXPECT_EQ(m(1, 1), 11) << "a copy owns its pixels";
    m = copy;
    EXPECT_EQ(m(1, 1), 200);
}

TEST(Mask08, BlurRoundsRowsAndColumnsDifferently)
{
    const int line[] = {0, 0, 255, 0, 0};
    CMask08 row(5, 1, 0, 0, 0), column(1, 5, 0, 0, 0);
    for (int i = 0; i < 5; ++i) {
        row(i, 0) = static_cast<unsigned char>(line[i]);
        column(0, i) = static_cast<unsigned char>(line[i]);
    }
    row.blur(2);
    column.blur(2);
    EXPECT_EQ(values(row), (std::vector<int>{0, 64, 128, 64, 0}));
    EXPECT_EQ(values(column), (std::vector<int>{0, 64, 127, 64, 0}));

    // Ends weigh themselves once more; k <= 0 is a centre weight of 1; a
    // single pixel keeps its value.
    CMask08 ends(3, 1, 0, 0, 0);
    ends(0, 0) = 90;
    ends.blur(0);
    EXPECT_EQ(values(ends), (std::vector<int>{(0 + 2 * 90 + 1) / 3, (90 + 0 + 0 + 2) / 3, 0}));
    CMask08 one(1, 1, 201, 0, 0);
    one.blur(5);
    EXPECT_EQ(one(0, 0), 201);
}

TEST(Mask08, MorphologyCirclesAndScrolling)
{
    CMask08 dot = maskOf({".....", ".....", "..#..", ".....", "#...."});
    CMask08 grown(dot);
    grown.dilate();
    EXPECT_EQ(values(grown), values(maskOf({".....", ".###.", ".###.", "####.", "##..."})));
    grown.erode();
    EXPECT_EQ(values(grown), values(dot)) << "both dots survive the closing";

    int x0, y0, x1, y1;
    EXPECT_EQ(dot.getExtent(x0, y0, x1, y1), 2 * 255);
    EXPECT_EQ((std::vector<int>{x0, y0, x1, y1}), (std::vector<int>{0, 2, 2, 4}));
    CMask08 empty(3, 2, 0, 0, 0);
    EXPECT_EQ(empty.getExtent(x0, y0, x1, y1), 0);
    EXPECT_EQ((std::vector<int>{x0, y0, x1, y1}), (std::vector<int>{3, 2, -1, -1}));

    CMask08 disc(7, 7, 0, 0, 0), ring(7, 7, 0, 0, 0), corner(5, 5, 0, 0, 0);
    disc.Circle(3, 3, 2, 255, true);
    ring.Circle(3, 3, 2, 255, false);
    corner.Circle(0, 0, 2, 255, true); // only the quarter inside is drawn
    EXPECT_EQ(values(disc), values(maskOf({".......", "..###..", ".#####.", ".#####.", ".#####.", "..###..", "......."})));
    EXPECT_EQ(values(ring), values(maskOf({".......", "..###..", ".#...#.", ".#...#.", ".#...#.", "..###..", "......."})));
    EXPECT_EQ(values(corner), values(maskOf({"###..", "###..", "##...", ".....", "....."})));

    CMask08 rows(1, 3, 0, 0, 0);
    rows(0, 0) = 1, rows(0, 1) = 2, rows(0, 2) = 3;
    CMask08 up(rows), down(rows);
    up.ScrollUp();
    down.ScrollDown();
    EXPECT_EQ(values(up), (std::vector<int>{2, 3, 3}));
    EXPECT_EQ(values(down), (std::vector<int>{1, 1, 2}));
}

TEST(Mask08, SeedFill)
{
    CMask08 walls = maskOf({"..#..", "..#..", "###..", "....."});
    CMask08 left(walls);
    EXPECT_EQ(left.seed(0, 0, 9, 1), 4);
    EXPECT_EQ(values(left), values(maskOf({"##...", "##...", ".....", "....."}, 9, 1)));
    CMask08 right(walls);
    EXPECT_EQ(right.seed(-3, 9, 9, 1), 11) << "the seed is clamped to (0, 3)";
    EXPECT_EQ(values(right), values(maskOf({"...##", "...##", "...##", "#####"}, 9, 1)));
    CMask08 all(walls);
    EXPECT_EQ(all.seed(2, 0, 7, 7), 20);
    EXPECT_EQ(values(all), std::vector<int>(20, 7));
}

TEST(Mask08, SeedFillDropsSpansBeyondItsStack)
{
    // A comb: a spine on the bottom row and 150 teeth of height 4. The spine
    // row pushes one span per tooth; pushes past the hundredth are dropped,
    // so the last teeth keep only the pixel the spine's neighbour row reached.
    const int teeth = 150, w = 2 * teeth, h = 5;
    CMask08 comb(w, h, 0, 0, 0);
    comb.FillMaskRow(h - 1, 0, w - 1, 255);
    for (int t = 0; t < teeth; ++t)
        comb.FillMaskColumn(2 * t, 0, h - 1, 255);
    const int full = w + teeth * (h - 1);
    const int reached = comb.seed(0, h - 1, 1, 0);
    EXPECT_LT(reached, full);
    int x0, y0, x1, y1;
    EXPECT_EQ(comb.getExtent(x0, y0, x1, y1), reached);
    EXPECT_EQ(comb(0, 0), 1) << "the first tooth is reached whole";
    EXPECT_EQ(comb(w - 2, 0), 0) << "the last tooth's top is dropped";
    EXPECT_EQ(comb(w - 2, h - 2), 1);
}

TEST(Mask08, RemoveHoles)
{
    const std::vector<std::string> closed = {".......", ".#####.", ".#...#.", ".#.#.#.", ".#####.", "......."};
    const std::vector<std::string> open = {".......", ".#####.", ".#...#.", ".#.#...", ".#####.", "......."};
    CMask08 filled = maskOf(closed);
    filled.removeHoles(255);
    EXPECT_EQ(values(filled), values(maskOf({".......", ".#####.", ".#####.", ".#####.", ".#####.", "......."})));
    CMask08 leaking = maskOf(open);
    leaking.removeHoles(255);
    EXPECT_EQ(values(leaking), values(maskOf(open)));
    // Without a margin the outside itself lies within the ring's box.
    CMask08 tight = maskOf({"###", "#.#", "#.."});
    tight.removeHoles(255);
    EXPECT_EQ(values(tight), values(maskOf({"###", "###", "###"})));
}

TEST(Mask08, RandomMasksMatchPlainSearches)
{
    std::mt19937 rng(4711);
    for (int round = 0; round < 300; ++round) {
        const int w = 1 + int(rng() % 10), h = 1 + int(rng() % 10);
        CMask08 m(w, h, 0, 0, 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                m(x, y) = static_cast<unsigned char>(rng() % 3 == 0 ? 255 : rng() % 2);
        const int sx = int(rng() % w), sy = int(rng() % h);

        CMask08 seeded(m);
        const int count = seeded.seed(sx, sy, 200, 9);
        const std::vector<char> comp = component(m, sx, sy);
        int expectedCount = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const bool in = comp[size_t(y) * w + x] != 0;
                expectedCount += in;
                ASSERT_EQ(seeded(x, y), in ? 200 : 9) << "round " << round << " at " << x << "," << y;
            }
        ASSERT_EQ(count, expectedCount) << "round " << round;

        // Holes: components of non-255 pixels (4-connected, any value) that
        // stay inside the box of the 255 pixels.
        CMask08 binary(m);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                binary(x, y) = m(x, y) == 255 ? 255 : 0;
        int bx0, by0, bx1, by1;
        CMask08 ones(binary);
        ones.getExtent(bx0, by0, bx1, by1);
        CMask08 holes(m);
        holes.removeHoles(255);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                if (m(x, y) == 255) {
                    ASSERT_EQ(holes(x, y), 255);
                    continue;
                }
                const std::vector<char> region = component(binary, x, y);
                bool inside = true;
                for (int ry = 0; ry < h; ++ry)
                    for (int rx = 0; rx < w; ++rx)
                        if (region[size_t(ry) * w + rx] && (rx < bx0 || rx > bx1 || ry < by0 || ry > by1))
                            inside = false;
                ASSERT_EQ(holes(x, y), inside ? 255 : m(x, y)) << "round " << round << " at " << x << "," << y;
            }
    }
}

TEST(RandomMinStd, Sequence)
{
    CRandomMinStd zero(0);
    EXPECT_EQ(zero.Get(), 16807);
    CRandomMinStd one(1);
    long value = 0;
    for (int i = 0; i < 10000; ++i)
        value = one.Get();
    EXPECT_EQ(value, 1043618065);
    EXPECT_EQ(one.GetSeed(), value);

    const struct {
        long seed, stored;
    } seeds[] = {{-7, 1}, {0, 1}, {5, 5}, {2147483646L, 2147483646L}, {2147483647L, 2147483646L}, {1L << 40, 2147483646L}};
    for (auto const& s : seeds)
        EXPECT_EQ(CRandomMinStd(s.seed).GetSeed(), s.stored) << s.seed;
}

TEST(RandomMinStd, Ranges)
{
    // Each ranged draw is the next raw value reduced; a twin generator gives
    // the raw values.
    CRandomMinStd r(12345), twin(12345);
    const struct {
        long a, b, modulus;
    } spans[] = {{0, 10, 11}, {0, 0, 2}, {0, -4, 2}, {0, 1L << 40, 2147483647L}};
    for (int i = 0; i < 50; ++i)
        for (auto const& s : spans) {
            EXPECT_EQ(r.Get(s.b), twin.Get() % s.modulus) << s.b;
            EXPECT_EQ(r.Get(s.a - 3, s.b - 3), s.a - 3 + twin.Get() % s.modulus) << s.b;
        }
    const long raw = CRandomMinStd(99).Get();
    EXPECT_DOUBLE_EQ(CRandomMinStd(99).Get(2.0), raw / 2147483647.0 * 2.0);
    EXPECT_DOUBLE_EQ(CRandomMinStd(99).Get(-1.0, 3.0), -1.0 + raw / 2147483647.0 * 4.0);
}

TEST(KMeans, Clustering)
{
    // Coincident vectors: every drawn mean is that point, the first one wins
    // every tie and nothing moves after one pass.
    CKMeans same(20, 5, 3);
    const double p[3] = {0.25, 0.5, 0.75};
    for (int i = 0; i < 20; ++i)
        same.addNewVector(p);
    same.runKMeans(1e-9);
    EXPECT_EQ(same.getNMeansActual(), 5);
    EXPECT_EQ(same.getNUsedMeans(), 1);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(same.getMeanID(i), 0);

    // Two groups with given means; vectors past the capacity are ignored.
    CKMeans two(6, 2, 2);
    const double vectors[] = {0, 0, 1, 0, 0, 1, 10, 10, 11, 10, 10, 11, 50, 50};
    two.addNewVectors(7, vectors);
    const double means[] = {4, 4, 6, 6};
    two.addNewMeans(2, means);
    two.runKMeans(1e-6);
    EXPECT_EQ(two.getNVectorsActual(), 6);
    double m0[2], m1[2];
    two.getMean(0, m0);
    two.getMean(1, m1);
    EXPECT_NEAR(m0[0], 1.0 / 3, 1e-12);
    EXPECT_NEAR(m0[1], 1.0 / 3, 1e-12);
    EXPECT_NEAR(m1[0], 31.0 / 3, 1e-12);
    EXPECT_NEAR(m1[1], 31.0 / 3, 1e-12);
    EXPECT_EQ(two.getMeanID(2), 0);
    EXPECT_EQ(two.getMeanID(3), 1);
    EXPECT_EQ(two.getMeanID(6), -1);
    EXPECT_EQ(two.getMeanID(-1), -1);
    EXPECT_EQ(two.getMeanPtr(2), nullptr);
    EXPECT_NE(two.getVectorPtr(5), nullptr);

    // A copy is independent of its source.
    CKMeans copy(two);
    copy.getMeanPtr(0)[0] = 99;
    two.getMean(0, m0);
    EXPECT_NEAR(m0[0], 1.0 / 3, 1e-12);
}

TEST(KMeans, MissingMeansContinueOneSequence)
{
    // The generator starts from vectors + means + dimensions and its state
    // carries over to the next call.
    CKMeans k(4, 3, 2);
    const double vectors[] = {1, -2, 5, 4, 3, 0, 2, 2};
    k.addNewVectors(4, vectors);
    const double given[] = {0, 0};
    k.addNewMean(given);
    k.generateMissingMeans();
    CRandomMinStd twin(4 + 3 + 2);
    for (int m = 1; m < 3; ++m) {
        double mean[2];
        k.getMean(m, mean);
        EXPECT_DOUBLE_EQ(mean[0], twin.Get(1.0, 5.0));
        EXPECT_DOUBLE_EQ(mean[1], twin.Get(-2.0, 4.0));
    }
}
