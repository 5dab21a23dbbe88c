// The dense matrix: arithmetic and its refusals, inversion, transposition,
// decompositions checked by reconstruction on random matrices, and the
// refusal of non-finite input.
#include "engine/align/CGenMatrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace {

using HDREngine::CGenMatrix;

CGenMatrix make(int rows, int columns, std::initializer_list<double> values)
{
    CGenMatrix m(rows, columns);
    int i = 0;
    for (double v : values)
        m(i++) = v;
    return m;
}

CGenMatrix random(int rows, int columns, std::mt19937& gen)
{
    std::uniform_real_distribution<double> value(-1, 1);
    CGenMatrix m(rows, columns);
    for (int i = 0; i < rows * columns; ++i)
        m(i) = value(gen);
    return m;
}

double maxDiff(CGenMatrix const& a, CGenMatrix const& b)
{
    EXPECT_EQ(a.getNRows(), b.getNRows());
    EXPECT_EQ(a.getNColumns(), b.getNColumns());
    double d = 0;
    for (int i = 0; i < a.getNElements(); ++i)
        d = std::max(d, std::abs(a(i) - b(i)));
    return d;
}

CGenMatrix identity(int n)
{
    CGenMatrix m(n, n);
    m.identity();
    return m;
}

TEST(CGenMatrix, ArithmeticAndShapeRefusals)
{
    const CGenMatrix a = make(2, 3, {1, 2, 3, 4, 5, 6});
    const CGenMatrix b = make(3, 2, {1, 0, 0, 1, 1, 1});
    EXPECT_EQ(maxDiff(a * b, make(2, 2, {4, 5, 10, 11})), 0.0);
    EXPECT_EQ(maxDiff(a + a, a * 2.0), 0.0);
    EXPECT_EQ(maxDiff((a - 1.0) / 2.0, make(2, 3, {0, 0.5, 1, 1.5, 2, 2.5})), 0.0);
    EXPECT_EQ(maxDiff(a.getTranspose(), make(3, 2, {1, 4, 2, 5, 3, 6})), 0.0);
    EXPECT_THROW(a * a, CGenMatrix::IncompatibleMatrix);
    EXPECT_THROW(CGenMatrix(a) += b, CGenMatrix::IncompatibleMatrix);
    EXPECT_THROW(a - b, CGenMatrix::IncompatibleMatrix);
    EXPECT_THROW(a.getTrace(), CGenMatrix::NonSquareMatrix);
    EXPECT_THROW(a.getInverse(), CGenMatrix::NonSquareMatrix);
    EXPECT_THROW(a.getDeterminant(), CGenMatrix::NonSquareMatrix);
    CGenMatrix d, v;
    EXPECT_THROW(a.evd(d, v), CGenMatrix::NonSquareMatrix);
    EXPECT_THROW(CGenMatrix(a).identity(), CGenMatrix::NonSquareMatrix);
    EXPECT_THROW(make(1, 2, {1, 2}).covariance(d, v), CGenMatrix::IncompatibleMatrix);
    // Fewer rows than columns cannot be decomposed as this class does it.
    CGenMatrix u, s;
    EXPECT_THROW(a.svd(u, s, v), CGenMatrix::IncompatibleMatrix);
    EXPECT_THROW(CGenMatrix(a).pseudoInvert(), CGenMatrix::IncompatibleMatrix);

    EXPECT_DOUBLE_EQ(a.getMaxElement(), 6);
    EXPECT_DOUBLE_EQ((a - 3.5).getMinAbsElement(), 0.5);
    EXPECT_DOUBLE_EQ((a * -1.0).getMaxAbsElement(), 6);
    EXPECT_TRUE(make(2, 2, {1, 1e-9, 0, 2}).isDiagonal(1e-8));
    EXPECT_FALSE(make(2, 2, {1, 1e-9, 0, 2}).isSymmetric(1e-10));
    EXPECT_FALSE(a.isSymmetric(1));

    CGenMatrix sized = a;
    sized.setSize(0, 5);
    EXPECT_EQ(maxDiff(sized, a), 0.0);
    sized.setSize(3, 2);
    EXPECT_EQ(maxDiff(sized, CGenMatrix(3, 2)), 0.0);
}

TEST(CGenMatrix, TransposeInPlace)
{
    struct Case
    {
        int rows, columns;
    } const cases[] = {{1, 3}, {3, 1}, {2, 3}, {3, 2}, {4, 4}, {5, 7}, {1, 1}, {1, 2}};
    for (const Case& c : cases) {
        CGenMatrix m(c.rows, c.columns);
        for (int i = 0; i < c.rows * c.columns; ++i)
            m(i) = i + 1;
        CGenMatrix t = m;
        t.transpose();
        ASSERT_EQ(t.getNRows(), c.columns);
        ASSERT_EQ(t.getNColumns(), c.rows);
        for (int i = 0; i < c.rows; ++i)
            for (int j = 0; j < c.columns; ++j)
                EXPECT_EQ(t(j, i), m(i, j)) << c.rows << "x" << c.columns;
    }
}

TEST(CGenMatrix, InversionAndItsRefusals)
{
    EXPECT_DOUBLE_EQ(make(1, 1, {4}).getInverse()(0), 0.25);
    EXPECT_THROW(make(1, 1, {0}).getInverse(), CGenMatrix::SingularMatrix);
    // A zero row, and a rank-deficient matrix: refused, the matrix unchanged.
    for (CGenMatrix m : {make(3, 3, {1, 2, 3, 0, 0, 0, 4, 5, 6}), make(2, 2, {1, 2, 2, 4})}) {
        const CGenMatrix before = m;
        EXPECT_THROW(m.invert(), CGenMatrix::SingularMatrix);
        EXPECT_EQ(maxDiff(m, before), 0.0);
    }
    // Pivoting needed: a zero leading element.
    const CGenMatrix p = make(3, 3, {0, 1, 2, 1, 0, 3, 4, -3, 8});
    EXPECT_LT(maxDiff(p.getInverse() * p, identity(3)), 1e-12);
    EXPECT_DOUBLE_EQ(p.getDeterminant(), -2);
    EXPECT_LT(maxDiff(p.getAdjugate() * p, identity(3) * p.getDeterminant()), 1e-12);
    EXPECT_EQ(CGenMatrix(0, 0).getDeterminant(), 0.0);
}

TEST(CGenMatrix, DecompositionsOfSmallMatrices)
{
    CGenMatrix u, s, v;
    make(3, 3, {1, 0, 0, 0, -3, 0, 0, 0, 2}).svd(u, s, v);
    EXPECT_LT(maxDiff(s, make(3, 3, {3, 0, 0, 0, 2, 0, 0, 0, 1})), 1e-15);
    EXPECT_NEAR(std::abs(u(1, 0)), 1, 1e-15);
    EXPECT_NEAR(std::abs(v(1, 0)), 1, 1e-15);
    EXPECT_NEAR(std::abs(u(2, 1)), 1, 1e-15);
    EXPECT_NEAR(std::abs(u(0, 2)), 1, 1e-15);

    CGenMatrix d;
    make(2, 2, {2, 1, 1, 2}).evd(d, v);
    EXPECT_LT(maxDiff(d, make(2, 2, {3, 0, 0, 1})), 1e-14);

    // A zero singular value is inverted without a threshold.
    const CGenMatrix singular = make(2, 2, {1, 1, 1, 1}).getPseudoInverse();
    bool nonFinite = false;
    for (int i = 0; i < 4; ++i)
        nonFinite = nonFinite || !std::isfinite(singular(i));
    EXPECT_TRUE(nonFinite);

    CGenMatrix mean, cov;
    make(3, 2, {1, 2, 2, 4, 3, 9}).covariance(mean, cov);
    EXPECT_LT(maxDiff(mean, make(1, 2, {2, 5})), 1e-15);
    EXPECT_LT(maxDiff(cov, make(2, 2, {1, 3.5, 3.5, 13})), 1e-14);
}

TEST(CGenMatrix, RandomMatricesReconstructFromTheirFactors)
{
    std::mt19937 gen(11);
    const int sizes[][2] = {{1, 1}, {2, 2}, {5, 3}, {12, 12}, {40, 17}, {243, 243}};
    for (auto const& size : sizes) {
        const int m = size[0];
        const int n = size[1];
        const CGenMatrix a = random(m, n, gen);
        CGenMatrix u, s, v;
        a.svd(u, s, v);
        ASSERT_EQ(u.getNRows(), m);
        ASSERT_EQ(u.getNColumns(), n);
        EXPECT_LT(maxDiff(u * s * v.getTranspose(), a), 1e-11) << m << "x" << n;
        EXPECT_LT(maxDiff(u.getTranspose() * u, identity(n)), 1e-11);
        EXPECT_LT(maxDiff(v.getTranspose() * v, identity(n)), 1e-11);
        for (int i = 0; i + 1 < n; ++i)
            EXPECT_GE(s(i, i), s(i + 1, i + 1));
        EXPECT_GE(s(n - 1, n - 1), 0.0);

        const CGenMatrix pinv = a.getPseudoInverse();
        EXPECT_LT(maxDiff(pinv * a, identity(n)), 1e-8);
        if (m == n) {
            EXPECT_LT(maxDiff(a.getInverse() * a, identity(n)), 1e-9);
            const CGenMatrix sym = a + a.getTranspose();
            CGenMatrix d;
            sym.evd(d, v);
            EXPECT_LT(maxDiff(v * d * v.getTranspose(), sym), 1e-11);
            EXPECT_LT(maxDiff(v.getTranspose() * v, identity(n)), 1e-11);
            EXPECT_TRUE(d.isDiagonal(0));
            for (int i = 0; i + 1 < n; ++i)
                EXPECT_GE(d(i, i), d(i + 1, i + 1));
        }
    }
}

TEST(CGenMatrix, NonFiniteInputIsRefusedByTheDecompositions)
{
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        CGenMatrix a = make(3, 3, {1, 2, 3, 2, 5, 6, 3, 6, 9});
        a(4) = bad;
        CGenMatrix u, s, v;
        EXPECT_THROW(a.svd(u, s, v), CGenMatrix::SingularMatrix);
        EXPECT_THROW(a.evd(s, v), CGenMatrix::SingularMatrix);
        EXPECT_THROW(a.getPseudoInverse(), CGenMatrix::SingularMatrix);
    }
}

} // namespace
