// The ghost brush: its opacity profile, the dab window, dab spacing along a
// stroke, what each paint mode does to the masks of all sources, and the tint
// of the preview.
#include "engine/retouch/PaintBrushCommand.h"
#include "engine/retouch/PaintPreviewCommand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

using namespace HDREngine;

namespace {

// A command over `count` fresh records of width × height.
struct BrushFixture
{
    std::vector<std::unique_ptr<PaintBrushData>> records;
    PaintBrushCommand command;

    BrushFixture(int count, int width, int height)
    {
        for (int i = 0; i < count; ++i) {
            records.emplace_back(new PaintBrushData(width, height));
            command.addHandlerData(records.back().get());
        }
    }

    void stroke(int index, std::vector<HDRPoint<double>> const& points, PaintMode mode, int size)
    {
        command.setBaseDataIndex(index);
        command.setPointList(points);
        command.setBurshSize(size);
        command.setPaintMode(mode);
        ASSERT_TRUE(command.doImpl());
    }
};

unsigned char strokeMaskAt(BaseData<unsigned char> const* mask, int x, int y)
{
    return mask->data()[y * mask->stride() + x];
}

std::vector<unsigned char> strokePixels(BaseData<unsigned char> const* mask)
{
    std::vector<unsigned char> v;
    for (int y = 0; y < mask->height(); ++y)
        for (int x = 0; x < mask->width(); ++x)
            v.push_back(strokeMaskAt(mask, x, y));
    return v;
}

int strokeCountSet(BaseData<unsigned char> const* mask)
{
    const auto v = strokePixels(mask);
    return int(std::count_if(v.begin(), v.end(), [](unsigned char c) { return c != 0; }));
}

} // namespace

TEST(BrushProfileTest, CacheAndMapBySize)
{
    struct Case
    {
        int size;
        std::vector<int> cache;  // entries 0 … h
    };
    const std::vector<Case> cases{
        {1, {255}},
        {2, {255, 255}},
        {3, {255, 255}},
        {4, {213, 255, 255}},
        {10, {85, 255, 255, 255, 255, 255}},
        {20, {43, 127, 213, 255, 255, 255, 255, 255, 255, 255, 255}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.size);
        PaintBrushCommand command;
        command.setBurshSize(c.size);
        for (std::size_t i = 0; i < c.cache.size(); ++i)
            EXPECT_EQ(command.brushCache()[i], c.cache[i]) << "entry " << i;
        const int h = c.size / 2;
        // The map is the profile read at the integer distance, 0 beyond h.
        for (int i = 0; i < c.size; ++i)
            for (int j = 0; j < c.size; ++j) {
                const int d = int(std::floor(std::sqrt(double(i * i + j * j))));
                EXPECT_EQ(command.opacityAt(i, j), d > h ? 0 : c.cache[std::size_t(h - d)]) << i << "," << j;
            }
    }
    PaintBrushCommand clamped;
    clamped.setBurshSize(0);
    EXPECT_EQ(clamped.brushSize(), 1);
    clamped.setBurshSize(800);
    EXPECT_EQ(clamped.brushSize(), 600);
}

TEST(BrushStrokeTest, DabWindowNeverReachesTheLastRowOrColumn)
{
    // Size 1 paints nothing; a big dab at the corner stops short of the edge.
    BrushFixture f(1, 20, 12);
    f.stroke(0, {{5, 5}}, PaintMode::BrushOut, 1);
    EXPECT_EQ(strokeCountSet(f.records[0]->removeSectionMask()), 0);
    f.stroke(0, {{19, 11}}, PaintMode::BrushOut, 10);
    auto const* mask = f.records[0]->removeSectionMask();
    for (int y = 0; y < 12; ++y)
        EXPECT_EQ(strokeMaskAt(mask, 19, y), 0);
    for (int x = 0; x < 20; ++x)
        EXPECT_EQ(strokeMaskAt(mask, x, 11), 0);
    EXPECT_EQ(strokeMaskAt(mask, 18, 10), 255);
    // The window is x - h … x + h - 1: column 14 (= 19 - 5) is inside, 13 not.
    EXPECT_NE(strokeMaskAt(mask, 14, 10), 0);
    EXPECT_EQ(strokeMaskAt(mask, 13, 10), 0);
}

TEST(BrushStrokeTest, StraightStrokeFillsItsCapsule)
{
    const int size = 40;
    const double r = size / 2.0;
    BrushFixture f(1, 200, 120);
    f.stroke(0, {{40, 60}, {90, 70}, {150, 50}}, PaintMode::BrushOut, size);
    auto const* mask = f.records[0]->removeSectionMask();
    auto distance = [](double px, double py, double ax, double ay, double bx, double by) {
        const double vx = bx - ax, vy = by - ay;
        const double t = std::clamp(((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy), 0.0, 1.0);
        return std::hypot(px - ax - t * vx, py - ay - t * vy);
    };
    int core = 0;
    for (int y = 0; y < 119; ++y)
        for (int x = 0; x < 199; ++x) {
            const double d = std::min(distance(x, y, 40, 60, 90, 70), distance(x, y, 90, 70, 150, 50));
            const int v = strokeMaskAt(mask, x, y);
            // The profile is read at the whole distance (up to h + 0.99 away)
            // from a dab centre truncated to whole pixels.
            if (d > r + 1 + std::sqrt(2.0)) {
                EXPECT_EQ(v, 0) << x << "," << y;
            }
            // Dabs sit every size/10 pixels along the path; the core of one
            // of them covers everything within 0.7 r less that spacing.
            if (d < 0.7 * r - size / 10.0 - 1) {
                EXPECT_EQ(v, 255) << x << "," << y;
                ++core;
            }
        }
    EXPECT_GT(core, 1500);
}

TEST(BrushStrokeTest, CarriedDistanceAndRepeatedPoints)
{
    // Two equal points paint one dab: the same as a single point.
    BrushFixture once(1, 80, 80), twice(1, 80, 80);
    once.stroke(0, {{40, 40}}, PaintMode::BrushOut, 20);
    twice.stroke(0, {{40, 40}, {40, 40}}, PaintMode::BrushOut, 20);
    EXPECT_EQ(strokePixels(once.records[0]->removeSectionMask()), strokePixels(twice.records[0]->removeSectionMask()));

    // Travel shorter than a step is carried to the next segment and stroke.
    BrushFixture f(1, 200, 40);
    f.stroke(0, {{10, 20}, {11.5, 20}}, PaintMode::BrushOut, 20);  // step 2
    EXPECT_FLOAT_EQ(f.command.carriedDistance(), 1.5f);
    f.stroke(0, {{100, 20}, {100.5, 20}}, PaintMode::BrushOut, 20);
    // 1.5 carried + 0.5 = 2, not above the step: no dab yet, 2 carried on.
    EXPECT_FLOAT_EQ(f.command.carriedDistance(), 2.0f);
    EXPECT_EQ(f.command.lastPoint().x, 100.5);
}

TEST(BrushStrokeTest, PaintModesAcrossSources)
{
    BrushFixture f(3, 60, 60);
    // The automatic detection marked source 0 and 2 around (30, 30).
    for (int k : {0, 2})
        std::fill_n(f.records[std::size_t(k)]->removeSectionMask()->data(),
                    f.records[std::size_t(k)]->removeSectionMask()->size(), 255);

    // Brushing source 0 in: its remove mask falls in the core, its add mask
    // rises; the others are left out there.
    f.stroke(0, {{30, 30}}, PaintMode::BrushIn, 20);
    EXPECT_EQ(strokeMaskAt(f.records[0]->removeSectionMask(), 30, 30), 0);
    EXPECT_EQ(strokeMaskAt(f.records[0]->addSectionMask(), 30, 30), 255);
    EXPECT_EQ(strokeMaskAt(f.records[0]->removeSectionMask(), 5, 5), 255);  // outside the dab
    for (int k : {1, 2}) {
        EXPECT_EQ(strokeMaskAt(f.records[std::size_t(k)]->removeSectionMask(), 30, 30), 255);
        EXPECT_EQ(strokeMaskAt(f.records[std::size_t(k)]->addSectionMask(), 30, 30), 0);
    }
    // Source 1 brushed in over the same spot takes source 0's place.
    f.stroke(1, {{30, 30}}, PaintMode::BrushIn, 20);
    EXPECT_EQ(strokeMaskAt(f.records[0]->addSectionMask(), 30, 30), 0);
    EXPECT_EQ(strokeMaskAt(f.records[0]->removeSectionMask(), 30, 30), 255);
    EXPECT_EQ(strokeMaskAt(f.records[1]->addSectionMask(), 30, 30), 255);
    EXPECT_EQ(strokeMaskAt(f.records[1]->removeSectionMask(), 30, 30), 0);

    // Erasing source 1's add mask to 0 frees every source's remove mask there,
    // the automatic marks included.
    f.stroke(1, {{30, 30}}, PaintMode::Erase, 20);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(strokeMaskAt(f.records[std::size_t(k)]->removeSectionMask(), 30, 30), 0) << k;
    EXPECT_EQ(strokeMaskAt(f.records[2]->removeSectionMask(), 5, 5), 255);

    // Brush out: only the current source's remove mask rises.
    f.stroke(2, {{10, 45}}, PaintMode::BrushOut, 10);
    EXPECT_EQ(strokeMaskAt(f.records[2]->removeSectionMask(), 10, 45), 255);
    EXPECT_EQ(strokeMaskAt(f.records[0]->removeSectionMask(), 10, 45), 255);  // untouched from the start
    EXPECT_EQ(strokeMaskAt(f.records[1]->removeSectionMask(), 10, 45), 0);
}

TEST(BrushStrokeTest, RandomStrokesKeepEachModesDirection)
{
    std::mt19937 random(7);
    BrushFixture f(3, 90, 70);
    std::uniform_real_distribution<double> x(-10, 100), y(-10, 80);
    std::uniform_int_distribution<int> source(0, 2), mode(1, 3), size(1, 60), points(1, 4);
    for (int round = 0; round < 300; ++round) {
        const int s = source(random);
        const auto m = PaintMode(mode(random));
        std::vector<HDRPoint<double>> stroke;
        for (int p = points(random); p > 0; --p)
            stroke.push_back({x(random), y(random)});
        std::vector<std::vector<unsigned char>> addBefore, removeBefore;
        for (auto const& r : f.records) {
            addBefore.push_back(strokePixels(r->addSectionMask()));
            removeBefore.push_back(strokePixels(r->removeSectionMask()));
        }
        f.stroke(s, stroke, m, size(random));
        SCOPED_TRACE(round);
        for (int k = 0; k < 3; ++k) {
            const auto add = strokePixels(f.records[std::size_t(k)]->addSectionMask());
            const auto remove = strokePixels(f.records[std::size_t(k)]->removeSectionMask());
            for (std::size_t i = 0; i < add.size(); ++i) {
                const int a0 = addBefore[std::size_t(k)][i], r0 = removeBefore[std::size_t(k)][i];
                if (m == PaintMode::Erase) {
                    ASSERT_LE(add[i], a0);
                    ASSERT_LE(remove[i], r0);
                } else if (m == PaintMode::BrushIn) {
                    if (k == s) {
                        ASSERT_GE(add[i], a0);
                        ASSERT_LE(remove[i], r0);
                    } else {
                        ASSERT_LE(add[i], a0);
                        ASSERT_GE(remove[i], r0);
                    }
                } else if (k == s) {
                    ASSERT_LE(add[i], a0);
                    // Brush out only lowers the remove mask where the add
                    // mask it erased was set before.
                    if (a0 == 0) {
                        ASSERT_GE(remove[i], r0);
                    }
                } else {
                    ASSERT_EQ(add[i], a0);
                    if (addBefore[std::size_t(s)][i] == 0) {
                        ASSERT_EQ(remove[i], r0);
                    }
                }
            }
        }
    }
}

TEST(PaintPreviewTest, TintFollowsTheMasks)
{
    const int w = 6, h = 2;
    std::vector<unsigned char> pixels(std::size_t(Layout::stride(w * 3, 1) * h), 255);
    BaseData<unsigned char> target(pixels.data(), w, h, 3, false);
    BaseData<unsigned char> add, remove;
    add.create(w, h, 1, true);
    remove.create(w, h, 1, true);
    // Row 0: remove 255 (red 70 %), remove 1 (no change), add 255 (blue),
    // both set (blue then red), nothing, remove 128.
    remove.data()[0] = 255;
    remove.data()[1] = 1;
    add.data()[2] = 255;
    add.data()[3] = 255;
    remove.data()[3] = 255;
    remove.data()[5] = 128;
    PaintPreviewSourceData source(pixels.data(), w, h, &remove, &add);
    // In colour blue, out colour red.
    PaintPreviewCommand tint(0xff0000fful, 0xffff0000ul, {0, 0, 6, 1}, &target);
    tint.addHandlerData(&source);
    tint.setBaseDataIndex(0);
    ASSERT_TRUE(tint.doImpl());
    auto px = [&](int x, int y) {
        unsigned char const* p = pixels.data() + y * target.stride() + 3 * x;
        return std::vector<int>{p[0], p[1], p[2]};
    };
    EXPECT_EQ(px(0, 0), (std::vector<int>{255, 77, 77}));
    EXPECT_EQ(px(1, 0), (std::vector<int>{255, 255, 255}));
    EXPECT_EQ(px(2, 0), (std::vector<int>{77, 77, 255}));
    // Blue first, then red over it: red = (77·77 + 255·178)/255, green = 77·77/255.
    EXPECT_EQ(px(3, 0), (std::vector<int>{(77 * 77 + 255 * 178) / 255, 77 * 77 / 255, 255 * 77 / 255}));
    EXPECT_EQ(px(4, 0), (std::vector<int>{255, 255, 255}));
    EXPECT_EQ(px(5, 0), (std::vector<int>{255, (255 * (255 - 89)) / 255, (255 * (255 - 89)) / 255}));
    // Row 1 lies outside the rectangle.
    remove.data()[remove.stride()] = 255;
    ASSERT_TRUE(tint.doImpl());
    EXPECT_EQ(px(0, 1), (std::vector<int>{255, 255, 255}));

    PaintPreviewCommand noTarget(0, 0, {0, 0, 1, 1}, nullptr);
    noTarget.addHandlerData(&source);
    EXPECT_FALSE(noTarget.doImpl());
}
