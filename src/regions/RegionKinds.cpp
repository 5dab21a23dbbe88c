#include "regions/RegionKinds.h"

#include "regions/CBezierRegion.h"
#include "regions/CPolygonRegion.h"
#include "regions/BrushRegion.h"
#include "regions/CircularRegions.h"
#include "regions/CloneRegions.h"

#include <QDebug>

RegionKinds& RegionKinds::instance()
{
    static RegionKinds kinds;
    return kinds;
}

void RegionKinds::install()
{
    RegionKinds& kinds = instance();
    kinds.add(SettingsRegion::eCircular, [] { return new CircularSettingsRegion; });
    kinds.add(SettingsRegion::eCircleClone, [] { return new CircularCloneRegion; });
    kinds.add(SettingsRegion::eBrush, [] { return new CBrushRegion; });
    kinds.add(SettingsRegion::ePolygon, [] { return new CPolygonRegion; });
    kinds.add(SettingsRegion::eBezier, [] { return new CBezierRegion; });
    kinds.add(SettingsRegion::ePolygonClone, [] { return new PolygonCloneRegion; });
    kinds.add(SettingsRegion::eBezierClone, [] { return new BezierCloneRegion; });
    RegionFactory::install(&kinds);
}

void RegionKinds::add(SettingsRegion::RegionType type, Maker maker)
{
    m_makers.insert(int(type), std::move(maker));
}

void RegionKinds::remove(SettingsRegion::RegionType type)
{
    m_makers.remove(int(type));
}

SettingsRegion* RegionKinds::create(SettingsRegion::RegionType type) const
{
    const auto maker = m_makers.constFind(int(type));
    if (maker == m_makers.cend()) {
        qDebug("RegionKinds::create: no maker for region type %d", int(type));
        return nullptr;
    }
    return maker.value()();
}
