// Alignment by features: model matrices, the pairwise registration against
// known motions, the run over several frames (reference, progress, warp) and
// the crop search over mapped outlines.
#include "engine/align/AlignByFeature.h"

#include "../AlignScene.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

namespace {

using namespace HDREngine;
using aligntest::Motion;
using aligntest::Scene;
using Feature8 = AlignByFeature<unsigned char>;
using Feature16 = AlignByFeature<unsigned short>;

class RecordingEvent : public CommandEvent
{
public:
    std::vector<int> values;
    int stopAt = -1;
    bool progressHandler(ProgressData const& data) override
    {
        values.push_back(int(data.m_progress));
        return int(values.size()) != stopAt;
    }
    void completeHandler() override {}
};

// Where the model matrix sends a point of the neighbour frame.
std::pair<double, double> mapped(double const* m, double x, double y)
{
    double u, v;
    Feature8::mapPoint(m, x, y, u, v);
    return {u, v};
}

TEST(AlignByFeature, ModelMatricesConvertBothWays)
{
    std::mt19937 gen(4);
    std::uniform_real_distribution<double> unit(-1, 1);
    for (int k = 0; k < 20; ++k) {
        const double model[6] = {unit(gen) * 20,   unit(gen) * 20,   unit(gen) * 0.05,
                                 unit(gen) * 1e-4, unit(gen) * 1e-4, unit(gen) * 0.03};
        double m[9];
        Feature8::modelToMatrix(model, 640, 480, m);
        double back[6];
        Feature8::matrixToModelCoeffs(m, 640, 480, back);
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(back[i], model[i], 1e-9 * (i < 2 ? 100 : 1)) << i;
    }
    // A pure shift moves every point by (dx, dy); the centre turns and
    // scales in place, and a scale moves a point away from it by its factor.
    const double shift[6] = {3, -2, 0, 0, 0, 0};
    double m[9];
    Feature8::modelToMatrix(shift, 100, 80, m);
    EXPECT_NEAR(mapped(m, 10, 70).first, 13, 1e-12);
    EXPECT_NEAR(mapped(m, 10, 70).second, 68, 1e-12);
    const double turn[6] = {0, 0, 0.1, 0, 0, 0.02};
    Feature8::modelToMatrix(turn, 100, 80, m);
    EXPECT_NEAR(mapped(m, 50, 40).first, 50, 1e-12);
    EXPECT_NEAR(mapped(m, 50, 40).second, 40, 1e-12);
    const double larger[6] = {0, 0, 0, 0, 0, 0.01};
    Feature8::modelToMatrix(larger, 100, 80, m);
    EXPECT_NEAR(mapped(m, 0, 0).first, -0.5, 1e-12);
    EXPECT_NEAR(mapped(m, 0, 0).second, -0.4, 1e-12);
}

TEST(AlignByFeature, BilinearSamplesAndTheirBorders)
{
    BaseData<unsigned char> source;
    source.create(2, 2, 3, true);
    const unsigned char values[2][2] = {{10, 20}, {30, 50}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            for (int c = 0; c < 3; ++c)
                source.data()[y * source.stride() + x * 3 + c] = values[y][x];
    BaseData<unsigned char> out;
    out.create(1, 1, 3, true);
    DataRowIterator<unsigned char> row(out, 0, 0);
    struct Case
    {
        double x, y;
        bool inside;
        int value;
    } const cases[] = {{0, 0, true, 10}, {0.5, 0.5, true, 28}, {1, 1, true, 50}, {1.2, 0, false, 20},
                       {-0.5, 0, false, 15}, {0.25, 1, true, 35}};
    for (Case const& c : cases) {
        EXPECT_EQ(Feature8::bilinearSample(c.x, c.y, source, 2, 2, row, 0), c.inside) << c.x << "," << c.y;
        EXPECT_EQ(out.data()[1], c.value) << c.x << "," << c.y;
    }
}

// autoAlign against the truth, patch by patch: the model must map the
// centre of every patch of a 5 x 5 tiling of the neighbour, the corner
// patches included, to where that scene point lies in the frame being
// registered, within a pixel. A wrong scale or perspective term shows at the
// corners first, so the frames are large as well as small, and the motions
// whole-pixel, sub-pixel and turned both ways.
TEST(AlignByFeature, RegistersKnownMotionsAtEveryPatch)
{
    struct Size
    {
        int w, h;
    } const sizes[] = {{800, 600}, {1800, 1200}};
    const Motion motions[] = {{12, -7, 0}, {-9, 5, 0}, {3.4, -2.7, 0}, {0.5, 0.25, 0}, {0, 0, 0.3}, {2.5, -1.5, -0.3}};
    for (Size const& size : sizes) {
        const Scene scene(size.w, size.h);
        auto reference = aligntest::expose<unsigned char>(scene.render({}), size.w, size.h, 0, 1, 1);
        int k = 0;
        for (Motion const& m : motions) {
            auto frame = aligntest::expose<unsigned char>(scene.render(m), size.w, size.h, (k++ % 2) ? 2 : -2, 1, 2);
            std::vector<BaseData<unsigned char>*> frames{reference.get(), frame.get()};
            Feature8 aligner(frames, false);
            double matrix[9];
            ASSERT_TRUE(aligner.autoAlign(1, 0, matrix));
            const double a = m.degrees * M_PI / 180;
            const double cx = size.w / 2.0;
            const double cy = size.h / 2.0;
            std::string residuals;
            double worst = 0;
            for (int row = 0; row < 5; ++row)
                for (int col = 0; col < 5; ++col) {
                    const double x = (col + 0.5) * size.w / 5.0;
                    const double y = (row + 0.5) * size.h / 5.0;
                    const double ex = cx + std::cos(a) * (x - cx) - std::sin(a) * (y - cy) + m.dx;
                    const double ey = cy + std::sin(a) * (x - cx) + std::cos(a) * (y - cy) + m.dy;
                    const auto got = mapped(matrix, x, y);
                    const double residual = std::hypot(got.first - ex, got.second - ey);
                    worst = std::max(worst, residual);
                    residuals += std::to_string(residual).substr(0, 4) + (col == 4 ? "\n" : " ");
                }
            EXPECT_LE(worst, 1.0) << size.w << "x" << size.h << " motion " << m.dx << "," << m.dy << ","
                                  << m.degrees << ", residual per patch:\n"
                                  << residuals;
        }
    }
}

TEST(AlignByFeature, RunsTowardsTheMiddleFrame)
{
    const Scene scene(240, 180);
    const std::vector<double> still = scene.render({});
    auto f0 = aligntest::expose<unsigned short>(scene.render({2, 1, 0}), 240, 180, -2, 0, 1);
    auto f1 = aligntest::expose<unsigned short>(still, 240, 180, 0, 0, 2);
    auto f2 = aligntest::expose<unsigned short>(scene.render({-3, 2, 0}), 240, 180, 2, 0, 3);
    BaseData<unsigned short> middle;
    middle.copy(f1.get(), true);
    std::vector<BaseData<unsigned short>*> frames{f0.get(), f1.get(), f2.get()};
    RecordingEvent event;
    Feature16 aligner(frames, true);
    aligner.setEvent(&event);
    ASSERT_TRUE(aligner());
    EXPECT_EQ(event.values, (std::vector<int>{18, 36, 70, 85, 100}));
    // The reference is unchanged, the others are registered on it (one
    // pyramid level: the frames are at most 256 pixels wide).
    EXPECT_EQ(std::vector<unsigned short>(f1->data(), f1->data() + f1->size()),
              std::vector<unsigned short>(middle.data(), middle.data() + middle.size()));
    double const* m0 = aligner.views()[0].m_matrix;
    double const* m2 = aligner.views()[2].m_matrix;
    EXPECT_NEAR(mapped(m0, 120, 90).first, 122, 0.2);
    EXPECT_NEAR(mapped(m2, 120, 90).second, 92, 0.2);
    // Frame 2's content moved left and down: aligned, it has no source for
    // its first columns and last rows, which are black.
    EXPECT_EQ(f2->data()[90 * f2->stride() + 1 * 3], 0);
    EXPECT_EQ(f2->data()[179 * f2->stride() + 120 * 3], 0);
    EXPECT_NE(f2->data()[90 * f2->stride() + 120 * 3], 0);
    // The crop leaves out both frames' missing borders (frame 0 lacks its
    // last two columns and its last row).
    HDRRect<int> const& crop = aligner.cropRect();
    EXPECT_GE(crop.left, 3);
    EXPECT_LE(crop.right, 238);
    EXPECT_LE(crop.bottom, 178);
    EXPECT_GE(crop.width(), 230);
    EXPECT_GE(crop.height(), 170);

    // A stop during the estimation ends the run before any warp.
    RecordingEvent stopping;
    stopping.stopAt = 1;
    auto g0 = aligntest::expose<unsigned char>(still, 64, 48, 0, 0, 1);
    auto g1 = aligntest::expose<unsigned char>(still, 64, 48, 0, 0, 2);
    std::vector<BaseData<unsigned char>*> pair{g0.get(), g1.get()};
    Feature8 stopped(pair, false);
    stopped.setEvent(&stopping);
    EXPECT_FALSE(stopped());
    EXPECT_EQ(stopping.values.size(), 1u);
}

TEST(AlignByFeature, TwoFramesAndRepeatedPairs)
{
    const Scene scene(300, 200);
    auto f0 = aligntest::expose<unsigned char>(scene.render({}), 300, 200, 0, 1, 1);
    auto f1 = aligntest::expose<unsigned char>(scene.render({4, -3, 0}), 300, 200, 1, 1, 2);
    BaseData<unsigned char> first;
    first.copy(f0.get(), true);
    std::vector<BaseData<unsigned char>*> frames{f0.get(), f1.get()};
    double once[9];
    double twice[9];
    Feature8 aligner(frames, false);
    ASSERT_TRUE(aligner.autoAlign(1, 0, once));
    ASSERT_TRUE(aligner.autoAlign(1, 0, twice));
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(once[i], twice[i]);
    ASSERT_TRUE(aligner());
    EXPECT_EQ(std::vector<unsigned char>(f0->data(), f0->data() + f0->size()),
              std::vector<unsigned char>(first.data(), first.data() + first.size()));
    EXPECT_NEAR(mapped(aligner.views()[1].m_matrix, 150, 100).first, 154, 1.0);
}

// Overwrites a stretch of the stack below the caller with one value: a
// local that the next call reads before writing it sees that value.
__attribute__((noinline)) double fillStackWith(double value)
{
    volatile double junk[8192];
    for (int i = 0; i < 8192; ++i)
        junk[i] = value;
    return junk[0];
}

// Closes one level by point matches, not inlined into the test, so that its
// locals lie in the stretch that fillStackWith just wrote.
__attribute__((noinline)) std::vector<double> fitAfterStack(double fill, Feature8 const& aligner,
                                                            BaseData<unsigned char> const& neighbour,
                                                            BaseData<unsigned char> const& frame,
                                                            std::vector<Feature8::SAutoReg> const& points)
{
    fillStackWith(fill);
    std::vector<double> model(6, 0.0);
    aligner.fitToMatchedPoints(neighbour, frame, points.data(), model.data());
    return model;
}

TEST(AlignByFeature, PointMatchesDoNotDependOnLeftoverStack)
{
    // Each point's best whole-pixel offset lies before the unmoved one in
    // the search's row order for the first motion and after it for the
    // second; the fit must find the motion whatever the stack held before.
    const Scene scene(240, 180);
    auto neighbour = aligntest::expose<unsigned char>(scene.render({}), 240, 180, 0, 1, 1);
    for (Motion const& m : {Motion{-1.3, -0.8, 0}, Motion{1.2, 0.9, 0}}) {
        auto frame = aligntest::expose<unsigned char>(scene.render(m), 240, 180, 0, 1, 2);
        std::vector<BaseData<unsigned char>*> frames{neighbour.get(), frame.get()};
        Feature8 aligner(frames, false);
        std::vector<Feature8::SAutoReg> points(Feature8::PointCount);
        int strongestH = 0;
        int strongestV = 0;
        Feature8::findRegistrationPoints(*neighbour, points.data(), Feature8::GridSize, strongestH, strongestV);
        std::vector<std::vector<double>> models;
        for (double fill : {0.0, 1e300, -1.0, 5e4})
            models.push_back(fitAfterStack(fill, aligner, *neighbour, *frame, points));
        for (std::size_t k = 1; k < models.size(); ++k)
            EXPECT_EQ(models[k], models[0]) << m.dx << "," << m.dy << " fill " << k;
        EXPECT_NEAR(models[0][0], m.dx, 0.2);
        EXPECT_NEAR(models[0][1], m.dy, 0.2);
    }
}

TEST(AlignByFeature, CropRectanglesOfMappedOutlines)
{
    std::vector<std::unique_ptr<BaseData<unsigned char>>> owned;
    std::vector<BaseData<unsigned char>*> frames;
    for (int i = 0; i < 3; ++i) {
        owned.push_back(std::make_unique<BaseData<unsigned char>>());
        owned.back()->create(40, 30, 3, true);
        frames.push_back(owned.back().get());
    }
    auto shifted = [](double dx, double dy, double* m) {
        const double model[6] = {dx, dy, 0, 0, 0, 0};
        Feature8::modelToMatrix(model, 40, 30, m);
    };
    struct Case
    {
        double d0x, d0y, d2x, d2y;
        HDRRect<int> expected;
    } const cases[] = {
        {0, 0, 0, 0, {0, 0, 40, 30}},
        {3, 0, 0, 0, {0, 0, 37, 30}},   // frame 0's source lies 3 px right: its last 3 columns are missing
        {0, -2, -4, 0, {4, 2, 40, 30}},
        {0, 40, 0, 0, {0, 0, 40, 30}},  // an outline that misses every row leaves fewer than two rows
    };
    for (Case const& c : cases) {
        Feature8 aligner(frames, true);
        auto& views = const_cast<std::vector<AlignData<unsigned char>>&>(aligner.views());
        shifted(c.d0x, c.d0y, views[0].m_matrix);
        shifted(0, 0, views[1].m_matrix);
        shifted(c.d2x, c.d2y, views[2].m_matrix);
        HDRRect<int> rect{0, 0, 40, 30};
        aligner.getCropRect(1, rect);
        EXPECT_EQ(rect.left, c.expected.left) << c.d0x << "," << c.d0y << "," << c.d2x;
        EXPECT_EQ(rect.top, c.expected.top);
        EXPECT_EQ(rect.right, c.expected.right);
        EXPECT_EQ(rect.bottom, c.expected.bottom);
    }
    // A model that cannot be inverted raises the matrix's exception.
    Feature8 aligner(frames, true);
    auto& views = const_cast<std::vector<AlignData<unsigned char>>&>(aligner.views());
    std::fill(views[0].m_matrix, views[0].m_matrix + 9, 0.0);
    HDRRect<int> rect{0, 0, 40, 30};
    EXPECT_THROW(aligner.getCropRect(1, rect), CGenMatrix::SingularMatrix);
}

} // namespace
