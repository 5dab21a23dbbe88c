// The crop tool's side panel: the crop's width, height and angle both ways
// with the crop controller, the keep-ratio switch, crop presets (fitted into
// the picture when they ask for it) and clearing. The crop preset parameter
// set is the panel's, lent to the controller so that the crop toolbar's
// presets and the panel's pop-up load into the same set. The panel owns the
// controller it is given.
#pragma once

#include "app/options/CropOptions.h"
#include "python/CropToolOptionsParam.h"

#include <QWidget>

#include <memory>

class CropToolEngineController;
class PresetsToolWidget;
class Ui_CropToolWidget;

class CropToolWidget : public QWidget
{
    Q_OBJECT
public:
    explicit CropToolWidget(QWidget* parent = nullptr);
    ~CropToolWidget() override;
    CropToolWidget(CropToolWidget const&) = delete;
    CropToolWidget& operator=(CropToolWidget const&) = delete;

    void setEngineController(CropToolEngineController* controller);
    CropToolEngineController* engineController() const;
    // A crop record's size and angle to the controller; the angle box's
    // sliders follow without a signal.
    void setCropOptions(CropOptions const& options);
    // The largest rectangle of the preset's aspect ratio centred in the
    // picture; the whole picture for an empty one.
    void outFitRect();
    void resetPresetLayout();

    CropToolOptionsParam& presetParam() { return m_param; }
    PresetsToolWidget* presetsWidget() const { return m_presets; }

signals:
    void toolDisenable();

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void onTargetRectChanged();
    void onPythonParamChanged();
    void onMaintainRatioEnabled(bool enabled);
    void onMaintainRatioChecked(bool checked);
    void onCleared();

private:
    std::unique_ptr<Ui_CropToolWidget> m_ui;
    CropToolOptionsParam m_param;
    CropToolEngineController* m_controller = nullptr;
    PresetsToolWidget* m_presets;
};
