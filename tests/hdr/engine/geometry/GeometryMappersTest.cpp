// Matrix helpers and coordinate mappers: the figures the deformation builds
// on, checked exactly.
#include "engine/geometry/CCoordinator.h"
#include "engine/geometry/CMatrix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using namespace HDREngine;

namespace {

std::vector<HDRPoint<int>> mapperRow(CCoordinator& mapper, int y, int x0, int count)
{
    std::vector<HDRPoint<int>> points(std::size_t(count), HDRPoint<int>{-1, -1});
    mapper.GetCoordinates(points.data(), y, x0, count);
    return points;
}

std::vector<int> thinifyTable(int width, double strength, double position)
{
    CCoordinatorThinify mapper(strength, position);
    mapper.Realize(width, 3);
    std::vector<int> xs;
    for (HDRPoint<int> const& p : mapperRow(mapper, 1, 0, width))
        xs.push_back(p.x);
    return xs;
}

} // namespace

TEST(GeometryMatrix, RandomInversesMultiplyToIdentityAndProductsMayOverwriteAFactor)
{
    std::mt19937 gen(11);
    std::uniform_real_distribution<double> value(-3, 3);
    for (int round = 0; round < 200; ++round) {
        double m[3][3];
        for (auto& row : m)
            for (double& v : row)
                v = value(gen);
        double inverse[3][3];
        ASSERT_TRUE(MatrixGetInverse(m, inverse));
        double product[3][3];
        MatrixMultiply(product, inverse, m);
        EXPECT_TRUE(MatrixIsEqual(product, kmIdentity)) << round;

        double separate[3][3];
        MatrixMultiply(separate, m, inverse);
        double inPlace[3][3];
        MatrixCopy(inPlace, m);
        MatrixMultiply(inPlace, inPlace, inverse);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_EQ(inPlace[i][j], separate[i][j]);
    }
}

TEST(GeometryMatrix, SingularMatricesFailAndNullStandsForIdentity)
{
    const double singular[3][3] = {{1, 2, 3}, {2, 4, 6}, {0, 1, 1}};
    double out[3][3] = {{7, 7, 7}, {7, 7, 7}, {7, 7, 7}};
    EXPECT_FALSE(MatrixGetInverse(singular, out));
    for (auto& row : out)
        for (double v : row)
            EXPECT_EQ(v, 7);
    EXPECT_TRUE(MatrixGetInverse(nullptr, out));
    EXPECT_TRUE(MatrixIsEqual(out, nullptr));

    const double a[3][3] = {{2, 0, 1}, {0, 3, 0}, {0, 0, 1}};
    MatrixMultiply(out, nullptr, a);
    EXPECT_TRUE(MatrixIsEqual(out, a));
    MatrixMultiply(out, a, nullptr);
    EXPECT_TRUE(MatrixIsEqual(out, a));
    MatrixMultiply(out, nullptr, nullptr);
    EXPECT_TRUE(MatrixIsEqual(out, kmIdentity));

    double adjoint[3][3];
    MatrixGetAdjoint(adjoint, a);
    EXPECT_EQ(adjoint[0][0], 3);  // rows 1, 2 and columns 1, 2: 3·1 − 0·0
    EXPECT_EQ(adjoint[0][2], 0);
    EXPECT_EQ(adjoint[2][2], 6);
    double transposed[3][3];
    MatrixGetTranspose(transposed, a);
    EXPECT_EQ(transposed[2][0], 1);
    EXPECT_EQ(transposed[0][2], 0);
}

TEST(GeometryMappers, IdentityAndAffineRowsAreExactAndEmptyRectanglesAskNothing)
{
    CCoordinatorMatrix identity;
    identity.Realize(40, 30);
    EXPECT_EQ(identity.GetWidth(), 40);
    EXPECT_EQ(identity.GetHeight(), 30);
    const auto row = mapperRow(identity, 7, 3, 5);
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(row[std::size_t(k)].x, (3 + k) * 256);
        EXPECT_EQ(row[std::size_t(k)].y, 7 * 256);
    }

    // Half a pixel right and a quarter down, rounded half away from zero.
    const double shift[3][3] = {{1, 0, -0.5}, {0, 1, 0.25}, {0, 0, 1}};
    CCoordinatorMatrix affine(shift);
    const auto shifted = mapperRow(affine, 0, 0, 3);
    EXPECT_EQ(shifted[0].x, -128);
    EXPECT_EQ(shifted[2].x, 2 * 256 - 128);
    EXPECT_EQ(shifted[1].y, 64);

    std::vector<HDRPoint<int>> points(4, HDRPoint<int>{-9, -9});
    HDRRect<int> box{1, 2, 3, 4};
    affine.GetCoordinates(points.data(), HDRRect<int>{5, 0, 5, 3}, &box);
    EXPECT_EQ(points[0].x, -9);
    EXPECT_EQ(box.left, 1);
    EXPECT_EQ(box.bottom, 4);

    affine.GetCoordinates(points.data(), HDRRect<int>{0, 0, 2, 2}, &box);
    EXPECT_EQ(box.left, -128);
    EXPECT_EQ(box.right, 256 - 128 + 1);
    EXPECT_EQ(box.top, 64);
    EXPECT_EQ(box.bottom, 256 + 64 + 1);
}

TEST(GeometryMappers, TurnBlocksEqualTheirRowsForm)
{
    // A turn's tile positions are found two rows at a time; they must be the
    // row form's, chain for chain, for any angle, canvas and block (odd
    // heights leave a last row alone; blocks reach outside the canvas).
    std::mt19937 gen(100);
    std::uniform_real_distribution<double> angle(-180.0, 180.0);
    std::uniform_int_distribution<int> side(1, 700);
    std::uniform_int_distribution<int> place(-80, 760);
    std::uniform_int_distribution<int> extent(1, 40);
    for (int trial = 0; trial < 300; ++trial) {
        const double degrees = trial < 4 ? trial * 90.0 : angle(gen);
        CCoordinatorRotate turn(degrees);
        turn.Realize(side(gen), side(gen));
        const int left = place(gen), top = place(gen);
        const HDRRect<int> block{left, top, left + extent(gen), top + extent(gen)};
        const std::size_t w = std::size_t(block.width());
        std::vector<HDRPoint<int>> points(w * std::size_t(block.height()), HDRPoint<int>{-1, -1});
        HDRRect<int> box{0, 0, 0, 0};
        turn.GetCoordinates(points.data(), block, &box);
        HDRRect<int> corners{points[0].x, points[0].y, points[0].x + 1, points[0].y + 1};
        for (int y = block.top; y < block.bottom; ++y) {
            const auto row = mapperRow(turn, y, block.left, block.width());
            for (std::size_t k = 0; k < w; ++k) {
                HDRPoint<int> const& p = points[std::size_t(y - block.top) * w + k];
                ASSERT_EQ(p.x, row[k].x) << degrees << " row " << y << " column " << k;
                ASSERT_EQ(p.y, row[k].y) << degrees << " row " << y << " column " << k;
                corners.left = std::min(corners.left, p.x);
                corners.top = std::min(corners.top, p.y);
                corners.right = std::max(corners.right, p.x + 1);
                corners.bottom = std::max(corners.bottom, p.y + 1);
            }
        }
        // An affine map's extremes are at the block's corners.
        EXPECT_EQ(box.left, corners.left);
        EXPECT_EQ(box.top, corners.top);
        EXPECT_EQ(box.right, corners.right);
        EXPECT_EQ(box.bottom, corners.bottom);
    }
}

TEST(GeometryMappers, RotationSizesCornersAndResultRectangle)
{
    CCoordinatorRotate none(0);
    none.Realize(37, 21);
    EXPECT_EQ(none.GetWidth(), 37);
    EXPECT_EQ(none.GetHeight(), 21);
    const auto row = mapperRow(none, 20, 0, 37);
    for (int k = 0; k < 37; ++k)
        EXPECT_EQ(row[std::size_t(k)].x, k * 256);

    CCoordinatorRotate quarter(90);
    quarter.Realize(100, 50);
    EXPECT_EQ(quarter.GetWidth(), 50);
    EXPECT_EQ(quarter.GetHeight(), 100);

    CCoordinatorRotate ten(10);
    ten.Realize(100, 50);
    ASSERT_EQ(ten.GetWidth(), 108);
    ASSERT_EQ(ten.GetHeight(), 67);
    // The pixel-centre corners land at (8.589, 0), (107, 17.336), (98.411, 66)
    // and (0, 48.664): the inverse takes those back to the source corners.
    struct Corner
    {
        double dx, dy, sx, sy;
    } const corners[] = {{8.589, 0, 0, 0}, {107, 17.336, 99, 0}, {98.411, 66, 99, 49}, {0, 48.664, 0, 49}};
    double const (*m)[3] = ten.matrix();
    for (Corner const& c : corners) {
        EXPECT_NEAR(m[0][0] * c.dx + m[0][1] * c.dy + m[0][2], c.sx, 2e-3);
        EXPECT_NEAR(m[1][0] * c.dx + m[1][1] * c.dy + m[1][2], c.sy, 2e-3);
    }
    HDRRect<int> result{0, 0, 0, 0};
    ten.GetResultRect({0, 0, 100, 50}, result);
    EXPECT_EQ(result.left, -4);
    EXPECT_EQ(result.top, -8);
    EXPECT_EQ(result.right, 104);
    EXPECT_EQ(result.bottom, 59);
}

TEST(GeometryMappers, OnePixelSidesAtQuarterTurnsKeepScaleOneAndSingularMatricesRealizeNothing)
{
    for (double angle : {90.0, 180.0, 270.0, -90.0}) {
        CCoordinatorRotate thin(angle);
        thin.Realize(1, 9);
        const bool across = std::fmod(std::fabs(angle), 180.0) == 90.0;
        EXPECT_EQ(thin.GetWidth(), across ? 9 : 1) << angle;
        EXPECT_EQ(thin.GetHeight(), across ? 1 : 9) << angle;
        double const (*m)[3] = thin.matrix();
        for (auto const* rowp = m; rowp != m + 3; ++rowp)
            for (int j = 0; j < 3; ++j)
                EXPECT_TRUE(std::isfinite(rowp[0][j])) << angle;
        // Every destination pixel maps onto the source column 0.
        const auto row = mapperRow(thin, 0, 0, thin.GetWidth());
        for (HDRPoint<int> const& p : row) {
            EXPECT_EQ(p.x, 0) << angle;
            EXPECT_GE(p.y, 0);
            EXPECT_LE(p.y, 8 * 256);
        }
    }
    const double flat[3][3] = {{1, 0, 0}, {0, 0, 0}, {0, 0, 1}};
    CCoordinatorMatrix singular(flat);
    singular.Realize(20, 20);
    EXPECT_EQ(singular.GetWidth(), 0);
    EXPECT_EQ(singular.GetHeight(), 0);
}

TEST(GeometryMappers, PerimeterBoxCoversTheBorderPoints)
{
    std::vector<HDRPoint<int>> points = {{5, 5}, {9, 1}, {3, 7}, {2, 8}, {4, 4}, {6, 2}};
    HDRRect<int> box{0, 0, 0, 0};
    GetPerimeterBBox(box, points.data(), 3, 2);
    EXPECT_EQ(box.left, 2);
    EXPECT_EQ(box.top, 1);
    EXPECT_EQ(box.right, 10);
    EXPECT_EQ(box.bottom, 9);
}

TEST(GeometryMappers, ThinifyTablesOfTheCurve)
{
    EXPECT_EQ(thinifyTable(11, 0.1, 50), (std::vector<int>{0, 231, 487, 749, 1014, 1280, 1546, 1811, 2073, 2329, 2560}));
    EXPECT_EQ(thinifyTable(11, 0.5, 30), (std::vector<int>{0, 191, 477, 805, 1122, 1400, 1641, 1863, 2083, 2313, 2560}));
    const std::vector<int> edge = thinifyTable(100, 0.3, 100);
    EXPECT_EQ(edge[97], 24812);
    EXPECT_EQ(edge.front(), 0);
    EXPECT_EQ(edge.back(), 99 * 256);

    std::vector<int> identity;
    for (int i = 0; i < 40; ++i)
        identity.push_back(i * 256);
    EXPECT_EQ(thinifyTable(40, 0.0, 50), identity);
    EXPECT_EQ(thinifyTable(40, 5e-7, 50), identity);
    EXPECT_EQ(thinifyTable(40, 0.4, 0), identity);
    EXPECT_EQ(thinifyTable(40, 0.4, -20), identity);
    EXPECT_EQ(thinifyTable(40, 0.4, 180), thinifyTable(40, 0.4, 100));
    // One column cannot move: no table, the pixel maps to itself.
    EXPECT_EQ(thinifyTable(1, 0.4, 50), std::vector<int>{0});
}

TEST(GeometryMappers, ThinifyTablesAreRebuiltPerRealize)
{
    CCoordinatorThinify mapper(0.3, 40);
    mapper.Realize(11, 2);
    mapper.Realize(57, 2);
    std::vector<int> again;
    for (HDRPoint<int> const& p : mapperRow(mapper, 0, 0, 57))
        again.push_back(p.x);
    EXPECT_EQ(again, thinifyTable(57, 0.3, 40));
    mapper.Realize(11, 2);
    std::vector<int> back;
    for (HDRPoint<int> const& p : mapperRow(mapper, 0, 0, 11))
        back.push_back(p.x);
    EXPECT_EQ(back, thinifyTable(11, 0.3, 40));
}
