// The smooth region: a closed chain of cubic Bezier segments through the
// clicked anchors. The two inner control points of each segment follow
// from the anchors (each on the anchor's tangent, a quarter of the way to
// its neighbour), so the user only places, moves, inserts and removes
// anchors; the pairs are stored with the region all the same.
#pragma once

#include "regions/CShapeRegionImpl.h"

#include <QList>
#include <QPair>
#include <QPoint>
#include <QPointF>

class CPolygonRegion;

class CBezierRegion : public CShapeRegionImpl
{
    Q_OBJECT
public:
    // One pair per anchor: the incoming control (second control point of
    // the segment ending at the anchor), then the outgoing one.
    using ControlPair = QPair<QPoint, QPoint>;
    using ControlList = QList<ControlPair>;

    CBezierRegion();
    // A copy at a pyramid level (controls divided by 2^level, halves up).
    CBezierRegion(const CBezierRegion* src, int level);
    ~CBezierRegion() override;

    // SettingsRegion
    using CShapeRegionImpl::operator=;
    const char* regionText() const override;
    BString genericName() const override;
    void applyTransform(const QTransform& transform) override;
    bool loadXMP(TXMPMeta<XQString> meta, const QString& path, const QString& namespaceName) override;

    // CShapeRegion
    void addPoint(const QPoint& p, int index = -1) override;
    void removePoint(int index) override;
    double featheredDist(const QPointF& p) override;
    void buildShape() override;
    CShapeRegion* createMipShape(int level) const override;
    bool mouseMoveEvent(const ShapePointer& event, RegionItemLink* item) override;
    void mouseReleaseEvent(const ShapePointer& event, RegionItemLink* item) override;

    virtual int xmpBezierVersion() const { return 1; }
    // For each segment k, its hull grown by max(5, 1.5 x feather).
    void buildScaledPolygons() override;
    // `polygon` receives the hull a0, c1, c2, a1 of segment i -> j (a0,
    // c1, a1, c2 where the first order would cross itself).
    virtual void buildPolygon(int i, int j, CPolygonRegion& polygon);
    // Whether p lies in the grown hull of segment i.
    virtual bool segmentIsClose(int i, int j, const QPointF& p, double distance);
    virtual void calculateControlPoints();
    void findIntersectionsForSegment(int i, int j, int y, QList<int>& xs) override;

    const ControlList& controlPoints() const { return m_controlPoints; }
    void setControlPoints(const ControlList& pairs);

    // "x y, x y; x y, x y" (incoming, outgoing; pairs by "; ").
    static QString controlPointListToString(const ControlList& pairs);
    // False (and an empty list) for text that is not whole pairs of
    // integers within the coordinate limit, or more than kMaxPoints pairs.
    static bool controlPointListFromString(const QString& text, ControlList& pairs);

protected:
    // The control pairs.
    void assignOwnState(const SettingsRegion& other) override;
    // Point edits of a curve post no forced update.
    bool forcesPointEdits() const override { return false; }
    // Scaling moves the controls with the anchors.
    void scaleControls(double factor, const QPoint& shift) override;
    void appendXmpFields(QVector<XmpOptionField>& fields) const override;
    QPointF nearestPointToSegment(int i, int j, const QPointF& p, double tolerance) override;
    // The rubber band point as a last anchor while the outline is built
    // (nothing when it equals the last anchor); true when appended.
    bool addTempPoint(const QPoint& p);
    // Drops it again, and the controls calculated with it: a curve ended
    // while the band is shown stores a pair per anchor.
    void removeTempPoint();

private:
    // Anchor k, or the dragged point standing in for it while editing.
    QPoint anchorAt(int k) const;

    ControlList m_controlPoints;
};
