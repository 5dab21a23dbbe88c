#include "engine/transform/CropCommand.h"

#include "engine/geometry/CCoordinator.h"
#include "engine/geometry/CMatrix.h"

#include <cmath>

namespace HDREngine {

namespace {

// Collects the box of every point a flattened edge reaches.
class CropBoxReceiver : public VPathReceiver
{
public:
    CropBoxReceiver(HDRRect<double>& box, bool& any, double flatness) : m_box(box), m_any(any), m_flatness(flatness)
    {
    }

    bool LineTo(VPoint const& p, double const (*matrix)[3]) override
    {
        add(p, matrix);
        m_current = p;
        return true;
    }
    bool MoveTo(VPoint const& p, double const (*matrix)[3]) override
    {
        add(p, matrix);
        return VPathReceiver::MoveTo(p, matrix);
    }
    double GetFlatness() const override { return m_flatness; }

private:
    void add(VPoint const& p, double const (*matrix)[3])
    {
        VPoint q;
        MatrixTransform(matrix, &q, &p, 1);
        if (!m_any) {
            m_box = {q.x, q.y, q.x, q.y};
            m_any = true;
            return;
        }
        m_box.left = std::min(m_box.left, q.x);
        m_box.top = std::min(m_box.top, q.y);
        m_box.right = std::max(m_box.right, q.x);
        m_box.bottom = std::max(m_box.bottom, q.y);
    }

    HDRRect<double>& m_box;
    bool& m_any;
    double m_flatness;
};

} // namespace

bool CropGeometry::EdgeTransform(SJEDGE* edge, double const (*matrix)[3])
{
    if (!edge)
        return false;
    MatrixTransform(matrix, &edge->start, 1);
    MatrixTransform(matrix, &edge->end, 1);
    if (edge->kind == keEdgeQuadratic || edge->kind == keEdgeCubic)
        MatrixTransform(matrix, &edge->control1, 1);
    if (edge->kind == keEdgeCubic)
        MatrixTransform(matrix, &edge->control2, 1);
    return true;
}

bool CropGeometry::ContourTransform(SJCONTOUR* contour, double const (*matrix)[3])
{
    if (!matrix || MatrixIsEqual(matrix, nullptr))
        return true;
    if (std::fabs(matrix[2][0]) >= 1e-6 || std::fabs(matrix[2][1]) >= 1e-6 || std::fabs(matrix[2][2] - 1) >= 1e-6)
        return false;
    for (SJEDGE* edge = contour ? contour->firstEdge : nullptr; edge; edge = edge->next)
        EdgeTransform(edge, matrix);
    return true;
}

bool CropGeometry::ContourGetBBox(SJCONTOUR const* contour, HDRRect<double>& box, double const (*matrix)[3],
                                  double flatness)
{
    if (!contour || !contour->firstEdge)
        return false;
    bool any = false;
    CropBoxReceiver receiver(box, any, flatness);
    for (SJEDGE const* edge = contour->firstEdge; edge; edge = edge->next) {
        receiver.MoveTo(edge->start, matrix);
        switch (edge->kind) {
        case keEdgeQuadratic:
            receiver.QuadraticCurveTo(edge->control1, edge->end, matrix);
            break;
        case keEdgeCubic:
            receiver.CubicCurveTo(edge->control1, edge->control2, edge->end, matrix);
            break;
        case keEdgeArc:
            receiver.ArcTo(edge->radii, edge->axisAngle, edge->largeArc, edge->sweep, edge->end, matrix);
            break;
        default:
            receiver.LineTo(edge->end, matrix);
            break;
        }
    }
    return true;
}

HDRRect<int> CropGeometry::getRotateBoundingBox(HDRRect<double> rect, double radians)
{
    SJPATH path;
    path.BeginPath();
    path.MoveTo({rect.right, rect.top}, nullptr);
    path.LineTo({rect.left, rect.top}, nullptr);
    path.LineTo({rect.left, rect.bottom}, nullptr);
    path.LineTo({rect.right, rect.bottom}, nullptr);
    path.ClosePath(nullptr);
    path.EndPath();

    const double mx = (rect.left + rect.right) / 2;
    const double my = (rect.top + rect.bottom) / 2;
    const double c = std::cos(radians);
    const double s = std::sin(radians);
    const double toOrigin[3][3] = {{1, 0, -mx}, {0, 1, -my}, {0, 0, 1}};
    const double turn[3][3] = {{c, -s, 0}, {s, c, 0}, {0, 0, 1}};
    const double back[3][3] = {{1, 0, mx}, {0, 1, my}, {0, 0, 1}};
    double m[3][3];
    MatrixMultiply(m, turn, toOrigin);
    MatrixMultiply(m, back, m);

    bool any = false;
    HDRRect<double> all{0, 0, 0, 0};
    for (SJCONTOUR* contour = path.firstContour(); contour; contour = contour->next) {
        ContourTransform(contour, m);
        HDRRect<double> box{0, 0, 0, 0};
        if (!ContourGetBBox(contour, box, nullptr, 0.05))
            continue;
        if (!any) {
            all = box;
            any = true;
        } else {
            all.left = std::min(all.left, box.left);
            all.top = std::min(all.top, box.top);
            all.right = std::max(all.right, box.right);
            all.bottom = std::max(all.bottom, box.bottom);
        }
    }
    return {int(std::floor(all.left + 1e-6)), int(std::floor(all.top + 1e-6)),
            int(ceilWithTolerance(all.right - 1e-6)), int(ceilWithTolerance(all.bottom - 1e-6))};
}

} // namespace HDREngine
