#include "regions/CBezierRegion.h"

#include "regions/CPolygonRegion.h"
#include "regions/CurveGeometry.h"
#include "regions/ShapeXmpFields.h"

#include <QCoreApplication>
#include <QDebug>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

// Halves upward, and no NaN or infinity reaches the conversion.
int curveRound(double v)
{
    if (!std::isfinite(v))
        return 0;
    return int(std::floor(std::max(-2.0e9, std::min(2.0e9, v)) + 0.5));
}

int curveTrunc(double v)
{
    if (!std::isfinite(v))
        return 0;
    return int(std::max(-2.0e9, std::min(2.0e9, v)));
}

double curveLength(const QPointF& v)
{
    return std::sqrt(v.x() * v.x() + v.y() * v.y());
}

double curveDist2(const QPointF& a, const QPointF& b)
{
    const QPointF d = a - b;
    return d.x() * d.x() + d.y() * d.y();
}

QPoint curvePointer(const QPointF& p)
{
    return QPoint(qRound(p.x()), qRound(p.y()));
}

Vec2d curveVec(const QPointF& p)
{
    return Vec2d{p.x(), p.y()};
}

// The pair's own anchor when it is missing.
QPoint curveOut(const CBezierRegion::ControlList& pairs, int i, const QPoint& anchor)
{
    return i >= 0 && i < pairs.size() ? pairs.at(i).second : anchor;
}

QPoint curveIn(const CBezierRegion::ControlList& pairs, int i, const QPoint& anchor)
{
    return i >= 0 && i < pairs.size() ? pairs.at(i).first : anchor;
}

// A whole number within the coordinate limit at `i` (blanks first).
bool curveInteger(const QString& s, int& i, int& value)
{
    const int n = s.size();
    while (i < n && s.at(i).isSpace())
        ++i;
    const int start = i;
    if (i < n && (s.at(i) == QLatin1Char('-') || s.at(i) == QLatin1Char('+')))
        ++i;
    int digits = 0;
    while (i < n && s.at(i).isDigit() && digits < 10) {
        ++i;
        ++digits;
    }
    if (digits == 0 || (i < n && s.at(i).isDigit()))
        return false;
    bool ok = false;
    const qlonglong v = s.midRef(start, i - start).toLongLong(&ok);
    if (!ok || v < -CShapeRegion::kMaxCoordinate || v > CShapeRegion::kMaxCoordinate)
        return false;
    value = int(v);
    return true;
}

// A separator word: characters that start no number.
bool curveWord(const QString& s, int& i)
{
    const int n = s.size();
    while (i < n && s.at(i).isSpace())
        ++i;
    const int start = i;
    while (i < n && !s.at(i).isSpace() && !s.at(i).isDigit() && s.at(i) != QLatin1Char('-')
           && s.at(i) != QLatin1Char('+'))
        ++i;
    return i > start;
}

bool curveAtEnd(const QString& s, int& i)
{
    while (i < s.size() && s.at(i).isSpace())
        ++i;
    return i >= s.size();
}

} // namespace

CBezierRegion::CBezierRegion() : CShapeRegionImpl(eBezier)
{
    setDrawFeather(true);
}

CBezierRegion::CBezierRegion(const CBezierRegion* src, int level) : CShapeRegionImpl(src, level)
{
    m_controlPoints = src->m_controlPoints;
    if (level >= 1) {
        const double f = double(1 << std::min(level, 15));
        for (ControlPair& pair : m_controlPoints) {
            pair.first = QPoint(curveRound(pair.first.x() / f), curveRound(pair.first.y() / f));
            pair.second = QPoint(curveRound(pair.second.x() / f), curveRound(pair.second.y() / f));
        }
    }
}

CBezierRegion::~CBezierRegion() = default;

const char* CBezierRegion::regionText() const
{
    return "Bezier";
}

BString CBezierRegion::genericName() const
{
    return BString(QCoreApplication::translate("QObject", "Curve"));
}

CShapeRegion* CBezierRegion::createMipShape(int level) const
{
    return new CBezierRegion(this, level);
}

void CBezierRegion::assignOwnState(const SettingsRegion& other)
{
    if (const auto* curve = dynamic_cast<const CBezierRegion*>(&other))
        m_controlPoints = curve->m_controlPoints;
}

void CBezierRegion::setControlPoints(const ControlList& pairs)
{
    {
        std::lock_guard<std::mutex> lock(shapeMutex());
        m_controlPoints = pairs;
    }
    emit shapeChanged();
}

void CBezierRegion::applyTransform(const QTransform& transform)
{
    CShapeRegionImpl::applyTransform(transform);
    calculateControlPoints();
}

QPoint CBezierRegion::anchorAt(int k) const
{
    if (inputMode() == eEditing && m_tempPointShown && k == m_tempIndex)
        return m_tempPoint;
    return m_points.at(k);
}

void CBezierRegion::calculateControlPoints()
{
    m_controlPoints.clear();
    const int n = m_points.size();
    m_controlPoints.reserve(n);
    for (int i = 0; i < n; ++i) {
        const QPointF a = anchorAt(i);
        const QPointF dP = QPointF(anchorAt(i == 0 ? n - 1 : i - 1)) - a;
        const QPointF dN = QPointF(anchorAt(i == n - 1 ? 0 : i + 1)) - a;
        const double lP = curveLength(dP), lN = curveLength(dN);
        // An anchor on its neighbour has no tangent: its controls are
        // itself, so its segments leave it straight.
        if (lP == 0 || lN == 0) {
            m_controlPoints.append(qMakePair(a.toPoint(), a.toPoint()));
            continue;
        }
        const double kP = 1000 / lP, kN = 1000 / lN;
        const QPointF s = kN * dN + kP * dP;
        QPointF t(-s.y(), std::trunc(s.x()));
        double d = curveLength(t);
        const double c = dP.x() * dN.y() - dN.x() * dP.y();
        // Neighbours within about a degree of opposite: along one of them.
        if (d < 17.455) {
            t = c < 0 ? kP * dP : kN * dN;
            d = 1000;
        }
        const double sign = c < 0 ? 1 : -1;
        const QPointF in = a + sign * (lP / 4) / d * t;
        const QPointF out = a - sign * (lN / 4) / d * t;
        m_controlPoints.append(qMakePair(QPoint(curveRound(in.x()), curveRound(in.y())),
                                         QPoint(curveRound(out.x()), curveRound(out.y()))));
    }
}

void CBezierRegion::addPoint(const QPoint& p, int index)
{
    {
        std::lock_guard<std::mutex> lock(shapeMutex());
        if (!m_points.isEmpty() && m_points.last() == p)
            return;
    }
    CShapeRegionImpl::addPoint(p, index);
    {
        std::lock_guard<std::mutex> lock(shapeMutex());
        calculateControlPoints();
    }
    emit shapeChanged();
}

void CBezierRegion::removePoint(int index)
{
    if (index < 0 || index >= m_points.size())
        return;
    CShapeRegionImpl::removePoint(index);
    {
        std::lock_guard<std::mutex> lock(shapeMutex());
        calculateControlPoints();
    }
    emit shapeChanged();
}

bool CBezierRegion::addTempPoint(const QPoint& p)
{
    if (!m_points.isEmpty() && m_points.last() == p)
        return false;
    m_points.append(p);
    calculateControlPoints();
    return true;
}

void CBezierRegion::removeTempPoint()
{
    CShapeRegion::removeTempPoint();
    calculateControlPoints();
}

void CBezierRegion::buildShape()
{
    std::unique_lock<std::mutex> lock;
    if (!startBuild(lock))
        return;
    const bool editing = inputMode() == eEditing;
    const bool appended = !editing && m_tempPointShown && addTempPoint(m_tempPoint);
    QPainterPath path;
    const int n = m_points.size();
    if (n > 0) {
        const ControlList& pairs = m_controlPoints;
        const QPoint start = anchorAt(0);
        path.moveTo(start);
        for (int i = 1; i < n; ++i) {
            const QPoint prev = anchorAt(i - 1), here = anchorAt(i);
            if (pairs.isEmpty())
                path.cubicTo(prev, here, here);
            else
                path.cubicTo(curveOut(pairs, i - 1, prev), curveIn(pairs, i, here), here);
        }
        if (pairs.isEmpty())
            path.cubicTo(start, start, start);
        else
            path.cubicTo(pairs.size() < n ? pairs.at(0).second : pairs.at(n - 1).second, pairs.at(0).first, start);
    }
    if (appended)
        removeTempPoint();
    storeOutline(path);
}

QPointF CBezierRegion::nearestPointToSegment(int i, int j, const QPointF& p, double)
{
    const int n = m_points.size();
    if (i < 0 || j < 0 || i >= n || j >= n)
        return p;
    const QPoint a0 = m_points.at(i), a1 = m_points.at(j);
    const Vec2d v[4] = {curveVec(a0), curveVec(curveOut(m_controlPoints, i, a0)),
                        curveVec(curveIn(m_controlPoints, j, a1)), curveVec(a1)};
    const Vec2d q = NearestPointOnCurve(curveVec(p), v);
    return QPointF(q.x, q.y);
}

bool CBezierRegion::mouseMoveEvent(const ShapePointer& event, RegionItemLink*)
{
    if (inputMode() != eEditing)
        return true;
    setTempPoint(curvePointer(event.pos));
    {
        std::lock_guard<std::mutex> lock(shapeMutex());
        calculateControlPoints();
    }
    return true;
}

void CBezierRegion::mouseReleaseEvent(const ShapePointer&, RegionItemLink* item)
{
    if (inputMode() != eEditing || !m_tempPointShown || m_tempIndex == -1)
        return;
    auto* moved = static_cast<CBezierRegion*>(createMipShape(0));
    moved->setPoint(m_tempIndex, m_tempPoint);
    // The drag's controls showed on the live curve only: they go back
    // before the change is posted, so that the step's undo restores the
    // controls of the anchors it restores.
    {
        std::lock_guard<std::mutex> lock(shapeMutex());
        m_tempPointShown = false;
        m_tempIndex = -1;
        calculateControlPoints();
    }
    setDirty(true);
    postShapeChange(moved, item, QCoreApplication::translate("CShapeRegion", "Move Point"), false);
}

void CBezierRegion::scaleControls(double factor, const QPoint& shift)
{
    auto grow = [factor, shift](const QPoint& c) {
        return QPoint(qRound(c.x() * factor), qRound(c.y() * factor)) + shift;
    };
    for (ControlPair& pair : m_controlPoints)
        pair = qMakePair(grow(pair.first), grow(pair.second));
}

void CBezierRegion::buildScaledPolygons()
{
    clearScaledPolysList();
    if (inputMode() == eCreating)
        return;
    const int n = m_points.size();
    const double grow = std::max(5.0, 1.5 * m_featherRadius);
    std::lock_guard<std::mutex> lock(m_scaledPolysMutex);
    for (int k = 1; k <= n; ++k) {
        CPolygonRegion hull;
        buildPolygon(k - 1, k % n, hull);
        auto* grown = new CPolygonRegion;
        hull.scaledPolygon(*grown, grow, true);
        m_scaledPolys.append(grown);
    }
}

void CBezierRegion::buildPolygon(int i, int j, CPolygonRegion& polygon)
{
    polygon.clear();
    const int n = m_points.size();
    if (i < 0 || j < 0 || i >= n || j >= n || i >= m_controlPoints.size() || j >= m_controlPoints.size())
        return;
    const QPoint a0 = m_points.at(i), c1 = m_controlPoints.at(i).second, c2 = m_controlPoints.at(j).first,
                 a1 = m_points.at(j);
    const bool crossed = linesIntersect(c1, c2, a0, a1);
    polygon.addPoint(a0, -1);
    polygon.addPoint(c1, -1);
    polygon.addPoint(crossed ? a1 : c2, -1);
    polygon.addPoint(crossed ? c2 : a1, -1);
}

bool CBezierRegion::segmentIsClose(int i, int, const QPointF& p, double)
{
    ensureScaledPolygons();
    std::lock_guard<std::mutex> lock(m_scaledPolysMutex);
    return i >= 0 && i < m_scaledPolys.size() && m_scaledPolys.at(i)->contains(p);
}

double CBezierRegion::featheredDist(const QPointF& p)
{
    if (contains(p))
        return 1;
    if (!inFeatherReach(p))
        return 0;
    const double f = m_featherRadius;
    const int n = m_points.size();
    double d = curveDist2(p, nearestPointToSegment(n - 1, 0, p, -1));
    for (int i = 0; i + 1 < n; ++i)
        if (segmentIsClose(i, i + 1, p, f))
            d = std::min(d, curveDist2(p, nearestPointToSegment(i, i + 1, p, -1)));
    return d > f * f ? 0 : 1 - d / (f * f);
}

void CBezierRegion::findIntersectionsForSegment(int i, int j, int y, QList<int>& xs)
{
    const int n = m_points.size();
    if (i < 0 || j < 0 || i >= n || j >= n) {
        qDebug("invalid points in CBezierRegion::findIntersectionsForSegment()");
        xs.clear();
        return;
    }
    const QPointF p0 = m_points.at(i), p1 = curveOut(m_controlPoints, i, m_points.at(i)),
                  p2 = curveIn(m_controlPoints, j, m_points.at(j)), p3 = m_points.at(j);
    // Power basis of the segment: x(t) = ax t^3 + bx t^2 + cx t + p0.x.
    auto basis = [](double q0, double q1, double q2, double q3, double c[4]) {
        c[0] = q0;
        c[1] = 3 * (q1 - q0);
        c[2] = 3 * (q2 - 2 * q1 + q0);
        c[3] = q3 - 3 * q2 + 3 * q1 - q0;
    };
    double cx[4], cy[4];
    basis(p0.x(), p1.x(), p2.x(), p3.x(), cx);
    basis(p0.y(), p1.y(), p2.y(), p3.y(), cy);
    cy[0] -= y + 0.000001;
    double roots[3];
    int count = 0;
    if (cy[3] != 0) {
        count = SolveCubic(cy, roots);
    } else if (cy[2] != 0) {
        count = SolveQuadric(cy, roots);
    } else if (cy[1] != 0) {
        // A straight segment: its row crossing directly.
        roots[0] = -cy[0] / cy[1];
        count = 1;
    }
    for (int k = 0; k < count; ++k) {
        const double t = roots[k];
        if (t >= 0 && t <= 1)
            xs.append(curveTrunc(((cx[3] * t + cx[2]) * t + cx[1]) * t + cx[0] + 0.5));
    }
}

void CBezierRegion::appendXmpFields(QVector<XmpOptionField>& fields) const
{
    CShapeRegionImpl::appendXmpFields(fields);
    fields.append({QStringLiteral("jreg:curveVersion"), QString::number(xmpBezierVersion())});
    fields.append({QStringLiteral("jreg:controlPoint_list"), controlPointListToString(m_controlPoints)});
}

QString CBezierRegion::controlPointListToString(const ControlList& pairs)
{
    QString text;
    text.reserve(pairs.size() * 24);
    for (int i = 0; i < pairs.size(); ++i) {
        if (i > 0)
            text += QLatin1String("; ");
        const ControlPair& pair = pairs.at(i);
        text += QString::number(pair.first.x()) + QLatin1Char(' ') + QString::number(pair.first.y())
                + QLatin1String(", ") + QString::number(pair.second.x()) + QLatin1Char(' ')
                + QString::number(pair.second.y());
    }
    return text;
}

bool CBezierRegion::controlPointListFromString(const QString& text, ControlList& pairs)
{
    pairs.clear();
    int i = 0;
    if (curveAtEnd(text, i))
        return true;
    while (true) {
        int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        if (pairs.size() >= kMaxPoints || !curveInteger(text, i, x1) || !curveInteger(text, i, y1)
            || !curveWord(text, i) || !curveInteger(text, i, x2) || !curveInteger(text, i, y2)) {
            pairs.clear();
            return false;
        }
        pairs.append(qMakePair(QPoint(x1, y1), QPoint(x2, y2)));
        if (curveAtEnd(text, i))
            return true;
        if (!curveWord(text, i)) {
            pairs.clear();
            return false;
        }
        // One separator after the last pair is tolerated.
        if (curveAtEnd(text, i))
            return true;
    }
}

bool CBezierRegion::loadXMP(TXMPMeta<XQString> meta, const QString& path, const QString& namespaceName)
{
    if (!CShapeRegionImpl::loadXMP(meta, path, namespaceName))
        return false;
    bool loaded = false;
    try {
        std::lock_guard<std::mutex> lock(shapeMutex());
        m_controlPoints.clear();
        QString text;
        qlonglong version = 0;
        if (shapexmp::text(meta, namespaceName, shapexmp::fieldPath(path, "curveVersion"), text)
            && !shapexmp::wholeNumber(text, version))
            version = 0;
        const QByteArray list = shapexmp::fieldPath(path, "controlPoint_list");
        if (version > 1) {
            qDebug("CBezierRegion::loadXMP: curve version %lld is newer than this program's", version);
        } else if (version <= 0) {
            // The older form: one array item per pair.
            bool sound = true;
            for (int k = 1; sound; ++k) {
                const QByteArray item = list + '[' + QByteArray::number(k) + ']';
                if (!shapexmp::text(meta, namespaceName, item, text))
                    break;
                ControlList one;
                sound = k <= kMaxPoints && controlPointListFromString(text, one) && one.size() == 1;
                if (sound)
                    m_controlPoints.append(one.first());
            }
            loaded = sound;
        } else {
            loaded = !shapexmp::text(meta, namespaceName, list, text)
                     || controlPointListFromString(text, m_controlPoints);
        }
        if (loaded && m_controlPoints.size() != m_points.size()) {
            qDebug("CBezierRegion::loadXMP: %d control pairs for %d anchors", int(m_controlPoints.size()),
                   int(m_points.size()));
            loaded = false;
        }
        if (!loaded)
            m_controlPoints.clear();
    } catch (const XMP_Error& error) {
        qDebug("CBezierRegion::loadXMP:  XMP Error: %d, %s", int(error.GetID()), error.GetErrMsg());
        loaded = false;
    } catch (...) {
        qDebug("CBezierRegion::loadXMP:  Unknown XMP Error.");
        loaded = false;
    }
    dropOutline();
    setDirty(true);
    return loaded;
}
