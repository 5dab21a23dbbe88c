// The controls of a circle region (size, feather, blending) and of a circle
// clone spot (the same size and feather, its mode and the source swap).
// Every change is a new copy of the region posted through the region
// manager as one undo step; size and feather also become the next circle's.
#pragma once

#include "ui/regions/ILayerContextView.h"

#include "ui_CircleCloneContext.h"
#include "ui_CirclePopup.h"

class CircularCloneRegion;
class CircularSettingsRegion;

class CircleContextView : public ILayerContextView, public Ui::CirclePopup
{
    Q_OBJECT

public:
    // `embedded`: the form is the view itself (the layer panel, the clone
    // view); otherwise it sits in an inner widget (a popup on the image).
    CircleContextView(QWidget* parent, bool embedded);
    // A field that loses the focus while the view goes would post.
    ~CircleContextView() override;

    int contextViewType() const override { return eCircle; }
    void update(ILayer* item) override;

protected slots:
    virtual void blockControlSignals(bool bBlock);
    virtual void featherAction();
    virtual void sizeAction();
    virtual void featherSliderMoved(int n);
    virtual void sizeSliderMoved(int n);
    virtual void blendingChanged(int n);

private:
    // The value a slider or its field sent: the slider's, written into the
    // field, or the field's number lowered to the slider's maximum and set
    // into the slider without a second change.
    int sentValue(QSlider* slider, QLineEdit* field);
    // The live circle shown and its layer; null when it is gone.
    CircularSettingsRegion* shownCircle(SettingsLayer** layer) const;
};

class CircleCloneContextView : public ILayerContextView, public Ui::CircleCloneContext
{
    Q_OBJECT

public:
    explicit CircleCloneContextView(QWidget* parent);

    int contextViewType() const override { return eCircleClone; }
    void update(ILayer* item) override;
    // Heal spots are smaller: the embedded sliders' maxima follow the mode.
    void updateSliderRange(CircularCloneRegion* region);

    CircleContextView* circleView() const { return m_circle; }

protected slots:
    virtual void blockControlSignals(bool bBlock);
    void on_btnSwapSource_clicked();
    void on_cmbCompMode_currentIndexChanged(int nIdx);

private:
    CircleContextView* m_circle;
};
