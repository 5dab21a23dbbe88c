#include "ui/regions/RegionContextPopup.h"

#include "core/state/Globals.h"
#include "settings/SettingsLayer.h"
#include "settings/SettingsRegion.h"
#include "ui/frame/TarvelMainWindow.h"
#include "ui/regions/CRegionManager.h"
#include "ui/regions/LayerContextView.h"

#include <QDebug>

RegionContextPopup* RegionContextPopup::create(SettingsRegion* region, int layerId)
{
    ILayerContextView* view = region ? LayerContextViewFactory::createContexView(region, false) : nullptr;
    if (!view)
        return nullptr;
    const bool circle = region->type == SettingsRegion::eCircular || region->type == SettingsRegion::eCircleClone;
    return new RegionContextPopup(view, QString(),
                                  circle ? QStringLiteral("CircleContextHud") : QStringLiteral("ShapeContextHud"),
                                  layerId, region->regionid);
}

RegionContextPopup::RegionContextPopup(ILayerContextView* view, const QString& title, const QString& name,
                                       int layerId, int regionId)
    : CHudPopup(title, name, globals ? globals->mainWindow : nullptr), m_view(view), m_layerId(layerId),
      m_regionId(regionId)
{
    setObjectName(name);
    setWidget(view);
}

void RegionContextPopup::showEvent(QShowEvent* event)
{
    // The live region: found again by its ids, as edits replace copies.
    CRegionManager* manager = CRegionManager::instance();
    SettingsRegion* region = nullptr;
    for (int position = 0; manager && position < manager->layerCount(); ++position) {
        SettingsLayer* layer = manager->getLayer(position);
        if (layer && layer->layerId == m_layerId) {
            region = layer->regions.value(m_regionId, nullptr);
            break;
        }
    }
    if (region)
        m_view->update(region);
    else
        qDebug("RegionContextPopup::showEvent: region %d of layer %d is gone, the view stays as it was", m_regionId,
               m_layerId);
    CHudPopup::showEvent(event);
}
