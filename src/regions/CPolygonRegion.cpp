#include "regions/CPolygonRegion.h"

#include <QCoreApplication>
#include <QPolygonF>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

// Truncation toward zero that no NaN, infinity or huge value reaches: the
// offsets come from divisions by edge lengths.
int polygonTrunc(double v)
{
    if (!std::isfinite(v))
        return 0;
    return int(std::max(-2.0e9, std::min(2.0e9, v)));
}

double polygonLength(const QPointF& v)
{
    return std::sqrt(v.x() * v.x() + v.y() * v.y());
}

// The list without vertices equal to their predecessor (cyclically): a
// zero-length edge has no direction to offset along.
QList<QPoint> polygonDistinct(const QList<QPoint>& in)
{
    QList<QPoint> out;
    for (const QPoint& p : in)
        if (out.isEmpty() || out.last() != p)
            out.append(p);
    while (out.size() > 1 && out.first() == out.last())
        out.removeLast();
    return out;
}

} // namespace

CPolygonRegion::CPolygonRegion() : CShapeRegionImpl(ePolygon) {}

CPolygonRegion::CPolygonRegion(const CPolygonRegion* src, int level) : CShapeRegionImpl(src, level)
{
    if (level != 0)
        setDirty(true);
}

CPolygonRegion::CPolygonRegion(const QList<QPoint>& points) : CShapeRegionImpl(ePolygon)
{
    for (const QPoint& p : points)
        addPoint(p, -1);
}

CPolygonRegion::~CPolygonRegion() = default;

const char* CPolygonRegion::regionText() const
{
    return "Polygon";
}

BString CPolygonRegion::genericName() const
{
    return BString(QCoreApplication::translate("QObject", "Polygon"));
}

CShapeRegion* CPolygonRegion::createMipShape(int level) const
{
    return new CPolygonRegion(this, level);
}

void CPolygonRegion::buildShape()
{
    std::unique_lock<std::mutex> lock;
    if (!startBuild(lock))
        return;
    const bool editing = inputMode() == eEditing;
    // While drawing, the outline runs through the pointer.
    const bool appended = m_tempPointShown && !editing;
    if (appended)
        addTempPoint(m_tempPoint);
    auto vertex = [&](int i) {
        return editing && m_tempPointShown && i == m_tempIndex ? QPointF(m_tempPoint) : QPointF(m_points.at(i));
    };
    QPainterPath path;
    if (!m_points.isEmpty()) {
        path.moveTo(vertex(0));
        for (int i = 1; i < m_points.size(); ++i)
            path.lineTo(vertex(i));
        path.closeSubpath();
    }
    if (appended)
        removeTempPoint();
    // The edge hexagons follow on their first use by the scan-line
    // queries, so drags and the pipe's copies skip them.
    storeOutline(path);
}

QPointF CPolygonRegion::nearestPointToSegment(int a, int b, const QPointF& p, double)
{
    if (a < 0 || b < 0 || a >= m_points.size() || b >= m_points.size())
        return p;
    return nearestPointToLine(m_points.at(a), m_points.at(b), p);
}

double CPolygonRegion::featheredDist(const QPointF& p)
{
    if (contains(p))
        return 1;
    if (!inFeatherReach(p))
        return 0;
    const double r = m_featherRadius;
    int segment = -1;
    const double d2 = distSquared(p, &segment);
    if (d2 > r * r)
        return 0;
    const double v = 1 - d2 / (r * r);
    return v * v;
}

void CPolygonRegion::scaledPolygon(CPolygonRegion& out, double dist, bool fill)
{
    QList<QPoint> points;
    createScaledPolygon(m_points, points, dist, fill);
    out.clear();
    for (const QPoint& p : qAsConst(points))
        out.addPoint(p, -1);
}

void CPolygonRegion::createScaledPolygon(const QList<QPoint>& input, QList<QPoint>& out, double dist, bool fill)
{
    const QList<QPoint> in = polygonDistinct(input);
    const int n = in.size();
    if (n < 2)
        return;
    const double s = isClockwise(in) ? 1.0 : -1.0;
    QVector<QPoint> q(n);
    for (int i = 0; i < n; ++i) {
        const QPointF p = in.at(i);
        const QPointF a = QPointF(in.at((i + 1) % n)) - p;
        const QPointF b = QPointF(in.at((i + n - 1) % n)) - p;
        const double cross = b.x() * a.y() - a.x() * b.y();
        const QPointF ua = a / polygonLength(a);
        const QPointF ub = b / polygonLength(b);
        QPointF w = 1000.0 * (ua + ub);
        double length = polygonLength(w);
        // Edges within about a degree of a straight line: move along the
        // edge's normal instead of the vanishing bisector.
        if (length < 17.455) {
            w = cross >= 0 ? 1000.0 * QPointF(ua.y(), -ua.x()) : 1000.0 * QPointF(ub.y(), -ub.x());
            length = 1000;
        }
        const double t = cross >= 0 ? 1.0 : -1.0;
        const double f = -(dist / length) * t * s;
        q[i] = QPoint(polygonTrunc(p.x() + w.x() * f), polygonTrunc(p.y() + w.y() * f));
    }
    if (!fill) {
        for (const QPoint& p : qAsConst(q))
            out.append(p);
        return;
    }
    // Push the offset edges out to `dist` from sharp input corners.
    auto pushed = [dist](const QPointF& p, const QPointF& z, QPoint& result) {
        double e = polygonLength(p - z);
        if (e == 0)
            e = 1;
        if (!(e < dist))
            return false;
        const QPointF r = p + (z - p) * (dist / e);
        result = QPoint(polygonTrunc(r.x()), polygonTrunc(r.y()));
        return true;
    };
    for (int i = 0; i < n; ++i) {
        const QPointF p = in.at(i);
        QPoint extra;
        if (pushed(p, nearestPointToLine(q[i], q[(i + n - 1) % n], p), extra))
            out.append(extra);
        out.append(q[i]);
        if (pushed(p, nearestPointToLine(q[i], q[(i + 1) % n], p), extra))
            out.append(extra);
    }
}

void CPolygonRegion::buildScaledPolygons()
{
    clearScaledPolysList();
    if (inputMode() == eCreating || m_mip == kEdgeHexagonLevel)
        return;
    const double r = m_featherRadius;
    const int n = m_points.size();
    std::lock_guard<std::mutex> lock(m_scaledPolysMutex);
    for (int i = 1; i <= n; ++i) {
        auto* hexagon = new CPolygonRegion;
        hexagon->setMipLevel(kEdgeHexagonLevel);
        // A zero-length edge keeps its place in the list with an empty
        // hexagon, so that indexes still name edges.
        buildPolygon(i - 1, i % n, *hexagon, 1.5 * r);
        m_scaledPolys.append(hexagon);
    }
}

void CPolygonRegion::buildPolygon(int a, int b, CPolygonRegion& out, double r)
{
    out.clear();
    if (a < 0 || b < 0 || a >= m_points.size() || b >= m_points.size())
        return;
    const QPointF pa = m_points.at(a);
    const QPointF pb = m_points.at(b);
    const double length = polygonLength(pb - pa);
    if (length == 0)
        return;
    const QPointF u = (pb - pa) / length;
    const QPointF v(u.y(), -u.x());
    auto add = [&out](const QPointF& p) { out.addPoint(QPoint(qRound(p.x()), qRound(p.y())), -1); };
    add(pa + r * v);
    add(pa - r * u);
    add(pa - r * v);
    add(pb - r * v);
    add(pb + r * u);
    add(pb + r * v);
}

QPainterPath CPolygonRegion::createRoundedPath(QPointF a, QPointF b, double r)
{
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.addEllipse(a, r, r);
    const double length = polygonLength(b - a);
    if (length > 0) {
        const QPointF u = (b - a) / length;
        const QPointF v(u.y(), -u.x());
        path.addPolygon(QPolygonF({a + r * v, a - r * v, b - r * v, b + r * v}));
        path.closeSubpath();
    }
    return path.simplified();
}

void CPolygonRegion::findIntersectionsForSegment(int a, int b, int y, QList<int>& xs)
{
    if (a < 0 || b < 0 || a >= m_points.size() || b >= m_points.size())
        return;
    const QPoint pa = m_points.at(a), pb = m_points.at(b);
    if (pa.y() == pb.y() || y <= std::min(pa.y(), pb.y()) || y > std::max(pa.y(), pb.y()))
        return;
    const double t = double(y - pa.y()) / double(pb.y() - pa.y());
    if (t >= 0 && t <= 1)
        xs.append(int(pa.x() + (pb.x() - pa.x()) * t + 0.5));
}
