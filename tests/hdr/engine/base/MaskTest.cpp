// The selection mask and fill runs of the retouch engines: drawing, the
// bounded seed fill, hole removal against the literal per-component form,
// blur, extent and clamped access, and run merging.
#include "engine/base/CMask08.h"
#include "engine/base/HDRGeometry.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using HDREngine::CFillRange;
using HDREngine::CFillRanges;
using HDREngine::CMask08;

namespace {

std::vector<int> maskValues(CMask08 const& m)
{
    std::vector<int> out;
    for (int y = 0; y < m.getYSize(); ++y)
        for (int x = 0; x < m.getXSize(); ++x)
            out.push_back(m.getValue(x, y));
    return out;
}

// Hole removal as the per-component description gives it: each unvisited
// 0 of the work map is seeded on a copy, and the component becomes a hole
// when its union with the region keeps the region's bounding box.
void literalRemoveHoles(CMask08& mask, unsigned char v)
{
    const int w = mask.getXSize(), h = mask.getYSize();
    CMask08 work(w, h, 0, 0, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            work.setValue(x, y, mask.getValue(x, y) == v ? 1 : 0);
    CMask08 region(work);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            region.setValue(x, y, work.getValue(x, y) == 1 ? 1 : 0);
    int bx0, by0, bx1, by1;
    region.getExtent(bx0, by0, bx1, by1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (work.getValue(x, y) != 0)
                continue;
            CMask08 scratch(work);
            scratch.seed(x, y, 255, 0);
            CMask08 both(w, h, 0, 0, 0);
            for (int j = 0; j < h; ++j)
                for (int i = 0; i < w; ++i)
                    both.setValue(i, j, scratch.getValue(i, j) == 255 || work.getValue(i, j) == 1);
            int ux0, uy0, ux1, uy1;
            both.getExtent(ux0, uy0, ux1, uy1);
            const unsigned char mark = ux0 == bx0 && uy0 == by0 && ux1 == bx1 && uy1 == by1 ? 1 : 2;
            for (int j = 0; j < h; ++j)
                for (int i = 0; i < w; ++i)
                    if (scratch.getValue(i, j) == 255)
                        work.setValue(i, j, mark);
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (work.getValue(x, y) == 1)
                mask.setValue(x, y, v);
}

} // namespace

TEST(SelectionMask, CirclesAccessAndExtent)
{
    CMask08 m(9, 7, 0, 100, 200);
    EXPECT_EQ(m.xMaskToImage(2), 102);
    EXPECT_EQ(m.yImageToMask(203), 3);
    int x0, y0, x1, y1;
    EXPECT_EQ(m.getExtent(x0, y0, x1, y1), 0);
    EXPECT_EQ(x0, 9);
    EXPECT_EQ(y0, 7);
    EXPECT_EQ(x1, -1);
    EXPECT_EQ(y1, -1);

    m.Circle(4, 3, 0, 9, true);
    EXPECT_EQ(m.getExtent(x0, y0, x1, y1), 9);
    m.Circle(4, 3, 1, 5, true);  // the centre and its four neighbours
    EXPECT_EQ(m.getExtent(x0, y0, x1, y1), 25);
    EXPECT_EQ(m.getValue(3, 2), 0);
    // Clamped access: (-5, height + 3) is column 0 of the last row.
    m(-5, 10) = 7;
    EXPECT_EQ(m.getValue(0, 6), 7);
    EXPECT_FALSE(m.setValueConditional(9, 0, 1));
    // A circle centred outside draws only what falls inside.
    CMask08 edge(5, 5, 0, 0, 0);
    edge.Circle(-2, 2, 3, 1, false);
    edge.Circle(6, 2, 2, 1, true);
    EXPECT_EQ(maskValues(edge), (std::vector<int>{1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1, 1, 0,
                                                  0, 0, 0}));
}

TEST(SelectionMask, SeedFill)
{
    CMask08 m(5, 3, 0, 0, 0);
    m.setValue(1, 1, 4);
    m.setValue(2, 2, 4);  // diagonal: not joined
    EXPECT_EQ(m.seed(1, 1, 200, 10), 1);
    EXPECT_EQ(m.getValue(1, 1), 200);
    EXPECT_EQ(m.getValue(2, 2), 10);
    EXPECT_EQ(m.seed(0, 0, 3, 3), 15);
    EXPECT_EQ(maskValues(m), std::vector<int>(15, 3));

    // A comb of 201 teeth under one bar needs more than 100 pending
    // segments: the bar, every tooth's first row, tooth 0 and the 99 teeth
    // whose segments fit beside it are filled, the others keep rows 2 to 4.
    CMask08 comb(401, 5, 0, 0, 0);
    for (int x = 0; x < 401; ++x) {
        comb.setValue(x, 0, 1);
        if (x % 2 == 0)
            comb.FillMaskColumn(x, 1, 4, 1);
    }
    const int whole = 401 + 201 * 4;
    const int filled = comb.seed(0, 0, 9, 0);
    EXPECT_LT(filled, whole);
    EXPECT_EQ(filled, 401 + 200 + 4 + 99 * 3);
    EXPECT_EQ(comb.getValue(398, 2), 0);
    EXPECT_EQ(comb.getValue(198, 4), 9);
    EXPECT_EQ(comb.getValue(0, 4), 9);
    EXPECT_EQ(comb.getValue(400, 1), 9);
}

TEST(SelectionMask, BlurAndHoles)
{
    CMask08 flat(6, 4, 77, 0, 0);
    flat.blur(2);
    EXPECT_EQ(maskValues(flat), std::vector<int>(24, 77));
    CMask08 a(5, 3, 0, 0, 0), b(5, 3, 0, 0, 0), c(5, 3, 0, 0, 0);
    for (CMask08* m : {&a, &b, &c})
        m->setValue(2, 1, 240);
    a.blur(0);
    b.blur(-4);
    c.blur(1);
    EXPECT_EQ(maskValues(a), maskValues(c));
    EXPECT_EQ(maskValues(b), maskValues(c));
    // Rows round with +2, columns with +1: 240 -> 80 across, then
    // (80 + 1) / 3 down, and the first row (2 x 0 + 80 + 1) / 3.
    EXPECT_EQ(c.getValue(2, 1), 27);
    EXPECT_EQ(c.getValue(2, 0), 27);
    EXPECT_EQ(c.getValue(1, 1), 27);

    // A ring is filled inside; the outside reaches past its box and stays.
    CMask08 ring(9, 9, 0, 0, 0);
    ring.Circle(4, 4, 3, 1, false);
    CMask08 filled(ring);
    filled.removeHoles(1);
    EXPECT_EQ(filled.getValue(4, 4), 1);
    EXPECT_EQ(filled.getValue(0, 0), 0);
    EXPECT_EQ(filled.getValue(8, 4), 0);
    // A disc touching all four edges: the corners lie in its box and fill.
    CMask08 disc(7, 7, 0, 0, 0);
    disc.Circle(3, 3, 3, 1, true);
    disc.removeHoles(1);
    EXPECT_EQ(maskValues(disc), std::vector<int>(49, 1));

    // Seeded random masks: the same result as the per-component form.
    std::mt19937 rng(31);
    for (int trial = 0; trial < 200; ++trial) {
        const int w = 1 + int(rng() % 24), h = 1 + int(rng() % 18);
        CMask08 m(w, h, 0, 0, 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                m.setValue(x, y, rng() % 3 == 0 ? 0 : rng() % 4 == 0 ? 5 : 1);
        CMask08 ours(m), literal(m);
        ours.removeHoles(1);
        literalRemoveHoles(literal, 1);
        ASSERT_EQ(maskValues(ours), maskValues(literal)) << "trial " << trial;
    }
}

TEST(FillRanges, MergeAppendAndRectangle)
{
    CFillRanges runs;
    HDREngine::HDRRect<int> rect = {1000, 1000, -1000, -1000};
    runs.AddRange({5, 9, 3}, &rect);
    runs.AddRange({10, 12, 3}, &rect);  // adjacent: merged
    runs.AddRange({15, 20, 3}, &rect);  // a gap: appended
    runs.AddRange({8, 7, 4}, &rect);    // reversed: ignored
    runs.AddRange({2, 4, 6}, &rect);    // a later row never joins
    ASSERT_EQ(runs.ranges().size(), 3u);
    EXPECT_EQ(runs.ranges()[0].end, 12);
    EXPECT_EQ(runs.ranges()[1].start, 15);
    EXPECT_EQ(rect.left, 2);
    EXPECT_EQ(rect.top, 3);
    EXPECT_EQ(rect.right, 21);
    EXPECT_EQ(rect.bottom, 7);
    CFillRanges copy;
    copy.AddRange({0, 0, 0}, &rect);
    copy = runs;
    ASSERT_EQ(copy.ranges().size(), 3u);
    EXPECT_EQ(copy.ranges()[2].row, 6);
}
