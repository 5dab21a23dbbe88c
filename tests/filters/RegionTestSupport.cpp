#include "RegionTestSupport.h"

#include <QTransform>

#include <cmath>

namespace filtertest {

FakeShape::FakeShape(const QPainterPath& path, int feather) : CShapeRegion(ePolygon), m_path(path)
{
    m_featherRadius = feather;
}

FakeShape::FakeShape(const QImage& raster) : CShapeRegion(ePolygon), m_raster(raster) {}

QRectF FakeShape::boundingRect()
{
    if (!m_raster.isNull())
        return QRectF(QPointF(0, 0), QSizeF(m_raster.size()));
    const qreal margin = 1.5 * m_featherRadius;
    return m_path.boundingRect().adjusted(-margin, -margin, margin, margin);
}

CShapeRegion* FakeShape::createMipShape(int mip) const
{
    auto* copy = new FakeShape(*this);
    copy->m_mip = mip;
    copy->m_path = QTransform::fromScale(1.0 / (1 << mip), 1.0 / (1 << mip)).map(m_path);
    return copy;
}

QImage* FakeShape::createSourceAlphaImg()
{
    ++*rasters;
    if (!m_raster.isNull())
        return new QImage(m_raster);
    if (m_path.isEmpty())
        return nullptr;
    const QRectF bounds = boundingRect();
    const int w = int(std::floor(bounds.width() + 0.5));
    const int h = int(std::floor(bounds.height() + 0.5));
    auto* image = new QImage(w, h, QImage::Format_Mono);
    image->fill(0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (m_path.contains(QPointF(bounds.left() + x + 0.5, bounds.top() + y + 0.5)))
                image->setPixel(x, y, 1);
    return image;
}

QString FakeShape::getCacheString() const
{
    const QRectF r = m_path.boundingRect();
    return QStringLiteral("MIP = %1; %2; feather = %3; inverted = %4; %5 %6 %7 %8 %9")
        .arg(m_mip)
        .arg(m_uuid.toString())
        .arg(m_featherRadius)
        .arg(invertsAlpha() ? "true" : "false")
        .arg(r.left())
        .arg(r.top())
        .arg(r.width())
        .arg(r.height())
        .arg(m_path.elementCount());
}

void FakeShape::update(const SettingsRegion& other)
{
    SettingsRegion::update(other);
    if (auto* shape = dynamic_cast<const FakeShape*>(&other)) {
        m_path = shape->m_path;
        m_raster = shape->m_raster;
        m_featherRadius = shape->m_featherRadius;
        m_uuid = shape->m_uuid;
        m_mip = shape->m_mip;
    }
}

} // namespace filtertest
