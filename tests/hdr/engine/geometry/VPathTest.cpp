// Vector paths: flattening within the flatness, arcs as curves, recording
// and the crop's turned bounding box.
#include "engine/geometry/CMatrix.h"
#include "engine/transform/CropCommand.h"
#include "engine/geometry/VPath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace HDREngine;

namespace {

class VPathRecorder : public VPathReceiver
{
public:
    bool LineTo(VPoint const& p, double const (*)[3]) override
    {
        points.push_back(p);
        m_current = p;
        return true;
    }
    std::vector<VPoint> points;
};

VPoint vpathCubicAt(VPoint const* p, double t)
{
    const double u = 1 - t;
    return {u * u * u * p[0].x + 3 * u * u * t * p[1].x + 3 * u * t * t * p[2].x + t * t * t * p[3].x,
            u * u * u * p[0].y + 3 * u * u * t * p[1].y + 3 * u * t * t * p[2].y + t * t * t * p[3].y};
}

double vpathDistanceToPolyline(VPoint const& q, std::vector<VPoint> const& line)
{
    double best = 1e300;
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        const double dx = line[i + 1].x - line[i].x;
        const double dy = line[i + 1].y - line[i].y;
        const double len2 = dx * dx + dy * dy;
        double t = len2 > 0 ? ((q.x - line[i].x) * dx + (q.y - line[i].y) * dy) / len2 : 0;
        t = std::clamp(t, 0.0, 1.0);
        const double ex = line[i].x + t * dx - q.x;
        const double ey = line[i].y + t * dy - q.y;
        best = std::min(best, std::sqrt(ex * ex + ey * ey));
    }
    return best;
}

} // namespace

TEST(VPath, StraightCubicsAreOneSegmentAndClosedCurvesAreJudgedFromTheirPoint)
{
    VPathRecorder straight;
    straight.MoveTo({0, 0}, nullptr);
    ASSERT_TRUE(straight.CubicCurveTo({3, 3}, {6, 6}, {10, 10}, nullptr));
    ASSERT_EQ(straight.points.size(), 1u);
    EXPECT_EQ(straight.points[0].x, 10);

    const VPoint near[4] = {{5, 5}, {5.1, 5.1}, {4.9, 5}, {5, 5}};
    EXPECT_TRUE(QuadrilateralIsFlat(near, 0.05));
    const VPoint loop[4] = {{5, 5}, {9, 5}, {9, 9}, {5, 5}};
    EXPECT_FALSE(QuadrilateralIsFlat(loop, 0.05));
    const VPoint bend[3] = {{0, 0}, {5, 0.2}, {10, 0}};
    EXPECT_TRUE(TriangleIsFlat(bend, 0.05));
    const double stretch[3][3] = {{1, 0, 0}, {0, 10, 0}, {0, 0, 1}};
    EXPECT_FALSE(TriangleIsFlat(bend, stretch, 0.05));
}

TEST(VPath, FlattenedCurvesStayWithinTheFlatnessOfTheTrueCurve)
{
    const VPoint curves[][4] = {{{0, 0}, {30, 80}, {90, -40}, {120, 30}}, {{0, 0}, {200, 0}, {-100, 50}, {100, 50}}};
    for (auto const& curve : curves) {
        VPathRecorder flat;
        flat.MoveTo(curve[0], nullptr);
        ASSERT_TRUE(flat.CubicCurveTo(curve[1], curve[2], curve[3], nullptr));
        std::vector<VPoint> line{curve[0]};
        line.insert(line.end(), flat.points.begin(), flat.points.end());
        EXPECT_GT(line.size(), 8u);
        EXPECT_LE(line.size(), 1025u);
        for (int i = 0; i <= 2000; ++i)
            ASSERT_LE(vpathDistanceToPolyline(vpathCubicAt(curve, i / 2000.0), line), std::sqrt(0.05) + 1e-9) << i;
    }
    VPathRecorder quad;
    quad.MoveTo({0, 0}, nullptr);
    ASSERT_TRUE(quad.QuadraticCurveTo({50, 100}, {100, 0}, nullptr));
    std::vector<VPoint> line{{0, 0}};
    line.insert(line.end(), quad.points.begin(), quad.points.end());
    for (int i = 0; i <= 1000; ++i) {
        const double t = i / 1000.0;
        const VPoint q{2 * (1 - t) * t * 50 + t * t * 100, 2 * (1 - t) * t * 100};
        ASSERT_LE(vpathDistanceToPolyline(q, line), std::sqrt(0.05) + 1e-9) << i;
    }
}

TEST(VPath, ArcsBecomeCurvesOnTheirEllipse)
{
    double arc[3][3];
    MatrixIdentity(arc);
    VPoint points[16];
    EXPECT_EQ(CubicBezierFromArc(points, 0, 2 * 3.14159265358979323846, arc), 4);
    EXPECT_EQ(CubicBezierFromArc(points, 0, 0, arc), 0);
    // Segment ends lie on the unit circle, a quarter turn apart.
    for (int s = 0; s < 4; ++s) {
        EXPECT_NEAR(std::hypot(points[s * 4].x, points[s * 4].y), 1, 1e-12);
        const double turn = std::atan2(points[s * 4 + 3].y, points[s * 4 + 3].x) -
                            std::atan2(points[s * 4].y, points[s * 4].x);
        EXPECT_NEAR(std::fmod(turn + 4 * 3.14159265358979323846, 2 * 3.14159265358979323846),
                    3.14159265358979323846 / 2, 1e-9);
    }
    EXPECT_NEAR(points[0].x, 1, 1e-12);
    EXPECT_NEAR(points[15].x, 1, 1e-12);

    // Radii too small for the chord: a half circle of radius 5 through both.
    VPathRecorder half;
    half.MoveTo({0, 0}, nullptr);
    ASSERT_TRUE(half.ArcTo({1, 1}, 0, 0, 1, {10, 0}, nullptr));
    ASSERT_GT(half.points.size(), 4u);
    double deepest = 0;
    for (VPoint const& p : half.points) {
        EXPECT_NEAR(std::hypot(p.x - 5, p.y), 5, 0.25);
        deepest = std::max(deepest, std::fabs(p.y));
    }
    EXPECT_NEAR(deepest, 5, 0.25);
    EXPECT_NEAR(half.points.back().x, 10, 1e-9);
    EXPECT_NEAR(half.currentPoint().x, 10, 1e-9);

    for (VPoint radii : {VPoint{0, 4}, VPoint{3, 3}}) {
        VPathRecorder line;
        line.MoveTo({2, 2}, nullptr);
        const VPoint end = radii.x == 0 ? VPoint{7, 9} : VPoint{2, 2};
        ASSERT_TRUE(line.ArcTo(radii, 0, 0, 1, end, nullptr));
        ASSERT_EQ(line.points.size(), 1u);
        EXPECT_EQ(line.points[0].x, end.x);
    }
}

TEST(VPath, RecordingKeepsContoursEdgesAndUntransformedPoints)
{
    SJPATH path;
    path.BeginPath();
    EXPECT_FALSE(path.ClosePath(nullptr));
    path.MoveTo({0, 0}, nullptr);
    path.MoveTo({1, 1}, nullptr);
    EXPECT_EQ(path.contourCount(), 1);
    const double shift[3][3] = {{1, 0, 100}, {0, 1, 100}, {0, 0, 1}};
    path.LineTo({5, 1}, shift);
    path.CubicCurveTo({6, 2}, {6, 4}, {5, 5}, nullptr);
    path.ArcTo({2, 2}, 30, 1, 0, {1, 5}, nullptr);
    path.LineTo({1, 1}, nullptr);
    path.ClosePath(nullptr);
    SJCONTOUR const* contour = path.firstContour();
    ASSERT_NE(contour, nullptr);
    EXPECT_EQ(contour->edgeCount, 4);  // back at the start: no closing edge
    EXPECT_EQ(contour->closed, 1);
    EXPECT_EQ(contour->firstEdge->end.x, 5);  // the matrix is not applied
    EXPECT_EQ(contour->firstEdge->next->kind, keEdgeCubic);
    EXPECT_EQ(contour->firstEdge->next->next->largeArc, 1);
    path.MoveTo({9, 9}, nullptr);
    path.LineTo({9, 12}, nullptr);
    path.ClosePath(nullptr);
    EXPECT_EQ(path.contourCount(), 2);
    EXPECT_EQ(path.lastContour()->edgeCount, 2);
    EXPECT_EQ(path.lastContour()->id, 1);
    EXPECT_FALSE(path.AddEdge(nullptr));
    EXPECT_FALSE(path.AddContour(nullptr));
}

TEST(VPath, ContourBoxesMeasureCurvesAndTurnedFrames)
{
    SJCONTOUR* contour = ContourCreate(0);
    ContourAddEdge(contour, EdgeCreateLine({0, 0}, {10, 0}));
    ContourAddEdge(contour, EdgeCreateQuadraticCurve({10, 0}, {5, 20}, {0, 0}));
    HDRRect<double> box{0, 0, 0, 0};
    ASSERT_TRUE(CropGeometry::ContourGetBBox(contour, box, nullptr, 0.05));
    EXPECT_NEAR(box.bottom, 10, 0.25);  // the curve's apex, not its control point
    EXPECT_EQ(box.right, 10);
    const double squash[3][3] = {{1, 0, 0}, {0, 0.5, 3}, {0, 0, 1}};
    EXPECT_TRUE(CropGeometry::ContourTransform(contour, squash));
    EXPECT_EQ(contour->firstEdge->next->control1.y, 13);
    const double projective[3][3] = {{1, 0, 0}, {0, 1, 0}, {0.1, 0, 1}};
    EXPECT_FALSE(CropGeometry::ContourTransform(contour, projective));
    EXPECT_EQ(contour->firstEdge->next->control1.y, 13);
    ContourDestroy(contour);
    SJCONTOUR* empty = ContourCreate(1);
    EXPECT_FALSE(CropGeometry::ContourGetBBox(empty, box, nullptr, 0.05));
    ContourDestroy(empty);

    const HDRRect<int> upright = CropGeometry::getRotateBoundingBox({10.5, 20, 30.5, 30}, 0);
    EXPECT_EQ(upright.left, 10);
    EXPECT_EQ(upright.top, 20);
    EXPECT_EQ(upright.right, 31);
    EXPECT_EQ(upright.bottom, 30);
    const HDRRect<int> quarter = CropGeometry::getRotateBoundingBox({0, 0, 40, 20}, 3.14159265358979323846 / 2);
    EXPECT_EQ(quarter.left, 10);
    EXPECT_EQ(quarter.top, -10);
    EXPECT_EQ(quarter.right, 30);
    EXPECT_EQ(quarter.bottom, 30);
}
