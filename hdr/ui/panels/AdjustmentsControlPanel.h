// The adjustments step's control panel: tone-mapping and white-balance
// settings, each change turned into one background render of the step's
// picture; the presets accordion, which reads and sets the settings as
// presets; and the step's compose, final render and radiance file. While a
// render runs the panel is disabled, so requests never overlap.
#pragma once

#include "app/options/ExternalOptimizationParams.h"
#include "app/options/OptimizationOptions.h"
#include "app/options/WhiteBalanceOptions.h"

#include <QColor>
#include <QList>
#include <QRect>
#include <QSharedPointer>
#include <QString>
#include <QWidget>

#include <functional>

class AdjustmentsEngineController;
class AsyncAdjustmentsEngineController;
class AsyncComposeOptimizationController;
class ColorPickerToolController;
class FullOptimizationController;
class HDRFileEngineController;
class PresetsAccordion;
class Ui_AdjustmentsControlPanel;

class AdjustmentsControlPanel : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(ExternalOptimizationParams externalOptimizationParams READ getExternalOptimizationParams)
public:
    explicit AdjustmentsControlPanel(QWidget* parent = nullptr);
    ~AdjustmentsControlPanel() override;
    AdjustmentsControlPanel(AdjustmentsControlPanel const&) = delete;
    AdjustmentsControlPanel& operator=(AdjustmentsControlPanel const&) = delete;

    // The save dialog for the radiance file (caption, filter → the chosen
    // name or empty); tests answer it.
    using SaveFileQuery = std::function<QString(QString const& caption, QString const& filter)>;
    static SaveFileQuery& saveFileQuery();

    // Borrowed.
    void setAsyncAdjustmentsEngineController(AsyncAdjustmentsEngineController* controller);
    void setHDRFileEngineController(HDRFileEngineController* controller);
    // Wrapped in a proxy that the presets list owns.
    void setAdjustmentsEngineController(AdjustmentsEngineController* controller);
    // Owned; InvalidArgumentException "null controller".
    void setColorPickerToolController(ColorPickerToolController* controller);

    bool isColorFormat() const;
    void setOptions(OptimizationOptions const& options, WhiteBalanceOptions const& whiteBalance, int vibrancy);
    // Starts the step's compose; LogicException "Compose optimization must
    // called when reset" while a task is pending. Deletes the controller.
    void appyFullComposeOptimization(AsyncComposeOptimizationController* controller);
    void saveToFile();

    OptimizationOptions const& optimizationOptions() const { return m_options; }
    WhiteBalanceOptions const& whiteBalanceOptions() const { return m_whiteBalance; }
    int vibrancy() const { return m_vibrancy; }
    // Whether the render applies white balance: the box is checked and the
    // output is in colour.
    bool appliesWhiteBalance() const;
    bool hasPendingTask() const { return !m_pendingTask.isNull(); }
    QRect const& optimizationRect() const { return m_rect; }
    PresetsAccordion* presetsAccordion() const { return m_presets; }
    ColorPickerToolController* colorPickerToolController() const { return m_picker; }
    Ui_AdjustmentsControlPanel* form() const { return m_ui; }

public slots:
    void reset();
    // The blocking render with the current settings.
    void redo();
    // The full-size render for step 3; the panel is enabled again whatever
    // happens. Deletes the controller.
    void redoFullImage(FullOptimizationController* controller);
    ExternalOptimizationParams getExternalOptimizationParams();
    void setOptimizationRect(QRect const& rect);

protected:
    bool event(QEvent* event) override;

private slots:
    void onTemperatureChanged(int value);
    void onTintChanged(int value);
    void onCoarseContrasChanged(int value);
    void onCoarseHighlightChanged(int value);
    void onCoarseMidtoneChanged(int value);
    void onCoarseShadowChanged(int value);
    void onVibrancyChanged(int value);
    void onDetailHighlightChanged(int value);
    void onDetailMidtoneChanged(int value);
    void onDetailShadowChanged(int value);
    void onStrengthChanged(int value);
    void onBlockSizeChanged(int value);
    void onModeChanged(int index);
    void onWhiteBalanceToggled(bool checked);
    void on_colorPushButton_toggled(bool checked);
    void on_bwPushButton_toggled(bool checked);
    void onPreviewEnabled(bool checked);
    void onResetClicked();
    void onAutoWhiteBalanceClicked();
    void onColorHovered(QColor const& color);
    void onColorClicked(QColor const& color);
    void onAsyncTaskFinished();

private:
    void onOptimizationOptionsChanged();
    void onWhiteBalanceOptionsChanged();
    // Disables the panel, starts `start`'s task and keeps its notifiee.
    void startRequest(std::function<QSharedPointer<QObject>()> const& start);
    void enableSettingControls(bool enabled);
    void checkWhiteBalanceBox();
    void showSampleColour(QColor const& color);
    void setIntOption(int value, std::function<int()> const& current, std::function<void(int)> const& store);
    // Logs and tells the user what a request could not do.
    void reportFailure(char const* operation, QString const& message);

    WhiteBalanceOptions m_whiteBalance;
    OptimizationOptions m_options;
    int m_vibrancy = 0;
    AsyncAdjustmentsEngineController* m_async = nullptr;
    ColorPickerToolController* m_picker = nullptr;
    HDRFileEngineController* m_file = nullptr;
    PresetsAccordion* m_presets;
    Ui_AdjustmentsControlPanel* m_ui;
    QList<QWidget*> m_settingControls;
    QSharedPointer<QObject> m_pendingTask;
    QRect m_rect;
};
