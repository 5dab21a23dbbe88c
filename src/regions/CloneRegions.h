// The outlined clone spots of the heal/clone layer: a polygon or a curve
// whose inside takes its pixels from the same outline moved by the clone
// offset. The target is edited like its shape; the source is drawn beside
// it, joined by a line between the centroids, and can be dragged.
#pragma once

#include "regions/CBezierRegion.h"
#include "regions/CPolygonRegion.h"
#include "settings/ICloneRegion.h"

#include <QPainterPath>
#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QVector>


// The clone fields of a region's struct: "jreg:cloneVersion",
// "jreg:cloneOffset" ("x y") and "jreg:compositionMode".
class CloneRegionXmpSerializer
{
public:
    static void appendFields(const ICloneRegion* region, QVector<XmpOptionField>& fields);
    // The same fields set through the toolkit under `path`, for regions
    // that write their own fields themselves. False for a null region or
    // after a toolkit error, which is logged.
    static bool saveXMP(TXMPMeta<XQString> meta, const QString& path, const QString& namespaceName,
                        const ICloneRegion* region);
    // False for a null region, a newer clone version (nothing read), a
    // missing offset or one that is not two whole numbers within the
    // coordinate limit. A mode other than clone or heal reads as clone.
    static bool loadXMP(TXMPMeta<XQString> meta, const QString& path, const QString& namespaceName,
                        ICloneRegion* region);
};

template <class Shape>
class CloneShape : public Shape, public ICloneRegion
{
public:
    QPoint offset() const override { return m_offset; }
    void setOffset(QPoint offset) override { m_offset = offset; }
    eCompositionMode compositionMode() const override { return m_mode; }
    void setCompositionMode(eCompositionMode mode) override { m_mode = mode; }
    // The target moves onto the source and the source to where the target
    // was; heal spots are left alone.
    void swapOffset() override;

    // The outline and the feather path moved onto the source; empty
    // without them.
    QPainterPath clonePath();
    QPainterPath cloneFeatherPath();

    QPainterPath shape() override;
    QRectF itemBoundingRect() override;
    SettingsRegion& operator=(const SettingsRegion& other) override;
    void update(const SettingsRegion& other) override;
    // Polygon and curve clones only clone: a heal mode loads as clone.
    bool loadXMP(TXMPMeta<XQString> meta, const QString& path, const QString& namespaceName) override;
    void paint(QPainter& painter, RegionItemLink* item) override;
    // A press inside the source's feather path drags the source.
    void mousePressEvent(const ShapePointer& event, RegionItemLink* item) override;
    bool mouseMoveEvent(const ShapePointer& event, RegionItemLink* item) override;
    void mouseReleaseEvent(const ShapePointer& event, RegionItemLink* item) override;

    bool sourceDragged() const { return m_dragging; }

protected:
    CloneShape(SettingsRegion::RegionType type, QPoint offset);
    // A copy for a level: the offset stays in full-resolution pixels.
    CloneShape(const CloneShape* src, int level);

    void appendXmpFields(QVector<XmpOptionField>& fields) const override;

private:
    QPoint m_offset;
    // Where the source drag started (item coordinates), while it runs.
    QPointF m_dragAnchor;
    QPoint m_offsetAtPress;
    bool m_dragging = false;
    eCompositionMode m_mode = kClone;
};

class PolygonCloneRegion : public CloneShape<CPolygonRegion>
{
public:
    PolygonCloneRegion();
    PolygonCloneRegion(const PolygonCloneRegion* src, int level);

    const char* regionText() const override;
    BString genericName() const override;
    CShapeRegion* createMipShape(int level) const override;
};

class BezierCloneRegion : public CloneShape<CBezierRegion>
{
public:
    BezierCloneRegion();
    BezierCloneRegion(const BezierCloneRegion* src, int level);

    const char* regionText() const override;
    BString genericName() const override;
    CShapeRegion* createMipShape(int level) const override;
};
