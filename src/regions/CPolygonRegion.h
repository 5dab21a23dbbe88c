// The straight-edged region: a closed polygon through the clicked vertices.
// Besides the outline (odd-even fill) it keeps the feather path shown while
// editing, and offers the polygon utilities the curve shapes build on: edge
// hexagons, offset polygons with gap filling and scan-line feather queries.
#pragma once

#include "regions/CShapeRegionImpl.h"

#include <QList>
#include <QPainterPath>
#include <QPoint>
#include <QPointF>


class CPolygonRegion : public CShapeRegionImpl
{
    Q_OBJECT
public:
    // The mip level that marks an edge hexagon.
    static constexpr int kEdgeHexagonLevel = -1;

    CPolygonRegion();
    CPolygonRegion(const CPolygonRegion* src, int level);
    // Each point added in turn; a point equal to its predecessor is skipped.
    explicit CPolygonRegion(const QList<QPoint>& points);
    ~CPolygonRegion() override;

    // SettingsRegion
    using CShapeRegionImpl::operator=;
    const char* regionText() const override;
    BString genericName() const override;

    // CShapeRegion
    double featheredDist(const QPointF& p) override;
    void buildShape() override;
    CShapeRegion* createMipShape(int level) const override;

    QList<QPoint>* getPoints() { return &m_points; }
    // `out` receives this polygon's offset polygon (see createScaledPolygon).
    void scaledPolygon(CPolygonRegion& out, double dist, bool fill);
    // Appends to `out` the polygon `in` with every vertex moved by `dist`
    // along its corner's bisector (outward for dist > 0); `fill` adds the
    // points that keep sharp corners at least `dist` away.
    static void createScaledPolygon(const QList<QPoint>& in, QList<QPoint>& out, double dist, bool fill);
    // The edge hexagons, one per edge, the closing edge last; built when
    // the scan-line queries first need them after a change.
    void buildScaledPolygons() override;
    // `out` receives the hexagon enclosing every point within r of the
    // edge from vertex a to vertex b.
    void buildPolygon(int a, int b, CPolygonRegion& out, double r);
    void findIntersectionsForSegment(int a, int b, int y, QList<int>& xs) override;
    static QPainterPath createRoundedPath(QPointF a, QPointF b, double r);

protected:
    QPointF nearestPointToSegment(int a, int b, const QPointF& p, double tolerance) override;
};
