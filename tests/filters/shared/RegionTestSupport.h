// Stand-ins for the drawn region shapes (a path rasterised into a 1-bit
// image by testing each pixel centre, or a given raster; counted, so tests
// see when a mask is computed again) and for the retouch spots, with a
// pixel source for the pipes the spots are applied in.
#pragma once

#include "pipe/engine/PipeFilter.h"
#include "regions/CShapeRegionImpl.h"
#include "settings/ICloneRegion.h"
#include "settings/SettingsRegion.h"

#include <QImage>
#include <QList>
#include <QPainterPath>

#include <atomic>
#include <functional>
#include <memory>

class Settings;

namespace filtertest {

class FakeShape : public CShapeRegionImpl
{
public:
    FakeShape(const QPainterPath& path, int feather);
    // A shape whose raster is `raster` as it stands (its format included).
    explicit FakeShape(const QImage& raster);
    // A polygon through `points`, relative to `pos`; its outline follows
    // the points like a real shape's (reduced copies, edits, text form).
    FakeShape(const QList<QPoint>& points, QPoint pos, int feather);
    FakeShape(const FakeShape* src, int level);

    const char* regionText() const override { return "Polygon"; }
    const QPainterPath* shapePath() override;
    void buildShape() override;
    QRectF boundingRect() override;
    QRectF itemBoundingRect() override { return boundingRect(); }
    QRectF baseBoundingRect() override { return boundingRect(); }
    // Its item catches the pointer anywhere in its bounds.
    QPainterPath shape() override { return CShapeRegion::shape(); }
    CShapeRegion* createMipShape(int mip) const override;
    SettingsRegion* duplicate() const override { return new FakeShape(this, 0); }
    QImage* createSourceAlphaImg() override;
    QString getCacheString() const override;
    bool contains(const QPointF& p) override;
    void paint(QPainter& painter, RegionItemLink*) override;
    double distSquared(const QPointF& p, int* segment) override;
    double featheredDist(const QPointF&) override { return 0; }
    QPointF nearestPointToSegment(int a, int b, const QPointF& p, double) override;
    void update(const SettingsRegion& other) override;
    bool operator==(const SettingsRegion& other) const override;

    void setPath(const QPainterPath& path) { m_path = path; }
    void setFeather(int feather) { m_featherRadius = feather; }

    // Rasters made by this shape and all its copies.
    std::shared_ptr<std::atomic<int>> rasters = std::make_shared<std::atomic<int>>(0);

private:
    // Drawn from the points rather than from a given path or raster.
    bool m_fromPoints = false;
    QPainterPath m_path;
    QImage m_raster;
};

// A round clone or heal spot; its mask is `weight` inside the circle (full
// resolution centre and radius, scaled to the pipe's level), 0 outside.
class FakeSpot : public SettingsRegion, public ICloneRegion
{
public:
    FakeSpot(int id, QPointF centre, double radius, QPoint offset, quint16 weight = 65535);

    bool inside(double x, double y, int mip) const;

    int xmpVersion() const override { return 1; }
    QString toString() const override { return QString(); }
    bool fromString(QString) override { return false; }
    bool operator==(const SettingsRegion& other) const override { return &other == this; }
    void applyTransform(const QTransform&) override {}
    SettingsRegion* duplicate() const override { return new FakeSpot(*this); }
    // The circle's box meets the tile's padded area.
    bool alphaInTile(StackTile& tile, SettingsLayer*, const PipeSettings& pipe) override;
    // Writes `weight` where the circle covers the mask (over what is there).
    bool renderAlpha(StackTile& tile, BImage* mask, const PipeSettings& pipe, bool, SettingsLayer*) override;

    QPoint offset() const override { return m_offset; }
    void setOffset(QPoint offset) override { m_offset = offset; }
    eCompositionMode compositionMode() const override { return mode; }
    void setCompositionMode(eCompositionMode m) override { mode = m; }
    void swapOffset() override {}

    QPointF centre;
    double radius;
    quint16 weight;
    eCompositionMode mode = kClone;
    // Declines to draw this many times first (shared by the copies).
    std::shared_ptr<std::atomic<int>> notReady;
    // Called (by every copy) before drawing.
    std::shared_ptr<std::function<void()>> beforeDrawing;

private:
    FakeSpot(const FakeSpot& other) = default;
    QPoint m_offset;
};

// The heal/clone layer of `settings`, holding copies of the spots.
void addSpotLayer(Settings& settings, const QList<FakeSpot*>& spots, bool enabled = true);

// A pixel source whose samples, pad included, are value(channel, x, y) at
// absolute positions of the level; `full` is the size at level 0.
class FunctionSource : public PipeFilter
{
public:
    QString name() override { return QStringLiteral("Source"); }
    bool needsToRun(ProcessingSettings const&, PipeSettings const&) override { return true; }
    bool isPixelSource(ProcessingSettings const&, PipeSettings const&) override { return true; }
    QSize size(ProcessingSettings const&, PipeSettings const& pipe, QSize) override;
    void run(ProcessingSettings const&, PipeSettings const& pipe, StackTile& tile) override;

    QSize full;
    std::function<quint16(int k, int x, int y)> value;
};

} // namespace filtertest
