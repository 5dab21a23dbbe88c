// The shape behaviour that reaches beyond the settings model: the mask a
// shape draws into a pipe tile from its feathered mask image, its on-image
// item, and the editing that turns input on that item into undoable
// settings changes. Every concrete point-based shape derives from it.
#pragma once

#include "settings/CShapeRegion.h"

#include <QList>
#include <QMultiMap>
#include <QPainterPath>
#include <QSize>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class CPolygonRegion;

class CShapeRegionImpl : public CShapeRegion
{
    Q_OBJECT
public:
    // A change whose bounds exceed this many times the image's area is
    // refused.
    static constexpr int kAreaFactor = 3;
    // Wheel and Shift-click reach: pixels from the outline.
    static constexpr double kReach = 12.0;

    using CShapeRegion::CShapeRegion;

    // SettingsRegion, for the outlined shapes. A duplicate is the copy at
    // level 0, taken under the shape mutex. Never equal: every comparison
    // reports a change. Assignment and update drop the outline
    // built from the old points (and copy the subclass's own state under
    // the same lock). The mask comes from the outline: nothing is painted.
    SettingsRegion* duplicate() const override;
    bool operator==(const SettingsRegion& other) const override;
    SettingsRegion& operator=(const SettingsRegion& other) override;
    void update(const SettingsRegion& other) override;
    bool paintRegion(QPainter* painter, Settings* settings, int, int) override;

    // CShapeRegion, for the outlined shapes: the outline and its feather
    // drawn by paintOutline, hit by hitShape; distances by nearestSegment.
    void paint(QPainter& painter, RegionItemLink* item) override;
    double distSquared(const QPointF& p, int* segment) override;
    QPainterPath shape() override;

    // Masks
    bool alphaInTile(StackTile& tile, SettingsLayer* layer, const PipeSettings& pipe) override;
    bool alphaInTile(BImageTileAsset* tile, Settings* settings, int layerId, int, int mip) override;
    QList<BaseAssetPtr> dependencies(const AssetPtr<VersionAsset>& version) override;
    // Samples the feathered mask into the tile's layer alpha; blocks the
    // tile's task (throws its wait) while the mask is not ready.
    bool renderAlpha(StackTile& tile, BImage* alpha, const PipeSettings& pipe, bool inverted,
                     SettingsLayer* layer) override;

    // The outline and feather path the outlined shapes build (none here).
    const QPainterPath* shapePath() override { return m_outline.get(); }
    bool contains(const QPointF& p) override;
    // The outline's bounds grown by int(1.5 x feather radius).
    QRectF baseBoundingRect() override;
    // Those grown by 1 more while editing, 1000 while drawing, so that the
    // item catches the pointer anywhere near a shape being drawn.
    QRectF boundingRect() override;
    QRectF itemBoundingRect() override { return boundingRect(); }
    // Null unless built (editing at full resolution, the feather shown).
    const QPainterPath* featherPath() const { return m_feather.get(); }

    // Items and editing
    SettingsRegionItem* createGraphicsItem(const AssetPtr<VersionAsset>& version,
                                           const AssetPtr<SettingsAsset>& settings, int layerId, int layerPos,
                                           int regionId, QGraphicsScene* scene, QGraphicsItem* parent) override;
    void mouseDoubleClickEvent(const ShapePointer& event, RegionItemLink* item) override;
    void hoverMoveEvent(const ShapePointer& event, RegionItemLink* item) override;
    bool mouseMoveEvent(const ShapePointer& event, RegionItemLink* item) override;
    void mousePressEvent(const ShapePointer& event, RegionItemLink* item) override;
    void mouseReleaseEvent(const ShapePointer& event, RegionItemLink* item) override;
    void keyPressEvent(QKeyEvent* event, RegionItemLink* item) override;
    void keyReleaseEvent(QKeyEvent* event, RegionItemLink* item) override;
    void wheelEvent(const ShapePointer& event, RegionItemLink* item) override;
    void postShapeChange(CShapeRegion* shape, RegionItemLink* item, const QString& text = QString(),
                         bool forceUpdate = false) override;

    // True when a change with these bounds may be posted for an image of
    // `image` pixels (full resolution). Brush strokes cover the image, so
    // only the relative limit applies to them.
    static bool areaAllowed(const QRectF& bounds, const QSize& image, RegionType type);

    // The polygons the hit and feather queries read (edge hexagons, grown
    // segment hulls); none by default.
    virtual void buildScaledPolygons() {}
    // Appends the x positions where segment a -> b crosses row y.
    virtual void findIntersectionsForSegment(int a, int b, int y, QList<int>& xs);
    // The scan-line queries over the scaled polygons, which stand for the
    // segment starting at their place in the list: x -> polygon for each
    // polygon crossed at least twice by row y; the crossings of row y with
    // the segments of the polygons in `map`, sorted; the cubed falloff at
    // (x, y) from the nearest segment of `polygons`.
    void buildIntersectMap(QMultiMap<int, CPolygonRegion*>& map, int y);
    void buildShapeIntersectList(const QMultiMap<int, CPolygonRegion*>& map, QList<int>& xs, int y);
    double featheredDistForPolys(const QList<CPolygonRegion*>& polygons, int x, int y);
    // The outline grown by the feather radius with round corners; null
    // without an outline or with fewer than two points. Owned by the caller.
    QPainterPath* createFeatherPath();

protected:
    // What a subclass keeps beyond the shape's points, copied from `other`
    // by assignment and update (shape mutex held); nothing by default.
    virtual void assignOwnState(const SettingsRegion&) {}
    // Whether removing, inserting and moving points force the update that
    // re-renders the clone and heal stages.
    virtual bool forcesPointEdits() const { return true; }
    // For buildShape: the scaled polygons no longer match the outline.
    void markScaledStale() { m_scaledStale.store(true); }
    // The outline, then the scaled polygons if a rebuild left them stale:
    // only the queries that read them build them, so drags and the pipe's
    // copies never do. Shape mutex first, then the scaled-polygons mutex.
    void ensureScaledPolygons();
    // The place of a scaled polygon in the list (it names a segment); -1.
    int scaledIndex(const CShapeRegion* polygon) const;

    // What the outlined shapes share. The start of a build: false when the
    // outline is built and clean (checked again once `lock` holds the shape
    // mutex, as another thread may have built it meanwhile) or there is
    // nothing to build it from. The end of a build: the new outline,
    // its cache string, and the feather path where it is shown.
    bool startBuild(std::unique_lock<std::mutex>& lock);
    void storeOutline(const QPainterPath& path);
    // Both paths gone (assignment, update, load), the scaled polygons
    // stale; the caller holds the shape mutex.
    void dropOutline();
    // distSquared's search: the closing
    // segment first (it wins ties), then 0 .. n - 2, a later one only when
    // strictly nearer; `segment` gets the winner (-1 without points).
    double nearestSegment(const QPointF& p, int* segment);
    // The feather path: the outline grown
    // by the feather radius with round corners (a new path, or null), in
    // straight pieces within a tenth of a pixel of the rounded boundary.
    QPainterPath* strokedFeather(const QPainterPath* outline) const;
    // For featheredDist: there is an outline (and points), and p lies in
    // its bounds grown by the feather radius.
    bool inFeatherReach(const QPointF& p) const;
    // The outline's bounds (empty at the origin without one) grown by
    // int(1.5 x feather radius).
    QRectF outlineBounds(const QPainterPath* outline) const;
    // While editing the feather path (when it is no smaller than the
    // outline) or the outline; else boundingRect() grown by 1000.
    QPainterPath hitShape(const QPainterPath* outline, const QPainterPath* feather);
    // Halo, line, points and the dotted feather path at a constant width
    // on screen, when enabled and the outline is not empty.
    void paintOutline(QPainter& painter, const QPainterPath* outline, const QPainterPath* feather,
                      RegionItemLink* item);

private:
    void repaint(RegionItemLink* item);
    // Posts a copy edited by `edit`.
    void postEdited(RegionItemLink* item, const char* text, bool force,
                    const std::function<void(CShapeRegion&)>& edit);

    // The feather radius before the bracket keys began to preview a new one.
    int m_featherBeforeKeys = 0;
    std::atomic<bool> m_scaledStale{true};

protected:
    std::unique_ptr<QPainterPath> m_outline;
    // Set once m_outline is in place (released after it): threads that look
    // before taking the shape's lock test this, not the pointer another one
    // may be setting.
    std::atomic<bool> m_outlineStored{false};
    std::unique_ptr<QPainterPath> m_feather;
};
