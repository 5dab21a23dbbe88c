// The controls of a polygon or curve region (feather, blending) and of a
// polygon or curve clone (the same feather and the source swap). Every
// change is a new copy of the region posted through the region manager as
// one undo step. The feather slider reaches as far as the area limit of a
// posted shape allows.
#pragma once

#include "ui/regions/ILayerContextView.h"

#include "ui_ShapeCloneContext.h"
#include "ui_ShapePopup.h"

#include <QSize>

class CShapeRegion;

// The largest feather radius the slider offers for `shape` on an image of
// `image` pixels: the radius whose bounds reach the area limit, or
// `current` when no such radius is found.
int shapeFeatherMaximum(CShapeRegion* shape, QSize image, int current);

class ShapeContextView : public ILayerContextView, public Ui::ShapePopup
{
    Q_OBJECT

public:
    // `inPanel`: the form is the view itself (the layer panel, the clone
    // view); otherwise it sits in an inner widget (a popup on the image).
    ShapeContextView(QWidget* parent, bool inPanel);
    // A field that loses the focus while the view goes would post.
    ~ShapeContextView() override;

    int contextViewType() const override { return eShape; }
    void update(ILayer* layer) override;

protected slots:
    virtual void blockControlSignals(bool bBlock);
    virtual void sizeAction();
    virtual void sizeSliderMoved(int n);
    virtual void blendingChanged(int n);
};

class ShapeCloneContextView : public ILayerContextView, public Ui::ShapeCloneContext
{
    Q_OBJECT

public:
    explicit ShapeCloneContextView(QWidget* parent);

    int contextViewType() const override { return eShapeClone; }
    void update(ILayer* layer) override;

    ShapeContextView* shapeView() const { return m_shape; }

protected slots:
    virtual void blockControlSignals(bool bBlock);
    void on_btnSwapSource_clicked();

private:
    ShapeContextView* m_shape;
};
