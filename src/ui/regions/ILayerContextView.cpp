#include "ui/regions/ILayerContextView.h"

#include "settings/SettingsLayer.h"
#include "settings/SettingsRegion.h"
#include "ui/regions/CRegionManager.h"

#include <QVBoxLayout>

#include <memory>

QWidget* ILayerContextView::formHost(bool onView)
{
    if (onView)
        return this;
    auto* layout = new QVBoxLayout(this);
    auto* inner = new QWidget;
    layout->addWidget(inner);
    return inner;
}

QWidget* ILayerContextView::formHostBelow(QWidget* above)
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(above);
    auto* inner = new QWidget;
    layout->addWidget(inner);
    return inner;
}

void ILayerContextView::postBlendMode(const SettingsLayer* layer, const SettingsRegion* shown, int mode)
{
    CRegionManager* manager = CRegionManager::instance();
    if (!shown || !manager)
        return;
    std::unique_ptr<SettingsRegion> copy(shown->duplicate());
    copy->setBlendMode(SettingsRegion::eBlendMode(mode));
    manager->postRegionChange(layer, copy.release(), tr("Change Blending Mode"));
}

bool ILayerContextView::rememberRegion(SettingsRegion* region)
{
    CRegionManager* manager = CRegionManager::instance();
    if (!manager)
        return false;
    SettingsLayer* layer = manager->layerForRegion(region);
    m_regionPos = layer ? CRegionManager::regionIndex(layer, region) : -1;
    m_layerPos = layer ? layer->layerPos : -1;
    return true;
}

SettingsRegion* ILayerContextView::shownRegion(SettingsLayer** layer) const
{
    CRegionManager* manager = CRegionManager::instance();
    if (m_layerPos == -1 || m_regionPos == -1 || !manager)
        return nullptr;
    SettingsLayer* found = manager->getLayer(m_layerPos);
    SettingsRegion* region = CRegionManager::getRegion(found, m_regionPos);
    if (layer)
        *layer = found;
    return region;
}
