// The heads-up popup a right-click on a region shows over the image: the
// region's context view (the layer panel's controls, in their popup form)
// in a popup over the main window. It is bound to the region by its layer
// and region ids and refreshes the view from the live region each time it
// is shown, so it never shows a state the settings have left.
#pragma once

#include "ui/widgets/CHudWidget.h"

class ILayerContextView;
class SettingsRegion;

class RegionContextPopup : public CHudPopup
{
    Q_OBJECT

public:
    // The popup of `region` (of layer `layerId`), "CircleContextHud" for
    // circles and "ShapeContextHud" for the others; null for a kind without
    // a context view.
    static RegionContextPopup* create(SettingsRegion* region, int layerId);

    ILayerContextView* view() const { return m_view; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    RegionContextPopup(ILayerContextView* view, const QString& title, const QString& name, int layerId,
                       int regionId);

    ILayerContextView* m_view;
    int m_layerId;
    int m_regionId;
};
