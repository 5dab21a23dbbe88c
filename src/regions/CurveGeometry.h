// Plain numeric helpers for the curve outlines: a few two-dimensional vector
// operations, the point of a cubic Bezier segment nearest to a given point
// (found from the roots of a fifth-degree Bernstein polynomial, isolated by
// recursive subdivision), and closed-form real roots of quadratic and cubic
// equations. Free functions over value records; nothing keeps state.
#pragma once

#include <array>

struct Vec2d
{
    double x = 0;
    double y = 0;
};

// The subdivision depth at which a root is taken as found; the flatness
// tolerance of a control polygon is 2^-(MAXDEPTH + 1).
extern int MAXDEPTH;

double V2SquaredLength(const Vec2d* a);
double V2Dot(const Vec2d* a, const Vec2d* b);
// c = a - b; returns c.
Vec2d* V2Sub(const Vec2d* a, const Vec2d* b, Vec2d* c);
// (s * a.x, s * a.y); a is unchanged.
Vec2d V2ScaleII(const Vec2d* a, double s);

// The point of the cubic segment with control points v[0..3] nearest to p.
Vec2d NearestPointOnCurve(Vec2d p, const Vec2d* v);
// The six control points of the fifth-degree polynomial (B(t) - p) . B'(t),
// whose roots in [0, 1] are the candidates for the nearest point.
std::array<Vec2d, 6> ConvertToBezierForm(Vec2d p, const Vec2d* v);
// Stores the roots in [0, 1] of the Bernstein polynomial with control
// points w[0..degree] (degree at most 5) into t (room for `degree` roots)
// and returns their number; depth is 0 at the first call.
int FindRoots(const Vec2d* w, int degree, double* t, int depth);
// Non-zero when the control polygon is flat enough for its chord's
// crossing of y = 0 to stand for the root.
int ControlPolygonFlatEnough(const Vec2d* w, int degree);
// The point at t of the Bernstein polynomial with control points
// v[0..degree] (degree at most 5; (0, 0) beyond); left and right, when
// given, receive the control points of the halves before and after t.
Vec2d Bezier(const Vec2d* v, int degree, double t, Vec2d* left, Vec2d* right);

// Real roots of c[0] + c[1] x + c[2] x^2 (+ c[3] x^3), the leading
// coefficient non-zero; the roots go to s, their number is returned.
int SolveQuadric(const double c[3], double s[2]);
int SolveCubic(const double c[4], double s[3]);
