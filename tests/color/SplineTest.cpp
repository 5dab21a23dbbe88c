#include "color/Spline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {
double at(const Spline& spline, double x)
{
    double y = 0.0;
    spline.applySpline(spline.count(), x, y);
    return y;
}
} // namespace

TEST(Spline, TwoPointsAreAStraightLine)
{
    Spline spline;
    const double xs[] = {0.2, 0.6}, ys[] = {0.1, 0.9};
    spline.init(2, xs, ys);
    EXPECT_DOUBLE_EQ(at(spline, 0.2), 0.1);
    EXPECT_DOUBLE_EQ(at(spline, 0.6), 0.9);
    EXPECT_NEAR(at(spline, 0.4), 0.5, 1e-15);
    EXPECT_NEAR(at(spline, 1.0), 1.7, 1e-12); // continues the line
}

TEST(Spline, NaturalCubicThroughThreePoints)
{
    Spline spline;
    spline.init({{0.0, 0.0}, {0.5, 0.75}, {1.0, 1.0}});
    for (double x : {0.0, 0.5, 1.0})
        EXPECT_NEAR(at(spline, x), x == 0.5 ? 0.75 : x, 1e-15);
    // Second derivative 0 at the ends: the one inner value is -3 (from the
    // tridiagonal system), so the left cubic at 0.25 is the line value plus
    // (a^3 - a) * y2 * h^2 / 6 with a = b = 0.5.
    const double expected = 0.375 + (0.125 - 0.5) * -3.0 * 0.25 / 6.0;
    EXPECT_NEAR(at(spline, 0.25), expected, 1e-15);
    // Outside the points the end cubics continue (no limiting).
    const double left = at(spline, -0.25);
    const double a = (0.5 + 0.25) / 0.5, b = (-0.25 - 0.0) / 0.5;
    EXPECT_NEAR(left, b * 0.75 + (b * b * b - b) * -3.0 * 0.25 / 6.0 + a * 0.0, 1e-15);
}

TEST(Spline, MorePointsThanTheDefaultRoomAndBadXs)
{
    // 300 points exceed the default room of 299.
    std::vector<double> xs(300), ys(300);
    for (int i = 0; i < 300; ++i) {
        xs[size_t(i)] = i / 299.0;
        ys[size_t(i)] = std::sqrt(xs[size_t(i)]);
    }
    Spline spline;
    spline.init(300, xs.data(), ys.data());
    EXPECT_EQ(spline.count(), 300);
    EXPECT_NEAR(at(spline, xs[150]), ys[150], 1e-12);
    EXPECT_NEAR(at(spline, 1.0), 1.0, 1e-12);

    // Equal x values: no division by zero; the interval between them gives 0.
    Spline flat(4);
    flat.init({{0.0, 0.0}, {0.5, 0.2}, {0.5, 0.8}, {1.0, 1.0}});
    EXPECT_TRUE(std::isfinite(at(flat, 0.25)));
    EXPECT_TRUE(std::isfinite(at(flat, 0.75)));
    EXPECT_NEAR(at(flat, 0.25), 0.1, 1e-15); // straight, as every second derivative is 0
    double x = 0.5, y = 7.0;
    flat.applySpline(3, x, y);
    EXPECT_TRUE(std::isfinite(y));
}

TEST(Spline, TextForms)
{
    QString xText = QStringLiteral("old: "), yText;
    Spline::dataToStrings({{0.0, 0.0}, {0.5, 0.25}, {1.0, 1.0}}, &xText, &yText, 100.0);
    EXPECT_EQ(xText, QStringLiteral("old: 0, 50, 100"));
    EXPECT_EQ(yText, QStringLiteral("0, 25, 100"));
    Spline::dataToStrings({{1.0 / 3.0, 2.0}}, nullptr, &yText, 1.0);
    EXPECT_EQ(yText, QStringLiteral("0, 25, 1002"));

    const auto byX = Spline::dataFromStrings(QStringLiteral("0, 50, 100"), QStringLiteral("0, 25"), true, 100.0);
    const QVector<QPair<double, double>> expected = {{0.0, 0.0}, {0.5, 0.25}, {1.0, 1.0}};
    EXPECT_EQ(byX, expected);
    EXPECT_EQ(Spline::dataFromStrings(QStringLiteral("0, 50, 100"), QStringLiteral("0, 25"), false, 100.0).size(), 2);
    const auto junk = Spline::dataFromStrings(QStringLiteral("x, 20"), QStringLiteral(" 30 ,"), true, 10.0);
    ASSERT_EQ(junk.size(), 2);
    EXPECT_EQ(junk[0], qMakePair(0.0, 3.0));
    EXPECT_EQ(junk[1], qMakePair(2.0, 0.0));
}
