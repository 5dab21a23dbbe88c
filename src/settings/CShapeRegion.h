// The regions drawn as an outline (polygon, curve, brush and the outlined
// clone spots). Their masks are rasterised once per distinct shape at full
// resolution and feathered into an alpha image that every tile samples; the
// cache identifier names the shape, the cache string its current state, so
// two shapes with equal strings give the same raster.
#pragma once

#include "settings/SettingsRegion.h"

#include <QRectF>
#include <QString>
#include <QUuid>

class QImage;

class CShapeRegion : public SettingsRegion
{
public:
    using SettingsRegion::SettingsRegion;

    // The rectangle the shape's raster covers: the path's bounds grown by
    // 1.5 x the feather radius on every side.
    virtual QRectF boundingRect() = 0;
    // A new copy of the shape scaled to a pyramid level; owned by the caller.
    virtual CShapeRegion* createMipShape(int mip) const = 0;
    // A new Format_Mono image of the bounding rectangle's size, the path
    // drawn filled in white on 0; null for an empty path. Owned by the caller.
    virtual QImage* createSourceAlphaImg() = 0;
    // "MIP = <mip>; <identifier>".
    virtual QString getCacheID() const;
    // The shape's state: mip level, identifier, feather, inversion, points.
    virtual QString getCacheString() const = 0;
    // In full-resolution pixels.
    virtual int getFeatherRadius() const;

    int mip() const { return m_mip; }
    QUuid uuid() const { return m_uuid; }

protected:
    CShapeRegion(const CShapeRegion& other) = default;

    int m_mip = 0;
    QUuid m_uuid = QUuid::createUuid();
    int m_featherRadius = 0;
};
