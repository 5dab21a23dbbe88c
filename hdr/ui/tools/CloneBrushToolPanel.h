// The clone brush's side panel: the tip (shape, size, hardness, thickness,
// rotation), how it is laid down (step, density, opacity), the blend mode and
// two preset flags, each change sent to the clone brush controller; a small
// picture of the tip; clone brush presets and the brush tip library over one
// preset parameter set kept equal to the controls; and the controller's
// values shown again after an undo or redo. The panel owns the controller
// it is given.
#pragma once

#include "python/CloneBrushOptionsParam.h"

#include <QWidget>

#include <memory>

class BrushToolWidget;
class CloneBrushEngineController;
class PresetsToolWidget;
class QButtonGroup;
class Ui_CloneBrushToolPanel;

class CloneBrushToolPanel : public QWidget
{
    Q_OBJECT
public:
    explicit CloneBrushToolPanel(QWidget* parent = nullptr);
    ~CloneBrushToolPanel() override;
    CloneBrushToolPanel(CloneBrushToolPanel const&) = delete;
    CloneBrushToolPanel& operator=(CloneBrushToolPanel const&) = delete;

    void setEngineController(CloneBrushEngineController* controller);
    CloneBrushEngineController* engineController() const;

    CloneBrushOptionsParam& presetParam() { return m_param; }
    PresetsToolWidget* presetsWidget() const { return m_presets; }
    BrushToolWidget* brushTips() const { return m_tips; }

public slots:
    void setRoundShape();
    void setSquareShape();
    void setSize(qint32 size);
    void setHardness(qint32 hardness);
    void setOpacity(qint32 opacity);
    void setStep(qint32 step);
    void setDensity(qint32 density);
    void setThickness(qint32 thickness);
    void setRotation(qint32 rotation);
    void setContinuous(int state);
    void setAlignedMode(int state);
    void onShapeChanged(bool isSquare);

protected slots:
    void updateBrushPreview();
    void onBrushToolPythonParamChanged();
    void onBrushTipPythonParamChanged();
    void onCancelClicked();

private:
    void initConnect();
    // The shape button of the preset's shape, clicked.
    void clickPresetShape();

    std::unique_ptr<Ui_CloneBrushToolPanel> m_ui;
    QButtonGroup* m_shapeGroup = nullptr;
    CloneBrushOptionsParam m_param;
    CloneBrushEngineController* m_controller = nullptr;
    PresetsToolWidget* m_presets;
    BrushToolWidget* m_tips;
};
