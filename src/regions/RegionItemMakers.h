// The on-image items of the region kinds, which live with the viewer's
// widgets: the widget side adds a maker per kind at start-up, and the
// kinds' createGraphicsItem come here. Without a maker a region has no item
// (logged), as in a program that shows no image.
#pragma once

#include "settings/SettingsRegion.h"
#include "tasks/assets/AssetPtr.h"

#include <functional>

class QGraphicsItem;
class QGraphicsScene;
class SettingsAsset;
class SettingsRegionItem;
class VersionAsset;

class RegionItemMakers
{
public:
    using Maker = std::function<SettingsRegionItem*(SettingsRegion* region, const AssetPtr<VersionAsset>& version,
                                                    const AssetPtr<SettingsAsset>& settings, int layerId,
                                                    int layerPos, int regionId, QGraphicsScene* scene,
                                                    QGraphicsItem* parent)>;

    // Adds or replaces the maker of a kind (start-up, GUI thread); an empty
    // maker removes it.
    static void add(SettingsRegion::RegionType type, Maker maker);
    // The item of `region` as a child of `parent`, or null.
    static SettingsRegionItem* make(SettingsRegion* region, const AssetPtr<VersionAsset>& version,
                                    const AssetPtr<SettingsAsset>& settings, int layerId, int layerPos, int regionId,
                                    QGraphicsScene* scene, QGraphicsItem* parent);

    // The one maker of the point-based shapes' items, whatever their type
    // (start-up, GUI thread); empty removes it.
    static void addShapes(Maker maker);
    // The shape item of `region`, or null without the shapes' maker.
    static SettingsRegionItem* makeShape(SettingsRegion* region, const AssetPtr<VersionAsset>& version,
                                         const AssetPtr<SettingsAsset>& settings, int layerId, int layerPos,
                                         int regionId, QGraphicsScene* scene, QGraphicsItem* parent);
};
