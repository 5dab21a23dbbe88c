// The left-hand panel of the fine-tune step: the histogram, the retouch tool
// buttons over their side panels, and seven adjustment groups. Every change
// of a group's control is queued at once, as the whole group, through the
// adjustment controller; undone and redone records are shown again and
// queued through the controller's undo or redo side. The panel also switches
// the tools on and off, writes help texts to the status bar and asks for the
// file that "Save and close" writes.
#pragma once

#include "app/options/AdjustBrightContrastOptions.h"
#include "app/options/AdjustFillLightClarityOptions.h"
#include "app/options/BlemishFixerOptions.h"
#include "app/options/CloneBrushOptions.h"
#include "app/options/CropOptions.h"
#include "app/options/HighPassOptions.h"
#include "app/options/LocalToneMappingOptions.h"
#include "app/options/NoiseRemovalOptions.h"
#include "app/options/RedEyeOptions.h"
#include "app/options/SmartAdjustOptions.h"
#include "app/options/StraightenOptions.h"
#include "app/options/ThinifyOptions.h"
#include "app/options/ToothbrushOptions.h"
#include "app/options/UndoPixelOptionsWrapper.h"
#include "app/options/WhiteBalanceOptions.h"
#include "ui/panels/ToolsStackWidget.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class AreaChartView;
class CloneBrushEngineController;
class ColorIdentityToolController;
class CropToolEngineController;
class FineTuneQueueableAdjustmentBaseController;
class FineTuneQueueableAdjustmentController;
class FineTuneToolsAdjustmentController;
class MakeoverToolsEngineController;
class QAbstractButton;
class QFileDialog;
class QPushButton;
class RedEyeToolEngineController;
class StatusBarNotifier;
class StraightenToolEngineController;
class ToolEngineController;
class Ui_FineTuneControlPanel;
struct ImageViewingToolBarActions;

class FineTuneControlPanel : public QWidget
{
    Q_OBJECT
public:
    explicit FineTuneControlPanel(QWidget* parent = nullptr);
    ~FineTuneControlPanel() override;
    FineTuneControlPanel(FineTuneControlPanel const&) = delete;
    FineTuneControlPanel& operator=(FineTuneControlPanel const&) = delete;

    // Runs the save dialog modally and answers its result; tests replace it.
    using DialogRunner = std::function<int(QFileDialog*)>;
    static DialogRunner& dialogRunner();

    void setFineTuneQueueableAdjustmentController(FineTuneQueueableAdjustmentController* controller);
    // Each throws LogicException "null adjustment controller" before the
    // adjustment controller is set; the tool panel then keeps its controller.
    void setCropToolEngineController(CropToolEngineController* controller);
    void setStraightenToolEngineController(StraightenToolEngineController* controller);
    void setRedEyeToolEngineController(RedEyeToolEngineController* controller);
    void setMakeoverToolsEngineController(MakeoverToolsEngineController* controller);
    void setCloneBrushEngineController(CloneBrushEngineController* controller);
    // Takes ownership; null throws InvalidArgumentException "null controller".
    void setColorIdentityToolController(ColorIdentityToolController* controller);
    void setStatusBarNotifier(StatusBarNotifier* notifier);
    void connect(ImageViewingToolBarActions& actions);

    AreaChartView* areaChartView() const;
    ToolsStackWidget* toolsStack() const { return m_toolsStack; }
    QFileDialog* saveDialog() const { return m_saveDialog; }
    Ui_FineTuneControlPanel* form() const { return m_ui; }
    QWidget* visibleWidget() const { return m_visibleWidget; }
    QAbstractButton* clickedToolButton() const { return m_clickedToolButton; }
    ToolEngineController* activeToolController() const { return m_activeToolController; }
    FineTuneQueueableAdjustmentController* adjustmentController() const { return m_adjustmentController; }
    // The adjustment controller, or the undo or redo side during one replay.
    FineTuneQueueableAdjustmentBaseController* currentController() const { return m_currentController; }
    ColorIdentityToolController* colorIdentityController() const { return m_colorIdentityController; }

    SmartAdjustOptions const& smartAdjustOptions() const { return m_smartAdjustOptions; }
    NoiseRemovalOptions const& noiseRemovalOptions() const { return m_noiseRemovalOptions; }
    WhiteBalanceOptions const& whiteBalanceOptions() const { return m_whiteBalanceOptions; }
    LocalToneMappingOptions const& localToneMappingOptions() const { return m_localToneMappingOptions; }
    HighPassOptions const& highPassOptions() const { return m_highPassOptions; }
    AdjustBrightContrastOptions brightContrastOptions() const { return {m_brightness, m_contrast}; }
    AdjustFillLightClarityOptions fillLightClarityOptions() const { return {m_fillLight, m_clarity}; }

    // Shows the defaults and opens the Brivora group; run on each entry.
    void reset();
    // Asks for the output file and queues the save; CancellationException
    // when the user declines.
    void saveAndClose();
    void resetController();

public slots:
    void resetData();
    void onSmartAdjustRecordChanged(SmartAdjustOptions opts, bool isUndo);
    void onNoiseRemovalRecordChanged(NoiseRemovalOptions opts, bool isUndo);
    void onHighPassRecordChanged(HighPassOptions opts, bool isUndo);
    void onLocalToneMappingRecordChanged(LocalToneMappingOptions opts, bool isUndo);
    void onFillLightClarityRecordChanged(AdjustFillLightClarityOptions opts, bool isUndo);
    void onWhiteBalanceRecordChanged(WhiteBalanceOptions opts, bool isUndo);
    void onBrightContrastRecordChanged(AdjustBrightContrastOptions opts, bool isUndo);
    void onThinifyRecordChanged(UndoPixelOptionsWrapper<ThinifyOptions> opts, bool isUndo);
    void onBlemishRecordChanged(UndoPixelOptionsWrapper<BlemishFixerOptions> opts, bool isUndo);
    void onToothbrushRecordChanged(UndoPixelOptionsWrapper<ToothbrushOptions> opts, bool isUndo);
    void onEyeDropRecordChanged(UndoPixelOptionsWrapper<EyeDropOptions> opts, bool isUndo);
    void onRedEyeRecordChanged(UndoPixelOptionsWrapper<RedEyeOptions> opts, bool isUndo);
    void onCropRecordChanged(UndoPixelOptionsWrapper<CropOptions> opts, bool isUndo);
    void onStraightenRecordChanged(UndoPixelOptionsWrapper<StraightenOptions> opts, bool isUndo);
    void onRotateRecordChanged(qreal angle, bool isUndo);
    void onCloneBrushRecordChanged(UndoPixelOptionsWrapper<CloneBrushOptions> opts, bool isUndo);
    void onSuntanBrushRecordChanged(UndoPixelOptionsWrapper<SuntanBrushOptions> opts, bool isUndo);

    void onClickButtonSetCurStatusTipAndChangeStatus(QString text);
    void onSetStatusBarMainTip(QString text);
    void onChangeStatusMainTip(QString text);
    void onChangeStatusMainTip();
    void onChangeStatusTip(QString text);

    void rotate90d();
    void rotate270d();

    // Show settings without queueing them. The sampling widget throws
    // InvalidArgumentException for a black point off 0..50 or a white point
    // off 51..100, after the stored settings and sliders were written.
    void setSmartAdjustOptions(SmartAdjustOptions opts);
    void setNoiseRemovalOptions(NoiseRemovalOptions opts);
    void setHighPassOptions(HighPassOptions opts);
    void setLocalToneMappingOptions(LocalToneMappingOptions opts);
    void setFillLightClarityOptions(AdjustFillLightClarityOptions opts);
    void setWhiteBalanceOptions(WhiteBalanceOptions opts);
    void setBrightContrastOptions(AdjustBrightContrastOptions opts);

    void onhideAllWidget();
    void onScrollBarValueChanged(int v);
    void onScrollBarRangeChanged(int min, int max);

signals:
    void toolsChange(ToolsStackWidget::Tools tool);
    void panChecked(bool checked);
    void dragChecked(bool checked);
    // Declared for the window's status bar; the panel writes its tips
    // through the notifier instead.
    void statusChanged(QString status);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private slots:
    void onSmartAdjustBrightnessChanged(int value);
    void onShadowChanged(int value);
    void onHighlightsChanged(int value);
    void onSaturationChanged(int value);
    void onBlackPointChanged(int value);
    void onWhitePointChanged(int value);
    void onSuggestedClicked();
    void onTemperatureChanged(int value);
    void onTintChanged(int value);
    void onBrightnessChanged(int value);
    void onContrastChanged(int value);
    void onFillLightChanged(int value);
    void onClarityChanged(int value);
    void onStrengthChanged(int value);
    void onBlockSizeChanged(int value);
    void onRadiusSlideValueChanged(int value);
    void onRadiusChanged(double value);
    void onHighPassStrengthChanged(int value);
    void onModeIndexChanged(int index);
    void onDetailSlideValueChanged(int value);
    void onDetailChanged(double value);
    void onBlendingSlideValueChanged(int value);
    void onBlendingChanged(double value);
    void onSharpeningSlideValueChanged(int value);
    void onSharpeningChanged(double value);

    void on_brivoraPushButton_clicked();
    void on_whiteBalancePushButton_clicked();
    void on_brightnessPushButton_clicked();
    void on_fillLightPushButton_clicked();
    void on_localTonePushButton_clicked();
    void on_highPassPushButton_clicked();
    void on_digitalNoisePushButton_clicked();
    void on_cropPushButton_clicked();
    void on_strainPushButton_clicked();
    void on_redEyePushButton_clicked();
    void on_makeOverPushButton_clicked();
    void on_brushClonePushButton_clicked();

    void onFilterSelected(QString filter);

private:
    void hideAllWidget();
    void setVisibleWidget(QWidget* widget);
    void setClickedToolButton(QPushButton* button);
    void updateCurrentWidgetPos(int v);
    void initConnections();

    void onSmartAdjustOptionsChanged();
    void onWhiteBalanceOptionsChanged();
    void onBrightContrastAdjustmentChanged();
    void onFillLightClarityAdjustmentChanged();
    void onLocalToneMappingOptionsChanged();
    void onHighPassOptionsChanged();
    void onNoiseRemovalOptionsChanged();

    FineTuneQueueableAdjustmentBaseController* queueingController() const;
    FineTuneQueueableAdjustmentBaseController* replayController(bool isUndo) const;
    FineTuneToolsAdjustmentController* replayToolsController(bool isUndo) const;
    void openGroup(QWidget* body, QString const& help, bool keepToolButton, bool brivora);
    void chooseTool(QPushButton* button, ToolsStackWidget::Tools tool, ToolEngineController* controller,
                    QString const& help);
    void setColorIdentityEnabled(bool enabled);
    void requireAdjustmentController() const;
    // Runs a slot's work; a refusal is silent, a fault logged, a failure shown.
    void guarded(char const* operation, std::function<void()> const& work);

    QFileDialog* m_saveDialog = nullptr;
    ToolsStackWidget* m_toolsStack = nullptr;
    SmartAdjustOptions m_smartAdjustOptions;
    NoiseRemovalOptions m_noiseRemovalOptions;
    WhiteBalanceOptions m_whiteBalanceOptions;
    LocalToneMappingOptions m_localToneMappingOptions;
    qint32 m_brightness = 0;
    qint32 m_contrast = 0;
    qint32 m_fillLight = 0;
    qint32 m_clarity = 0;
    HighPassOptions m_highPassOptions;
    FineTuneQueueableAdjustmentBaseController* m_currentController = nullptr;
    FineTuneQueueableAdjustmentController* m_adjustmentController = nullptr;
    ToolEngineController* m_activeToolController = nullptr;
    ColorIdentityToolController* m_colorIdentityController = nullptr;
    QAbstractButton* m_clickedToolButton = nullptr;
    QList<QWidget*> m_smartAdjustWidgets;
    QList<QWidget*> m_noiseRemovalWidgets;
    QList<QWidget*> m_highPassWidgets;
    QList<QWidget*> m_localToneMappingWidgets;
    QList<QWidget*> m_fillLightClarityWidgets;
    QList<QWidget*> m_whiteBalanceWidgets;
    QList<QWidget*> m_brightContrastWidgets;
    QPointer<StatusBarNotifier> m_statusBarNotifier;
    Ui_FineTuneControlPanel* m_ui = nullptr;
    QWidget* m_visibleWidget = nullptr;
};
