// The controls of a brush region: the brush the next stroke takes (size,
// intensity, normal or eraser, display colour), whether the strokes show,
// and the region's blending. Only the blending is an undo step: the brush
// settings change the live region and reach the sidecar with its next save.
#pragma once

#include "ui/regions/ILayerContextView.h"

#include "ui_BrushPopup.h"

#include <QColor>

class CBrushRegion;
class QButtonGroup;

class BrushContextView : public ILayerContextView, public Ui::BrushPopup
{
    Q_OBJECT

public:
    BrushContextView(QWidget* parent, bool inPanel);
    // A field that loses the focus while the view goes would act.
    ~BrushContextView() override;

    int contextViewType() const override { return eBrush; }
    void update(ILayer* item) override;

    QButtonGroup* modeGroup() const { return m_modes; }

protected slots:
    virtual void blockControlSignals(bool bBlock);
    virtual void sizeAction();
    void intensityAction();
    void showStrokes(bool b);
    void setBrushColor(QColor clr);
    void setBrushMode(int n);
    virtual void blendingChanged(int n);

private:
    // The live brush at the remembered positions, or null.
    CBrushRegion* shownBrush(SettingsLayer** layer = nullptr) const;

    QButtonGroup* m_modes;
};

// What the brush view and the brush popup share: the mode buttons' icons and
// group, and the value a slider or its field sent.
namespace brushcontrols {

// Puts the normal and eraser icons on the form's buttons and groups them
// exclusively under the paint modes' ids.
QButtonGroup* groupModes(Ui::BrushPopup& form, QObject* owner);
// The value `sender` sent: the slider's (shown in the field), or the
// field's number limited to the slider's range (set into the slider
// without a second change); -1 for any other sender.
int sentValue(QObject* sender, QSlider* slider, QLineEdit* field);
// The form shows `brush` (its blending only when `withBlending`).
void show(Ui::BrushPopup& form, QButtonGroup* modes, const CBrushRegion& brush, bool withBlending);

} // namespace brushcontrols
