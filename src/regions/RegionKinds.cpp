#include "regions/RegionKinds.h"

#include <QDebug>

RegionKinds& RegionKinds::instance()
{
    static RegionKinds kinds;
    return kinds;
}

void RegionKinds::install()
{
    RegionFactory::install(&instance());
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
