#include "ui/regions/LayerContextView.h"

#include "options/FactoryOptionTable.h"
#include "options/OptionList.h"
#include "settings/ILayer.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "settings/SettingsRegion.h"
#include "ui/regions/CRegionManager.h"
#include "ui/regions/BrushContextView.h"
#include "ui/regions/CircleContextViews.h"
#include "ui/regions/ShapeContextViews.h"

#include <memory>

int LayerContextViewFactory::type(ILayer* item)
{
    if (auto* layer = dynamic_cast<SettingsLayer*>(item))
        return layer->layerId == Settings::kBaseLayerId ? ILayerContextView::eMainLayer : ILayerContextView::eLayer;
    auto* region = dynamic_cast<SettingsRegion*>(item);
    if (!region)
        return ILayerContextView::eNoView;
    switch (region->type) {
    case SettingsRegion::eCircular:
        return ILayerContextView::eCircle;
    case SettingsRegion::ePolygon:
    case SettingsRegion::eBezier:
        return ILayerContextView::eShape;
    case SettingsRegion::eBrush:
        return ILayerContextView::eBrush;
    case SettingsRegion::eCircleClone:
        return ILayerContextView::eCircleClone;
    case SettingsRegion::ePolygonClone:
    case SettingsRegion::eBezierClone:
        return ILayerContextView::eShapeClone;
    }
    return ILayerContextView::eNoView;
}

ILayerContextView* LayerContextViewFactory::createContexView(ILayer* item, bool inPanel)
{
    switch (type(item)) {
    case ILayerContextView::eLayer:
        return new LayerContextView(nullptr);
    case ILayerContextView::eCircle:
        return new CircleContextView(nullptr, inPanel);
    case ILayerContextView::eCircleClone:
        return new CircleCloneContextView(nullptr);
    case ILayerContextView::eShape:
        return new ShapeContextView(nullptr, inPanel);
    case ILayerContextView::eShapeClone:
        return new ShapeCloneContextView(nullptr);
    case ILayerContextView::eBrush:
        return new BrushContextView(nullptr, inPanel);
    default:
        return nullptr;
    }
}

LayerContextView::LayerContextView(QWidget* parent) : ILayerContextView(parent)
{
    setupUi(this);
    // A full layer shows 100, not the default maximum 99.99.
    spinOpacity->setRange(0.0, 100.0);
    // A typed value is one step, taken on Enter or when focus leaves.
    spinOpacity->setKeyboardTracking(false);
    sldrOpacity->setTracking(false);
    sldrOpacity->setMinimumWidth(100);
}

LayerContextView::~LayerContextView()
{
    blockControlSignals(true);
}

void LayerContextView::update(ILayer* item)
{
    auto* layer = ownKind<SettingsLayer>(item);
    if (!layer)
        return;
    setVisible(layer->layerId != Settings::kBaseLayerId);
    if (!CRegionManager::instance())
        return;
    m_layerPos = layer->layerPos;
    m_regionPos = -1;
    if (!layer->options)
        return;
    bool ok = false;
    double opacity = layer->options->getDouble(FactoryOption::layerOpacity, 0, ok);
    if (!layer->options->contains(FactoryOption::layerOpacity, 0))
        opacity = 1.0;
    blockControlSignals(true);
    sldrOpacity->setValue(int(opacity * 1000));
    spinOpacity->setValue(opacity * 100);
    blockControlSignals(false);
}

void LayerContextView::setOpacity(double opacity)
{
    CRegionManager* manager = CRegionManager::instance();
    if (m_layerPos == -1 || m_layerPos == 0 || !manager)
        return;
    const SettingsLayer* layer = manager->getLayer(m_layerPos);
    if (!layer)
        return;
    auto copy = std::make_unique<SettingsLayer>(layer);
    if (!copy->options)
        copy->options = new OptionList(true);
    copy->options->setDouble(FactoryOption::layerOpacity, 0, opacity, false);
    manager->postLayerChange(copy.release(), tr("Layer Opacity"));
}

void LayerContextView::blockControlSignals(bool block)
{
    sldrOpacity->blockSignals(block);
    spinOpacity->blockSignals(block);
}

void LayerContextView::on_sldrOpacity_valueChanged(int value)
{
    setOpacity(value * 0.001);
}

void LayerContextView::on_sldrOpacity_sliderMoved(int value)
{
    blockControlSignals(true);
    spinOpacity->setValue(value * 0.1);
    blockControlSignals(false);
}

void LayerContextView::on_spinOpacity_valueChanged(double value)
{
    setOpacity(value * 0.01);
}
