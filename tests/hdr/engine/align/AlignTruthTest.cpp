// Both alignment methods against the truth rather than the images: the model
// each recovers between a generated scene and the same scene moved (a
// sub-pixel shift, a turn of up to 2 degrees, a 1 % change of scale, all
// three together) must put the centre of every patch of a 5 x 5 tiling, the
// corner patches included, where the motion really carried it. Comparing the warped images instead
// would add the half pixel of noise of any image registration of its own.
// ZANDREL_ALIGN_FULL_SIZE=1 adds 1800 x 1200 frames to the suite's 800 x 600.
#include "engine/align/AlignByEdge.h"
#include "engine/align/AlignByFeature.h"

#include "../AlignScene.h"

#include <QtGlobal>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace HDREngine;
using aligntest::Motion;
using aligntest::Scene;

// Where a recovered model puts the reference's point (x, y) in the moved frame.
using RecoveredMapping = std::function<void(double x, double y, double& u, double& v)>;

RecoveredMapping edgeModel(BaseData<unsigned char>& reference, BaseData<unsigned char>& frame)
{
    std::vector<BaseData<unsigned char>*> frames{&reference, &frame};
    AlignByEdge<unsigned char> aligner(frames, false);
    float dx = 0, dy = 0, angle = 0, scale = 1;
    EXPECT_TRUE(aligner.estimateOffset(AlignData<unsigned char>(frame), AlignData<unsigned char>(reference), dx, dy,
                                       angle, scale));
    const typename AlignByEdge<unsigned char>::affine_transform t{scale, angle, dx, dy};
    const int w = reference.width();
    const int h = reference.height();
    return [t, w, h](double x, double y, double& u, double& v) {
        // The warp fills pixel (x, y) of the reference's grid from here.
        float column = 0, row = 0;
        AlignByEdge<unsigned char>::sourceOf(t, w, h, int(x), int(y), column, row);
        u = column + (x - std::floor(x));
        v = row + (y - std::floor(y));
    };
}

RecoveredMapping featureModel(BaseData<unsigned char>& reference, BaseData<unsigned char>& frame)
{
    std::vector<BaseData<unsigned char>*> frames{&reference, &frame};
    AlignByFeature<unsigned char> aligner(frames, false);
    std::vector<double> matrix(9, 0.0);
    EXPECT_TRUE(aligner.autoAlign(1, 0, matrix.data()));
    return [matrix](double x, double y, double& u, double& v) {
        AlignByFeature<unsigned char>::mapPoint(matrix.data(), x, y, u, v);
    };
}

// The largest distance, over the patch centres, between where the model and
// where the motion put them; the distances row by row in `table`.
double worstPatch(RecoveredMapping const& model, Motion const& m, int w, int h, std::string& table)
{
    double worst = 0;
    for (int row = 0; row < 5; ++row)
        for (int col = 0; col < 5; ++col) {
            const double x = std::floor((col + 0.5) * w / 5.0);
            const double y = std::floor((row + 0.5) * h / 5.0);
            double eu, ev, u, v;
            aligntest::movedPoint(m, w, h, x, y, eu, ev);
            model(x, y, u, v);
            const double residual = std::hypot(u - eu, v - ev);
            worst = std::max(worst, residual);
            table += std::to_string(residual).substr(0, 4) + (col == 4 ? "\n" : " ");
        }
    return worst;
}

} // namespace

// The goal is 1 px at every patch; the bounds are what each method reaches
// on 800 x 600 frames, with a little room, and grow with the frame for
// larger ones (a turn or scale that is a little off moves the corners
// farther). Both models have a scale term: before it, a frame 1 % larger was
// taken as a shift and turn by edges (4.6 px off at the corner patches) and
// by features as a shift and two perspective terms (9 px). Reached at
// 800 x 600 / 1800 x 1200: edges within 0.21 / 0.49 px, features within
// 0.11 / 0.10 px. A still bracket is not moved by edges at all (its turn,
// scale and shift stay exactly 0, 1 and 0, so its frames are not resampled);
// features put it within 0.1 px, as the exposures' noise leads them.
TEST(AlignTruth, EveryPatchLandsWhereTheMotionCarriedIt)
{
    struct Case
    {
        const char* name;
        Motion motion;
        double edgeBound;     // px at the worst patch of 800 x 600
        double featureBound;
    };
    const Case cases[] = {
        {"still", {0, 0, 0, 1}, 0.0, 0.15},
        {"sub-pixel shift", {3.4, -2.7, 0, 1}, 0.25, 0.15},
        {"half-pixel shift", {0.5, 0.25, 0, 1}, 0.25, 0.15},
        {"turn of 1 degree", {0, 0, 1, 1}, 0.25, 0.15},
        {"turn of 2 degrees", {0, 0, 2, 1}, 0.25, 0.15},
        {"turn of -2 degrees and a shift", {1.5, -1, -2, 1}, 0.25, 0.15},
        {"1 % larger", {0, 0, 0, 1.01}, 0.25, 0.15},
        {"1 % smaller and a shift", {2.3, 1.6, 0, 0.99}, 0.25, 0.15},
        {"1 % larger, turned 1.5 degrees and shifted", {-1.2, 2.8, 1.5, 1.01}, 0.25, 0.15},
    };
    std::vector<std::pair<int, int>> sizes{{800, 600}};
    if (qEnvironmentVariableIsSet("ZANDREL_ALIGN_FULL_SIZE"))
        sizes.push_back({1800, 1200});
    for (auto const& size : sizes) {
        const int w = size.first;
        const int h = size.second;
        const Scene scene(w, h);
        auto reference = aligntest::expose<unsigned char>(scene.render({}), w, h, 0, 1, 1);
        int k = 0;
        for (Case const& c : cases) {
            auto frame = aligntest::expose<unsigned char>(scene.render(c.motion), w, h, (k++ % 2) ? 2 : -2, 1, 2);
            const struct
            {
                const char* method;
                RecoveredMapping model;
                double bound;
            } methods[] = {{"edges", edgeModel(*reference, *frame), c.edgeBound},
                           {"features", featureModel(*reference, *frame), c.featureBound}};
            for (auto const& method : methods) {
                std::string table;
                const double worst = worstPatch(method.model, c.motion, w, h, table);
                std::printf("%dx%d %s, %s: worst patch %.2f px\n", w, h, c.name, method.method, worst);
                EXPECT_LE(worst, method.bound * w / 800) << w << "x" << h << " " << c.name << " by " << method.method
                                               << ", distance per patch:\n"
                                               << table;
            }
        }
    }
}
