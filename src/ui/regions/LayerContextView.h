// The adjustment layer's control set (its opacity), and the factory that
// picks the control set for a layer or region.
#pragma once

#include "ui/regions/ILayerContextView.h"

#include "ui_LayerContext.h"

class CRegionManager;
class ILayer;

class LayerContextViewFactory
{
public:
    // A new view without parent for the item, or null (no item, the main
    // layer, a region kind without controls). `inPanel` is true for the
    // layer panel and false for a popup over the image. The caller owns it.
    static ILayerContextView* createContexView(ILayer* item, bool inPanel);
    static int type(ILayer* item);
};

class LayerContextView : public ILayerContextView, private Ui::LayerContext
{
    Q_OBJECT

public:
    explicit LayerContextView(QWidget* parent = nullptr);
    // A spin box that loses the focus while the view goes would post.
    ~LayerContextView() override;

    int contextViewType() const override { return eLayer; }
    void update(ILayer* item) override;
    // Pushes the opacity of the shown layer as one step.
    void setOpacity(double opacity);

    QSlider* slider() const { return sldrOpacity; }
    QDoubleSpinBox* spinBox() const { return spinOpacity; }

protected slots:
    virtual void blockControlSignals(bool block);
    void on_sldrOpacity_valueChanged(int value);
    void on_sldrOpacity_sliderMoved(int value);
    void on_spinOpacity_valueChanged(double value);
};
