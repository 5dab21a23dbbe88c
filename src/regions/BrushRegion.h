// Painted regions: an ordered list of brush strokes, each the points of one
// drag with the brush it was painted with (size, intensity, display colour,
// normal or eraser). A stroke is drawn by stamping a soft round dab along
// the polyline through its points, one eighth of the dab's width apart; the
// mask merges the strokes' coverage into the layer's alpha, the display
// keeps 256-pixel tiles of each stroke at the view's scale.
#pragma once

#include "regions/CShapeRegionImpl.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QMap>
#include <QPainter>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QTransform>
#include <QVector>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

// One square display tile of 256 x 256 image pixels, with a painter open
// on it for its whole life in image-pixel coordinates. The image has one
// more column and row, which overlap the neighbours and are never shown.
class QImageTile
{
public:
    static constexpr int kEdge = 256;

    QImageTile(QRect rect, int column, int row);
    ~QImageTile();
    QImageTile(const QImageTile&) = delete;
    QImageTile& operator=(const QImageTile&) = delete;

    // (column << 16) | (row & 0xFFFF).
    static int keyForXY(short column, short row);
    // A new tile for a key: its column is the key's high half, its row the
    // low half read as signed.
    static QImageTile* createTile(int key);
    // Clears every byte of the image's pixels in one pass.
    static void fastZero(QImage* image);

    QImage* image;
    QPainter* painter;
    int key;
    QRect rect;
    int column;
    int row;
};

using QImageTileMap = QMap<int, QImageTile*>;

// The tiles of `tiles` that a box of `size` centred on `centre` touches,
// column by column, made when missing.
QList<QImageTile*> brushTilesAt(QImageTileMap& tiles, QPoint centre, QSize size);
void brushDeleteTiles(QImageTileMap& tiles);

class CBrushRegion;

class CBrushStroke
{
public:
    enum PaintMode : int {
        eNormal = 0,
        eEraser = 1,
    };

    CBrushStroke(int size, double intensity, QColor colour, PaintMode mode);
    // Copies the stroke, never its caches.
    CBrushStroke(const CBrushStroke& other);
    CBrushStroke& operator=(const CBrushStroke& other);
    virtual ~CBrushStroke();

    // Every change drops the caches.
    virtual void setBrushSize(int size);
    virtual int brushSize() const { return m_size; }
    virtual void setIntensity(double intensity);
    virtual double intensity() const { return m_intensity; }
    QColor colour() const { return m_colour; }
    virtual void setPoints(const QList<QPoint>& points);
    virtual void setPoints(const QPolygon& points);
    virtual void setPaintMode(PaintMode mode);
    virtual PaintMode paintMode() const { return m_mode; }
    virtual void append(QPoint p);
    virtual QPoint at(int i) const { return m_points.at(i); }
    const QVector<QPoint>& points() const { return m_points; }
    // The points' bounds grown by int((size + 0.5) * 0.5).
    virtual QRect boundingRect() const;
    // The stroke drawn at its own resolution over boundingRect() as far as
    // it meets `limit` (null: no limit), rebuilt when stale or the limit
    // changed; imageRect() is where it lies.
    virtual const QImage& image(const QRect& limit = QRect());
    QRect imageRect() const { return m_imageRect; }
    // The display tiles for a view transform (rebuilt when it differs from
    // the one they were drawn for), within `limit` in view pixels.
    virtual const QImageTileMap& tiledImage(const QTransform& view, const QRect& limit = QRect());
    // The display tiles a dab of `size` centred on `centre` touches, column
    // by column, made when missing (the caller holds the stroke's mutex).
    QList<QImageTile*> tilesAt(QPoint centre, QSize size) { return brushTilesAt(m_tiles, centre, size); }
    virtual void clearTiles();
    // Points and size scaled by f, for a pyramid level.
    virtual void scale(double f);
    // Points mapped by the transform (rounded).
    virtual void applyTransform(const QTransform& transform);
    virtual bool saveXMP(TXMPMeta<XQString> meta, const QString& path, const QString& namespaceName) const;
    // False for a struct that is not sound: a point list past the point
    // limit or the coordinate limit, or numbers that are not whole.
    virtual bool loadXMP(TXMPMeta<XQString> meta, const QString& path, const QString& namespaceName);
    virtual int xmpVersion() const { return 1; }
    virtual void copy(const CBrushStroke& other);

    // Brush sizes and intensities as the region keeps them.
    static int clampSize(int size) { return std::max(2, std::min(400, size)); }
    static double clampIntensity(double intensity) { return std::max(0.01, std::min(1.0, intensity)); }

private:
    void dropCaches();

    QVector<QPoint> m_points;
    int m_size;
    double m_intensity;
    QColor m_colour;
    PaintMode m_mode;
    QImage m_image;
    QRect m_imageRect;
    QRect m_imageLimit;
    std::atomic<bool> m_stale{true};
    mutable std::mutex m_mutex;
    QImageTileMap m_tiles;
    QTransform m_tileMatrix;
    QRect m_tileLimit;
    bool m_tilesValid = false;
};

class CBrushRegion : public CShapeRegionImpl
{
    Q_OBJECT
public:
    using PaintMode = CBrushStroke::PaintMode;
    static constexpr int kMaxStrokes = 10000;

    explicit CBrushRegion(QSize image = QSize());
    // A copy for a pyramid level: strokes scaled by 1 / 2^level.
    CBrushRegion(const CBrushRegion* src, int level);
    ~CBrushRegion() override;

    bool saveXMP(TXMPMeta<XQString> meta, const QString& path, const QString& namespaceName) override;
    bool loadXMP(TXMPMeta<XQString> meta, const QString& path, const QString& namespaceName) override;
    const char* regionText() const override;
    BString genericName() const override;
    int xmpVersion() const override { return 1; }
    bool renderAlpha(StackTile& tile, BImage* alpha, const PipeSettings& pipe, bool inverted,
                     SettingsLayer* layer) override;
    // Every tile, while the region is closed and enabled: the strokes are
    // looked at when drawing.
    bool alphaInTile(StackTile& tile, SettingsLayer* layer, const PipeSettings& pipe) override;
    bool alphaInTile(BImageTileAsset* tile, Settings* settings, int layerId, int, int mip) override;
    QList<BaseAssetPtr> dependencies(const AssetPtr<VersionAsset>& version) override;
    // The brush's own item (its kind's maker), not a shape item.
    SettingsRegionItem* createGraphicsItem(const AssetPtr<VersionAsset>& version,
                                           const AssetPtr<SettingsAsset>& settings, int layerId, int layerPos,
                                           int regionId, QGraphicsScene* scene, QGraphicsItem* parent) override;
    void applyTransform(const QTransform& transform) override;
    const QPainterPath* shapePath() override { return nullptr; }
    bool contains(const QPointF&) override { return false; }
    // The display is the item's (it keeps the tiles).
    void paint(QPainter&, RegionItemLink*) override {}
    double distSquared(const QPointF&, int*) override { return 100000.0; }
    double featheredDist(const QPointF&) override { return 0.0; }
    int getFeatherRadius() const override { return brushSize(); }
    QRectF boundingRect() override { return baseBoundingRect(); }
    QRectF itemBoundingRect() override { return baseBoundingRect(); }
    // The image the region lies on, or the strokes' bounds without one.
    QRectF baseBoundingRect() override;
    void buildShape() override;
    CShapeRegion* createMipShape(int level) const override;
    void setFeatherRadius(int n) override { setBrushSize(n); }

    void setBrushSize(int size);
    int brushSize() const { return m_brushSize; }
    void setIntensity(double intensity) { m_intensity = intensity; }
    double intensity() const { return m_intensity; }
    void setBrushColor(QColor colour) { m_colour = colour; }
    QColor brushColor() const { return m_colour; }
    void setShowStrokes(bool show) { m_showStrokes = show; }
    bool doesShowStrokes() const { return m_showStrokes; }
    void setPaintMode(PaintMode mode) { m_paintMode = mode; }
    PaintMode paintMode() const { return m_paintMode; }
    // While Space is held the strokes are shown.
    void setSpaceHeld(bool held) { CShapeRegion::setSpaceHeld(held); }
    void setEraserThisStroke(bool eraser) { m_eraserThisStroke = eraser; }
    bool eraserThisStroke() const { return m_eraserThisStroke; }
    int lastDrawnPoint() const { return m_lastDrawn; }
    void setLastDrawnPoint(int index) { m_lastDrawn = index; }
    QRect imageRect() const { return m_imageRect; }
    void setImageRect(const QRect& rect) { m_imageRect = rect; }
    const QList<CBrushStroke*>& strokes() const { return m_strokes; }
    // Takes the stroke; the copy a commit posts gets it.
    void appendStroke(CBrushStroke* stroke) { m_strokes.append(stroke); }
    void copyStrokes(const QList<CBrushStroke*>& strokes);
    void deleteStrokes();
    // The stroke in progress (the shape's points) is dropped.
    void clearPoints();

    // The polyline from points[first] to points[last]; empty when first >= last.
    static QPainterPath buildPath(const QList<QPoint>& points, int first, int last);
    // The dab: a (size + 2)-pixel square with a radial falloff (alpha
    // 255 x intensity to 0.9 x intensity of the radius, then linearly to
    // none at the rim), scaled by `scale`.
    static QImage createBrushImage(int size, QColor colour, double intensity, double scale);
    static void drawBrush(QPainter& painter, QSize size, QColor colour, double intensity);
    // Stamps `dab` along the polyline `points` (first..last), one eighth of
    // its width apart, calling `draw` with each dab's top-left corner;
    // dabs whose box misses `limit` (when not null) are left out, and
    // segments that miss it are skipped without visiting their dabs.
    static void stampPath(const QVector<QPointF>& points, QSize dab, const QRect& limit,
                          const std::function<void(QPoint)>& draw);

protected:
    void assignOwnState(const SettingsRegion& other) override;
    bool forcesPointEdits() const override { return false; }
    QPointF nearestPointToSegment(int, int, const QPointF&, double) override { return QPointF(); }
    void appendXmpFields(QVector<XmpOptionField>& fields) const override;

private:
    // The brush fields and the strokes, under the shape mutex.
    bool loadOwnFields(TXMPMeta<XQString> meta, const QString& path, const QString& namespaceName);

    std::unique_ptr<QPainterPath> m_cachedPath;
    int m_lastDrawn = 0;
    QRect m_imageRect;
    QList<CBrushStroke*> m_strokes;
    int m_brushSize = 80;
    double m_intensity = 0.5;
    QColor m_colour = Qt::white;
    bool m_showStrokes = false;
    PaintMode m_paintMode = CBrushStroke::eNormal;
    bool m_eraserThisStroke = false;
};
