#include "regions/CircularRegions.h"

#include "core/state/Globals.h"
#include "image/BImage.h"
#include "image/BImageTileAsset.h"
#include "pipe/engine/PipeSettings.h"
#include "pipe/engine/StackTile.h"
#include "pipe/engine/TileStack.h"
#include "regions/CloneRegions.h"
#include "regions/RegionItemMakers.h"
#include "regions/RegionTileMath.h"
#include "regions/ShapeXmpFields.h"
#include "settings/CShapeRegion.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPainter>
#include <QPen>
#include <QPolygonF>
#include <QRectF>
#include <QRect>
#include <QSettings>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace {

// The distance the falloff reads: the truncated root of dx² + dy², the
// squares in 64 bits (far from the centre they leave 32) and added in
// single precision.
inline int circleDistance(qint64 dx, qint64 dy)
{
    const float sum = float(dx * dx) + float(dy * dy);
    return int(std::sqrt(double(sum)));
}

// The circle at a pyramid level: radii and centre divided by 2^level,
// truncated toward zero.
struct ScaledCircle
{
    ScaledCircle(QPoint centre, int rad1, int rad2, int level)
    {
        const int s = 1 << std::min(std::max(level, 0), 30);
        R = rad2 / s;
        r = rad1 / s;
        P = QPoint(centre.x() / s, centre.y() / s);
    }
    int R, r;
    QPoint P;
};

// Whether some pixel of `area` lies closer than R to the circle's centre
// once the step maps region coordinates to it: exactly, for steps that only
// translate; for others, within a pixel's rounding of the mapped area.
bool circleTouches(const ScaledCircle& c, const QTransform& t, const QRect& area)
{
    if (c.R <= 0 || area.isEmpty())
        return false;
    if (t.type() <= QTransform::TxTranslate) {
        const QPoint q = t.map(c.P);
        const qint64 dx = q.x() < area.left() ? area.left() - q.x() : q.x() > area.right() ? q.x() - area.right() : 0;
        const qint64 dy = q.y() < area.top() ? area.top() - q.y() : q.y() > area.bottom() ? q.y() - area.bottom() : 0;
        return circleDistance(dx, dy) < c.R;
    }
    // The area's outline in region coordinates, grown by the rounding of
    // the inverse map: the distance from the centre to that quadrilateral.
    bool invertible = false;
    const QTransform inv = t.inverted(&invertible);
    if (!invertible)
        return false;
    const QPolygonF quad = inv.map(QPolygonF(QRectF(area).adjusted(-1, -1, 1, 1)));
    const QPointF p(c.P);
    if (quad.containsPoint(p, Qt::OddEvenFill))
        return true;
    double best = 1e300;
    for (int i = 0; i < quad.size(); ++i) {
        const QPointF a = quad.at(i), b = quad.at((i + 1) % quad.size());
        const QPointF ab = b - a;
        const double len2 = QPointF::dotProduct(ab, ab);
        const double u = len2 > 0 ? std::min(1.0, std::max(0.0, QPointF::dotProduct(p - a, ab) / len2)) : 0.0;
        const QPointF d = a + u * ab - p;
        best = std::min(best, std::hypot(d.x(), d.y()));
    }
    return best < c.R + 1;
}

bool circleWholeNumber(const QString& text, qlonglong lowest, qlonglong highest, int& value)
{
    qlonglong n = 0;
    if (!shapexmp::wholeNumber(text, n) || n < lowest || n > highest)
        return false;
    value = int(n);
    return true;
}

} // namespace

// ---- the circle ----

CircularSettingsRegion::CircularSettingsRegion() : QObject(nullptr), SettingsRegion(eCircular)
{
    m_revision = 1;
}

CircularSettingsRegion::CircularSettingsRegion(const CircularSettingsRegion* src)
    : QObject(nullptr), SettingsRegion(*src)
{
    m_revision = 1;
    setCentre(src->centre());
    setRad1(src->rad1());
    setRad2(src->rad2());
}

CircularSettingsRegion::~CircularSettingsRegion()
{
    emit deleted();
}

void CircularSettingsRegion::setCentre(QPoint c)
{
    m_x.store(c.x(), std::memory_order_relaxed);
    m_y.store(c.y(), std::memory_order_relaxed);
}

void CircularSettingsRegion::applyTransform(const QTransform& transform)
{
    setCentre(transform.map(centre()));
}

bool CircularSettingsRegion::saveXMP(TXMPMeta<XQString> meta, const QString& path, const QString& namespaceName)
{
    const bool framed = SettingsRegion::saveXMP(meta, path, namespaceName);
    const QByteArray ns = namespaceName.toUtf8();
    const QByteArray location = (path + QLatin1String("jreg:location")).toUtf8();
    try {
        // A packet written before may hold the field in another form.
        if (meta.DoesPropertyExist(ns.constData(), location.constData()))
            meta.DeleteProperty(ns.constData(), location.constData());
        meta.SetProperty(ns.constData(), location.constData(), XQString(), kXMP_PropArrayIsOrdered);
        const QPoint c = centre();
        meta.AppendArrayItem(ns.constData(), location.constData(), kXMP_PropArrayIsOrdered,
                             XQString(QString::number(c.x())), 0);
        meta.AppendArrayItem(ns.constData(), location.constData(), kXMP_PropArrayIsOrdered,
                             XQString(QString::number(c.y())), 0);
        meta.SetProperty(ns.constData(), (path + QLatin1String("jreg:rad1")).toUtf8().constData(),
                         XQString(QString::number(rad1())));
        meta.SetProperty(ns.constData(), (path + QLatin1String("jreg:rad2")).toUtf8().constData(),
                         XQString(QString::number(rad2())));
    } catch (const XMP_Error& error) {
        qWarning("CircularSettingsRegion::saveXMP:  XMP Error: %d, %s", int(error.GetID()), error.GetErrMsg());
        return false;
    } catch (...) {
        qWarning("CircularSettingsRegion::saveXMP:  Unknown XMP Error.");
        return false;
    }
    return framed;
}

bool CircularSettingsRegion::loadXMP(TXMPMeta<XQString> meta, const QString& path, const QString& namespaceName)
{
    const bool framed = SettingsRegion::loadXMP(meta, path, namespaceName);
    // Sidecars and catalog rows are outside input: each field that is
    // there must be a whole number in range, or the circle is not loaded.
    // A toolkit error fails this circle alone, not the layer it is read in.
    try {
        QString text;
        const qlonglong far = CShapeRegion::kMaxCoordinate;
        int x = centre().x(), y = centre().y(), a = rad1(), b = rad2();
        const struct
        {
            const char* name;
            qlonglong lowest, highest;
            int* value;
        } fields[] = {{"location[1]", -far, far, &x},
                      {"location[2]", -far, far, &y},
                      {"rad1", 0, kMaxRadius, &a},
                      {"rad2", 0, kMaxRadius, &b}};
        for (const auto& field : fields) {
            if (!shapexmp::text(meta, namespaceName, shapexmp::fieldPath(path, field.name), text))
                continue;
            if (!circleWholeNumber(text, field.lowest, field.highest, *field.value)) {
                qDebug("CircularSettingsRegion::loadXMP: bad %s \"%s\"", field.name, qPrintable(text.left(40)));
                return false;
            }
        }
        setCentre(QPoint(x, y));
        setRad1(a);
        setRad2(b);
    } catch (const XMP_Error& error) {
        qDebug("CircularSettingsRegion::loadXMP:  XMP Error: %d, %s", int(error.GetID()), error.GetErrMsg());
        return false;
    } catch (...) {
        qDebug("CircularSettingsRegion::loadXMP:  Unknown XMP Error.");
        return false;
    }
    return framed;
}

QString CircularSettingsRegion::prefsGroup() const
{
    return QStringLiteral("regions/") + QLatin1String(regionText());
}

void CircularSettingsRegion::savePrefs(int what) const
{
    if (what != 0 || !globals)
        return;
    QSettings& prefs = globals->settings;
    prefs.beginGroup(prefsGroup());
    prefs.setValue(QStringLiteral("rad1"), rad1());
    prefs.setValue(QStringLiteral("rad2"), rad2());
    prefs.endGroup();
}

void CircularSettingsRegion::loadPrefs()
{
    if (!globals)
        return;
    QSettings& prefs = globals->settings;
    prefs.beginGroup(prefsGroup());
    setRad1(prefs.value(QStringLiteral("rad1"), 75).toInt());
    setRad2(prefs.value(QStringLiteral("rad2"), 200).toInt());
    prefs.endGroup();
}

QString CircularSettingsRegion::toString() const
{
    return textFormOf(*const_cast<CircularSettingsRegion*>(this));
}

bool CircularSettingsRegion::fromString(QString text)
{
    return readTextForm(*this, text);
}

const char* CircularSettingsRegion::regionText() const
{
    return "Circular";
}

BString CircularSettingsRegion::genericName() const
{
    return BString(QCoreApplication::translate("QObject", "Circle"));
}

bool CircularSettingsRegion::checkIntersect(QRect* rect, QPoint* centre, int radius)
{
    rect->translate(-*centre);
    const qint64 x1 = rect->left(), y1 = rect->top(), x2 = rect->right(), y2 = rect->bottom();
    const qint64 rho2 = qint64(radius) * radius;
    if (x2 < 0) {
        if (y2 < 0)
            return x2 * x2 + y2 * y2 < rho2;
        if (y1 > 0)
            return x2 * x2 + y1 * y1 < rho2;
        return -x2 < radius;
    }
    if (x1 > 0) {
        if (y2 < 0)
            return x1 * x1 + y2 * y2 < rho2;
        if (y1 > 0)
            return x1 * x1 + y1 * y1 < rho2;
        return x1 < radius;
    }
    if (y2 < 0)
        return -y2 < radius;
    if (y1 > 0)
        return y1 < radius;
    return true;
}

bool CircularSettingsRegion::alphaInTile(StackTile& tile, SettingsLayer* layer, const PipeSettings& pipe)
{
    if (!enabled())
        return false;
    if (layer && layer->invertsRegions())
        return true;
    const ScaledCircle c(centre(), rad1(), rad2(), pipe.mip);
    const QRect area(tile.x(), tile.y(), pipe.tileSize.width(), pipe.tileSize.height());
    return circleTouches(c, regiontiles::stepTransform(tile), area);
}

bool CircularSettingsRegion::alphaInTile(BImageTileAsset* tile, Settings* settings, int layerId, int, int level)
{
    if (!tile || !enabled())
        return false;
    SettingsLayer* layer = settings ? settings->layerByID(layerId) : nullptr;
    if (layer && layer->invertsRegions())
        return true;
    ScaledCircle c(centre(), rad1(), rad2(), level);
    QRect rect(tile->x, tile->y, tile->width, tile->height);
    return checkIntersect(&rect, &c.P, c.R);
}

bool CircularSettingsRegion::renderAlpha(StackTile& tile, BImage* alpha, const PipeSettings& pipe, bool inverted,
                                         SettingsLayer* layer)
{
    if (!alpha)
        return true;
    // One reading of the fields: the item may change them meanwhile.
    const ScaledCircle c(centre(), rad1(), rad2(), pipe.mip);
    const QTransform t = regiontiles::stepTransform(tile);
    const QRect area(tile.x(), tile.y(), pipe.tileSize.width(), pipe.tileSize.height());
    if (!circleTouches(c, t, area))
        return true;
    const bool straight = t.type() <= QTransform::TxTranslate;
    const QTransform inv = t.inverted();
    const QPoint q = t.map(c.P);
    const double opacity = regiontiles::opacity(layer);
    const int R = c.R, r = c.r, F = R - r;
    const bool add = (blendMode() == eAdditive) != inverted;
    // Samples outside the square about the mapped centre are at R or
    // beyond: only the padded tile's part of that square is visited.
    const QRect padded(tile.x() - pipe.pad, tile.y() - pipe.pad, pipe.tileSize.width() + 2 * pipe.pad,
                       pipe.tileSize.height() + 2 * pipe.pad);
    // A turned step rounds each inverse-mapped sample: one more pixel on
    // every side before mapping, and one after, hold all it can reach.
    const QRect square = straight ? QRect(q.x() - R, q.y() - R, 2 * R + 1, 2 * R + 1)
                                  : t.mapRect(QRectF(c.P.x() - R - 1, c.P.y() - R - 1, 2 * R + 3, 2 * R + 3))
                                        .toAlignedRect()
                                        .adjusted(-1, -1, 1, 1);
    const QRect work = padded & square;
    for (int y = work.top(); y <= work.bottom(); ++y) {
        quint16* row = reinterpret_cast<quint16*>(alpha->origin8 + qint64(y - tile.y()) * alpha->rowBytes);
        for (int x = work.left(); x <= work.right(); ++x) {
            qint64 dx, dy;
            if (straight) {
                dx = qint64(x) - q.x();
                dy = qint64(y) - q.y();
            } else {
                int u = 0, v = 0;
                inv.map(x, y, &u, &v);
                dx = qint64(u) - c.P.x();
                dy = qint64(v) - c.P.y();
            }
            const int d = circleDistance(dx, dy);
            if (d >= R)
                continue;
            float a = 65535.0f;
            if (d - r > 0 && R != r)
                a = std::min(65535.0f, float(F - (d - r)) / float(F) * 65535.0f);
            quint16& s = row[x - tile.x()];
            if (add) {
                const float v = float(double(a) * opacity);
                if (v > s)
                    s = quint16(v);
            } else {
                const float v = float(double(65535.0f - a) * opacity);
                if (s > v)
                    s = quint16(v);
            }
        }
    }
    return true;
}

bool CircularSettingsRegion::paintRegion(QPainter* painter, Settings*, int, int)
{
    if (!painter)
        return true;
    const QPoint c = centre();
    const int a = rad1();
    painter->save();
    painter->setPen(QPen(Qt::red));
    painter->setBrush(Qt::NoBrush);
    painter->drawEllipse(QRect(c.x() - a, c.y() - a, 2 * a, 2 * a));
    painter->restore();
    return true;
}

SettingsRegionItem* CircularSettingsRegion::createGraphicsItem(const AssetPtr<VersionAsset>& version,
                                                               const AssetPtr<SettingsAsset>& settings, int layerId,
                                                               int layerPos, int regionId, QGraphicsScene* scene,
                                                               QGraphicsItem* parent)
{
    return RegionItemMakers::make(this, version, settings, layerId, layerPos, regionId, scene, parent);
}

SettingsRegion* CircularSettingsRegion::duplicate() const
{
    return new CircularSettingsRegion(this);
}

SettingsRegion& CircularSettingsRegion::operator=(const SettingsRegion& other)
{
    SettingsRegion::operator=(other);
    if (const auto* circle = dynamic_cast<const CircularSettingsRegion*>(&other)) {
        setCentre(circle->centre());
        setRad1(circle->rad1());
        setRad2(circle->rad2());
    }
    return *this;
}

void CircularSettingsRegion::update(const SettingsRegion& other)
{
    SettingsRegion::update(other);
    if (const auto* circle = dynamic_cast<const CircularSettingsRegion*>(&other)) {
        setCentre(circle->centre());
        setRad1(circle->rad1());
        setRad2(circle->rad2());
    }
}

bool CircularSettingsRegion::operator==(const SettingsRegion& other) const
{
    const auto* circle = dynamic_cast<const CircularSettingsRegion*>(&other);
    return circle && circle->type == type && circle->centre() == centre() && circle->rad1() == rad1()
           && circle->rad2() == rad2();
}

// ---- the clone and heal spot ----

CircularCloneRegion::CircularCloneRegion()
{
    type = eCircleClone;
    setRad1(25);
    setRad2(45);
}

CircularCloneRegion::CircularCloneRegion(const CircularSettingsRegion* src) : CircularSettingsRegion(src)
{
    takeCloneState(*src);
}

void CircularCloneRegion::takeCloneState(const SettingsRegion& other)
{
    if (const auto* clone = dynamic_cast<const CircularCloneRegion*>(&other)) {
        setOffset(clone->offset());
        setCompositionMode(clone->compositionMode());
    }
}

bool CircularCloneRegion::saveXMP(TXMPMeta<XQString> meta, const QString& path, const QString& namespaceName)
{
    if (!CircularSettingsRegion::saveXMP(meta, path, namespaceName))
        return false;
    return CloneRegionXmpSerializer::saveXMP(meta, path, namespaceName, this);
}

bool CircularCloneRegion::loadXMP(TXMPMeta<XQString> meta, const QString& path, const QString& namespaceName)
{
    if (!CircularSettingsRegion::loadXMP(meta, path, namespaceName))
        return false;
    return CloneRegionXmpSerializer::loadXMP(meta, path, namespaceName, this);
}

void CircularCloneRegion::savePrefs(int what) const
{
    CircularSettingsRegion::savePrefs(what);
    if (what != 1 || !globals)
        return;
    QSettings& prefs = globals->settings;
    prefs.beginGroup(prefsGroup());
    prefs.setValue(QStringLiteral("compositionMode"), int(compositionMode()));
    prefs.endGroup();
}

void CircularCloneRegion::loadPrefs()
{
    if (!globals)
        return;
    QSettings& prefs = globals->settings;
    prefs.beginGroup(prefsGroup());
    setRad1(prefs.value(QStringLiteral("rad1"), 25).toInt());
    setRad2(prefs.value(QStringLiteral("rad2"), 45).toInt());
    setCompositionMode(prefs.value(QStringLiteral("compositionMode"), 0).toInt() == kHeal ? kHeal : kClone);
    prefs.endGroup();
}

const char* CircularCloneRegion::regionText() const
{
    return "CircleClone";
}

BString CircularCloneRegion::genericName() const
{
    return BString(QCoreApplication::translate("QObject", "Circle Clone"));
}

SettingsRegionItem* CircularCloneRegion::createGraphicsItem(const AssetPtr<VersionAsset>& version,
                                                            const AssetPtr<SettingsAsset>& settings, int layerId,
                                                            int layerPos, int regionId, QGraphicsScene* scene,
                                                            QGraphicsItem* parent)
{
    return RegionItemMakers::make(this, version, settings, layerId, layerPos, regionId, scene, parent);
}

SettingsRegion* CircularCloneRegion::duplicate() const
{
    return new CircularCloneRegion(this);
}

SettingsRegion& CircularCloneRegion::operator=(const SettingsRegion& other)
{
    CircularSettingsRegion::operator=(other);
    takeCloneState(other);
    return *this;
}

void CircularCloneRegion::update(const SettingsRegion& other)
{
    CircularSettingsRegion::update(other);
    takeCloneState(other);
}

QPoint CircularCloneRegion::offset() const
{
    return QPoint(m_offsetX.load(std::memory_order_relaxed), m_offsetY.load(std::memory_order_relaxed));
}

void CircularCloneRegion::setOffset(QPoint offset)
{
    m_offsetX.store(offset.x(), std::memory_order_relaxed);
    m_offsetY.store(offset.y(), std::memory_order_relaxed);
}

ICloneRegion::eCompositionMode CircularCloneRegion::compositionMode() const
{
    return eCompositionMode(m_mode.load(std::memory_order_relaxed));
}

void CircularCloneRegion::setCompositionMode(eCompositionMode mode)
{
    m_mode.store(int(mode), std::memory_order_relaxed);
}

void CircularCloneRegion::swapOffset()
{
    if (compositionMode() == kHeal)
        return;
    const QPoint o = offset();
    setCentre(centre() + o);
    setOffset(-o);
}
