// The alignment command (methods, crops, thread counts) and a seeded random
// check of both crop searches: the rectangle found is covered by every frame.
#include "engine/align/AlignCommand.h"
#include "engine/align/AlignThreads.h"

#include "../AlignScene.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace {

using namespace HDREngine;
using aligntest::Motion;
using aligntest::Scene;

struct Frames
{
    std::vector<std::unique_ptr<BaseData<unsigned char>>> owned;
    std::vector<BaseData<unsigned char>*> list() const
    {
        std::vector<BaseData<unsigned char>*> l;
        for (auto const& f : owned)
            l.push_back(f.get());
        return l;
    }
};

Frames bracket(Scene const& scene)
{
    Frames f;
    const Motion motions[3] = {{4, -3, 0}, {}, {-2.5, 2, 0.5}};
    for (int i = 0; i < 3; ++i)
        f.owned.push_back(
            aligntest::expose<unsigned char>(scene.render(motions[i]), scene.width(), scene.height(), 2.0 * (i - 1), 1, unsigned(i)));
    return f;
}

std::vector<unsigned char> bytes(BaseData<unsigned char> const& f)
{
    return std::vector<unsigned char>(f.data(), f.data() + f.size());
}

TEST(AlignCommand, ResultsDoNotDependOnTheThreadCount)
{
    const Scene scene(240, 180);
    for (int method : {0, 1}) {
        std::vector<std::vector<unsigned char>> results[2];
        HDRRect<int> crops[2];
        int run = 0;
        for (int threads : {1, 4}) {
            AlignThreads::setCount(threads);
            Frames frames = bracket(scene);
            AlignCommand<unsigned char> command;
            for (auto* f : frames.list())
                command.addHandlerData(f);
            command.setMethod(method);
            command.setAutoCrop(true);
            ASSERT_TRUE(command.doImpl());
            for (auto const& f : frames.owned)
                results[run].push_back(bytes(*f));
            crops[run++] = command.cropRect();
        }
        AlignThreads::setCount(0);
        EXPECT_EQ(results[0], results[1]) << method;
        EXPECT_EQ(crops[0].left, crops[1].left);
        EXPECT_EQ(crops[0].right, crops[1].right);
        EXPECT_EQ(crops[0].top, crops[1].top);
        EXPECT_EQ(crops[0].bottom, crops[1].bottom);
    }
}

TEST(AlignCommand, CropsIntoManagedBlocksAndRefusesUnknownMethods)
{
    const Scene scene(200, 150);
    Frames frames = bracket(scene);
    AlignCommand<unsigned char> command;
    for (auto* f : frames.list())
        command.addHandlerData(f);
    command.setMethod(0);
    command.setAutoCrop(true);
    ASSERT_TRUE(command.doImpl());
    HDRRect<int> const crop = command.cropRect();
    ASSERT_FALSE(crop.isEmpty());
    EXPECT_LT(crop.width(), 200);

    EXPECT_EQ(command.cropImages(nullptr), frames.list());
    AlignAllocManager<unsigned char> manager;
    const std::vector<BaseData<unsigned char>*> blocks = command.cropImages(&manager);
    ASSERT_EQ(blocks.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(blocks[i]->width(), crop.width());
        EXPECT_EQ(blocks[i]->height(), crop.height());
        EXPECT_FALSE(blocks[i]->ownsData());
        BaseData<unsigned char> const& frame = *frames.owned[i];
        for (int y = 0; y < crop.height(); y += 7)
            for (int x = 0; x < crop.width() * 3; x += 5)
                ASSERT_EQ(blocks[i]->data()[y * blocks[i]->stride() + x],
                          frame.data()[(y + crop.top) * frame.stride() + crop.left * 3 + x]);
    }
    manager.releaseBuffers();

    AlignCommand<unsigned char> unknown;
    for (auto* f : frames.list())
        unknown.addHandlerData(f);
    unknown.setMethod(2);
    EXPECT_FALSE(unknown.doImpl());
}

// Random motions (shifts, turns, changes of scale) of two to four frames: every pixel of the rectangle found
// has a source in every frame (by edges up to the last row and column, which
// the search may leave one pixel short; by features up to the rounding of
// the outlines).
TEST(AlignCommand, RandomCropRectanglesAreCoveredByEveryFrame)
{
    std::mt19937 gen(17);
    std::uniform_real_distribution<double> shift(-15, 15);
    std::uniform_real_distribution<double> turn(-3, 3);
    std::uniform_real_distribution<double> growth(-0.03, 0.03);
    std::uniform_int_distribution<int> count(2, 4);
    const int w = 120;
    const int h = 90;
    using Edge = AlignByEdge<unsigned char>;
    using Feature = AlignByFeature<unsigned char>;
    std::vector<std::unique_ptr<BaseData<unsigned char>>> owned;
    std::vector<BaseData<unsigned char>*> frames;
    for (int i = 0; i < 4; ++i) {
        owned.push_back(std::make_unique<BaseData<unsigned char>>());
        owned.back()->create(w, h, 3, true);
        frames.push_back(owned.back().get());
    }
    for (int round = 0; round < 40; ++round) {
        const int n = count(gen);
        std::vector<Edge::affine_transform> transforms{{1, 0, 0, 0}};
        std::vector<std::array<double, 6>> models;
        for (int i = 1; i < n; ++i) {
            transforms.push_back({float(1 + growth(gen)), float(turn(gen)), float(shift(gen)), float(shift(gen))});
            models.push_back({shift(gen), shift(gen), turn(gen) * M_PI / 180, 0, 0, growth(gen)});
        }
        Edge edge(std::vector<BaseData<unsigned char>*>(), true);
        HDRRect<int> rect{};
        ASSERT_TRUE(edge.getAutoCropRect(rect, n, w, h, transforms.data()));
        ASSERT_FALSE(rect.isEmpty()) << round;
        for (int y = rect.top; y < rect.bottom - 1; ++y)
            for (int x = rect.left; x < rect.right - 1; ++x)
                for (int i = 1; i < n; ++i) {
                    float c, r;
                    ASSERT_TRUE(Edge::sourceOf(transforms[std::size_t(i)], w, h, x, y, c, r))
                        << "round " << round << " frame " << i << " at " << x << "," << y;
                }

        Feature feature(std::vector<BaseData<unsigned char>*>(frames.begin(), frames.begin() + n), true);
        auto& views = const_cast<std::vector<AlignData<unsigned char>>&>(feature.views());
        const double identity[6] = {0, 0, 0, 0, 0, 0};
        Feature::modelToMatrix(identity, w, h, views[0].m_matrix);
        for (int i = 1; i < n; ++i)
            Feature::modelToMatrix(models[std::size_t(i - 1)].data(), w, h, views[std::size_t(i)].m_matrix);
        HDRRect<int> crop{0, 0, w, h};
        feature.getCropRect(0, crop);
        ASSERT_FALSE(crop.isEmpty()) << round;
        for (int y = crop.top; y <= crop.bottom; ++y)
            for (int x = crop.left; x <= crop.right; ++x)
                for (int i = 1; i < n; ++i) {
                    double u, v;
                    Feature::mapPoint(views[std::size_t(i)].m_matrix, x, y, u, v);
                    ASSERT_TRUE(u > -1 && u < w + 1 && v > -1 && v < h + 1)
                        << "round " << round << " frame " << i << " at " << x << "," << y;
                }
    }
}

} // namespace
