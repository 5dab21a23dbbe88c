#include "RegionTestSupport.h"

#include "image/BImage.h"
#include "pipe/engine/PipeSettings.h"
#include "pipe/engine/StackTile.h"
#include "options/OptionList.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"

#include <QPainter>
#include <QPolygonF>
#include <QTransform>

#include <cmath>
#include <mutex>

namespace filtertest {

FakeShape::FakeShape(const QPainterPath& path, int feather) : CShapeRegionImpl(ePolygon), m_path(path)
{
    m_featherRadius = feather;
    setInputMode(eEditing);
}

FakeShape::FakeShape(const QImage& raster) : CShapeRegionImpl(ePolygon), m_raster(raster)
{
    setInputMode(eEditing);
}

FakeShape::FakeShape(const QList<QPoint>& points, QPoint pos, int feather)
    : CShapeRegionImpl(ePolygon), m_fromPoints(true)
{
    m_points = points;
    m_pos = pos;
    m_featherRadius = feather;
    setInputMode(eEditing);
}

FakeShape::FakeShape(const FakeShape* src, int level)
    : CShapeRegionImpl(src, level),
      rasters(src->rasters),
      m_fromPoints(src->m_fromPoints),
      m_path(src->m_path),
      m_raster(src->m_raster)
{
    if (!m_fromPoints && level > 0)
        m_path = QTransform::fromScale(1.0 / (1 << level), 1.0 / (1 << level)).map(m_path);
}

void FakeShape::buildShape()
{
    if (!m_fromPoints || !isDirty())
        return;
    std::lock_guard<std::mutex> lock(shapeMutex());
    // Another worker may have rebuilt it while this one waited.
    if (!isDirty())
        return;
    QPainterPath path;
    if (!m_points.isEmpty()) {
        QPolygonF polygon;
        for (const QPoint& p : qAsConst(m_points))
            polygon << QPointF(p);
        path.addPolygon(polygon);
        path.closeSubpath();
    }
    m_path = path;
    storeCacheString(createCacheString());
    markBuilt();
}

const QPainterPath* FakeShape::shapePath()
{
    buildShape();
    return &m_path;
}

QRectF FakeShape::boundingRect()
{
    if (!m_raster.isNull())
        return QRectF(QPointF(0, 0), QSizeF(m_raster.size()));
    buildShape();
    const qreal margin = 1.5 * m_featherRadius;
    return m_path.boundingRect().adjusted(-margin, -margin, margin, margin);
}

CShapeRegion* FakeShape::createMipShape(int mip) const
{
    return new FakeShape(this, mip);
}

QImage* FakeShape::createSourceAlphaImg()
{
    ++*rasters;
    if (!m_raster.isNull())
        return new QImage(m_raster);
    buildShape();
    if (m_path.isEmpty())
        return nullptr;
    const QRectF bounds = boundingRect();
    const int w = int(std::floor(bounds.width() + 0.5));
    const int h = int(std::floor(bounds.height() + 0.5));
    auto* image = new QImage(w, h, QImage::Format_Mono);
    image->fill(0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (m_path.contains(QPointF(bounds.left() + x + 0.5, bounds.top() + y + 0.5)))
                image->setPixel(x, y, 1);
    return image;
}

QString FakeShape::getCacheString() const
{
    if (m_fromPoints)
        return CShapeRegionImpl::getCacheString();
    const QRectF r = m_path.boundingRect();
    return QStringLiteral("MIP = %1; %2; feather = %3; inverted = %4; %5 %6 %7 %8 %9")
        .arg(m_mip)
        .arg(m_uuid.toString())
        .arg(m_featherRadius)
        .arg(invertsAlpha() ? "true" : "false")
        .arg(r.left())
        .arg(r.top())
        .arg(r.width())
        .arg(r.height())
        .arg(m_path.elementCount());
}

bool FakeShape::contains(const QPointF& p)
{
    buildShape();
    return m_path.contains(p);
}

void FakeShape::paint(QPainter& painter, RegionItemLink*)
{
    buildShape();
    painter.save();
    painter.setPen(QPen(Qt::yellow, 0));
    painter.drawPath(m_path);
    painter.restore();
    paintPoints(painter);
}

double FakeShape::distSquared(const QPointF& p, int* segment)
{
    double best = 1e300;
    const int n = m_points.size();
    for (int i = 0; i < n; ++i) {
        const QPointF q = nearestPointToSegment(i, (i + 1) % n, p, 0);
        const double d = (q.x() - p.x()) * (q.x() - p.x()) + (q.y() - p.y()) * (q.y() - p.y());
        if (d < best) {
            best = d;
            if (segment)
                *segment = i;
        }
    }
    return best;
}

QPointF FakeShape::nearestPointToSegment(int a, int b, const QPointF& p, double)
{
    return nearestPointToLine(m_points.at(a), m_points.at(b), p);
}

void FakeShape::update(const SettingsRegion& other)
{
    CShapeRegionImpl::update(other);
    if (auto* shape = dynamic_cast<const FakeShape*>(&other)) {
        m_fromPoints = shape->m_fromPoints;
        m_path = shape->m_path;
        m_raster = shape->m_raster;
    }
}

bool FakeShape::operator==(const SettingsRegion& other) const
{
    auto* shape = dynamic_cast<const FakeShape*>(&other);
    return shape && shape->points() == points() && shape->getPos() == getPos()
           && shape->getFeatherRadius() == getFeatherRadius() && shape->m_path == m_path;
}

FakeSpot::FakeSpot(int id, QPointF centre, double radius, QPoint offset, quint16 weight)
    : SettingsRegion(eCircleClone), centre(centre), radius(radius), weight(weight), m_offset(offset)
{
    regionid = id;
    regionpos = id;
}

bool FakeSpot::inside(double x, double y, int mip) const
{
    const double scale = 1 << mip;
    return std::hypot(x + 0.5 - centre.x() / scale, y + 0.5 - centre.y() / scale) < radius / scale;
}

bool FakeSpot::alphaInTile(StackTile& tile, SettingsLayer*, const PipeSettings& pipe)
{
    const double scale = 1 << pipe.mip;
    const QRectF spot(centre / scale - QPointF(radius, radius) / scale, QSizeF(2, 2) * radius / scale);
    const QRectF area(tile.x() - pipe.pad, tile.y() - pipe.pad, pipe.tileSize.width() + 2 * pipe.pad,
                      pipe.tileSize.height() + 2 * pipe.pad);
    return spot.intersects(area);
}

bool FakeSpot::renderAlpha(StackTile& tile, BImage* mask, const PipeSettings& pipe, bool, SettingsLayer*)
{
    if (notReady && notReady->fetch_sub(1) > 0)
        return false;
    if (beforeDrawing && *beforeDrawing)
        (*beforeDrawing)();
    for (int y = -pipe.pad; y < mask->height + pipe.pad; ++y) {
        auto* row = reinterpret_cast<quint16*>(mask->origin8 + qint64(y) * mask->rowBytes);
        for (int x = -pipe.pad; x < mask->width + pipe.pad; ++x)
            if (inside(tile.x() + x, tile.y() + y, pipe.mip))
                row[x] = weight;
    }
    return true;
}

void addSpotLayer(Settings& settings, const QList<FakeSpot*>& spots, bool enabled)
{
    QMap<int, SettingsRegion*> regions;
    for (FakeSpot* spot : spots)
        regions.insert(spot->regionid, spot->duplicate());
    auto* layer = new SettingsLayer(new OptionList(true), regions);
    layer->layerId = Settings::kHealCloneLayerId;
    layer->layerPos = settings.layers.size();
    layer->setEnabled(enabled);
    settings.addLayer(layer);
}

QSize FunctionSource::size(ProcessingSettings const&, PipeSettings const& pipe, QSize)
{
    return QSize(full.width() >> pipe.mip, full.height() >> pipe.mip);
}

void FunctionSource::run(ProcessingSettings const&, PipeSettings const& pipe, StackTile& tile)
{
    const int w = pipe.tileSize.width(), h = pipe.tileSize.height(), p = pipe.pad;
    auto* image = new BImage(1, w, h, 3, 2, true, p);
    for (int k = 0; k < 3; ++k)
        for (int y = -p; y < h + p; ++y) {
            auto* row = reinterpret_cast<quint16*>(image->origin8 + qint64(y) * image->rowBytes
                                                   + qint64(k) * image->planeBytes);
            for (int x = -p; x < w + p; ++x)
                row[x] = value(k, tile.x() + x, tile.y() + y);
        }
    delete tile.image();
    tile.setImage(image, true);
}

} // namespace filtertest
