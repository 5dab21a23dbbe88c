#include "regions/RegionItemMakers.h"

#include <QDebug>
#include <QMap>

namespace {
QMap<int, RegionItemMakers::Maker>& regionItemMakerTable()
{
    static QMap<int, RegionItemMakers::Maker> table;
    return table;
}

RegionItemMakers::Maker& shapeItemMaker()
{
    static RegionItemMakers::Maker maker;
    return maker;
}
} // namespace

void RegionItemMakers::add(SettingsRegion::RegionType type, Maker maker)
{
    if (maker)
        regionItemMakerTable().insert(int(type), std::move(maker));
    else
        regionItemMakerTable().remove(int(type));
}

SettingsRegionItem* RegionItemMakers::make(SettingsRegion* region, const AssetPtr<VersionAsset>& version,
                                           const AssetPtr<SettingsAsset>& settings, int layerId, int layerPos,
                                           int regionId, QGraphicsScene* scene, QGraphicsItem* parent)
{
    if (!region)
        return nullptr;
    const auto maker = regionItemMakerTable().constFind(int(region->type));
    if (maker == regionItemMakerTable().cend()) {
        qDebug("RegionItemMakers::make: no item maker for region type %d", int(region->type));
        return nullptr;
    }
    return maker.value()(region, version, settings, layerId, layerPos, regionId, scene, parent);
}

void RegionItemMakers::addShapes(Maker maker)
{
    shapeItemMaker() = std::move(maker);
}

SettingsRegionItem* RegionItemMakers::makeShape(SettingsRegion* region, const AssetPtr<VersionAsset>& version,
                                                const AssetPtr<SettingsAsset>& settings, int layerId, int layerPos,
                                                int regionId, QGraphicsScene* scene, QGraphicsItem* parent)
{
    if (!region)
        return nullptr;
    if (!shapeItemMaker()) {
        qDebug("RegionItemMakers::makeShape: no item maker for shapes (region type %d)", int(region->type));
        return nullptr;
    }
    return shapeItemMaker()(region, version, settings, layerId, layerPos, regionId, scene, parent);
}
