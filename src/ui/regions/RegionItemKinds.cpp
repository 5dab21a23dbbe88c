#include "ui/regions/RegionItemKinds.h"

#include "regions/BrushRegion.h"
#include "regions/CircularRegions.h"
#include "regions/RegionItemMakers.h"
#include "settings/CShapeRegion.h"
#include "ui/regions/CShapeRegionItem.h"
#include "ui/frame/SettingsRegionItem.h"
#include "ui/regions/BrushRegionItem.h"
#include "ui/regions/CircularRegionItems.h"
#include "ui/regions/RegionContextPopup.h"
#include "ui/regions/ShapePopups.h"

void RegionItemKinds::install()
{
    RegionItemMakers::add(SettingsRegion::eCircular,
                          [](SettingsRegion* region, const AssetPtr<VersionAsset>& version,
                             const AssetPtr<SettingsAsset>& settings, int layerId, int layerPos, int regionId,
                             QGraphicsScene* scene, QGraphicsItem* parent) -> SettingsRegionItem* {
                              auto* circle = dynamic_cast<CircularSettingsRegion*>(region);
                              if (!circle)
                                  return nullptr;
                              return new CircularRegionItem(version, settings, circle, layerId, layerPos, regionId,
                                                            scene, parent);
                          });
    RegionItemMakers::add(SettingsRegion::eCircleClone,
                          [](SettingsRegion* region, const AssetPtr<VersionAsset>& version,
                             const AssetPtr<SettingsAsset>& settings, int layerId, int layerPos, int regionId,
                             QGraphicsScene* scene, QGraphicsItem* parent) -> SettingsRegionItem* {
                              // A plain circle may carry the clone type: it
                              // gets the circle's item.
                              if (auto* clone = dynamic_cast<CircularCloneRegion*>(region))
                                  return new CircularCloneItem(version, settings, clone, layerId, layerPos, regionId,
                                                               scene, parent);
                              if (auto* circle = dynamic_cast<CircularSettingsRegion*>(region))
                                  return new CircularRegionItem(version, settings, circle, layerId, layerPos,
                                                                regionId, scene, parent);
                              return nullptr;
                          });
    RegionItemMakers::add(SettingsRegion::eBrush,
                          [](SettingsRegion* region, const AssetPtr<VersionAsset>& version,
                             const AssetPtr<SettingsAsset>& settings, int layerId, int layerPos, int regionId,
                             QGraphicsScene* scene, QGraphicsItem* parent) -> SettingsRegionItem* {
                              auto* brush = dynamic_cast<CBrushRegion*>(region);
                              if (!brush)
                                  return nullptr;
                              auto* item = new CBrushRegionItem(version, settings, brush, layerId, layerPos,
                                                                regionId, scene, parent);
                              // Below the image until the brush tool raises it.
                              item->setZValue(-10000);
                              return item;
                          });
    // Every other point-based shape, plain or clone, has the shape item.
    RegionItemMakers::addShapes([](SettingsRegion* region, const AssetPtr<VersionAsset>& version,
                                   const AssetPtr<SettingsAsset>& settings, int layerId, int layerPos, int regionId,
                                   QGraphicsScene* scene, QGraphicsItem* parent) -> SettingsRegionItem* {
        auto* shape = dynamic_cast<CShapeRegion*>(region);
        if (!shape)
            return nullptr;
        return new CShapeRegionItem(version, settings, shape, layerId, layerPos, regionId, scene, parent);
    });
    // The shape items' context popups.
    SettingsRegionItem::setContextViewFactory([](SettingsRegion* region, int layerId) -> QWidget* {
        return RegionContextPopup::create(region, layerId);
    });
    shapepopups::install();
}
