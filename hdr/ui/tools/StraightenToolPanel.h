// The straighten tool's side panel: the rotate mode, the guide line's angle
// both ways with the straighten controller, whether the result is cropped,
// Apply and Reset, and the presets pop-up over a preset parameter set that
// the panel keeps equal to what it shows. The panel owns the controller it
// is given.
#pragma once

#include "python/StraightenOptionsParam.h"

#include <QPointF>
#include <QWidget>

#include <memory>

class PresetsToolWidget;
class StraightenToolEngineController;
class Ui_StraightenToolPanel;

class StraightenToolPanel : public QWidget
{
    Q_OBJECT
public:
    explicit StraightenToolPanel(QWidget* parent = nullptr);
    ~StraightenToolPanel() override;
    StraightenToolPanel(StraightenToolPanel const&) = delete;
    StraightenToolPanel& operator=(StraightenToolPanel const&) = delete;

    void setEngineController(StraightenToolEngineController* controller);
    StraightenToolEngineController* engineController() const;

    StraightenOptionsParam const& presetParam() const { return m_param; }
    PresetsToolWidget* presetsWidget() const { return m_presets; }

private slots:
    void apply();
    void onReset();
    void onPythonParamChanged();
    void onModeChanged(int index);
    void onAngleSpinBoxChanged(qreal v);
    void onStateChanged(int state);
    void setButtonsEnabled(bool enabled);
    void onAngleChanged(qreal v);
    void onLineChanged(QPointF center, qreal len);

private:
    // Apply and Reset are on when there is a turn or a mode to apply.
    void applyButtonRule();

    std::unique_ptr<Ui_StraightenToolPanel> m_ui;
    StraightenOptionsParam m_param;
    StraightenToolEngineController* m_controller = nullptr;
    PresetsToolWidget* m_presets;
};
