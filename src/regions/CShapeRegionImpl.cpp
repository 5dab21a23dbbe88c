#include "regions/CShapeRegionImpl.h"

#include "core/files/ImageUtils.h"
#include "core/state/Globals.h"
#include "library/versions/VersionAsset.h"
#include "regions/CPolygonRegion.h"
#include "regions/DashedOutline.h"
#include "regions/DeleteRegionEvent.h"
#include "regions/RegionHost.h"
#include "regions/RegionItemLink.h"
#include "regions/RegionItemMakers.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"

#include <QBrush>
#include <QColor>
#include <QCoreApplication>
#include <QDebug>
#include <QKeyEvent>
#include <QList>
#include <QMetaObject>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPen>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

namespace {

QPoint shapePointer(const QPointF& p)
{
    return QPoint(qRound(p.x()), qRound(p.y()));
}

QString shapeUndoText(const char* text)
{
    return QCoreApplication::translate("CShapeRegion", text);
}

bool shapeWheelUpZoomsIn()
{
    return globals ? globals->settings.value(QStringLiteral("/Preferences/wheelUpZoomsIn"), true).toBool() : true;
}

// How far the feather path's straight pieces may stray from the curves
// they stand for, in image pixels.
constexpr double kFeatherFlatness = 0.1;

// `path` with every cubic cut into chords that stay within `flatness` of
// it. A cubic strays from its n uniform chords by at most
// max|B''| / (8 n^2), and |B''| is at most six times the larger second
// difference of its control points.
QPainterPath shapeFlattened(const QPainterPath& path, double flatness)
{
    QPainterPath out;
    out.setFillRule(path.fillRule());
    QPointF last;
    const int count = path.elementCount();
    for (int i = 0; i < count; ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo()) {
            out.moveTo(e);
            last = e;
            continue;
        }
        if (!e.isCurveTo() || i + 2 >= count) {
            out.lineTo(e);
            last = e;
            continue;
        }
        const QPointF p0 = last, p1 = e, p2 = path.elementAt(i + 1), p3 = path.elementAt(i + 2);
        i += 2;
        const QPointF d1 = p0 - 2 * p1 + p2, d2 = p1 - 2 * p2 + p3;
        const double bend = std::max(std::hypot(d1.x(), d1.y()), std::hypot(d2.x(), d2.y()));
        const double chords = std::ceil(std::sqrt(0.75 * bend / flatness));
        const int n = std::isfinite(chords) ? int(std::max(1.0, std::min(1024.0, chords))) : 1;
        for (int k = 1; k < n; ++k) {
            const double t = double(k) / n, u = 1 - t;
            out.lineTo(u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3);
        }
        out.lineTo(p3);
        last = p3;
    }
    return out;
}


// The closed polygons of a path of straight pieces, without the repeated
// closing point.
QList<QPolygonF> shapeRings(const QPainterPath& flat)
{
    QList<QPolygonF> rings;
    for (int i = 0; i < flat.elementCount(); ++i) {
        const QPainterPath::Element e = flat.elementAt(i);
        if (e.isMoveTo() || rings.isEmpty())
            rings.append(QPolygonF());
        rings.last().append(QPointF(e.x, e.y));
    }
    for (QPolygonF& ring : rings)
        if (ring.size() > 1 && ring.first() == ring.last())
            ring.removeLast();
    return rings;
}

double shapeRingArea(const QPolygonF& ring)
{
    double twice = 0;
    for (int i = 0, n = ring.size(); i < n; ++i) {
        const QPointF& a = ring.at(i);
        const QPointF& b = ring.at((i + 1) % n);
        twice += a.x() * b.y() - b.x() * a.y();
    }
    return twice / 2;
}

double shapeCross(const QPointF& o, const QPointF& a, const QPointF& b)
{
    return (a.x() - o.x()) * (b.y() - o.y()) - (a.y() - o.y()) * (b.x() - o.x());
}

// Whether the closed polygon `ring` bounds one area: no two of its edges
// meet, touch or overlap but neighbours at their shared corner, and no
// edge turns straight back on its predecessor. Edges are swept in order
// of their left ends, each tested against those still reaching it.
bool shapeRingSimple(const QPolygonF& ring)
{
    const int n = ring.size();
    if (n < 3)
        return false;
    auto edgeFrom = [&ring](int i) { return ring.at(i); };
    auto edgeTo = [&ring, n](int i) { return ring.at((i + 1) % n); };
    for (int i = 0; i < n; ++i) {
        const QPointF a = edgeFrom(i), b = edgeTo(i), c = edgeTo((i + 1) % n);
        if (a == b || (shapeCross(a, b, c) == 0 && QPointF::dotProduct(b - a, c - b) < 0))
            return false;
    }
    std::vector<double> left(static_cast<size_t>(n)), right(static_cast<size_t>(n));
    std::vector<int> order(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        left[size_t(i)] = std::min(edgeFrom(i).x(), edgeTo(i).x());
        right[size_t(i)] = std::max(edgeFrom(i).x(), edgeTo(i).x());
        order[size_t(i)] = i;
    }
    std::sort(order.begin(), order.end(), [&left](int i, int j) { return left[size_t(i)] < left[size_t(j)]; });
    std::vector<int> reaching;
    for (int i : order) {
        const double x = left[size_t(i)];
        const auto passed = [&right, x](int j) { return right[size_t(j)] < x; };
        reaching.erase(std::remove_if(reaching.begin(), reaching.end(), passed), reaching.end());
        const QPointF a = edgeFrom(i), b = edgeTo(i);
        const double top = std::min(a.y(), b.y()), bottom = std::max(a.y(), b.y());
        for (int j : reaching) {
            if ((i + 1) % n == j || (j + 1) % n == i)
                continue;
            const QPointF c = edgeFrom(j), d = edgeTo(j);
            if (std::max(c.y(), d.y()) < top || std::min(c.y(), d.y()) > bottom)
                continue;
            const double d1 = shapeCross(a, b, c), d2 = shapeCross(a, b, d);
            const double d3 = shapeCross(c, d, a), d4 = shapeCross(c, d, b);
            if (d1 * d2 <= 0 && d3 * d4 <= 0)
                return false;
        }
        reaching.push_back(i);
    }
    return true;
}

// The simple closed polygon `ring` moved outward by `radius`: each edge
// shifted along its outer normal, and at each corner an arc about the
// corner from one normal to the next, turning the way the edges turn, cut
// into chords within `flatness` of it. Where the edges turn by less than
// one such chord, the shifted edges meet in one point instead: beyond the
// arc by at most the flatness at an outward corner, and at an inward one
// the very corner of the grown area, with no loop for the union to undo.
QPolygonF shapeGrownRing(QPolygonF ring, double radius, double flatness)
{
    if (shapeRingArea(ring) < 0)
        std::reverse(ring.begin(), ring.end());
    const int n = ring.size();
    std::vector<QPointF> normals(static_cast<size_t>(n));
    std::vector<double> lengths(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const QPointF d = ring.at((i + 1) % n) - ring.at(i);
        lengths[size_t(i)] = std::hypot(d.x(), d.y());
        normals[size_t(i)] = QPointF(d.y(), -d.x()) / lengths[size_t(i)];
    }
    const double step = flatness < radius ? 2 * std::acos(1 - flatness / radius) : M_PI / 2;
    QPolygonF grown;
    grown.reserve(n);
    QPointF from = normals.back();
    for (int i = 0; i < n; ++i) {
        const QPointF corner = ring.at(i);
        const QPointF to = normals[size_t(i)];
        const double turn = std::atan2(from.x() * to.y() - from.y() * to.x(), QPointF::dotProduct(from, to));
        const double shortest = std::min(lengths[size_t((i + n - 1) % n)], lengths[size_t(i)]);
        if (std::abs(turn) <= step && 2 * radius * std::tan(std::abs(turn) / 2) <= shortest) {
            grown.append(corner + radius * (from + to) / (1 + QPointF::dotProduct(from, to)));
        } else {
            grown.append(corner + radius * from);
            // As many chords as a curve of the stroke may be cut into
            // per quarter turn, so a huge radius cannot run away.
            const double most = std::ceil(std::abs(turn) / (M_PI / 2)) * 1024;
            const int chords = int(std::min(std::ceil(std::abs(turn) / step), most));
            const double start = std::atan2(from.y(), from.x());
            for (int k = 1; k < chords; ++k) {
                const double a = start + turn * k / chords;
                grown.append(corner + radius * QPointF(std::cos(a), std::sin(a)));
            }
            grown.append(corner + radius * to);
        }
        from = to;
    }
    return grown;
}

} // namespace

bool CShapeRegionImpl::areaAllowed(const QRectF& bounds, const QSize& image, RegionType type)
{
    const double area = bounds.width() * bounds.height();
    // An image whose size is not known yet limits nothing beyond the absolute cap.
    if (!image.isEmpty() && area > double(kAreaFactor) * image.width() * image.height())
        return false;
    // A brush's bounds are the whole image, so the absolute limit would drop
    // every stroke on a large image; its raster is bounded by the image.
    return type == eBrush || area < double(kMaxRasterPixels);
}

SettingsRegionItem* CShapeRegionImpl::createGraphicsItem(const AssetPtr<VersionAsset>& version,
                                                         const AssetPtr<SettingsAsset>& settings, int layerId,
                                                         int layerPos, int regionId, QGraphicsScene* scene,
                                                         QGraphicsItem* parent)
{
    return RegionItemMakers::makeShape(this, version, settings, layerId, layerPos, regionId, scene, parent);
}

void CShapeRegionImpl::ensureScaledPolygons()
{
    buildShape();
    std::lock_guard<std::mutex> lock(shapeMutex());
    if (m_scaledStale.exchange(false))
        buildScaledPolygons();
}

int CShapeRegionImpl::scaledIndex(const CShapeRegion* polygon) const
{
    for (int k = 0; k < m_scaledPolys.size(); ++k)
        if (m_scaledPolys.at(k) == polygon)
            return k;
    return -1;
}

SettingsRegion* CShapeRegionImpl::duplicate() const
{
    std::lock_guard<std::mutex> lock(shapeMutex());
    return createMipShape(0);
}

bool CShapeRegionImpl::operator==(const SettingsRegion&) const
{
    return false;
}

SettingsRegion& CShapeRegionImpl::operator=(const SettingsRegion& other)
{
    CShapeRegion::operator=(other);
    std::lock_guard<std::mutex> lock(shapeMutex());
    dropOutline();
    assignOwnState(other);
    return *this;
}

void CShapeRegionImpl::update(const SettingsRegion& other)
{
    CShapeRegion::update(other);
    std::lock_guard<std::mutex> lock(shapeMutex());
    dropOutline();
    assignOwnState(other);
}

bool CShapeRegionImpl::paintRegion(QPainter*, Settings*, int, int)
{
    return true;
}

void CShapeRegionImpl::paint(QPainter& painter, RegionItemLink* item)
{
    paintOutline(painter, m_outline.get(), m_feather.get(), item);
}

double CShapeRegionImpl::distSquared(const QPointF& p, int* segment)
{
    if (!segment && contains(p))
        return 0;
    return nearestSegment(p, segment);
}

QPainterPath CShapeRegionImpl::shape()
{
    buildShape();
    return hitShape(m_outline.get(), m_feather.get());
}

QPainterPath* CShapeRegionImpl::createFeatherPath()
{
    return strokedFeather(m_outline.get());
}

QPainterPath* CShapeRegionImpl::strokedFeather(const QPainterPath* outline) const
{
    if (m_points.size() < 2 || !outline)
        return nullptr;
    // An outline that bounds one area grows into the area within the
    // radius of its inside, which is what the stroke and the outline
    // cover together. That is the ring of the outline's chords moved out
    // by the radius, each corner joined by an arc turning as the outline
    // turns there (backwards at inward corners): the points it winds
    // around at least once. Only that ring's own crossings are left to
    // resolve, on a fraction of the chords of the stroke and the outline.
    const QList<QPolygonF> outlineRings = shapeRings(shapeFlattened(*outline, kFeatherFlatness));
    if (outlineRings.size() == 1 && shapeRingSimple(outlineRings.first())) {
        const QPolygonF ring = shapeGrownRing(outlineRings.first(), m_featherRadius, kFeatherFlatness);
        QPainterPath grown;
        grown.addPolygon(ring);
        grown.closeSubpath();
        grown.setFillRule(Qt::WindingFill);
        // A grown ring that never crosses itself is the boundary already;
        // where it runs into itself across a narrow gap, the clipper keeps
        // what it winds around.
        return new QPainterPath(shapeRingSimple(ring) ? grown : grown.simplified());
    }
    QPainterPathStroker stroker;
    stroker.setWidth(2.0 * m_featherRadius);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    // The union runs on chords: the clipper's own cut of up to 64 chords
    // per curve made it the costliest step of a drag. The stroke's curves
    // are cut to a tenth of a pixel, which bounds the boundary's error. The
    // outline never reaches the boundary (the stroke covers it by the
    // radius on both sides), and chords within a quarter of the radius
    // sweep no point outside the stroke, so it may be cut far coarser
    // without changing the area covered.
    const QPainterPath stroke = shapeFlattened(stroker.createStroke(*outline), kFeatherFlatness);
    const QPainterPath inside = shapeFlattened(*outline, std::max(kFeatherFlatness, m_featherRadius / 4.0));
    return new QPainterPath(stroke.united(inside));
}

bool CShapeRegionImpl::contains(const QPointF& p)
{
    buildShape();
    return m_outline && m_outline->contains(p);
}

QRectF CShapeRegionImpl::baseBoundingRect()
{
    buildShape();
    const QRectF r = m_outline ? m_outline->boundingRect() : QRectF();
    const int m = int(1.5 * m_featherRadius);
    return r.adjusted(-m, -m, m, m);
}

QRectF CShapeRegionImpl::boundingRect()
{
    const double m = inputMode() == eCreating ? 1000 : 1;
    return baseBoundingRect().adjusted(-m, -m, m, m);
}

bool CShapeRegionImpl::startBuild(std::unique_lock<std::mutex>& lock)
{
    if (!isDirty() && m_outlineStored.load(std::memory_order_acquire))
        return false;
    lock = std::unique_lock<std::mutex>(shapeMutex());
    if (!isDirty() && m_outline)
        return false;
    return !m_points.isEmpty() || m_tempPointShown;
}

void CShapeRegionImpl::storeOutline(const QPainterPath& path)
{
    markScaledStale();
    m_feather.reset();
    m_outline.reset(new QPainterPath(path));
    m_outlineStored.store(true, std::memory_order_release);
    storeCacheString(createCacheString());
    markBuilt();
    if (inputMode() == eEditing && m_mip == 0 && isDrawingFeather())
        m_feather.reset(strokedFeather(m_outline.get()));
}

void CShapeRegionImpl::dropOutline()
{
    m_outlineStored.store(false, std::memory_order_release);
    m_outline.reset();
    m_feather.reset();
    markScaledStale();
}

bool CShapeRegionImpl::inFeatherReach(const QPointF& p) const
{
    if (!m_outline || m_points.isEmpty())
        return false;
    const double r = m_featherRadius;
    return m_outline->boundingRect().adjusted(-r, -r, r, r).contains(p);
}

QPainterPath CShapeRegionImpl::hitShape(const QPainterPath* outline, const QPainterPath* feather)
{
    const bool editing = inputMode() != eCreating;
    if (editing && feather && outline) {
        const QRectF f = feather->boundingRect();
        const QRectF o = outline->boundingRect();
        if (f.width() >= o.width() && f.height() >= o.height())
            return *feather;
    }
    if (editing && outline)
        return *outline;
    QPainterPath path;
    path.addRect(boundingRect().adjusted(-1000, -1000, 1000, 1000));
    return path;
}

void CShapeRegionImpl::paintOutline(QPainter& painter, const QPainterPath* path, const QPainterPath* feather,
                                    RegionItemLink* item)
{
    if (!enabled())
        return;
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.save();
    buildShape();
    if (!path || path->isEmpty()) {
        painter.restore();
        return;
    }
    const QPainterPath& outline = *path;
    const double w = 1.0 / painterZoom(painter);
    painter.setBrush(Qt::NoBrush);
    // Edge hexagons (level -1) get a dark halo, the full-resolution shape a
    // light one; other levels are never shown.
    if (m_mip == -1 || m_mip == 0) {
        QPen halo = pen();
        if (m_mip == -1) {
            halo.setColor(QColor(0, 0, 0, 120));
            halo.setWidthF(2 * w);
            halo.setStyle(Qt::SolidLine);
        } else {
            halo.setWidthF(4 * w);
            if (!invertsAlpha())
                halo.setColor(QColor(255, 255, 255, 120));
        }
        painter.setPen(halo);
        painter.drawPath(outline);
    }
    QPen line = pen();
    line.setWidthF(2 * w);
    setPen(line);
    if (invertsAlpha())
        line.setColor(QColor(255, 255, 255, 220));
    painter.setPen(line);
    painter.drawPath(outline);
    const bool hovered = item && item->hovered();
    if (isDrawingPoints() && hovered)
        paintPoints(painter);
    if (inputMode() != eCreating && m_mip == 0 && isDrawingFeather() && feather && hovered) {
        regions::drawDashedOutline(
            painter, *feather, QPen(QBrush(QColor(255, 255, 255, 200)), 2 * w, Qt::DotLine, Qt::SquareCap, Qt::BevelJoin));
    }
    painter.restore();
}

void CShapeRegionImpl::findIntersectionsForSegment(int, int, int, QList<int>&) {}

double CShapeRegionImpl::nearestSegment(const QPointF& p, int* segment)
{
    auto dist2 = [&p](const QPointF& q) { return (q.x() - p.x()) * (q.x() - p.x()) + (q.y() - p.y()) * (q.y() - p.y()); };
    const int n = m_points.size();
    if (n == 0) {
        if (segment)
            *segment = -1;
        return std::numeric_limits<double>::max();
    }
    int best = n - 1;
    double bestDist = dist2(nearestPointToSegment(n - 1, 0, p, -1));
    for (int i = 0; i + 1 < n; ++i) {
        const double d = dist2(nearestPointToSegment(i, i + 1, p, -1));
        if (d < bestDist) {
            bestDist = d;
            best = i;
        }
    }
    if (segment)
        *segment = best;
    return bestDist;
}

void CShapeRegionImpl::buildIntersectMap(QMultiMap<int, CPolygonRegion*>& map, int y)
{
    ensureScaledPolygons();
    std::lock_guard<std::mutex> lock(m_scaledPolysMutex);
    for (CShapeRegion* shape : qAsConst(m_scaledPolys)) {
        const QList<QPoint>& pts = shape->points();
        const int m = pts.size();
        QList<int> xs;
        for (int k = 0; k < m; ++k) {
            const QPointF a = pts.at(k), b = pts.at((k + 1) % m);
            if (linesIntersectY(a, b, y))
                xs.append(findXIntersect(a, b, y));
        }
        if (xs.size() < 2)
            continue;
        for (int x : qAsConst(xs))
            map.insert(x, static_cast<CPolygonRegion*>(shape));
        if (xs.size() != 2)
            qDebug("%s::buildIntersectMap: number of intersections != 2: %d", metaObject()->className(),
                   int(xs.size()));
    }
}

void CShapeRegionImpl::buildShapeIntersectList(const QMultiMap<int, CPolygonRegion*>& map, QList<int>& xs, int y)
{
    QList<CShapeRegion*> polygons;
    for (CPolygonRegion* polygon : map)
        if (!polygons.contains(polygon))
            polygons.append(polygon);
    const int n = m_points.size();
    {
        std::lock_guard<std::mutex> lock(m_scaledPolysMutex);
        for (CShapeRegion* polygon : qAsConst(polygons)) {
            const int k = scaledIndex(polygon);
            if (k >= 0 && n > 0)
                findIntersectionsForSegment(k, (k + 1) % n, y, xs);
        }
    }
    std::sort(xs.begin(), xs.end());
}

double CShapeRegionImpl::featheredDistForPolys(const QList<CPolygonRegion*>& polygons, int x, int y)
{
    ensureScaledPolygons();
    const QPointF p(x, y);
    const int n = m_points.size();
    double best = 10000000.0;
    {
        std::lock_guard<std::mutex> lock(m_scaledPolysMutex);
        for (CPolygonRegion* polygon : polygons) {
            const int k = scaledIndex(polygon);
            if (k < 0 || n == 0)
                continue;
            const QPointF q = nearestPointToSegment(k, (k + 1) % n, p, -1);
            best = std::min(best, (q.x() - x) * (q.x() - x) + (q.y() - y) * (q.y() - y));
        }
    }
    const double r2 = double(m_featherRadius) * m_featherRadius;
    if (best > r2)
        return 0;
    const double v = 1 - best / r2;
    return v * v * v;
}

void CShapeRegionImpl::repaint(RegionItemLink* item)
{
    if (item)
        item->repaint();
}

void CShapeRegionImpl::postEdited(RegionItemLink* item, const char* text, bool force,
                                  const std::function<void(CShapeRegion&)>& edit)
{
    CShapeRegion* copy = createMipShape(0);
    if (!copy)
        return;
    edit(*copy);
    postShapeChange(copy, item, shapeUndoText(text), force);
}

void CShapeRegionImpl::mousePressEvent(const ShapePointer& event, RegionItemLink* item)
{
    const QPoint p = shapePointer(event.pos);
    if (inputMode() == eCreating) {
        postEdited(item, "Add Point", false, [p](CShapeRegion& s) { s.addPoint(p, -1); });
        return;
    }
    if (inputMode() != eEditing)
        return;
    const int index = findPointIndex(p);
    if (index != -1) {
        if (event.modifiers & Qt::AltModifier) {
            // The point is gone with this edit: no drag of it may end on
            // release.
            setTempPointShown(false);
            setTempIndex(-1);
            postEdited(item, "Remove Point", forcesPointEdits(), [index](CShapeRegion& s) { s.removePoint(index); });
        } else {
            m_tempPoint = m_points.at(index);
            m_tempIndex = index;
        }
        return;
    }
    if (event.modifiers & Qt::ShiftModifier) {
        int segment = -1;
        const double dist = std::sqrt(distSquared(event.pos, &segment));
        qDebug("Add Point at: %d, dist = %f", segment + 1, dist);
        if (dist <= kReach)
            postEdited(item, "Add Point", forcesPointEdits(), [p, segment](CShapeRegion& s) { s.addPoint(p, segment + 1); });
    }
}

bool CShapeRegionImpl::mouseMoveEvent(const ShapePointer& event, RegionItemLink*)
{
    if (inputMode() != eEditing)
        return false;
    setTempPoint(shapePointer(event.pos));
    return true;
}

void CShapeRegionImpl::mouseReleaseEvent(const ShapePointer&, RegionItemLink* item)
{
    if (inputMode() != eEditing || !tempPointShown() || tempIndex() < 0)
        return;
    const int index = tempIndex();
    const QPoint p = tempPoint();
    postEdited(item, "Move Point", forcesPointEdits(), [index, p](CShapeRegion& s) { s.setPoint(index, p); });
    setTempPointShown(false);
    setTempIndex(-1);
    setDirty(true);
}

void CShapeRegionImpl::mouseDoubleClickEvent(const ShapePointer&, RegionItemLink* item)
{
    if (inputMode() == eCreating)
        postEdited(item, "End shape creation", false, [](CShapeRegion& s) { s.setInputMode(eEditing); });
}

void CShapeRegionImpl::keyPressEvent(QKeyEvent* event, RegionItemLink* item)
{
    const bool wasHeld = spaceHeld();
    bool keyed = false;
    if (event->key() == Qt::Key_Escape && inputMode() == eCreating) {
        postEdited(item, "End shape creation", false, [](CShapeRegion& s) { s.setInputMode(eEditing); });
    } else if (event->key() == Qt::Key_BracketLeft || event->key() == Qt::Key_BracketRight) {
        if (!featherKeyed())
            m_featherBeforeKeys = getFeatherRadius();
        setFeatherRadius(getFeatherRadius() + (event->key() == Qt::Key_BracketLeft ? -1 : 1));
        setFeatherKeyed(keyed = true);
    }
    setSpaceHeld(event->key() == Qt::Key_Space);
    if (isDirty() || keyed || wasHeld != spaceHeld())
        repaint(item);
}

void CShapeRegionImpl::keyReleaseEvent(QKeyEvent* event, RegionItemLink* item)
{
    const bool wasHeld = spaceHeld();
    const bool keyed = featherKeyed();
    if (keyed) {
        setFeatherKeyed(false);
        // The preview goes back before the change is posted, so that the
        // step's undo restores the radius the keys started from.
        CShapeRegion* copy = createMipShape(0);
        setFeatherRadius(m_featherBeforeKeys);
        if (copy)
            postShapeChange(copy, item, shapeUndoText("Scale Feather Radius"), false);
    }
    if (event->key() == Qt::Key_Space)
        setSpaceHeld(false);
    if (isDirty() || keyed || wasHeld != spaceHeld())
        repaint(item);
}

void CShapeRegionImpl::wheelEvent(const ShapePointer& event, RegionItemLink* item)
{
    double d = event.delta;
    if (!shapeWheelUpZoomsIn())
        d = -d;
    const double step = (event.modifiers & Qt::ShiftModifier) ? 64.0 : 16.0;
    if (contains(event.pos)) {
        const double factor = std::max(0.1, d / (8 * step) * 0.01 + 1);
        postEdited(item, "Scale Shape", false, [factor](CShapeRegion& s) { s.scale(factor); });
    } else {
        const int radius = std::max(2, int(getFeatherRadius() + d / step));
        postEdited(item, "Scale Feather Radius", false, [radius](CShapeRegion& s) { s.setFeatherRadius(radius); });
    }
}

void CShapeRegionImpl::hoverMoveEvent(const ShapePointer& event, RegionItemLink* item)
{
    const QPoint p = shapePointer(event.pos);
    if (inputMode() == eCreating) {
        setTempPoint(p);
        repaint(item);
        return;
    }
    if (inputMode() != eEditing)
        return;
    const int index = findPointIndex(p);
    if (index != -1) {
        setTempPoint(m_points.at(index));
        setTempIndex(index);
        repaint(item);
        return;
    }
    if (event.modifiers & Qt::ShiftModifier) {
        int segment = -1;
        if (std::sqrt(distSquared(event.pos, &segment)) <= kReach) {
            setTempPoint(p);
            setTempIndex(-1);
            repaint(item);
            return;
        }
    }
    const bool shown = tempPointShown();
    setTempPointShown(false);
    setTempIndex(-1);
    if (shown)
        repaint(item);
}

void CShapeRegionImpl::postShapeChange(CShapeRegion* shape, RegionItemLink* item, const QString& text,
                                       bool forceUpdate)
{
    std::unique_ptr<CShapeRegion> edited(shape);
    if (!edited || !item)
        return;
    if (edited->inputMode() != eCreating) {
        const QSize image = item->versionAsset() ? item->versionAsset()->mipSize(0) : QSize();
        if (!areaAllowed(edited->boundingRect(), image, edited->type)) {
            qDebug("Region area is too large.");
            return;
        }
    }
    if (edited->points().size() < 2 && edited->type != eBrush) {
        DeleteRegionEvent::post(item->layerId(), item->regionId());
        return;
    }
    // The push may replace the live shape and its item (a change of kind):
    // ask them first.
    RegionHost* host = inputMode() != eCreating ? item->host() : nullptr;
    item->pushRegionChange(edited.release(), text, nullptr, forceUpdate);
    if (host)
        host->scheduleChange();
}
