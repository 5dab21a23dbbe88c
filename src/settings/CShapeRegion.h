// The regions drawn as a list of points (polygon, curve, brush and the
// outlined clone spots). Their masks are rasterised once per distinct shape
// at full resolution and feathered into an alpha image that every tile
// samples; the cache identifier names the shape, the cache string its
// current state, so two shapes with equal strings give the same raster.
//
// This class holds what needs nothing above the settings model: the points,
// the reduced copies for pyramid levels, the cache identity, the geometry and
// the stored forms. What reaches the pipe's mask images, the undo stack or
// the viewer has inert defaults here and is given by the regions library's
// implementation class, the base of every concrete shape.
#pragma once

#include "settings/SettingsRegion.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPainterPath>
#include <QPen>
#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QUuid>

#include <atomic>
#include <functional>
#include <mutex>

class QColor;
class QImage;
class QKeyEvent;
class QPainter;
class RegionItemLink;

// A pointer event on a shape's item as plain values, which the item takes
// from its scene's event: where the pointer is and was before (item
// coordinates), the modifiers held and, for the wheel, the turn in eighths
// of a degree.
struct ShapePointer
{
    QPointF pos;
    QPointF lastPos;
    Qt::KeyboardModifiers modifiers;
    int delta = 0;
};

class CShapeRegion : public QObject, public SettingsRegion
{
    Q_OBJECT
public:
    enum eInputMode : int {
        eCreating = 0, // each click adds a point at the end
        eEditing = 1,  // closed: points are dragged, inserted and removed
    };
    enum eMouseMode : int { eMouseNone = 0 };

    // Limits on stored shapes, which come from files and catalog rows.
    static constexpr int kMaxPoints = 10000;
    static constexpr int kMaxCoordinate = 1000000;
    static constexpr int kMaxFeather = 10000;
    // The largest raster a shape is drawn into, in pixels.
    static constexpr qint64 kMaxRasterPixels = 40000000;

    explicit CShapeRegion(RegionType regionType);
    // A copy for pyramid level `level` (0: a full-resolution copy).
    CShapeRegion(const CShapeRegion* src, int level);
    ~CShapeRegion() override;

    // SettingsRegion
    const char* regionText() const override;
    int xmpVersion() const override;
    QString toString() const override;
    bool fromString(QString text) override;
    bool saveXMP(TXMPMeta<XQString> meta, const QString& path, const QString& namespaceName) override;
    bool loadXMP(TXMPMeta<XQString> meta, const QString& path, const QString& namespaceName) override;
    // Inert here: nothing drawn, complete.
    bool renderAlpha(StackTile& tile, BImage* alpha, const PipeSettings& pipe, bool inverted,
                     SettingsLayer* layer) override;
    bool alphaInTile(BImageTileAsset* tile, Settings* settings, int layerId, int, int mip) override;
    bool alphaInTile(StackTile& tile, SettingsLayer* layer, const PipeSettings& pipe) override;
    QList<BaseAssetPtr> dependencies(const AssetPtr<VersionAsset>& version) override;
    // Null here.
    SettingsRegionItem* createGraphicsItem(const AssetPtr<VersionAsset>& version,
                                           const AssetPtr<SettingsAsset>& settings, int layerId, int layerPos,
                                           int regionId, QGraphicsScene* scene, QGraphicsItem* parent) override;
    SettingsRegion* duplicate() const override = 0;
    bool operator==(const SettingsRegion& other) const override = 0;
    // The source must be a shape; the pen is copied too.
    SettingsRegion& operator=(const SettingsRegion& other) override;
    // The base fields, then the shape's state; the memoised cache string and
    // the reduced copies stay.
    void update(const SettingsRegion& other) override;
    // p' = t(position + p) - t(position); the position becomes t(position).
    void applyTransform(const QTransform& transform) override;

    // The shape's heads-up popup, made by the maker the widget side
    // installs at start-up (owned by its parent); null without one.
    virtual QObject* createPopup();
    using PopupMaker = std::function<QObject*(CShapeRegion* shape)>;
    static void setPopupMaker(PopupMaker maker);
    // The outline (rebuilt by buildShape); null when there is none.
    virtual const QPainterPath* shapePath() = 0;
    // A new 1-bit image of boundingRect()'s size holding the outline filled
    // and stroked at a quarter feather radius; null image for no outline,
    // null pointer for a raster over kMaxRasterPixels. Owned by the caller.
    virtual QImage* createSourceAlphaImg();

    virtual void addPoint(const QPoint& p, int index = -1);
    virtual void setPoint(int index, const QPoint& p);
    virtual void removePoint(int index);
    virtual void setTempPoint(const QPoint& p);
    // The first point within 12 pixels of p on both axes, or -1.
    virtual int findPointIndex(const QPoint& p);
    virtual bool contains(const QPointF& p) = 0;
    // Scales about the centroid; unchanged when it cannot be computed.
    virtual void scale(double factor);
    virtual void paint(QPainter& painter, RegionItemLink* item) = 0;
    // Squared distance to the outline; `segment` gets the nearest segment.
    virtual double distSquared(const QPointF& p, int* segment) = 0;
    virtual double featheredDist(const QPointF& p) = 0;
    virtual bool isDirty() const { return m_dirty.load(std::memory_order_acquire); }
    virtual bool isDrawingFeather() const { return m_drawFeather; }
    virtual bool isDrawingPoints() const { return m_drawPoints; }
    virtual int mipLevel() const { return m_mip; }
    virtual void removeLastPoint();
    virtual int getFeatherRadius() const { return m_featherRadius; }
    // The outline's bounds grown by the feather margin (and item margins).
    virtual QRectF boundingRect() = 0;
    virtual QRectF itemBoundingRect() = 0;
    // Outline bounds grown by the feather margin only.
    virtual QRectF baseBoundingRect() = 0;
    // Rebuilds the cached outline when dirty (under the shape mutex) and
    // stores the new cache string.
    virtual void buildShape() = 0;
    virtual QPainterPath shape();
    virtual void setPos(QPoint p);
    virtual QPoint getPos() const;
    virtual QPen pen() const { return m_pen; }
    // The reduced copy for a level (0: this shape), made on first request.
    virtual CShapeRegion* getMipShape(int level);
    // "MIP = <level>; <cache id>".
    virtual QString getCacheID() const;
    virtual void resetCacheID();
    virtual QString getCacheString() const;
    // A new copy for a level, owned by the caller.
    virtual CShapeRegion* createMipShape(int level) const = 0;
    virtual eMouseMode mouseMode() const { return m_mouseMode; }
    virtual eInputMode inputMode() const { return m_inputMode; }

    // Editing: called by the shape's item with its mutex held, positions in
    // shape coordinates. Inert here.
    virtual void mouseDoubleClickEvent(const ShapePointer& event, RegionItemLink* item);
    virtual void hoverMoveEvent(const ShapePointer& event, RegionItemLink* item);
    // True when the move was taken (a point is dragged).
    virtual bool mouseMoveEvent(const ShapePointer& event, RegionItemLink* item);
    virtual void mousePressEvent(const ShapePointer& event, RegionItemLink* item);
    virtual void mouseReleaseEvent(const ShapePointer& event, RegionItemLink* item);
    virtual void keyPressEvent(QKeyEvent* event, RegionItemLink* item);
    virtual void keyReleaseEvent(QKeyEvent* event, RegionItemLink* item);
    virtual void wheelEvent(const ShapePointer& event, RegionItemLink* item);
    // Posts a feather change made on a copy.
    virtual void setFeatherRadius(int n, RegionItemLink* item);
    // Takes `shape`, a full-resolution copy carrying an edit, and turns it
    // into an undoable settings change named `text`. Here it is dropped.
    virtual void postShapeChange(CShapeRegion* shape, RegionItemLink* item, const QString& text = QString(),
                                 bool forceUpdate = false);

    const QList<QPoint>& points() const { return m_points; }
    QPoint tempPoint() const { return m_tempPoint; }
    bool tempPointShown() const { return m_tempPointShown; }
    int tempIndex() const { return m_tempIndex; }
    bool isChanged() const { return m_changed; }
    bool featherKeyed() const { return m_featherKeyed; }
    bool spaceHeld() const { return m_spaceHeld; }
    QUuid cacheUuid() const { return m_uuid; }

    // Geometry on point lists; positions are those of the points.
    static bool linesIntersect(const QPointF& p1, const QPointF& p2, const QPointF& p3, const QPointF& p4);
    static bool linesIntersectY(const QPointF& a, const QPointF& b, double y);
    static int findXIntersect(const QPointF& a, const QPointF& b, double y);
    static QPointF nearestPointToLine(const QPointF& a, const QPointF& b, const QPointF& p);
    // 0 on success; 1 for no points, 2 for zero area.
    static int polyCentroid(const QList<QPoint>& points, QPointF& out, double* area = nullptr);
    static bool isClockwise(const QList<QPoint>& points);
    // A marker of `radius` screen pixels whatever the painter's zoom.
    static void drawPoint(QPainter& painter, const QPointF& centre, const QColor& colour, double radius,
                          bool thick);
    // "x y; x y; ..."
    static QString pointListToString(const QList<QPoint>& points);
    // The stored form back; false (and an empty list) for text that is not
    // whole pairs of integers within the limits, or more than kMaxPoints.
    static bool pointListFromString(const QString& text, QList<QPoint>& points);

signals:
    void shapeChanged();
    void deleted();

public slots:
    void setDirty(bool dirty);
    void setDirty() { setDirty(true); }
    virtual void setFeatherRadius(int n);
    void setDrawFeather(bool drawFeather);
    void setDrawFeather() { setDrawFeather(true); }
    void setMipLevel(int n) { m_mip = n; }
    void setDrawPoints(bool draw) { m_drawPoints = draw; }
    void setDrawPoints() { setDrawPoints(true); }
    void setMouseMode(CShapeRegion::eMouseMode mode) { m_mouseMode = mode; }
    void setInputMode(CShapeRegion::eInputMode mode) { m_inputMode = mode; }
    void clear();
    void setPen(const QPen& pen) { m_pen = pen; }

protected:
    // SettingsRegion
    void appendXmpFields(QVector<XmpOptionField>& fields) const override;

    // Appends or drops a point with no lock and no signal (path building).
    void addTempPoint(const QPoint& p) { m_points.append(p); }
    void removeTempPoint();
    // The points as markers, then the temporary point.
    void paintPoints(QPainter& painter);
    void clearScaledPolysList();
    virtual QPointF nearestPointToSegment(int a, int b, const QPointF& p, double tolerance) = 0;
    void setTempIndex(int index) { m_tempIndex = index; }
    virtual QString createCacheString() const;
    // For scale, under the shape mutex: scales whatever else the shape
    // keeps in point coordinates by `factor` (rounded) and moves it by
    // `shift`, as the points were.
    virtual void scaleControls(double, const QPoint&) {}
    // For buildShape: the new cache string, and the outline rebuilt.
    void storeCacheString(const QString& text);
    void markBuilt() { m_dirty.store(false, std::memory_order_release); }
    void setTempPointShown(bool shown) { m_tempPointShown = shown; }
    void setFeatherKeyed(bool keyed) { m_featherKeyed = keyed; }
    void setSpaceHeld(bool held) { m_spaceHeld = held; }
    void setChanged(bool changed) { m_changed = changed; }
    std::mutex& shapeMutex() const { return m_shapeMutex; }

    QList<QPoint> m_points;
    QPoint m_pos;
    int m_featherRadius = 2;
    QUuid m_uuid = QUuid::createUuid();
    int m_mip = 0;
    QPoint m_tempPoint;
    bool m_tempPointShown = false;
    int m_tempIndex = -1;
    // The polygons the outline shapes build for hit tests; owned.
    QList<CShapeRegion*> m_scaledPolys;
    mutable std::mutex m_scaledPolysMutex;

private:
    void copyShapeState(const CShapeRegion& src);
    void setPointsChanged();

    mutable QString m_cacheString;
    std::atomic<bool> m_dirty{true};
    bool m_featherKeyed = false;
    bool m_spaceHeld = false;
    bool m_changed = false;
    bool m_drawFeather = true;
    bool m_drawPoints = true;
    eMouseMode m_mouseMode = eMouseNone;
    eInputMode m_inputMode = eCreating;
    QMap<int, CShapeRegion*> m_mipShapes;
    // Standard mutexes: pipe workers and the GUI thread share the shape, and
    // the thread checker sees through these (Qt's own are not instrumented).
    mutable std::mutex m_shapeMutex;
    QPen m_pen;
};
