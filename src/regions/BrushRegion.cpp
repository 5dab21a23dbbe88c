#include "regions/BrushRegion.h"

#include "image/BImage.h"
#include "pipe/engine/PipeSettings.h"
#include "pipe/engine/StackTile.h"
#include "pipe/engine/TileStack.h"
#include "regions/RegionItemMakers.h"
#include "regions/RegionTileMath.h"
#include "regions/ShapeXmpFields.h"
#include "settings/SettingsLayer.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPainterPath>
#include <QPolygon>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The dab's top-left corner for a centre.
QPoint brushDabCorner(QPoint centre, QSize dab)
{
    return centre - QPoint(int((dab.width() + 0.5) * 0.5), int((dab.height() + 0.5) * 0.5));
}

int brushFloorDiv(int a, int b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// A stored percentage (a number, fractions allowed) as an intensity within
// 1..100 %; false for text that is not a number.
bool brushIntensityOf(const QString& text, double& intensity)
{
    bool ok = false;
    const double percent = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(percent))
        return false;
    intensity = CBrushStroke::clampIntensity(percent * 0.01);
    return true;
}

// A stored brush size as a whole number clamped to 2..400.
bool brushSizeOf(const QString& text, int& size)
{
    qlonglong n = 0;
    if (!shapexmp::wholeNumber(text, n))
        return false;
    size = int(std::max<qlonglong>(2, std::min<qlonglong>(400, n)));
    return true;
}

QColor brushColourOf(const QString& text)
{
    const QColor c(text.trimmed());
    return c.isValid() ? c : QColor(Qt::white);
}

QString brushPercentText(double intensity)
{
    return QString::number(intensity * 100, 'g', 6);
}

void brushLogXmpError(const char* where, const XMP_Error& error)
{
    qDebug("%s:  XMP Error: %d, %s", where, int(error.GetID()), error.GetErrMsg());
}

} // namespace

// ---- display tiles ----

QImageTile::QImageTile(QRect r, int c, int rw)
    : image(new QImage(r.width() + 1, r.height() + 1, QImage::Format_ARGB32_Premultiplied)),
      painter(nullptr),
      key(keyForXY(short(c), short(rw))),
      rect(r),
      column(c),
      row(rw)
{
    fastZero(image);
    painter = new QPainter(image);
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->translate(-r.left(), -r.top());
}

QImageTile::~QImageTile()
{
    delete painter;
    delete image;
}

int QImageTile::keyForXY(short c, short r)
{
    return int((quint32(quint16(c)) << 16) | quint32(quint16(r)));
}

QImageTile* QImageTile::createTile(int key)
{
    const int c = key >> 16;
    const int r = short(quint16(key & 0xFFFF));
    return new QImageTile(QRect(c * kEdge, r * kEdge, kEdge, kEdge), c, r);
}

void QImageTile::fastZero(QImage* image)
{
    if (image && !image->isNull())
        std::memset(image->bits(), 0, size_t(image->sizeInBytes()));
}

QList<QImageTile*> brushTilesAt(QImageTileMap& tiles, QPoint centre, QSize size)
{
    const QPoint corner = brushDabCorner(centre, size);
    const int c0 = brushFloorDiv(corner.x(), QImageTile::kEdge);
    const int c1 = brushFloorDiv(corner.x() + size.width() - 1, QImageTile::kEdge);
    const int r0 = brushFloorDiv(corner.y(), QImageTile::kEdge);
    const int r1 = brushFloorDiv(corner.y() + size.height() - 1, QImageTile::kEdge);
    QList<QImageTile*> touched;
    for (int c = c0; c <= c1; ++c)
        for (int r = r0; r <= r1; ++r) {
            const int key = QImageTile::keyForXY(short(c), short(r));
            QImageTile*& tile = tiles[key];
            if (!tile)
                tile = QImageTile::createTile(key);
            touched.append(tile);
        }
    return touched;
}

void brushDeleteTiles(QImageTileMap& tiles)
{
    qDeleteAll(tiles);
    tiles.clear();
}

// ---- strokes ----

CBrushStroke::CBrushStroke(int size, double intensity, QColor colour, PaintMode mode)
    : m_size(size), m_intensity(intensity), m_colour(colour), m_mode(mode)
{
}

CBrushStroke::CBrushStroke(const CBrushStroke& other) : m_size(other.m_size), m_intensity(other.m_intensity)
{
    copy(other);
}

CBrushStroke& CBrushStroke::operator=(const CBrushStroke& other)
{
    if (this != &other)
        copy(other);
    return *this;
}

CBrushStroke::~CBrushStroke()
{
    brushDeleteTiles(m_tiles);
}

void CBrushStroke::copy(const CBrushStroke& other)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_size = other.m_size;
    m_intensity = other.m_intensity;
    m_points = other.m_points;
    m_colour = other.m_colour;
    m_mode = other.m_mode;
    m_image = QImage();
    m_imageRect = QRect();
    m_stale.store(true);
    brushDeleteTiles(m_tiles);
    m_tilesValid = false;
}

void CBrushStroke::dropCaches()
{
    m_stale.store(true);
    m_tilesValid = false;
}

void CBrushStroke::setBrushSize(int size)
{
    m_size = size;
    dropCaches();
}

void CBrushStroke::setIntensity(double intensity)
{
    m_intensity = intensity;
    dropCaches();
}

void CBrushStroke::setPoints(const QList<QPoint>& points)
{
    m_points = points.toVector();
    dropCaches();
}

void CBrushStroke::setPoints(const QPolygon& points)
{
    m_points = points;
    dropCaches();
}

void CBrushStroke::setPaintMode(PaintMode mode)
{
    m_mode = mode;
    dropCaches();
}

void CBrushStroke::append(QPoint p)
{
    m_points.append(p);
    dropCaches();
}

QRect CBrushStroke::boundingRect() const
{
    if (m_points.isEmpty())
        return QRect();
    const int m = int((m_size + 0.5) * 0.5);
    return QPolygon(m_points).boundingRect().adjusted(-m, -m, m, m);
}

void CBrushStroke::scale(double f)
{
    for (QPoint& p : m_points)
        p = QPoint(qRound((p.x() + 0.5) * f), qRound((p.y() + 0.5) * f));
    m_size = std::max(2, int((m_size + 0.5) * f));
    dropCaches();
}

void CBrushStroke::applyTransform(const QTransform& transform)
{
    for (QPoint& p : m_points)
        p = transform.map(p);
    dropCaches();
}

const QImage& CBrushStroke::image(const QRect& limit)
{
    // Workers of one level ask with one limit: the first builds, the others
    // find it built once they hold the lock.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_stale.load(std::memory_order_acquire) && limit == m_imageLimit)
        return m_image;
    const QRect bounds = boundingRect();
    // Only what meets the limit is drawn: a stroke far off the image costs
    // no more than the image.
    m_imageRect = limit.isNull() ? bounds : bounds & limit;
    m_imageLimit = limit;
    m_image = QImage();
    if (!m_imageRect.isEmpty() && m_points.size() > 1) {
        m_image = QImage(m_imageRect.size(), QImage::Format_ARGB32_Premultiplied);
        QImageTile::fastZero(&m_image);
        QPainter painter(&m_image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.translate(-m_imageRect.left(), -m_imageRect.top());
        const QImage dab = CBrushRegion::createBrushImage(m_size, m_colour, m_intensity, 1);
        QVector<QPointF> line;
        line.reserve(m_points.size());
        for (const QPoint& p : qAsConst(m_points))
            line.append(p);
        CBrushRegion::stampPath(line, dab.size(), m_imageRect, [&](QPoint centre) {
            painter.drawImage(brushDabCorner(centre, dab.size()), dab);
        });
    }
    m_stale.store(false, std::memory_order_release);
    return m_image;
}

const QImageTileMap& CBrushStroke::tiledImage(const QTransform& view, const QRect& limit)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_tilesValid && view == m_tileMatrix && limit == m_tileLimit)
        return m_tiles;
    brushDeleteTiles(m_tiles);
    const double k = std::sqrt(view.m11() * view.m11() + view.m12() * view.m12());
    const QImage dab = CBrushRegion::createBrushImage(m_size, m_colour, m_intensity, k);
    if (!dab.isNull() && m_points.size() > 1) {
        QVector<QPointF> line;
        line.reserve(m_points.size());
        for (const QPoint& p : qAsConst(m_points))
            line.append(view.map(p));
        CBrushRegion::stampPath(line, dab.size(), limit, [&](QPoint centre) {
            for (QImageTile* tile : tilesAt(centre, dab.size()))
                tile->painter->drawImage(brushDabCorner(centre, dab.size()), dab);
        });
    }
    m_tileMatrix = view;
    m_tileLimit = limit;
    m_tilesValid = true;
    return m_tiles;
}

void CBrushStroke::clearTiles()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    brushDeleteTiles(m_tiles);
    m_tilesValid = false;
}

bool CBrushStroke::saveXMP(TXMPMeta<XQString> meta, const QString& path, const QString& namespaceName) const
{
    const QByteArray ns = namespaceName.toUtf8();
    auto set = [&](const char* name, const QString& value) {
        meta.SetProperty(ns.constData(), (path + QLatin1String("jreg:") + QLatin1String(name)).toUtf8().constData(),
                         XQString(value));
    };
    try {
        set("strokeVersion", QString::number(xmpVersion()));
        set("brushSize", QString::number(m_size));
        set("intensity", brushPercentText(m_intensity));
        set("color", m_colour.name());
        set("mode", m_mode != eNormal ? QStringLiteral("eraser") : QStringLiteral("normal"));
        const QByteArray list = (path + QLatin1String("jreg:point_list")).toUtf8();
        XQString old;
        XMP_OptionBits bits = 0;
        if (meta.GetProperty(ns.constData(), list.constData(), &old, &bits) && (bits & kXMP_PropValueIsArray))
            meta.DeleteProperty(ns.constData(), list.constData());
        set("point_list", CShapeRegion::pointListToString(m_points.toList()));
        return true;
    } catch (const XMP_Error& error) {
        brushLogXmpError("CBrushStroke::saveXMP", error);
    } catch (...) {
        qDebug("CBrushStroke::saveXMP:  Unknown XMP Error.");
    }
    return false;
}

bool CBrushStroke::loadXMP(TXMPMeta<XQString> meta, const QString& path, const QString& namespaceName)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    try {
        QString text;
        int version = 0;
        qlonglong n = 0;
        if (shapexmp::text(meta, namespaceName, shapexmp::fieldPath(path, "strokeVersion"), text)) {
            if (!shapexmp::wholeNumber(text, n))
                return false;
            version = int(std::max<qlonglong>(-1, std::min<qlonglong>(n, 2)));
        }
        if (shapexmp::text(meta, namespaceName, shapexmp::fieldPath(path, "brushSize"), text)
            && !brushSizeOf(text, m_size))
            return false;
        if (shapexmp::text(meta, namespaceName, shapexmp::fieldPath(path, "intensity"), text)
            && !brushIntensityOf(text, m_intensity))
            return false;
        if (shapexmp::text(meta, namespaceName, shapexmp::fieldPath(path, "color"), text))
            m_colour = brushColourOf(text);
        if (shapexmp::text(meta, namespaceName, shapexmp::fieldPath(path, "mode"), text))
            m_mode = text.trimmed() == QLatin1String("eraser") ? eEraser : eNormal;
        m_points.clear();
        m_stale.store(true);
        m_tilesValid = false;
        const QByteArray list = shapexmp::fieldPath(path, "point_list");
        if (version == 1) {
            QList<QPoint> points;
            if (shapexmp::text(meta, namespaceName, list, text) && !CShapeRegion::pointListFromString(text, points))
                return false;
            m_points = points.toVector();
        } else if (version == 0) {
            const QByteArray ns = namespaceName.toUtf8();
            for (int k = 1;; ++k) {
                XQString item;
                TXMPUtils<XQString>::ComposeArrayItemPath(ns.constData(), list.constData(), k, &item);
                if (!shapexmp::text(meta, namespaceName, QString(item).toUtf8(), text))
                    break;
                QList<QPoint> one;
                if (k > CShapeRegion::kMaxPoints || !CShapeRegion::pointListFromString(text, one) || one.size() != 1) {
                    m_points.clear();
                    return false;
                }
                m_points.append(one.first());
            }
        }
        return true;
    } catch (const XMP_Error& error) {
        brushLogXmpError("CBrushStroke::loadXMP", error);
    } catch (...) {
        qDebug("CBrushStroke::loadXMP:  Unknown XMP Error.");
    }
    return false;
}

// ---- the region ----

CBrushRegion::CBrushRegion(QSize image) : CShapeRegionImpl(eBrush)
{
    m_revision = 1;
    if (!image.isEmpty())
        m_imageRect = QRect(QPoint(0, 0), image);
    setInputMode(eEditing);
}

CBrushRegion::CBrushRegion(const CBrushRegion* src, int level) : CShapeRegionImpl(src, level)
{
    m_imageRect = src->m_imageRect;
    m_brushSize = src->m_brushSize;
    m_lastDrawn = src->m_lastDrawn;
    m_intensity = src->m_intensity;
    m_showStrokes = src->m_showStrokes;
    m_colour = src->m_colour;
    m_paintMode = src->m_paintMode;
    copyStrokes(src->m_strokes);
    if (level >= 1) {
        setDirty(true);
        const double f = 1.0 / double(1 << std::min(level, 15));
        for (CBrushStroke* stroke : qAsConst(m_strokes))
            stroke->scale(f);
    }
}

CBrushRegion::~CBrushRegion()
{
    deleteStrokes();
}

void CBrushRegion::copyStrokes(const QList<CBrushStroke*>& strokes)
{
    deleteStrokes();
    for (const CBrushStroke* stroke : strokes)
        m_strokes.append(new CBrushStroke(*stroke));
}

void CBrushRegion::deleteStrokes()
{
    qDeleteAll(m_strokes);
    m_strokes.clear();
}

void CBrushRegion::clearPoints()
{
    {
        std::lock_guard<std::mutex> lock(shapeMutex());
        m_points.clear();
        m_cachedPath.reset();
    }
    m_lastDrawn = 0;
}

const char* CBrushRegion::regionText() const
{
    return "Brush";
}

BString CBrushRegion::genericName() const
{
    return BString(QCoreApplication::translate("QObject", "Brush"));
}

void CBrushRegion::setBrushSize(int size)
{
    m_brushSize = CBrushStroke::clampSize(size);
}

QRectF CBrushRegion::baseBoundingRect()
{
    if (!m_imageRect.isNull())
        return QRectF(m_imageRect);
    QRect united;
    for (const CBrushStroke* stroke : qAsConst(m_strokes))
        united |= stroke->boundingRect();
    return QRectF(united);
}

void CBrushRegion::buildShape()
{
    std::lock_guard<std::mutex> lock(shapeMutex());
    if ((!isDirty() && m_cachedPath) || m_points.isEmpty())
        return;
    m_cachedPath.reset(new QPainterPath(buildPath(m_points, 0, m_points.size() - 1)));
    markBuilt();
}

CShapeRegion* CBrushRegion::createMipShape(int level) const
{
    return new CBrushRegion(this, level);
}

void CBrushRegion::assignOwnState(const SettingsRegion& other)
{
    const auto* brush = dynamic_cast<const CBrushRegion*>(&other);
    if (!brush || brush == this)
        return;
    m_cachedPath.reset();
    m_brushSize = brush->m_brushSize;
    m_lastDrawn = brush->m_lastDrawn;
    m_imageRect = brush->m_imageRect;
    m_intensity = brush->m_intensity;
    m_showStrokes = brush->m_showStrokes;
    m_colour = brush->m_colour;
    m_paintMode = brush->m_paintMode;
    copyStrokes(brush->m_strokes);
}

void CBrushRegion::applyTransform(const QTransform& transform)
{
    CShapeRegionImpl::applyTransform(transform);
    std::lock_guard<std::mutex> lock(shapeMutex());
    for (CBrushStroke* stroke : qAsConst(m_strokes))
        stroke->applyTransform(transform);
}

QList<BaseAssetPtr> CBrushRegion::dependencies(const AssetPtr<VersionAsset>&)
{
    return {};
}

bool CBrushRegion::alphaInTile(StackTile&, SettingsLayer*, const PipeSettings&)
{
    return inputMode() != eCreating && enabled();
}

bool CBrushRegion::alphaInTile(BImageTileAsset*, Settings*, int, int, int)
{
    return inputMode() != eCreating && enabled();
}

SettingsRegionItem* CBrushRegion::createGraphicsItem(const AssetPtr<VersionAsset>& version,
                                                     const AssetPtr<SettingsAsset>& settings, int layerId,
                                                     int layerPos, int regionId, QGraphicsScene* scene,
                                                     QGraphicsItem* parent)
{
    return RegionItemMakers::make(this, version, settings, layerId, layerPos, regionId, scene, parent);
}

QPainterPath CBrushRegion::buildPath(const QList<QPoint>& points, int first, int last)
{
    QPainterPath path;
    if (first < 0 || first >= last || last >= points.size())
        return path;
    path.moveTo(points.at(first));
    for (int i = first + 1; i <= last; ++i)
        path.lineTo(points.at(i));
    return path;
}

void CBrushRegion::drawBrush(QPainter& painter, QSize size, QColor colour, double intensity)
{
    const int s = size.width();
    QRadialGradient gradient(QPointF(s * 0.5, s * 0.5), (s - 2) * 0.5);
    QColor inner = colour;
    inner.setAlpha(std::max(0, std::min(255, int(255 * intensity))));
    QColor rim = colour;
    rim.setAlpha(0);
    gradient.setColorAt(0, inner);
    const double hold = 0.9 * intensity;
    if (hold >= 0 && hold <= 1)
        gradient.setColorAt(hold, inner);
    gradient.setColorAt(1, rim);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    const int r = (s - 2) / 2;
    const int corner = int((s + 0.5) * 0.5) - r;
    painter.drawEllipse(QRect(corner, corner, 2 * r, 2 * r));
}

QImage CBrushRegion::createBrushImage(int size, QColor colour, double intensity, double scale)
{
    const int s = std::max(2, size) + 2;
    QImage image(s, s, QImage::Format_ARGB32_Premultiplied);
    QImageTile::fastZero(&image);
    {
        QPainter painter(&image);
        drawBrush(painter, image.size(), colour, intensity);
    }
    if (scale != 1.0)
        image = image.scaledToWidth(std::max(1, int((image.width() + 0.5) * scale)), Qt::SmoothTransformation);
    return image;
}

void CBrushRegion::stampPath(const QVector<QPointF>& points, QSize dab, const QRect& limit,
                             const std::function<void(QPoint)>& draw)
{
    if (points.size() < 2 || dab.isEmpty())
        return;
    double length = 0;
    for (int i = 1; i < points.size(); ++i)
        length += std::hypot(points[i].x() - points[i - 1].x(), points[i].y() - points[i - 1].y());
    if (!(length > 0) || !std::isfinite(length))
        return;
    // Dabs at t = 0, step, 2 step, ... below 1, step being an eighth of
    // the dab's width over the length: k eighths along the line.
    const double spacing = dab.width() * 0.125;
    const double step = spacing / length;
    const QRectF reach = limit.isNull() ? QRectF() : QRectF(limit).adjusted(-dab.width(), -dab.height(), dab.width(), dab.height());
    double start = 0;
    for (int i = 1; i < points.size(); ++i) {
        const QPointF a = points[i - 1], b = points[i];
        const double len = std::hypot(b.x() - a.x(), b.y() - a.y());
        const double end = start + len;
        if (len > 0 && (reach.isNull() || QRectF(a, b).normalized().adjusted(-1, -1, 1, 1).intersects(reach))) {
            for (qint64 k = qint64(std::ceil(start / spacing));; ++k) {
                const double t = double(k) * step;
                const double at = t * length;
                if (t >= 1 || at >= end)
                    break;
                if (at < start)
                    continue;
                const QPointF p = a + (b - a) * ((at - start) / len);
                const QPoint centre(qRound(p.x()), qRound(p.y()));
                if (limit.isNull() || QRect(brushDabCorner(centre, dab), dab).intersects(limit))
                    draw(centre);
            }
        }
        start = end;
    }
}

void CBrushRegion::appendXmpFields(QVector<XmpOptionField>& fields) const
{
    fields.append({QStringLiteral("jreg:brushSize"), QString::number(m_brushSize)});
    fields.append({QStringLiteral("jreg:intensity"), brushPercentText(m_intensity)});
    fields.append({QStringLiteral("jreg:color"), m_colour.name()});
}

bool CBrushRegion::saveXMP(TXMPMeta<XQString> meta, const QString& path, const QString& namespaceName)
{
    std::lock_guard<std::mutex> lock(shapeMutex());
    bool result = SettingsRegion::saveXMP(meta, path, namespaceName);
    const QByteArray ns = namespaceName.toUtf8();
    const QByteArray list = (path + QLatin1String("jreg:stroke_list")).toUtf8();
    try {
        if (meta.DoesPropertyExist(ns.constData(), list.constData()))
            meta.DeleteProperty(ns.constData(), list.constData());
        for (int i = 0; i < m_strokes.size(); ++i) {
            meta.AppendArrayItem(ns.constData(), list.constData(), kXMP_PropArrayIsOrdered, nullptr,
                                 kXMP_PropValueIsStruct);
            XQString item;
            TXMPUtils<XQString>::ComposeArrayItemPath(ns.constData(), list.constData(), i + 1, &item);
            result = m_strokes.at(i)->saveXMP(meta, QString(item) + QLatin1Char('/'), namespaceName) && result;
        }
    } catch (const XMP_Error& error) {
        brushLogXmpError("CBrushRegion::saveXMP", error);
        return false;
    } catch (...) {
        qDebug("CBrushRegion::saveXMP:  Unknown XMP Error.");
        return false;
    }
    return result;
}

bool CBrushRegion::loadXMP(TXMPMeta<XQString> meta, const QString& path, const QString& namespaceName)
{
    SettingsRegion::loadXMP(meta, path, namespaceName);
    if (!loadOwnFields(meta, path, namespaceName))
        return false;
    setDirty(true);
    setInputMode(eEditing);
    return true;
}

bool CBrushRegion::loadOwnFields(TXMPMeta<XQString> meta, const QString& path, const QString& namespaceName)
{
    std::lock_guard<std::mutex> lock(shapeMutex());
    try {
        // Sidecars and catalog rows are outside input. A brush field that
        // is missing or not sound takes its default; a stroke that is not
        // sound is skipped alone, so the strokes after it stay.
        QString text;
        if (shapexmp::text(meta, namespaceName, shapexmp::fieldPath(path, "brushSize"), text)
            && !brushSizeOf(text, m_brushSize))
            qDebug("CBrushRegion::loadXMP: bad brush size \"%s\"", qPrintable(text.left(40)));
        if (shapexmp::text(meta, namespaceName, shapexmp::fieldPath(path, "intensity"), text)
            && !brushIntensityOf(text, m_intensity))
            qDebug("CBrushRegion::loadXMP: bad intensity \"%s\"", qPrintable(text.left(40)));
        if (shapexmp::text(meta, namespaceName, shapexmp::fieldPath(path, "color"), text))
            m_colour = brushColourOf(text);
        deleteStrokes();
        const QByteArray ns = namespaceName.toUtf8();
        const QByteArray list = shapexmp::fieldPath(path, "stroke_list");
        for (int i = 1;; ++i) {
            XQString item;
            TXMPUtils<XQString>::ComposeArrayItemPath(ns.constData(), list.constData(), i, &item);
            if (!meta.DoesPropertyExist(ns.constData(), QString(item).toUtf8().constData()))
                break;
            if (i > kMaxStrokes) {
                qDebug("CBrushRegion::loadXMP: more than %d strokes, the rest are skipped", kMaxStrokes);
                break;
            }
            auto* stroke = new CBrushStroke(80, 0.75, Qt::white, CBrushStroke::eNormal);
            if (stroke->loadXMP(meta, QString(item) + QLatin1Char('/'), namespaceName)) {
                m_strokes.append(stroke);
            } else {
                qDebug("CBrushRegion::loadXMP: stroke %d is not sound and is skipped", i);
                delete stroke;
            }
        }
    } catch (const XMP_Error& error) {
        brushLogXmpError("CBrushRegion::loadXMP", error);
        return false;
    } catch (...) {
        qDebug("CBrushRegion::loadXMP:  Unknown XMP Error.");
        return false;
    }
    m_points.clear();
    m_cachedPath.reset();
    m_lastDrawn = 0;
    return true;
}

bool CBrushRegion::renderAlpha(StackTile& tile, BImage* alpha, const PipeSettings& pipe, bool inverted,
                               SettingsLayer* layer)
{
    setInvertsAlpha(inverted);
    if (!alpha)
        return true;
    auto* s = static_cast<CBrushRegion*>(getMipShape(pipe.mip));
    if (!s)
        return true;
    const QRect padded(tile.x() - pipe.pad, tile.y() - pipe.pad, pipe.tileSize.width() + 2 * pipe.pad,
                       pipe.tileSize.height() + 2 * pipe.pad);
    const QTransform m = regiontiles::stepTransform(tile);
    // The stroke images cover what the step shows of the level, with the
    // pad and a pixel's rounding: the same for every tile of the level.
    QRect limit;
    if (const AssetPtr<TileStack> stack = tile.stack()) {
        bool invertible = false;
        const QTransform inverse = m.inverted(&invertible);
        const QRect shown = QRect(QPoint(0, 0), stack->size()).adjusted(-pipe.pad - 2, -pipe.pad - 2, pipe.pad + 2,
                                                                        pipe.pad + 2);
        if (invertible)
            limit = inverse.mapRect(shown).adjusted(-2, -2, 2, 2);
    }
    QList<CBrushStroke*> kept;
    QRect covered;
    for (CBrushStroke* stroke : s->strokes()) {
        const QRect b = m.mapRect(limit.isNull() ? stroke->boundingRect() : stroke->boundingRect() & limit);
        if (b.intersects(padded)) {
            kept.append(stroke);
            covered |= b & padded;
        }
    }
    if (kept.isEmpty() || covered.isEmpty())
        return true;
    const quint32 opacity = regiontiles::opacityFactor(layer);
    const bool add = (blendMode() == eAdditive) != inverted;
    auto merge = [&](int x, int y, quint32 a8) {
        const quint32 a = a8 * 256u;
        quint16& d = reinterpret_cast<quint16*>(alpha->origin8 + qint64(y - tile.y()) * alpha->rowBytes)[x - tile.x()];
        if (add)
            d = quint16(std::max<quint32>(d, (a * opacity) >> 16));
        else
            d = quint16(std::min<quint32>(d, ((0xFFFFu - a) * opacity) >> 16));
    };
    // The strokes are composed where they lie, at whole-pixel offsets, so
    // every tile sees the same coverage whatever its bounds.
    auto compose = [&](const QRect& area) {
        QImage scratch(area.size(), QImage::Format_ARGB32_Premultiplied);
        QImageTile::fastZero(&scratch);
        QPainter painter(&scratch);
        painter.translate(-area.left(), -area.top());
        for (CBrushStroke* stroke : qAsConst(kept)) {
            painter.setCompositionMode(stroke->paintMode() == CBrushStroke::eEraser
                                           ? QPainter::CompositionMode_DestinationOut
                                           : QPainter::CompositionMode_SourceOver);
            const QImage& image = stroke->image(limit);
            if (!image.isNull())
                painter.drawImage(stroke->imageRect().topLeft(), image);
        }
        painter.end();
        return scratch;
    };
    if (m.type() <= QTransform::TxTranslate) {
        const QPoint shift(qRound(m.dx()), qRound(m.dy()));
        const QImage scratch = compose(covered.translated(-shift));
        for (int y = covered.top(); y <= covered.bottom(); ++y) {
            const QRgb* from = reinterpret_cast<const QRgb*>(scratch.constScanLine(y - covered.top()));
            for (int x = covered.left(); x <= covered.right(); ++x)
                merge(x, y, quint32(qAlpha(from[x - covered.left()])));
        }
        return true;
    }
    // A turned or scaled step samples the composed coverage bilinearly
    // where each pixel falls.
    const QTransform inverse = m.inverted();
    QRect area = inverse.mapRect(QRectF(covered)).toAlignedRect().adjusted(-2, -2, 2, 2);
    if (!limit.isNull())
        area &= limit;
    if (area.isEmpty())
        return true;
    const QImage scratch = compose(area);
    auto at = [&](int u, int v) -> double {
        if (u < 0 || v < 0 || u >= scratch.width() || v >= scratch.height())
            return 0;
        return qAlpha(reinterpret_cast<const QRgb*>(scratch.constScanLine(v))[u]);
    };
    for (int y = covered.top(); y <= covered.bottom(); ++y)
        for (int x = covered.left(); x <= covered.right(); ++x) {
            const QPointF p = inverse.map(QPointF(x, y)) - QPointF(area.topLeft());
            const int u = int(std::floor(p.x())), v = int(std::floor(p.y()));
            const double fx = p.x() - u, fy = p.y() - v;
            const double a = (1 - fy) * ((1 - fx) * at(u, v) + fx * at(u + 1, v))
                             + fy * ((1 - fx) * at(u, v + 1) + fx * at(u + 1, v + 1));
            merge(x, y, quint32(std::min(255.0, std::max(0.0, a + 0.5))));
        }
    return true;
}
