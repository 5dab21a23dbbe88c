#include "engine/geometry/VPath.h"

#include "engine/geometry/CMatrix.h"

#include <algorithm>
#include <cmath>

namespace HDREngine {

namespace {

const double kVPathPi = 3.14159265358979323846;

VPoint vpathMid(VPoint const& a, VPoint const& b)
{
    return {(a.x + b.x) / 2, (a.y + b.y) / 2};
}

// Control points within √tolerance of the chord from first to last.
bool vpathControlsNearChord(VPoint const& first, VPoint const& last, VPoint const* controls, int count,
                            double tolerance)
{
    if (first.x == last.x && first.y == last.y) {
        for (int i = 0; i < count; ++i) {
            const double dx = controls[i].x - first.x;
            const double dy = controls[i].y - first.y;
            if (dx * dx + dy * dy >= tolerance)
                return false;
        }
        return true;
    }
    const double a = last.y - first.y;
    const double b = first.x - last.x;
    const double c = last.x * first.y - first.x * last.y;
    const double lengthSquared = a * a + b * b;
    for (int i = 0; i < count; ++i) {
        const double v = a * controls[i].x + b * controls[i].y + c;
        if (v * v >= tolerance * lengthSquared)
            return false;
    }
    return true;
}

} // namespace

VPathReceiver::~VPathReceiver() = default;

bool VPathReceiver::MoveTo(VPoint const& p, double const (*)[3])
{
    m_start = p;
    m_current = p;
    return true;
}

bool VPathReceiver::BeginPath()
{
    return true;
}

bool VPathReceiver::EndPath()
{
    return true;
}

bool VPathReceiver::ClosePath(double const (*matrix)[3])
{
    return LineTo(m_start, matrix);
}

double VPathReceiver::GetFlatness() const
{
    return 0.05;
}

bool VPathReceiver::QuadraticCurveTo(VPoint const& control, VPoint const& end, double const (*matrix)[3])
{
    const VPoint points[3] = {m_current, control, end};
    return QuadraticBezierFlatten(*this, points, matrix, 0, GetFlatness());
}

bool VPathReceiver::CubicCurveTo(VPoint const& control1, VPoint const& control2, VPoint const& end,
                                 double const (*matrix)[3])
{
    const VPoint points[4] = {m_current, control1, control2, end};
    return CubicBezierFlatten(*this, points, matrix, 0, GetFlatness());
}

bool VPathReceiver::ArcTo(VPoint const& radii, double axisAngle, int largeArc, int sweep, VPoint const& end,
                          double const (*matrix)[3])
{
    if (std::fabs(radii.x * radii.y) < 1e-6)
        return LineTo(end, matrix);
    double startAngle = 0;
    double sweepAngle = 0;
    double arcMatrix[3][3];
    ArcCreate(startAngle, sweepAngle, arcMatrix, m_current, end, radii, axisAngle, largeArc, sweep);
    VPoint points[16];
    const int segments = CubicBezierFromArc(points, startAngle, sweepAngle, arcMatrix);
    if (segments == 0)
        return LineTo(end, matrix);
    const VPoint last = points[segments * 4 - 1];
    MatrixTransform(matrix, points, segments * 4);
    m_current = points[0];
    for (int s = 0; s < segments; ++s) {
        VPoint const* seg = points + s * 4;
        if (!CubicCurveTo(seg[1], seg[2], seg[3], nullptr))
            return false;
    }
    m_current = last;
    return true;
}

SJPATH::~SJPATH()
{
    SJCONTOUR* contour = m_first;
    while (contour) {
        SJCONTOUR* next = contour->next;
        ContourDestroy(contour);
        contour = next;
    }
}

SJCONTOUR* SJPATH::newContour()
{
    SJCONTOUR* contour = ContourCreate(m_contourCount);
    AddContour(contour);
    return contour;
}

bool SJPATH::MoveTo(VPoint const& p, double const (*)[3])
{
    if (!m_currentContour || m_currentContour->edgeCount > 0)
        newContour();
    m_start = p;
    m_current = p;
    return true;
}

bool SJPATH::LineTo(VPoint const& p, double const (*)[3])
{
    if (!AddEdge(EdgeCreateLine(m_current, p)))
        return false;
    m_current = p;
    return true;
}

bool SJPATH::QuadraticCurveTo(VPoint const& control, VPoint const& end, double const (*)[3])
{
    if (!AddEdge(EdgeCreateQuadraticCurve(m_current, control, end)))
        return false;
    m_current = end;
    return true;
}

bool SJPATH::CubicCurveTo(VPoint const& control1, VPoint const& control2, VPoint const& end, double const (*)[3])
{
    if (!AddEdge(EdgeCreateCubicCurve(m_current, control1, control2, end)))
        return false;
    m_current = end;
    return true;
}

bool SJPATH::ArcTo(VPoint const& radii, double axisAngle, int largeArc, int sweep, VPoint const& end,
                   double const (*)[3])
{
    if (!AddEdge(EdgeCreateArc(radii, axisAngle, largeArc, sweep, m_current, end)))
        return false;
    m_current = end;
    return true;
}

bool SJPATH::ClosePath(double const (*)[3])
{
    if (!m_currentContour)
        return false;
    m_currentContour->closed = 1;
    if (std::fabs(m_current.x - m_start.x) < 1e-6 && std::fabs(m_current.y - m_start.y) < 1e-6) {
        m_current = m_start;
        return true;
    }
    if (!AddEdge(EdgeCreateLine(m_current, m_start)))
        return false;
    m_current = m_start;
    return true;
}

bool SJPATH::AddEdge(SJEDGE* edge)
{
    if (!edge)
        return false;
    if (!m_currentContour)
        newContour();
    return ContourAddEdge(m_currentContour, edge);
}

bool SJPATH::AddContour(SJCONTOUR* contour)
{
    if (!contour)
        return false;
    contour->prev = m_last;
    contour->next = nullptr;
    if (m_last)
        m_last->next = contour;
    else
        m_first = contour;
    m_last = contour;
    m_currentContour = contour;
    ++m_contourCount;
    return true;
}

SJEDGE* EdgeCreate()
{
    return new SJEDGE();
}

SJEDGE* EdgeCreateLine(VPoint const& start, VPoint const& end)
{
    SJEDGE* edge = EdgeCreate();
    edge->kind = keEdgeLine;
    edge->start = start;
    edge->end = end;
    return edge;
}

SJEDGE* EdgeCreateQuadraticCurve(VPoint const& start, VPoint const& control, VPoint const& end)
{
    SJEDGE* edge = EdgeCreateLine(start, end);
    edge->kind = keEdgeQuadratic;
    edge->control1 = control;
    return edge;
}

SJEDGE* EdgeCreateCubicCurve(VPoint const& start, VPoint const& control1, VPoint const& control2,
                             VPoint const& end)
{
    SJEDGE* edge = EdgeCreateLine(start, end);
    edge->kind = keEdgeCubic;
    edge->control1 = control1;
    edge->control2 = control2;
    return edge;
}

SJEDGE* EdgeCreateArc(VPoint const& radii, double axisAngle, int largeArc, int sweep, VPoint const& start,
                      VPoint const& end)
{
    SJEDGE* edge = EdgeCreateLine(start, end);
    edge->kind = keEdgeArc;
    edge->radii = radii;
    edge->axisAngle = axisAngle;
    edge->largeArc = largeArc ? 1 : 0;
    edge->sweep = sweep ? 1 : 0;
    return edge;
}

void EdgeDestroy(SJEDGE* edge)
{
    delete edge;
}

SJCONTOUR* ContourCreate(int id)
{
    SJCONTOUR* contour = new SJCONTOUR();
    contour->id = id;
    return contour;
}

bool ContourAddEdge(SJCONTOUR* contour, SJEDGE* edge)
{
    if (!contour || !edge)
        return false;
    edge->prev = contour->lastEdge;
    if (contour->lastEdge)
        contour->lastEdge->next = edge;
    else
        contour->firstEdge = edge;
    // The edge may bring a chain of edges linked after it.
    SJEDGE* tail = edge;
    ++contour->edgeCount;
    while (tail->next) {
        tail = tail->next;
        ++contour->edgeCount;
    }
    contour->lastEdge = tail;
    return true;
}

void ContourDestroy(SJCONTOUR* contour)
{
    if (!contour)
        return;
    SJEDGE* edge = contour->firstEdge;
    while (edge) {
        SJEDGE* next = edge->next;
        EdgeDestroy(edge);
        edge = next;
    }
    delete contour;
}

bool TriangleIsFlat(VPoint const* points, double tolerance)
{
    return vpathControlsNearChord(points[0], points[2], points + 1, 1, tolerance);
}

bool TriangleIsFlat(VPoint const* points, double const (*matrix)[3], double tolerance)
{
    VPoint t[3];
    MatrixTransform(matrix, t, points, 3);
    return TriangleIsFlat(t, tolerance);
}

bool QuadrilateralIsFlat(VPoint const* points, double tolerance)
{
    return vpathControlsNearChord(points[0], points[3], points + 1, 2, tolerance);
}

bool QuadrilateralIsFlat(VPoint const* points, double const (*matrix)[3], double tolerance)
{
    VPoint t[4];
    MatrixTransform(matrix, t, points, 4);
    return QuadrilateralIsFlat(t, tolerance);
}

void QuadraticBezierSubdivide(VPoint* out, VPoint const* p)
{
    const VPoint p01 = vpathMid(p[0], p[1]);
    const VPoint p12 = vpathMid(p[1], p[2]);
    const VPoint split = vpathMid(p01, p12);
    out[0] = p[0];
    out[1] = p01;
    out[2] = split;
    out[3] = p12;
    out[4] = p[2];
}

void CubicBezierSubdivide(VPoint* out, VPoint const* p)
{
    const VPoint p01 = vpathMid(p[0], p[1]);
    const VPoint p12 = vpathMid(p[1], p[2]);
    const VPoint p23 = vpathMid(p[2], p[3]);
    const VPoint p012 = vpathMid(p01, p12);
    const VPoint p123 = vpathMid(p12, p23);
    out[0] = p[0];
    out[1] = p01;
    out[2] = p012;
    out[3] = vpathMid(p012, p123);
    out[4] = p123;
    out[5] = p23;
    out[6] = p[3];
}

bool QuadraticBezierFlatten(VPathReceiver& receiver, VPoint const* points, double const (*matrix)[3], int depth,
                            double flatness)
{
    if (depth <= 9 && !TriangleIsFlat(points, matrix, flatness)) {
        VPoint halves[5];
        QuadraticBezierSubdivide(halves, points);
        return QuadraticBezierFlatten(receiver, halves, matrix, depth + 1, flatness) &&
               QuadraticBezierFlatten(receiver, halves + 2, matrix, depth + 1, flatness);
    }
    return receiver.LineTo(points[2], matrix);
}

bool QuadraticBezierFlatten(VPathReceiver& receiver, VPoint const& p0, VPoint const& p1, VPoint const& p2,
                            double const (*matrix)[3], int depth, double flatness)
{
    const VPoint points[3] = {p0, p1, p2};
    return QuadraticBezierFlatten(receiver, points, matrix, depth, flatness);
}

bool CubicBezierFlatten(VPathReceiver& receiver, VPoint const* points, double const (*matrix)[3], int depth,
                        double flatness)
{
    if (depth <= 9 && !QuadrilateralIsFlat(points, matrix, flatness)) {
        VPoint halves[7];
        CubicBezierSubdivide(halves, points);
        return CubicBezierFlatten(receiver, halves, matrix, depth + 1, flatness) &&
               CubicBezierFlatten(receiver, halves + 3, matrix, depth + 1, flatness);
    }
    return receiver.LineTo(points[3], matrix);
}

bool CubicBezierFlatten(VPathReceiver& receiver, VPoint const& p0, VPoint const& p1, VPoint const& p2,
                        VPoint const& p3, double const (*matrix)[3], int depth, double flatness)
{
    const VPoint points[4] = {p0, p1, p2, p3};
    return CubicBezierFlatten(receiver, points, matrix, depth, flatness);
}

void ArcCreate(double& startAngle, double& sweepAngle, double (*arcMatrix)[3], VPoint const& start,
               VPoint const& end, VPoint const& radii, double axisAngle, int largeArc, int sweep)
{
    double rx = std::fabs(radii.x);
    double ry = std::fabs(radii.y);
    const double a = axisAngle * kVPathPi / 180.0;
    const double ca = std::cos(a);
    const double sa = std::sin(a);
    const double ex = end.x - start.x;
    const double ey = end.y - start.y;
    double m = (ex * ca + ey * sa) / rx;
    double d = (ey * ca - ex * sa) / ry;
    const double t = std::sqrt(m * m + d * d);
    if (t > 2) {
        // Radii too small for the end points: grow them to a half ellipse.
        m *= 2 / t;
        d *= 2 / t;
        rx *= t / 2;
        ry *= t / 2;
    }
    double w = std::sqrt(m * m + d * d) / 2;
    VPoint centre{0, 0};
    if (w > 0 && w <= 1.000001) {
        if (w > 1)
            w = 1;
        const double u = -d / 2;
        const double v = m / 2;
        double D = std::sqrt(1 - w * w) / w;
        if ((largeArc != 0) == (sweep != 0))
            D = -D;
        centre = {m / 2 + u * D, d / 2 + v * D};
    }
    // 0 − c, not −c: a centre on the start gives atan2(+0, +0) = 0, so an
    // arc ending where it starts sweeps nothing.
    const double theta1 = std::atan2(0.0 - centre.y, 0.0 - centre.x);
    double delta = std::atan2(d - centre.y, m - centre.x) - theta1;
    if (largeArc) {
        if (delta > -kVPathPi && delta < 0)
            delta += 2 * kVPathPi;
        else if (delta > 0 && delta < kVPathPi)
            delta -= 2 * kVPathPi;
    } else {
        if (delta < -kVPathPi)
            delta += 2 * kVPathPi;
        else if (delta > kVPathPi)
            delta -= 2 * kVPathPi;
    }
    if (std::fabs(std::fabs(delta) - kVPathPi) < 1e-6)
        delta = sweep ? kVPathPi : -kVPathPi;
    startAngle = theta1;
    sweepAngle = delta;

    double forward[3][3] = {{1, 0, -start.x}, {0, 1, -start.y}, {0, 0, 1}};
    const double turn[3][3] = {{ca, sa, 0}, {-sa, ca, 0}, {0, 0, 1}};
    const double scale[3][3] = {{1 / rx, 0, 0}, {0, 1 / ry, 0}, {0, 0, 1}};
    const double shift[3][3] = {{1, 0, -centre.x}, {0, 1, -centre.y}, {0, 0, 1}};
    MatrixMultiply(forward, turn, forward);
    MatrixMultiply(forward, scale, forward);
    MatrixMultiply(forward, shift, forward);
    if (!MatrixGetInverse(forward, arcMatrix))
        MatrixIdentity(arcMatrix);
}

int CubicBezierFromArc(VPoint* points, double startAngle, double sweepAngle, double const (*arcMatrix)[3])
{
    const double sign = sweepAngle < 0 ? -1.0 : 1.0;
    double remaining = std::fabs(sweepAngle);
    if (remaining > 2 * kVPathPi + 1e-6)
        remaining = std::fmod(remaining, 2 * kVPathPi);
    if (remaining < 1e-6)
        return 0;
    double theta = startAngle;
    int count = 0;
    while (remaining > 1e-6 && count < 4) {
        const double phi = std::min(kVPathPi / 2, remaining);
        const double h = phi / 2;
        const double sh = std::sin(h);
        const double ch = std::cos(h);
        const double k = 4.0 / 3.0 * (1 - ch) / sh;
        VPoint seg[4] = {{sh, ch}, {sh - k * ch, ch + k * sh}, {k * ch - sh, ch + k * sh}, {-sh, ch}};
        if (sign < 0) {
            std::swap(seg[0], seg[3]);
            std::swap(seg[1], seg[2]);
        }
        const double r = sign * h + theta - kVPathPi / 2;
        const double cr = std::cos(r);
        const double sr = std::sin(r);
        for (int i = 0; i < 4; ++i)
            points[count * 4 + i] = {seg[i].x * cr - seg[i].y * sr, seg[i].x * sr + seg[i].y * cr};
        ++count;
        theta += sign * phi;
        remaining -= phi;
    }
    MatrixTransform(arcMatrix, points, count * 4);
    return count;
}

void MatrixTransform(double const (*m)[3], VPoint* out, VPoint const* in, int count)
{
    for (int i = 0; i < count; ++i) {
        const VPoint p = in[i];
        if (!m) {
            out[i] = p;
            continue;
        }
        const double x = m[0][0] * p.x + m[0][1] * p.y + m[0][2];
        const double y = m[1][0] * p.x + m[1][1] * p.y + m[1][2];
        if (std::fabs(m[2][0]) < 1e-6 && std::fabs(m[2][1]) < 1e-6 && std::fabs(m[2][2] - 1) < 1e-6) {
            out[i] = {x, y};
        } else {
            const double w = m[2][0] * p.x + m[2][1] * p.y + m[2][2];
            out[i] = {x / w, y / w};
        }
    }
}

void MatrixTransform(double const (*matrix)[3], VPoint* points, int count)
{
    MatrixTransform(matrix, points, points, count);
}

} // namespace HDREngine
