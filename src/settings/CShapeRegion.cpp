#include "settings/CShapeRegion.h"

#include "core/files/ImageUtils.h"

#include <QBrush>
#include <QColor>
#include <QDebug>
#include <QImage>
#include <QPainter>
#include <QPainterPathStroker>
#include <QPolygonF>
#include <QTransform>
#include <QtMath>

#include <algorithm>
#include <mutex>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

CShapeRegion::CShapeRegion(RegionType regionType)
    : QObject(nullptr),
      SettingsRegion(regionType),
      m_pen(QBrush(Qt::black), 5, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin)
{
    m_revision = 1;
    connect(this, &CShapeRegion::shapeChanged, this, QOverload<>::of(&CShapeRegion::setDirty));
}

// Not locked: copies are made under the source's mutex (getMipShape) or on
// the GUI thread, the only one that edits a shape.
CShapeRegion::CShapeRegion(const CShapeRegion* src, int level) : QObject(nullptr), SettingsRegion(*src)
{
    m_points = src->m_points;
    m_pos = src->m_pos;
    m_tempPoint = src->m_tempPoint;
    m_featherRadius = src->m_featherRadius;
    m_dirty.store(src->m_dirty.load());
    m_changed = src->m_changed;
    m_uuid = src->m_uuid;
    m_pen = src->m_pen;
    m_mip = level;
    if (level >= 1) {
        const double f = double(1 << std::min(level, 15));
        auto reduce = [f](const QPoint& p) { return QPoint(qRound(p.x() / f), qRound(p.y() / f)); };
        for (QPoint& p : m_points)
            p = reduce(p);
        m_pos = reduce(m_pos);
        m_tempPoint = reduce(m_tempPoint);
        m_featherRadius = std::max(2, m_featherRadius / (1 << std::min(level, 15)));
        m_dirty.store(true);
        m_changed = false;
    }
    m_tempPointShown = src->m_tempPointShown;
    m_tempIndex = src->m_tempIndex;
    m_drawFeather = src->m_drawFeather;
    m_drawPoints = src->m_drawPoints;
    m_mouseMode = src->m_mouseMode;
    m_inputMode = src->m_inputMode;
    m_invertsAlpha = src->invertsAlpha();
    connect(this, &CShapeRegion::shapeChanged, this, QOverload<>::of(&CShapeRegion::setDirty));
}

CShapeRegion::~CShapeRegion()
{
    {
        std::lock_guard<std::mutex> lock(m_shapeMutex);
        qDeleteAll(m_mipShapes);
        m_mipShapes.clear();
    }
    clearScaledPolysList();
    emit deleted();
}

const char* CShapeRegion::regionText() const
{
    return "Shape Base";
}

int CShapeRegion::xmpVersion() const
{
    return 1;
}

QString CShapeRegion::toString() const
{
    return textFormOf(*const_cast<CShapeRegion*>(this));
}

bool CShapeRegion::fromString(QString text)
{
    return readTextForm(*this, text);
}

void CShapeRegion::appendXmpFields(QVector<XmpOptionField>& fields) const
{
    fields.append({QStringLiteral("jreg:point_list"), pointListToString(m_points)});
    fields.append({QStringLiteral("jreg:location"), QStringLiteral("%1 %2").arg(m_pos.x()).arg(m_pos.y())});
    fields.append({QStringLiteral("jreg:feather"), QString::number(m_featherRadius)});
    fields.append({QStringLiteral("jreg:type"), QString::fromLatin1(regionText())});
}

bool CShapeRegion::renderAlpha(StackTile&, BImage*, const PipeSettings&, bool, SettingsLayer*)
{
    return true;
}

bool CShapeRegion::alphaInTile(BImageTileAsset*, Settings*, int, int, int)
{
    return false;
}

bool CShapeRegion::alphaInTile(StackTile&, SettingsLayer*, const PipeSettings&)
{
    return false;
}

QList<BaseAssetPtr> CShapeRegion::dependencies(const AssetPtr<VersionAsset>&)
{
    return {};
}

SettingsRegionItem* CShapeRegion::createGraphicsItem(const AssetPtr<VersionAsset>&, const AssetPtr<SettingsAsset>&,
                                                     int, int, int, QGraphicsScene*, QGraphicsItem*)
{
    return nullptr;
}

void CShapeRegion::copyShapeState(const CShapeRegion& src)
{
    m_points = src.m_points;
    m_pos = src.m_pos;
    m_tempPoint = src.m_tempPoint;
    m_mip = src.m_mip;
    m_tempPointShown = src.m_tempPointShown;
    m_tempIndex = src.m_tempIndex;
    // The outline cached here was built from the old points; a source
    // that was built already would otherwise leave it (and the cache
    // string, so the mask) stale.
    m_dirty.store(true);
    m_changed = src.m_changed;
    m_drawFeather = src.m_drawFeather;
    m_drawPoints = src.m_drawPoints;
    m_featherRadius = src.m_featherRadius;
    m_mouseMode = src.m_mouseMode;
    m_inputMode = src.m_inputMode;
    m_invertsAlpha = src.invertsAlpha();
    m_uuid = src.m_uuid;
}

SettingsRegion& CShapeRegion::operator=(const SettingsRegion& other)
{
    if (&other == this)
        return *this;
    const auto* src = dynamic_cast<const CShapeRegion*>(&other);
    std::lock_guard<std::mutex> lock(m_shapeMutex);
    SettingsRegion::update(other);
    if (src) {
        copyShapeState(*src);
        m_pen = src->m_pen;
    }
    return *this;
}

void CShapeRegion::update(const SettingsRegion& other)
{
    if (&other == this)
        return;
    const auto* src = dynamic_cast<const CShapeRegion*>(&other);
    std::lock_guard<std::mutex> lock(m_shapeMutex);
    SettingsRegion::update(other);
    if (src)
        copyShapeState(*src);
}

void CShapeRegion::applyTransform(const QTransform& transform)
{
    {
        std::lock_guard<std::mutex> lock(m_shapeMutex);
        const QPoint origin = transform.map(m_pos);
        for (QPoint& p : m_points)
            p = transform.map(m_pos + p) - origin;
        m_pos = origin;
        m_dirty.store(true);
        m_changed = true;
    }
    emit shapeChanged();
}

namespace {

CShapeRegion::PopupMaker& shapePopupMaker()
{
    static CShapeRegion::PopupMaker maker;
    return maker;
}

} // namespace

void CShapeRegion::setPopupMaker(PopupMaker maker)
{
    shapePopupMaker() = std::move(maker);
}

QObject* CShapeRegion::createPopup()
{
    const PopupMaker& maker = shapePopupMaker();
    return maker ? maker(this) : nullptr;
}

namespace {

struct ShapeScanEdge
{
    double x0, y0, x1, y1;
    int dir;
};

// Sets the bits of the 1-bit image (most significant bit first) at the
// pixels whose centres lie inside `polygons` moved by `shift`: odd-even or
// non-zero winding over all their edges. A scan line per row with an
// active edge list; spans are set a byte at a time.
void shapeScanFill(QImage& image, const QList<QPolygonF>& polygons, const QPointF& shift, bool winding)
{
    std::vector<ShapeScanEdge> edges;
    for (const QPolygonF& polygon : polygons) {
        const int n = polygon.size();
        for (int i = 0; i < n; ++i) {
            const QPointF a = polygon.at(i) + shift, b = polygon.at((i + 1) % n) + shift;
            if (a.y() == b.y() || !std::isfinite(a.x() + a.y() + b.x() + b.y()))
                continue;
            if (a.y() < b.y())
                edges.push_back({a.x(), a.y(), b.x(), b.y(), 1});
            else
                edges.push_back({b.x(), b.y(), a.x(), a.y(), -1});
        }
    }
    std::sort(edges.begin(), edges.end(), [](const ShapeScanEdge& a, const ShapeScanEdge& b) { return a.y0 < b.y0; });
    const int w = image.width();
    std::vector<const ShapeScanEdge*> active;
    std::vector<std::pair<double, int>> crossings;
    size_t next = 0;
    for (int j = 0; j < image.height(); ++j) {
        const double y = j + 0.5;
        while (next < edges.size() && edges[next].y0 <= y)
            active.push_back(&edges[next++]);
        active.erase(std::remove_if(active.begin(), active.end(), [y](const ShapeScanEdge* e) { return e->y1 <= y; }),
                     active.end());
        crossings.clear();
        for (const ShapeScanEdge* e : active)
            if (e->y0 <= y)
                crossings.emplace_back(e->x0 + (y - e->y0) * (e->x1 - e->x0) / (e->y1 - e->y0), e->dir);
        std::sort(crossings.begin(), crossings.end());
        uchar* row = image.scanLine(j);
        auto setSpan = [row, w](double xa, double xb) {
            // The pixels whose centres lie in [xa, xb).
            const int i0 = std::max(0, int(std::ceil(std::max(-1.0, xa - 0.5))));
            const int i1 = std::min(w, int(std::ceil(std::min(double(w) + 1, xb - 0.5))));
            if (i0 >= i1)
                return;
            // Pixel i is bit 0x80 >> (i & 7) of byte i >> 3: the span's
            // first and last bytes take masks, those between are whole.
            const int b0 = i0 >> 3, b1 = (i1 - 1) >> 3;
            const uchar head = uchar(0xff >> (i0 & 7));
            const uchar tail = uchar(0xff << (7 - ((i1 - 1) & 7)));
            if (b0 == b1) {
                row[b0] |= uchar(head & tail);
                return;
            }
            row[b0] |= head;
            std::memset(row + b0 + 1, 0xff, size_t(b1 - b0 - 1));
            row[b1] |= tail;
        };
        int count = 0;
        for (size_t k = 0; k + 1 < crossings.size(); ++k) {
            count += winding ? crossings[k].second : 1;
            const bool inside = winding ? count != 0 : (count & 1) != 0;
            if (inside)
                setSpan(crossings[k].first, crossings[k + 1].first);
        }
    }
}

} // namespace

QImage* CShapeRegion::createSourceAlphaImg()
{
    buildShape();
    const QPainterPath* path = shapePath();
    if (!path || path->isEmpty())
        return new QImage(QSize(-1, -1), QImage::Format_Mono);
    const QRectF r = boundingRect();
    const int w = qRound(r.width());
    const int h = qRound(r.height());
    if (qint64(w) * qint64(h) > kMaxRasterPixels || w <= 0 || h <= 0) {
        qDebug("CShapeRegion::createSourceAlphaImg: a %d x %d raster is refused", w, h);
        return nullptr;
    }
    auto* image = new QImage(w, h, QImage::Format_Mono);
    image->setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    image->fill(0);
    const double f = m_featherRadius;
    const QRectF bounds = path->boundingRect();
    const QPointF shift(1.5 * f - bounds.left(), 1.5 * f - bounds.top());
    // The outline filled (its own odd-even rule) and stroked a quarter
    // feather radius wide with round ends, sampled at pixel centres: scan
    // lines straight into the bits, where a painter on a 1-bit image goes
    // through its generic, much slower path.
    shapeScanFill(*image, path->toSubpathPolygons(), shift, path->fillRule() == Qt::WindingFill);
    QPainterPathStroker stroker;
    stroker.setWidth(0.5 * f);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    shapeScanFill(*image, stroker.createStroke(*path).toSubpathPolygons(), shift, true);
    return image;
}

void CShapeRegion::setPointsChanged()
{
    m_tempPointShown = false;
    m_dirty.store(true);
    m_changed = true;
}

void CShapeRegion::addPoint(const QPoint& p, int index)
{
    {
        std::lock_guard<std::mutex> lock(m_shapeMutex);
        if (index == -1) {
            if (!m_points.isEmpty() && m_points.last() == p)
                return;
            m_points.append(p);
        } else {
            m_points.insert(std::max(0, std::min(index, int(m_points.size()))), p);
        }
        setPointsChanged();
    }
    emit shapeChanged();
}

void CShapeRegion::setPoint(int index, const QPoint& p)
{
    {
        std::lock_guard<std::mutex> lock(m_shapeMutex);
        if (index < 0 || index >= m_points.size())
            return;
        m_points[index] = p;
        m_tempIndex = -1;
        setPointsChanged();
    }
    emit shapeChanged();
}

void CShapeRegion::removePoint(int index)
{
    {
        std::lock_guard<std::mutex> lock(m_shapeMutex);
        if (index < 0 || index >= m_points.size())
            return;
        m_points.removeAt(index);
        setPointsChanged();
    }
    emit shapeChanged();
}

void CShapeRegion::removeLastPoint()
{
    {
        std::lock_guard<std::mutex> lock(m_shapeMutex);
        if (m_points.isEmpty())
            return;
        m_points.removeLast();
    }
    emit shapeChanged();
}

void CShapeRegion::setTempPoint(const QPoint& p)
{
    {
        std::lock_guard<std::mutex> lock(m_shapeMutex);
        if (m_inputMode == eCreating && !m_points.isEmpty() && m_points.last() == p)
            return;
        m_tempPoint = p;
        m_tempPointShown = true;
        m_dirty.store(true);
        m_changed = true;
    }
    emit shapeChanged();
}

void CShapeRegion::removeTempPoint()
{
    if (!m_points.isEmpty())
        m_points.removeLast();
}

int CShapeRegion::findPointIndex(const QPoint& p)
{
    for (int i = 0; i < m_points.size(); ++i) {
        const QPoint& q = m_points.at(i);
        if (std::abs(q.x() - p.x()) < 12 && std::abs(q.y() - p.y()) < 12)
            return i;
    }
    return -1;
}

void CShapeRegion::scale(double factor)
{
    QPointF before;
    if (polyCentroid(m_points, before) != 0) {
        qDebug("Couldn't compute Centroid - WTF!!!");
        return;
    }
    QList<QPoint> scaled = m_points;
    for (QPoint& p : scaled)
        p = QPoint(qRound(p.x() * factor), qRound(p.y() * factor));
    QPointF after;
    if (polyCentroid(scaled, after) != 0) {
        // Scaling collapsed the outline: keep the shape as it was.
        qDebug("Couldn't compute Centroid - WTF!!!");
        return;
    }
    const QPoint shift(qRound(before.x() - after.x()), qRound(before.y() - after.y()));
    {
        std::lock_guard<std::mutex> lock(m_shapeMutex);
        for (QPoint& p : scaled)
            p += shift;
        m_points = scaled;
        scaleControls(factor, shift);
        setPointsChanged();
    }
    emit shapeChanged();
}

QPainterPath CShapeRegion::shape()
{
    QPainterPath path;
    path.addRect(boundingRect());
    return path;
}

void CShapeRegion::setPos(QPoint p)
{
    std::lock_guard<std::mutex> lock(m_shapeMutex);
    m_pos = p;
}

QPoint CShapeRegion::getPos() const
{
    std::lock_guard<std::mutex> lock(m_shapeMutex);
    return m_pos;
}

CShapeRegion* CShapeRegion::getMipShape(int level)
{
    if (level == 0)
        return this;
    std::lock_guard<std::mutex> lock(m_shapeMutex);
    CShapeRegion* copy = m_mipShapes.value(level);
    if (!copy) {
        copy = createMipShape(level);
        if (copy)
            m_mipShapes.insert(level, copy);
    }
    return copy;
}

QString CShapeRegion::getCacheID() const
{
    return QStringLiteral("MIP = %1; %2").arg(m_mip).arg(m_uuid.toString());
}

void CShapeRegion::resetCacheID()
{
    std::lock_guard<std::mutex> lock(m_shapeMutex);
    m_uuid = QUuid::createUuid();
}

QString CShapeRegion::getCacheString() const
{
    std::lock_guard<std::mutex> lock(m_shapeMutex);
    if (m_cacheString.isEmpty())
        m_cacheString = createCacheString();
    return m_cacheString;
}

void CShapeRegion::storeCacheString(const QString& text)
{
    m_cacheString = text;
}

QString CShapeRegion::createCacheString() const
{
    QString text = QStringLiteral("MIP = %1; %2; feather = %3; inverted = %4; ")
                       .arg(m_mip)
                       .arg(m_uuid.toString())
                       .arg(m_featherRadius)
                       .arg(invertsAlpha() ? QStringLiteral("true") : QStringLiteral("false"));
    text.reserve(text.size() + m_points.size() * 12);
    for (const QPoint& p : m_points)
        text += QString::number(p.x()) + QLatin1String(", ") + QString::number(p.y()) + QLatin1String("; ");
    return text;
}

void CShapeRegion::mouseDoubleClickEvent(const ShapePointer&, RegionItemLink*) {}

void CShapeRegion::hoverMoveEvent(const ShapePointer&, RegionItemLink*) {}

bool CShapeRegion::mouseMoveEvent(const ShapePointer&, RegionItemLink*)
{
    return false;
}

void CShapeRegion::mousePressEvent(const ShapePointer&, RegionItemLink*) {}

void CShapeRegion::mouseReleaseEvent(const ShapePointer&, RegionItemLink*) {}

void CShapeRegion::keyPressEvent(QKeyEvent*, RegionItemLink*) {}

void CShapeRegion::keyReleaseEvent(QKeyEvent*, RegionItemLink*) {}

void CShapeRegion::wheelEvent(const ShapePointer&, RegionItemLink*) {}

void CShapeRegion::setFeatherRadius(int n, RegionItemLink* item)
{
    CShapeRegion* copy = createMipShape(0);
    if (!copy)
        return;
    copy->setFeatherRadius(n);
    postShapeChange(copy, item, QString(), false);
}

void CShapeRegion::postShapeChange(CShapeRegion* shape, RegionItemLink*, const QString&, bool)
{
    qDebug("CShapeRegion::postShapeChange: no undo stack here, the change is dropped");
    delete shape;
}

void CShapeRegion::setDirty(bool dirty)
{
    // Any call counts as a change, whatever the flag.
    std::lock_guard<std::mutex> lock(m_shapeMutex);
    m_dirty.store(dirty, std::memory_order_release);
    m_changed = true;
}

void CShapeRegion::setFeatherRadius(int n)
{
    if (n > 1)
        m_featherRadius = n;
    m_dirty.store(true);
    m_changed = true;
    emit shapeChanged();
}

void CShapeRegion::setDrawFeather(bool drawFeather)
{
    {
        std::lock_guard<std::mutex> lock(m_shapeMutex);
        m_drawFeather = drawFeather;
    }
    emit shapeChanged();
}

void CShapeRegion::clear()
{
    std::lock_guard<std::mutex> lock(m_shapeMutex);
    m_points.clear();
    m_tempPointShown = false;
    qDeleteAll(m_mipShapes);
    m_mipShapes.clear();
}

void CShapeRegion::paintPoints(QPainter& painter)
{
    for (const QPoint& p : qAsConst(m_points))
        drawPoint(painter, p, QColor(0, 0, 153, 200), 4, false);
    if (m_tempPointShown)
        drawPoint(painter, m_tempPoint, QColor(118, 0, 3, 200), 6, true);
}

void CShapeRegion::clearScaledPolysList()
{
    std::lock_guard<std::mutex> lock(m_scaledPolysMutex);
    qDeleteAll(m_scaledPolys);
    m_scaledPolys.clear();
}

bool CShapeRegion::linesIntersect(const QPointF& p1, const QPointF& p2, const QPointF& p3, const QPointF& p4)
{
    if (std::max(p1.x(), p2.x()) < std::min(p3.x(), p4.x()) || std::max(p3.x(), p4.x()) < std::min(p1.x(), p2.x()))
        return false;
    if (std::max(p1.y(), p2.y()) < std::min(p3.y(), p4.y()) || std::max(p3.y(), p4.y()) < std::min(p1.y(), p2.y()))
        return false;
    const double d3 = (p3.x() - p1.x()) * (p2.y() - p1.y()) - (p3.y() - p1.y()) * (p2.x() - p1.x());
    const double d4 = (p4.x() - p1.x()) * (p2.y() - p1.y()) - (p4.y() - p1.y()) * (p2.x() - p1.x());
    return (d3 < 0) != (d4 < 0);
}

bool CShapeRegion::linesIntersectY(const QPointF& a, const QPointF& b, double y)
{
    return (b.y() >= y && a.y() < y) || (b.y() < y && a.y() >= y);
}

int CShapeRegion::findXIntersect(const QPointF& a, const QPointF& b, double y)
{
    if (a.y() == b.y())
        return int(a.x());
    return int((b.x() - a.x()) * ((y - a.y()) / (b.y() - a.y())) + a.x());
}

QPointF CShapeRegion::nearestPointToLine(const QPointF& a, const QPointF& b, const QPointF& p)
{
    const QPointF d = b - a;
    if (std::abs(d.x()) < 1e-12 && std::abs(d.y()) < 1e-12)
        return a;
    const double t = ((p.x() - a.x()) * d.x() + (p.y() - a.y()) * d.y()) / (d.x() * d.x() + d.y() * d.y());
    if (t < 0)
        return a;
    if (t > 1)
        return b;
    return a + t * d;
}

int CShapeRegion::polyCentroid(const QList<QPoint>& points, QPointF& out, double* area)
{
    const int n = points.size();
    if (n == 0)
        return 1;
    if (n == 1) {
        out = points.first();
        return 0;
    }
    if (n == 2) {
        out = QPointF(points[0] + points[1]) / 2.0;
        return 0;
    }
    double a = 0, sx = 0, sy = 0;
    for (int i = 0; i < n; ++i) {
        const int j = i == 0 ? n - 1 : i - 1;
        const double xi = points[i].x(), yi = points[i].y(), xj = points[j].x(), yj = points[j].y();
        const double k = xj * yi - xi * yj;
        a += k;
        sx += (xi + xj) * k;
        sy += (yi + yj) * k;
    }
    if (area)
        *area = a / 2;
    if (a == 0)
        return 2;
    out = QPointF(sx / (3 * a), sy / (3 * a));
    return 0;
}

bool CShapeRegion::isClockwise(const QList<QPoint>& points)
{
    const int n = points.size();
    int sum = 0;
    for (int i = 0; i < n; ++i) {
        const QPoint& p = points[(i + n - 1) % n];
        const QPoint& v = points[i];
        const QPoint& q = points[(i + 1) % n];
        const qint64 e = qint64(p.x() - v.x()) * (q.y() - v.y()) - qint64(p.y() - v.y()) * (q.x() - v.x());
        sum += (e > 0) - (e < 0);
    }
    return sum > 0;
}

void CShapeRegion::drawPoint(QPainter& painter, const QPointF& centre, const QColor& colour, double radius, bool thick)
{
    const qreal z = painterZoom(painter);
    painter.save();
    QPen pen(colour);
    if (thick)
        pen.setWidth(int(4 / z));
    painter.setPen(pen);
    painter.setBrush(QBrush(QColor(200, 200, 210, 120)));
    painter.drawEllipse(centre, radius / z, radius / z);
    painter.restore();
}

QString CShapeRegion::pointListToString(const QList<QPoint>& points)
{
    QString text;
    text.reserve(points.size() * 12);
    for (int i = 0; i < points.size(); ++i) {
        if (i > 0)
            text += QLatin1String("; ");
        text += QString::number(points[i].x()) + QLatin1Char(' ') + QString::number(points[i].y());
    }
    return text;
}

namespace {

// A whole decimal integer within the coordinate limit.
bool shapeCoordinate(const QStringRef& text, int& value)
{
    bool ok = false;
    const qlonglong v = text.toLongLong(&ok);
    if (!ok || v < -CShapeRegion::kMaxCoordinate || v > CShapeRegion::kMaxCoordinate)
        return false;
    value = int(v);
    return true;
}

// "x y" (any white space between and around).
bool shapePair(const QStringRef& text, QPoint& p)
{
    const QVector<QStringRef> parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    int x = 0, y = 0;
    if (parts.size() != 2 || !shapeCoordinate(parts[0].trimmed(), x) || !shapeCoordinate(parts[1].trimmed(), y))
        return false;
    p = QPoint(x, y);
    return true;
}

} // namespace

bool CShapeRegion::pointListFromString(const QString& text, QList<QPoint>& points)
{
    points.clear();
    const QString simple = text.simplified();
    if (simple.isEmpty())
        return true;
    const QVector<QStringRef> pairs = simple.splitRef(QLatin1Char(';'));
    if (pairs.size() > kMaxPoints)
        return false;
    points.reserve(pairs.size());
    for (int i = 0; i < pairs.size(); ++i) {
        const QStringRef pair = pairs[i].trimmed();
        // The writer puts no separator after the last point; one more is
        // tolerated.
        if (pair.isEmpty() && i == pairs.size() - 1 && i > 0)
            break;
        QPoint p;
        if (!shapePair(pair, p)) {
            points.clear();
            return false;
        }
        points.append(p);
    }
    return true;
}
