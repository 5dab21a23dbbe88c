#include "regions/CloneRegions.h"

#include "core/files/ImageUtils.h"
#include "regions/RegionItemLink.h"
#include "regions/ShapeXmpFields.h"

#include <QBrush>
#include <QColor>
#include <QCoreApplication>
#include <QDebug>
#include <QPainter>
#include <QPen>
#include <QTransform>
#include <QVector>

#include <mutex>

// ---- stored fields ----

void CloneRegionXmpSerializer::appendFields(const ICloneRegion* region, QVector<XmpOptionField>& fields)
{
    if (!region)
        return;
    const QPoint offset = region->offset();
    fields.append({QStringLiteral("jreg:cloneVersion"), QStringLiteral("1")});
    fields.append({QStringLiteral("jreg:cloneOffset"), QStringLiteral("%1 %2").arg(offset.x()).arg(offset.y())});
    fields.append({QStringLiteral("jreg:compositionMode"), QString::number(int(region->compositionMode()))});
}

bool CloneRegionXmpSerializer::saveXMP(TXMPMeta<XQString> meta, const QString& path, const QString& namespaceName,
                                       const ICloneRegion* region)
{
    if (!region)
        return false;
    QVector<XmpOptionField> fields;
    appendFields(region, fields);
    const QByteArray ns = namespaceName.toUtf8();
    try {
        for (const XmpOptionField& field : qAsConst(fields))
            meta.SetProperty(ns.constData(), (path + field.name).toUtf8().constData(), XQString(field.value));
        return true;
    } catch (const XMP_Error& error) {
        qDebug("CloneRegionXmpSerializer::saveXMP:  XMP Error: %d, %s", int(error.GetID()), error.GetErrMsg());
    } catch (...) {
        qDebug("CloneRegionXmpSerializer::saveXMP:  Unknown XMP Error.");
    }
    return false;
}

bool CloneRegionXmpSerializer::loadXMP(TXMPMeta<XQString> meta, const QString& path, const QString& namespaceName,
                                       ICloneRegion* region)
{
    if (!region)
        return false;
    try {
        QString text;
        if (shapexmp::text(meta, namespaceName, shapexmp::fieldPath(path, "cloneVersion"), text)
            && text.trimmed().toInt() > 1) {
            qDebug("CloneRegionXmpSerializer::loadXMP: clone version %s is newer than this program's",
                   qPrintable(text));
            return false;
        }
        if (!shapexmp::text(meta, namespaceName, shapexmp::fieldPath(path, "cloneOffset"), text))
            return false;
        // Sidecars and catalog rows are outside input: two whole numbers
        // within the coordinate limit, or the region is not loaded.
        const QStringList parts = text.simplified().split(QLatin1Char(' '));
        qlonglong x = 0, y = 0;
        if (parts.size() != 2 || !shapexmp::wholeNumber(parts[0], x) || !shapexmp::wholeNumber(parts[1], y)
            || std::abs(x) > CShapeRegion::kMaxCoordinate || std::abs(y) > CShapeRegion::kMaxCoordinate) {
            qDebug("CloneRegionXmpSerializer::loadXMP: bad clone offset \"%s\"", qPrintable(text.left(80)));
            return false;
        }
        region->setOffset(QPoint(int(x), int(y)));
        if (shapexmp::text(meta, namespaceName, shapexmp::fieldPath(path, "compositionMode"), text)) {
            const int mode = text.trimmed().toInt();
            region->setCompositionMode(mode == ICloneRegion::kHeal ? ICloneRegion::kHeal : ICloneRegion::kClone);
        }
        return true;
    } catch (const XMP_Error& error) {
        qDebug("CloneRegionXmpSerializer::loadXMP:  XMP Error: %d, %s", int(error.GetID()), error.GetErrMsg());
    } catch (...) {
        qDebug("CloneRegionXmpSerializer::loadXMP:  Unknown XMP Error.");
    }
    return false;
}

// ---- the clone behaviour of both shapes ----

template <class Shape>
CloneShape<Shape>::CloneShape(SettingsRegion::RegionType type, QPoint offset) : Shape(), m_offset(offset)
{
    this->type = type;
}

template <class Shape>
CloneShape<Shape>::CloneShape(const CloneShape* src, int level)
    : Shape(src, level), m_offset(src->m_offset), m_mode(src->m_mode)
{
}

template <class Shape>
void CloneShape<Shape>::swapOffset()
{
    if (m_mode == kHeal)
        return;
    this->setPos(this->getPos() + m_offset);
    m_offset = -m_offset;
}

template <class Shape>
QPainterPath CloneShape<Shape>::clonePath()
{
    this->buildShape();
    const QPainterPath* outline = this->shapePath();
    return outline ? QTransform::fromTranslate(m_offset.x(), m_offset.y()).map(*outline) : QPainterPath();
}

template <class Shape>
QPainterPath CloneShape<Shape>::cloneFeatherPath()
{
    this->buildShape();
    const QPainterPath* feather = this->featherPath();
    return feather ? QTransform::fromTranslate(m_offset.x(), m_offset.y()).map(*feather) : QPainterPath();
}

template <class Shape>
QPainterPath CloneShape<Shape>::shape()
{
    return Shape::shape().united(cloneFeatherPath());
}

template <class Shape>
QRectF CloneShape<Shape>::itemBoundingRect()
{
    return this->boundingRect().united(cloneFeatherPath().boundingRect());
}

template <class Shape>
SettingsRegion& CloneShape<Shape>::operator=(const SettingsRegion& other)
{
    Shape::operator=(other);
    if (const auto* clone = dynamic_cast<const CloneShape<Shape>*>(&other)) {
        m_offset = clone->m_offset;
        m_mode = clone->m_mode;
    }
    return *this;
}

template <class Shape>
void CloneShape<Shape>::update(const SettingsRegion& other)
{
    Shape::update(other);
    if (const auto* clone = dynamic_cast<const CloneShape<Shape>*>(&other)) {
        m_offset = clone->m_offset;
        m_mode = clone->m_mode;
    }
}

template <class Shape>
void CloneShape<Shape>::appendXmpFields(QVector<XmpOptionField>& fields) const
{
    // With the shape's own fields, so that the short settings text carries
    // them too.
    Shape::appendXmpFields(fields);
    CloneRegionXmpSerializer::appendFields(this, fields);
}

template <class Shape>
bool CloneShape<Shape>::loadXMP(TXMPMeta<XQString> meta, const QString& path, const QString& namespaceName)
{
    if (!Shape::loadXMP(meta, path, namespaceName))
        return false;
    std::lock_guard<std::mutex> lock(this->shapeMutex());
    const bool loaded = CloneRegionXmpSerializer::loadXMP(meta, path, namespaceName, this);
    if (m_mode == kHeal)
        m_mode = kClone;
    return loaded;
}

template <class Shape>
void CloneShape<Shape>::paint(QPainter& painter, RegionItemLink* item)
{
    Shape::paint(painter, item);
    const QPainterPath* outline = this->shapePath();
    if (!this->enabled() || !outline || outline->isEmpty() || this->inputMode() == CShapeRegion::eCreating)
        return;
    const double w = 1.0 / painterZoom(painter);
    const QTransform move = QTransform::fromTranslate(m_offset.x(), m_offset.y());
    const QPainterPath source = move.map(*outline);
    const QPainterPath* feather = this->featherPath();
    QPointF c0, c1;
    if (CShapeRegion::polyCentroid(this->points(), c0) == 0)
        c1 = c0 + QPointF(m_offset);
    else
        c0 = QPointF();
    const bool centroidLine = !c0.isNull();
    const bool showFeather = this->isDrawingFeather() && feather && item && item->hovered();
    const QPainterPath sourceFeather = feather ? move.map(*feather) : QPainterPath();
    painter.save();
    painter.setBrush(Qt::NoBrush);
    QPen pen = this->pen();
    pen.setWidthF(4 * w);
    pen.setColor(QColor(255, 255, 255, 120));
    painter.setPen(pen);
    painter.drawPath(source);
    if (centroidLine)
        painter.drawLine(c0, c1);
    if (showFeather) {
        pen.setColor(QColor(255, 0, 0, 50));
        painter.setPen(pen);
        painter.drawPath(sourceFeather);
    }
    pen.setWidthF(2 * w);
    pen.setColor(QColor(255, 0, 0, 220));
    painter.setPen(pen);
    painter.drawPath(source);
    if (centroidLine)
        painter.drawLine(c0, c1);
    if (showFeather) {
        pen.setColor(QColor(255, 255, 255, 150));
        painter.setPen(pen);
        painter.drawPath(sourceFeather);
    }
    painter.restore();
}

template <class Shape>
void CloneShape<Shape>::mousePressEvent(const ShapePointer& event, RegionItemLink* item)
{
    if (this->inputMode() == CShapeRegion::eEditing && cloneFeatherPath().contains(event.pos)) {
        m_dragAnchor = event.pos;
        m_offsetAtPress = m_offset;
        m_dragging = true;
        return;
    }
    Shape::mousePressEvent(event, item);
}

template <class Shape>
bool CloneShape<Shape>::mouseMoveEvent(const ShapePointer& event, RegionItemLink* item)
{
    if (this->inputMode() == CShapeRegion::eEditing && m_dragging) {
        const QPointF d = event.pos - event.lastPos;
        m_offset += QPoint(qRound(d.x()), qRound(d.y()));
        return true;
    }
    if (this->tempPointShown())
        return Shape::mouseMoveEvent(event, item);
    return false;
}

template <class Shape>
void CloneShape<Shape>::mouseReleaseEvent(const ShapePointer& event, RegionItemLink* item)
{
    if (this->inputMode() == CShapeRegion::eEditing && m_dragging) {
        const QPointF d = event.pos - event.lastPos;
        m_offset += QPoint(qRound(d.x()), qRound(d.y()));
        m_dragging = false;
        m_dragAnchor = QPointF();
        CShapeRegion* moved = this->createMipShape(0);
        // The drag showed on the live region only: it goes back first, so
        // that the step's undo restores the offset the drag started from.
        m_offset = m_offsetAtPress;
        this->postShapeChange(moved, item, QCoreApplication::translate("CShapeRegion", "Move Clone"), false);
        return;
    }
    Shape::mouseReleaseEvent(event, item);
}

template class CloneShape<CPolygonRegion>;
template class CloneShape<CBezierRegion>;

// ---- the two kinds ----

PolygonCloneRegion::PolygonCloneRegion() : CloneShape<CPolygonRegion>(ePolygonClone, QPoint(50, 50)) {}

PolygonCloneRegion::PolygonCloneRegion(const PolygonCloneRegion* src, int level)
    : CloneShape<CPolygonRegion>(src, level)
{
}

const char* PolygonCloneRegion::regionText() const
{
    return "PolygonClone";
}

BString PolygonCloneRegion::genericName() const
{
    return BString(QCoreApplication::translate("QObject", "Polygon Clone"));
}

CShapeRegion* PolygonCloneRegion::createMipShape(int level) const
{
    return new PolygonCloneRegion(this, level);
}

BezierCloneRegion::BezierCloneRegion() : CloneShape<CBezierRegion>(eBezierClone, QPoint(200, 200)) {}

BezierCloneRegion::BezierCloneRegion(const BezierCloneRegion* src, int level)
    : CloneShape<CBezierRegion>(src, level)
{
}

const char* BezierCloneRegion::regionText() const
{
    return "BezierClone";
}

BString BezierCloneRegion::genericName() const
{
    return BString(QCoreApplication::translate("QObject", "Curve Clone"));
}

CShapeRegion* BezierCloneRegion::createMipShape(int level) const
{
    return new BezierCloneRegion(this, level);
}
