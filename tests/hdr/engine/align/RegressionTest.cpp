// Polynomial regression (expansions, derivatives, fits, stationary points)
// and the minimal standard random generator.
#include "engine/align/CMultipleLinearRegression.h"
#include "engine/base/CRandomMinStd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using HDREngine::CGenMatrix;
using HDREngine::CMultipleLinearRegression;
using HDREngine::CRandomMinStd;

std::vector<double> column(CGenMatrix const& m)
{
    std::vector<double> v;
    for (int i = 0; i < m.getNElements(); ++i)
        v.push_back(m(i));
    return v;
}

TEST(CRandomMinStd, SequenceSeedsAndRanges)
{
    CRandomMinStd r(1);
    EXPECT_EQ(r.Get(), 16807);
    r.Seed(1);
    long value = 0;
    for (int i = 0; i < 10000; ++i)
        value = r.Get();
    EXPECT_EQ(value, 1043618065);
    EXPECT_EQ(r.GetSeed(), 1043618065);

    EXPECT_EQ(CRandomMinStd(0).GetSeed(), 1);
    EXPECT_EQ(CRandomMinStd(-5).GetSeed(), 1);
    EXPECT_EQ(CRandomMinStd(2147483647L).GetSeed(), 2147483646);
    EXPECT_EQ(CRandomMinStd(77).GetSeed(), 77);

    CRandomMinStd g(1234567);
    for (int i = 0; i < 2000; ++i) {
        const double d = g.Get(2.0, 3.0);
        EXPECT_GT(d, 2.0);
        EXPECT_LT(d, 3.0);
        const long k = g.Get(6L);
        EXPECT_GE(k, 0);
        EXPECT_LE(k, 6);
        const long z = g.Get(0L);
        EXPECT_TRUE(z == 0 || z == 1);
        const long ab = g.Get(-3L, 4L);
        EXPECT_GE(ab, -3);
        EXPECT_LE(ab, 4);
    }
    // Every call advances the state exactly once.
    CRandomMinStd a(99), b(99);
    a.Get(1.0);
    b.Get();
    EXPECT_EQ(a.GetSeed(), b.GetSeed());
}

TEST(CMultipleLinearRegression, SizesExpansionsAndRefusals)
{
    EXPECT_EQ(CMultipleLinearRegression(2, 5, 2).GetCoefficientCount(), 243);
    EXPECT_EQ(CMultipleLinearRegression(2, 5, 2).GetMinimumPointCount(), 243);
    EXPECT_EQ(CMultipleLinearRegression(2, 5, 1).GetCoefficientCount(), 11);
    EXPECT_THROW(CMultipleLinearRegression(2, 2, 3), CMultipleLinearRegression::BadFunctionType);
    EXPECT_THROW(CMultipleLinearRegression(0, 2, 3), CMultipleLinearRegression::BadFunctionType);
    EXPECT_THROW(CMultipleLinearRegression(0, 2, 1), CMultipleLinearRegression::BadDegree);

    const double x[2] = {3, 5};
    CMultipleLinearRegression product(1, 2, 2);
    product.ExpandIV(x);
    EXPECT_EQ(column(product.terms()), (std::vector<double>{1, 3, 5, 15}));
    CMultipleLinearRegression additive(2, 2, 1);
    additive.ExpandIV(x);
    EXPECT_EQ(column(additive.terms()), (std::vector<double>{1, 3, 9, 5, 25}));
    CGenMatrix once, twice;
    additive.PartialDerivative(0, additive.terms(), once);
    additive.PartialDerivative(0, once, twice);
    EXPECT_EQ(column(once), (std::vector<double>{0, 1, 6, 0, 0}));
    EXPECT_EQ(column(twice), (std::vector<double>{0, 0, 2, 0, 0}));

    // A degree-1 fit has no stationary point and leaves the result alone.
    CMultipleLinearRegression linear(1, 2, 1);
    linear.AddNewPoint(1, x);
    double result[2] = {-7, -7};
    EXPECT_FALSE(linear.FindLocalMinMax(x, result, 2, 1e-4));
    EXPECT_EQ(result[0], -7);
}

TEST(CMultipleLinearRegression, NonFinitePointsAreReportedAsSingular)
{
    CMultipleLinearRegression fit(2, 1, 1);
    const double points[] = {0, 1, 2, std::numeric_limits<double>::quiet_NaN()};
    for (double p : points)
        fit.AddNewPoint(p * p, &p);
    double c[3];
    EXPECT_THROW(fit.GetCoefficients(c), CMultipleLinearRegression::SingularMatrix);
}

// A quadratic bowl in five variables, sampled at random like the alignment's
// refinement does, is fitted exactly and its minimum found.
TEST(CMultipleLinearRegression, FitsAndMinimisesAFiveVariableQuadratic)
{
    const double centre[5] = {0.3, 0.6, 0.45, 0.7, 0.2};
    auto f = [&](double const* x) {
        double v = 1.5;
        for (int j = 0; j < 5; ++j)
            v += (j + 1) * (x[j] - centre[j]) * (x[j] - centre[j]);
        return v + 0.5 * (x[0] - centre[0]) * (x[1] - centre[1]);
    };
    CMultipleLinearRegression fit(2, 5, 2);
    CRandomMinStd random(1234567);
    for (int k = 0; k < 729; ++k) {
        double x[5];
        for (double& v : x)
            v = random.Get(0.0, 1.0);
        fit.AddNewPoint(f(x), x);
    }
    EXPECT_EQ(fit.GetCurrentPointCount(), 729);
    // The normal equations of 243 product terms are badly conditioned: the
    // exact fit comes back to about five digits.
    EXPECT_NEAR(fit.GetR2(), 1.0, 1e-4);
    const double probe[5] = {0.1, 0.9, 0.5, 0.5, 0.4};
    EXPECT_NEAR(fit.PredictDV(probe), f(probe), 1e-4);
    double gradient[5];
    fit.GetNthPartialDerivatives(probe, gradient, 1);
    EXPECT_NEAR(gradient[2], 2 * 3 * (probe[2] - centre[2]), 1e-4);
    double curvature[5];
    fit.GetNthPartialDerivatives(probe, curvature, 2);
    EXPECT_NEAR(curvature[4], 2 * 5, 1e-4);

    const double start[5] = {0.5, 0.5, 0.5, 0.5, 0.5};
    double found[5];
    ASSERT_TRUE(fit.FindLocalMinMax(start, found, 2, 1e-4));
    for (int j = 0; j < 5; ++j)
        EXPECT_NEAR(found[j], centre[j], 1e-3) << j;
}

} // namespace
