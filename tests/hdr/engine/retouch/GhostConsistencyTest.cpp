// The automatic ghost detection of three or more sources: the verdict at one
// pixel from its samples, the gains measured from the frames, the mask's
// cleaning, and the whole command on seeded random brackets whose truth is
// known (an object in one frame only; the same bracket still).
#include "engine/retouch/AutoBrushCommand.h"
#include "engine/retouch/GhostConsistency.h"
#include "primitives/RowThreads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <vector>

using namespace HDREngine;

namespace {

// The sRGB coding with its exponent as a parameter: 2.4 is the standard, a
// camera whose curve departs a little from it is a neighbouring exponent.
double ghostTestEncode(double linear, double exponent)
{
    linear = std::clamp(linear, 0.0, 1.0);
    return linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / exponent) - 0.055;
}

// The 8-bit level a radiance exposed with `gain` is stored as.
unsigned ghostTestLevel(double radiance, double gain)
{
    return unsigned(std::clamp(std::lround(255.0 * ghostTestEncode(radiance * gain, 2.4)), 0L, 255L));
}

// Frames of 8 or 16 bits as the command sees them, with the records it
// marks.
template <typename T>
struct GhostTestFrames
{
    std::vector<std::unique_ptr<BaseData<T>>> pixels;
    std::vector<std::unique_ptr<AutoBrushData<T>>> records;

    GhostTestFrames(int count, int width, int height)
    {
        for (int i = 0; i < count; ++i) {
            pixels.emplace_back(new BaseData<T>);
            pixels.back()->create(width, height, 3, true);
            records.emplace_back(new AutoBrushData<T>(pixels.back()->data(), width, height, 3));
        }
    }
    T* row(int frame, int y) const { return pixels[std::size_t(frame)]->data() + std::ptrdiff_t(y) * pixels[0]->stride(); }
    bool marked(int frame, int x, int y) const
    {
        auto const* mask = records[std::size_t(frame)]->removeSectionMask();
        return mask->data()[std::ptrdiff_t(y) * mask->stride() + x] != 0;
    }
    void detect()
    {
        AutoBrushCommand<T> command;
        for (auto& record : records)
            command.addHandlerData(record.get());
        ASSERT_TRUE(command.doImpl());
    }
};

// The linear value of an 8-bit sRGB level.
double ghostTestLinear(int level)
{
    const double x = level / 255.0;
    return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
}

// A random scene whose truth the frames can show: a smooth texture over
// about 1.4 stops that every frame holds between levels 30 and 200 (a moving
// object where every frame is clipped, or lost in the floor, is out of
// everyone's reach), and an object (a disc or a rectangle) 1 to 2.5 stops
// brighter or darker than what lies behind it, with a texture of its own, in
// frame `frame` only; at the bracket's ends it may be clipped or fall into
// the floor.
struct GhostTestScene
{
    int width = 160;
    int height = 120;
    std::vector<double> evs;
    double base = 0.1;
    double waves[3][3];  // amplitude, x and y frequency of three waves
    bool disc = true;
    double cx = 80, cy = 60, rx = 30, ry = 20;
    double stops = 1.5;
    int frame = 1;
    double exponent = 2.4;  // the camera's coding
    double noise = 1.0;     // Gaussian noise in codes

    explicit GhostTestScene(std::mt19937& random)
    {
        std::uniform_real_distribution<double> u(0.0, 1.0);
        const int count = 3 + int(u(random) * 5);  // 3 ... 7 frames
        const double step = std::min(2.0, 3.6 / (count - 1)) * (0.6 + 0.4 * u(random));
        for (int i = 0; i < count; ++i)
            evs.push_back((i - (count - 1) / 2.0) * step);
        for (auto& w : waves) {
            w[0] = 0.05 + 0.07 * u(random);
            w[1] = 0.02 + 0.15 * u(random);
            w[2] = 0.02 + 0.15 * u(random);
        }
        // The texture spans 0.68 ... 1.4 of `base`, and blue 0.8 of red.
        const double lowest = ghostTestLinear(30) / (0.68 * 0.8 * std::pow(2.0, evs.front()));
        const double highest = ghostTestLinear(200) / (1.4 * std::pow(2.0, evs.back()));
        base = lowest + u(random) * (highest - lowest);
        disc = u(random) < 0.5;
        rx = width * (0.1 + 0.15 * u(random));
        ry = disc ? rx : height * (0.1 + 0.2 * u(random));
        cx = rx + u(random) * (width - 2 * rx);
        cy = ry + u(random) * (height - 2 * ry);
        stops = (u(random) < 0.5 ? -1.0 : 1.0) * (1.0 + u(random) * 1.5);
        frame = int(u(random) * count);
        exponent = 2.1 + 0.6 * u(random);
        noise = 0.5 + 2.5 * u(random);
    }
    bool inObject(int x, int y) const
    {
        const double dx = (x - cx) / rx, dy = (y - cy) / ry;
        return disc ? dx * dx + dy * dy <= 1 : std::abs(dx) <= 1 && std::abs(dy) <= 1;
    }
    // What lies behind the object.
    double stillRadiance(int x, int y, int c) const
    {
        double r = base;
        for (auto const& w : waves)
            r *= 1.0 + w[0] * std::sin(x * w[1] + c) * std::cos(y * w[2]);
        return r * (1.0 - 0.1 * c);
    }
    double objectGain(int x, int y) const { return std::pow(2.0, stops) * (1.0 + 0.15 * std::sin(x * 0.4 + y * 0.3)); }
    // The bracket, with the object in its frame when `withObject`.
    template <typename T>
    void expose(GhostTestFrames<T>& frames, bool withObject, std::mt19937& random) const
    {
        std::normal_distribution<double> codeNoise(0.0, noise);
        const double full = sizeof(T) == 1 ? 255.0 : 65535.0;
        // The still scene is the same in every frame: worked out once.
        std::vector<double> still(std::size_t(width) * std::size_t(height) * 3);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c)
                    still[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3 + std::size_t(c)] =
                        stillRadiance(x, y, c);
        for (std::size_t i = 0; i < evs.size(); ++i) {
            const bool object = withObject && int(i) == frame;
            const double gain = std::pow(2.0, evs[i]);
            for (int y = 0; y < height; ++y) {
                T* row = frames.row(int(i), y);
                for (int x = 0; x < width; ++x)
                    for (int c = 0; c < 3; ++c) {
                        double r = still[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3 + std::size_t(c)];
                        if (object && inObject(x, y))
                            r *= objectGain(x, y);
                        const double e = r * gain;
                        const double code = full * ghostTestEncode(e, exponent) + codeNoise(random) * full / 255.0;
                        row[3 * x + c] = T(std::clamp(std::round(code), 0.0, full));
                    }
            }
        }
    }
};

struct GhostTestFigures
{
    double iou = 0;
    double worstOther = 0;
};

template <typename T>
GhostTestFigures ghostTestFigures(GhostTestScene const& scene, GhostTestFrames<T> const& frames)
{
    GhostTestFigures f;
    for (int i = 0; i < int(scene.evs.size()); ++i) {
        long both = 0, either = 0, marked = 0;
        for (int y = 0; y < scene.height; ++y)
            for (int x = 0; x < scene.width; ++x) {
                const bool m = frames.marked(i, x, y), o = scene.inObject(x, y);
                both += m && o;
                either += m || o;
                marked += m;
            }
        if (i == scene.frame)
            f.iou = double(both) / double(either);
        else
            f.worstOther = std::max(f.worstOther, double(marked) / (scene.width * scene.height));
    }
    return f;
}

} // namespace

// One pixel of a bracket at -2, 0 and +2 EV: its levels per frame (the same
// in every channel) and the frames to mark.
TEST(GhostConsistencyTest, OnePixelVerdicts)
{
    const float gains[3] = {float(std::log(0.25)), 0.0f, float(std::log(4.0))};
    // Levels a still pixel of radiance r shows in the three frames.
    auto still = [&](double r) {
        return std::vector<unsigned>{ghostTestLevel(r, 0.25), ghostTestLevel(r, 1.0), ghostTestLevel(r, 4.0)};
    };
    struct Case
    {
        const char* what;
        std::vector<unsigned> levels;
        std::vector<bool> marked;
    };
    auto with = [](std::vector<unsigned> v, int frame, unsigned level) {
        v[std::size_t(frame)] = level;
        return v;
    };
    const double r = 0.1;
    const double twoStops = 0.4, dark = 0.1 / 3.0;
    const std::vector<Case> cases{
        {"still mid-tone", still(r), {false, false, false}},
        {"still deep shadow", still(0.004), {false, false, false}},
        {"still, clipped in the bright frame", still(0.5), {false, false, false}},
        {"the dark frame 1.6 stops brighter", with(still(r), 0, ghostTestLevel(twoStops * 0.75, 0.25)), {true, false, false}},
        {"the middle frame darker", with(still(r), 1, ghostTestLevel(dark, 1.0)), {false, true, false}},
        {"the bright frame clipped where the others say level 180", with(still(0.12), 2, 255), {false, false, true}},
        {"the bright frame clipped where the others say level 230", with(still(0.2), 2, 255), {false, false, false}},
        {"the dark frame in the floor where the others say level 60", with(still(0.2), 0, 2), {true, false, false}},
        {"the dark frame black where the others say level 7", with(still(0.008), 0, 0), {false, false, false}},
        // The dark frame in the floor agrees with both of the others, which
        // disagree: the story of the middle frame wins.
        {"a bound between two stories", {2, ghostTestLevel(0.012, 1.0), ghostTestLevel(0.0048, 4.0)}, {false, false, true}},
    };
    std::vector<int> scratch;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Ghost::Interval> intervals;
        for (int i = 0; i < 3; ++i)
            for (int ch = 0; ch < 3; ++ch)
                intervals.push_back(Ghost::sampleInterval(c.levels[std::size_t(i)], gains[i]));
        bool marked[3];
        Ghost::markDisagreeing(3, 1, intervals.data(), marked, scratch);
        EXPECT_EQ(std::vector<bool>(marked, marked + 3), c.marked);
    }
    // One channel alone disagreeing marks the frame.
    std::vector<Ghost::Interval> intervals;
    for (int i = 0; i < 3; ++i)
        for (int ch = 0; ch < 3; ++ch)
            intervals.push_back(Ghost::sampleInterval(still(r)[std::size_t(i)], gains[i]));
    intervals[3 * 2 + 1] = Ghost::sampleInterval(ghostTestLevel(r * 3, 4.0), gains[2]);
    bool marked[3];
    Ghost::markDisagreeing(3, 1, intervals.data(), marked, scratch);
    EXPECT_EQ(std::vector<bool>(marked, marked + 3), (std::vector<bool>{false, false, true}));
}

// The gains of a bracket whose frames lie 1.7 stops apart, with an object
// 2 stops brighter over a fifth of one frame: the medians stay on the true
// ratios. Frames with nothing in common fall back to the ratio of their
// means.
TEST(GhostConsistencyTest, GainsFromTheFramesThemselves)
{
    std::mt19937 random(3);
    GhostTestScene scene(random);
    scene.evs = {-1.7, 0.0, 1.7, 3.4};
    scene.frame = 1;
    scene.disc = false;
    scene.cx = 40, scene.cy = 60, scene.rx = 20, scene.ry = 50;
    scene.stops = 2.0;
    scene.exponent = 2.4;
    scene.noise = 1.0;
    scene.base = 0.05;
    GhostTestFrames<unsigned char> frames(4, scene.width, scene.height);
    scene.expose(frames, true, random);
    std::vector<BaseData<unsigned char> const*> views;
    for (auto const& p : frames.pixels)
        views.push_back(p.get());
    const auto gains = Ghost::logGains<unsigned char>(views, 1);
    ASSERT_EQ(gains.size(), 4u);
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(gains[std::size_t(i)][std::size_t(c)], scene.evs[std::size_t(i)] * std::log(2.0), 0.03) << i << " " << c;

    // Two flat frames, one black and one at level 200, and a third at 100:
    // no pixel pair is well exposed in both of the first two.
    GhostTestFrames<unsigned char> flat(3, 16, 8);
    for (int i = 0; i < 3; ++i)
        for (int y = 0; y < 8; ++y)
            std::fill(flat.row(i, y), flat.row(i, y) + 48, static_cast<unsigned char>(i == 0 ? 2 : i == 1 ? 100 : 200));
    std::vector<BaseData<unsigned char> const*> flatViews;
    for (auto const& p : flat.pixels)
        flatViews.push_back(p.get());
    const auto fallback = Ghost::logGains<unsigned char>(flatViews, 1);
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(fallback[0][std::size_t(c)], Ghost::logLinear(2) - Ghost::logLinear(100), 1e-4);
        EXPECT_NEAR(fallback[2][std::size_t(c)], Ghost::logLinear(200) - Ghost::logLinear(100), 1e-4);
    }
}

TEST(GhostConsistencyTest, CleaningKeepsRegionsAndDropsSpeckles)
{
    for (int grow : {0, 1}) {
        SCOPED_TRACE(grow);
        BaseData<unsigned char> mask;
        mask.create(64, 48, 1, true);
        auto at = [&](int x, int y) -> unsigned char& { return mask.data()[y * mask.stride() + x]; };
        // A filled rectangle with pinholes (3 pixels or more inside it), one
        // touching the border, lone pixels and a one-pixel line.
        for (int y = 12; y < 31; ++y)
            for (int x = 18; x < 43; ++x)
                at(x, y) = x % 6 == 3 && y % 6 == 3 ? 0 : 255;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 6; ++x)
                at(x, y) = 255;
        at(5, 40) = at(50, 5) = at(60, 45) = 255;
        for (int x = 10; x < 60; ++x)
            at(x, 36) = 255;
        Ghost::cleanMask(mask, grow);
        // Kept: the two rectangles whole, grown by `grow`; nothing else.
        long wrong = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) {
                const bool shape = (y >= 12 - grow && y < 31 + grow && x >= 18 - grow && x < 43 + grow)
                                   || (y < 8 + grow && x < 6 + grow);
                wrong += at(x, y) != (shape ? 255 : 0);
            }
        EXPECT_EQ(wrong, 0);
    }
}

// Seeded random brackets (3 to 7 frames over at most 3.6 stops, cameras
// whose coding has an exponent of 2.1 to 2.7 where sRGB's is 2.4, Gaussian
// noise up to 3 codes, 8 and 16 bits, an object 1 to 2.5 stops off in any
// frame): the object's frame
// covers the object with an IoU of at least 0.8, no other frame has more
// than 0.5 % marked, and the same bracket still has at most 0.1 % marked.
TEST(GhostConsistencyTest, RandomBracketsFindTheirObject)
{
    std::mt19937 random(20261231);
    for (int round = 0; round < 24; ++round) {
        GhostTestScene scene(random);
        SCOPED_TRACE(testing::Message() << "round " << round << ": " << scene.evs.size() << " frames, object " << scene.stops
                                        << " stops in frame " << scene.frame << ", exponent " << scene.exponent
                                        << ", noise " << scene.noise);
        auto check = [&](auto& ghosted, auto& still) {
            scene.expose(ghosted, true, random);
            scene.expose(still, false, random);
            ghosted.detect();
            still.detect();
            const GhostTestFigures f = ghostTestFigures(scene, ghosted);
            EXPECT_GE(f.iou, 0.8);
            EXPECT_LE(f.worstOther, 0.005);
            double stillMarked = 0;
            for (int i = 0; i < int(scene.evs.size()); ++i)
                for (int y = 0; y < scene.height; ++y)
                    for (int x = 0; x < scene.width; ++x)
                        stillMarked += still.marked(i, x, y);
            EXPECT_LE(stillMarked / (scene.width * scene.height), 0.001);
        };
        const int n = int(scene.evs.size());
        if (round % 3 == 2) {
            GhostTestFrames<unsigned short> ghosted(n, scene.width, scene.height), still(n, scene.width, scene.height);
            check(ghosted, still);
        } else {
            GhostTestFrames<unsigned char> ghosted(n, scene.width, scene.height), still(n, scene.width, scene.height);
            check(ghosted, still);
        }
    }
}

// Frames down to a single pixel, the third showing something else in a
// b x b block at (x0, y0). A pixel is seen to differ only where its whole
// 3 x 3 neighbourhood does, and the opening keeps a 3 x 3 core at least:
// a block is marked (whole) from 5 x 5 in the open and from 4 x 4 in a
// corner, where the neighbourhood ends at the border, and never below that.
// (The gains come from the frames, so the block must leave most of the
// frame alone to be seen.)
TEST(GhostConsistencyTest, TinyFramesAndRegions)
{
    struct Case
    {
        int width, height, x0, y0, block;
        bool marked;
    };
    for (Case const c : {Case{1, 1, 0, 0, 1, false}, Case{2, 2, 0, 0, 1, false}, Case{1, 7, 0, 0, 1, false},
                         Case{7, 1, 0, 0, 1, false}, Case{7, 7, 0, 0, 3, false}, Case{9, 6, 0, 0, 4, true},
                         Case{11, 11, 3, 3, 4, false}, Case{11, 11, 3, 3, 5, true}}) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", block " << c.block << " at " << c.x0);
        GhostTestFrames<unsigned char> frames(3, c.width, c.height);
        const double gains[3] = {0.25, 1.0, 4.0};
        auto inBlock = [&c](int x, int y) { return x >= c.x0 && x < c.x0 + c.block && y >= c.y0 && y < c.y0 + c.block; };
        for (int i = 0; i < 3; ++i)
            for (int y = 0; y < c.height; ++y)
                for (int x = 0; x < c.width; ++x)
                    std::fill(frames.row(i, y) + 3 * x, frames.row(i, y) + 3 * x + 3,
                              static_cast<unsigned char>(ghostTestLevel(i == 2 && inBlock(x, y) ? 0.02 : 0.1, gains[i])));
        frames.detect();
        for (int i = 0; i < 3; ++i)
            for (int y = 0; y < c.height; ++y)
                for (int x = 0; x < c.width; ++x)
                    EXPECT_EQ(frames.marked(i, x, y), c.marked && i == 2 && inBlock(x, y)) << i << " " << x << " " << y;
    }
}
