// Stand-ins for the drawn region shapes: a path rasterised into a 1-bit
// image by testing each pixel centre, or a given raster; counted, so tests
// see when a mask is computed again.
#pragma once

#include "settings/CShapeRegion.h"

#include <QImage>
#include <QPainterPath>

#include <atomic>
#include <memory>

namespace filtertest {

class FakeShape : public CShapeRegion
{
public:
    FakeShape(const QPainterPath& path, int feather);
    // A shape whose raster is `raster` as it stands (its format included).
    explicit FakeShape(const QImage& raster);

    QRectF boundingRect() override;
    CShapeRegion* createMipShape(int mip) const override;
    QImage* createSourceAlphaImg() override;
    QString getCacheString() const override;

    int xmpVersion() const override { return 1; }
    QString toString() const override { return QString(); }
    bool fromString(QString) override { return false; }
    bool renderAlpha(StackTile&, BImage*, const PipeSettings&, bool, SettingsLayer*) override { return false; }
    void update(const SettingsRegion& other) override;
    bool operator==(const SettingsRegion& other) const override { return &other == this; }
    void applyTransform(const QTransform&) override {}

    void setPath(const QPainterPath& path) { m_path = path; }
    void setFeather(int feather) { m_featherRadius = feather; }

    // Rasters made by this shape and all its copies.
    std::shared_ptr<std::atomic<int>> rasters = std::make_shared<std::atomic<int>>(0);

protected:
    FakeShape(const FakeShape& other) = default;

private:

    QPainterPath m_path;
    QImage m_raster;
};

} // namespace filtertest
