#include "ui/panels/FineTuneControlPanel.h"

#include "app/base/HDRException.h"
#include "app/base/Style.h"
#include "app/controllers/finetune/FineTuneAdjustmentController.h"
#include "core/state/UserPrompt.h"
#include "ui/bars/ImageToolBars.h"
#include "ui/bars/PanAction.h"
#include "ui/panels/FineTuneControlPanelForm.h"
#include "ui/tools/CloneBrushEngineController.h"
#include "ui/tools/CloneBrushToolPanel.h"
#include "ui/tools/ColorIdentityToolController.h"
#include "ui/tools/CropToolEngineController.h"
#include "ui/tools/CropToolWidget.h"
#include "ui/tools/MakeOverToolWidget.h"
#include "ui/tools/MakeoverToolsEngineController.h"
#include "ui/tools/RedEyeToolEngineController.h"
#include "ui/tools/RedeyeToolPanel.h"
#include "ui/tools/StraightenToolEngineController.h"
#include "ui/tools/StraightenToolPanel.h"
#include "ui/tools/ToolEngineController.h"
#include "ui/widgets/controls/SignalBlocker.h"
#include "ui/widgets/controls/StatusBar.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileDialog>
#include <QScrollBar>
#include <QShowEvent>
#include <QtGlobal>

#include <algorithm>

namespace {

QString fineTunePanelText(char const* text)
{
    return QCoreApplication::translate("FineTuneControlPanel", text);
}

bool fineTunePanelIsJpegFilter(QString const& filter)
{
    return filter.startsWith(QLatin1String("JPG"), Qt::CaseInsensitive);
}

} // namespace

FineTuneControlPanel::DialogRunner& FineTuneControlPanel::dialogRunner()
{
    static DialogRunner runner = [](QFileDialog* dialog) { return dialog->exec(); };
    return runner;
}

FineTuneControlPanel::FineTuneControlPanel(QWidget* parent) : QWidget(parent), m_ui(new Ui_FineTuneControlPanel)
{
    m_ui->setupUi(this);
    for (QPushButton* b : {m_ui->cropPushButton, m_ui->strainPushButton, m_ui->redEyePushButton,
                           m_ui->makeOverPushButton, m_ui->brushClonePushButton})
        b->installEventFilter(this);

    m_toolsStack = new ToolsStackWidget(m_ui->toolsWidget);
    QObject::connect(this, &FineTuneControlPanel::toolsChange, m_toolsStack, &ToolsStackWidget::onToolChange);

    hideAllWidget();
    m_ui->brivoraWidget->show();
    m_visibleWidget = m_ui->brivoraWidget;
    m_clickedToolButton = m_ui->cropPushButton;

    m_saveDialog = new QFileDialog(this, fineTunePanelText("Save as"), QString(),
                                   QStringLiteral("JPG JPEG (*.jpg *.jif *.jpe *.jpeg);;"
                                                  "TIF Tagged Image File Format(*.tif *.tiff)"));
    m_saveDialog->setAcceptMode(QFileDialog::AcceptSave);
    m_saveDialog->setFileMode(QFileDialog::AnyFile);
    m_saveDialog->setDefaultSuffix(QStringLiteral("jpg"));

    initConnections();

    m_smartAdjustWidgets = {m_ui->brightnessSlider, m_ui->BrightnessSpinBox, m_ui->shadowsSlider,
                            m_ui->shadowsSpinBox,   m_ui->highlightsSlider,  m_ui->highlightsSpinBox,
                            m_ui->saturationSlider, m_ui->saturationSpinBox, m_ui->widget_4};
    m_noiseRemovalWidgets = {m_ui->sharpeningSlider,       m_ui->sharpeningDoubleSpinBox,
                             m_ui->correctionBlendDoubleSpinBox, m_ui->correctionBlend_slider,
                             m_ui->detailDoubleSpinBox,    m_ui->detailSlider};
    m_highPassWidgets = {m_ui->highPassStrengthSlider, m_ui->strengthSpinBox, m_ui->rediusSlider,
                         m_ui->rediusDoubleSpinBox, m_ui->blendMode_com_2};
    m_localToneMappingWidgets = {m_ui->strengthSlider, m_ui->strengthSpinBox_2, m_ui->blockSizeSlider,
                                 m_ui->blockSizeSpinBox};
    m_fillLightClarityWidgets = {m_ui->fillLightSlider, m_ui->fillLightSpinBox, m_ui->claritySlider,
                                 m_ui->claritySpinBox};
    m_whiteBalanceWidgets = {m_ui->temperatureSlider, m_ui->temperatureSpinBox, m_ui->tineSlider,
                             m_ui->tineSpinBox};
    m_brightContrastWidgets = {m_ui->brightnessSlider_2, m_ui->brightnessSpinBox, m_ui->contrastSlider,
                               m_ui->contrastSpinBox};

    for (QPushButton* b : {m_ui->cropPushButton, m_ui->strainPushButton, m_ui->redEyePushButton,
                           m_ui->makeOverPushButton, m_ui->brushClonePushButton})
        b->setProperty("ToolButton", true);
    Style::applyStyleSheet(this, QStringLiteral(":/resources/style/finetunecontrolpanel.css"));
}

FineTuneControlPanel::~FineTuneControlPanel()
{
    delete m_ui;
    delete m_colorIdentityController;
}

void FineTuneControlPanel::initConnections()
{
    auto slider = [this](QSlider* s, void (FineTuneControlPanel::*handler)(int)) {
        QObject::connect(s, &QSlider::valueChanged, this, handler);
    };
    auto box = [this](QDoubleSpinBox* b, void (FineTuneControlPanel::*handler)(double)) {
        QObject::connect(b, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, handler);
    };
    slider(m_ui->brightnessSlider, &FineTuneControlPanel::onSmartAdjustBrightnessChanged);
    slider(m_ui->shadowsSlider, &FineTuneControlPanel::onShadowChanged);
    slider(m_ui->highlightsSlider, &FineTuneControlPanel::onHighlightsChanged);
    slider(m_ui->saturationSlider, &FineTuneControlPanel::onSaturationChanged);
    QObject::connect(m_ui->widget_4, &SamplingSlideWidget::blackValueChanged, this,
                     &FineTuneControlPanel::onBlackPointChanged);
    QObject::connect(m_ui->widget_4, &SamplingSlideWidget::whiteValueChanged, this,
                     &FineTuneControlPanel::onWhitePointChanged);
    QObject::connect(m_ui->suggestSettingsPushButton, &QPushButton::clicked, this,
                     &FineTuneControlPanel::onSuggestedClicked);
    slider(m_ui->temperatureSlider, &FineTuneControlPanel::onTemperatureChanged);
    slider(m_ui->tineSlider, &FineTuneControlPanel::onTintChanged);
    slider(m_ui->brightnessSlider_2, &FineTuneControlPanel::onBrightnessChanged);
    slider(m_ui->contrastSlider, &FineTuneControlPanel::onContrastChanged);
    slider(m_ui->fillLightSlider, &FineTuneControlPanel::onFillLightChanged);
    slider(m_ui->claritySlider, &FineTuneControlPanel::onClarityChanged);
    slider(m_ui->strengthSlider, &FineTuneControlPanel::onStrengthChanged);
    slider(m_ui->blockSizeSlider, &FineTuneControlPanel::onBlockSizeChanged);
    slider(m_ui->rediusSlider, &FineTuneControlPanel::onRadiusSlideValueChanged);
    box(m_ui->rediusDoubleSpinBox, &FineTuneControlPanel::onRadiusChanged);
    slider(m_ui->highPassStrengthSlider, &FineTuneControlPanel::onHighPassStrengthChanged);
    QObject::connect(m_ui->blendMode_com_2, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                     &FineTuneControlPanel::onModeIndexChanged);
    slider(m_ui->detailSlider, &FineTuneControlPanel::onDetailSlideValueChanged);
    box(m_ui->detailDoubleSpinBox, &FineTuneControlPanel::onDetailChanged);
    slider(m_ui->correctionBlend_slider, &FineTuneControlPanel::onBlendingSlideValueChanged);
    box(m_ui->correctionBlendDoubleSpinBox, &FineTuneControlPanel::onBlendingChanged);
    slider(m_ui->sharpeningSlider, &FineTuneControlPanel::onSharpeningSlideValueChanged);
    box(m_ui->sharpeningDoubleSpinBox, &FineTuneControlPanel::onSharpeningChanged);
    QObject::connect(m_saveDialog, &QFileDialog::filterSelected, this, &FineTuneControlPanel::onFilterSelected);
    QObject::connect(m_toolsStack->makeoverPanel(), &MakeOverToolWidget::currentStatusTipChanged, this,
                     QOverload<QString>::of(&FineTuneControlPanel::onChangeStatusMainTip));
    QScrollBar* bar = m_ui->scrollArea->verticalScrollBar();
    QObject::connect(bar, &QScrollBar::valueChanged, this, &FineTuneControlPanel::onScrollBarValueChanged);
    QObject::connect(bar, &QScrollBar::rangeChanged, this, &FineTuneControlPanel::onScrollBarRangeChanged);
}

void FineTuneControlPanel::guarded(char const* operation, std::function<void()> const& work)
{
    try {
        work();
    } catch (CancellationException const&) {
        // The user declined or the task was stopped: nothing to report.
    } catch (LogicException const& error) {
        qWarning("FineTuneControlPanel::%s: %s", operation, error.what());
    } catch (HDRException const& error) {
        qWarning("FineTuneControlPanel::%s: %s", operation, qUtf8Printable(error.message()));
        UserPrompt::show(UserPrompt::Critical, QCoreApplication::translate("QObject", "Zandrel HDR"),
                         error.message());
    }
}

// --- wiring -----------------------------------------------------------------

void FineTuneControlPanel::setFineTuneQueueableAdjustmentController(FineTuneQueueableAdjustmentController* controller)
{
    m_adjustmentController = controller;
    m_currentController = controller;
}

void FineTuneControlPanel::requireAdjustmentController() const
{
    if (!m_currentController)
        throw LogicException(QStringLiteral("null adjustment controller"));
}

void FineTuneControlPanel::setCropToolEngineController(CropToolEngineController* controller)
{
    requireAdjustmentController();
    controller->setDoToolsController(m_adjustmentController);
    m_toolsStack->cropPanel()->setEngineController(controller);
}

void FineTuneControlPanel::setStraightenToolEngineController(StraightenToolEngineController* controller)
{
    requireAdjustmentController();
    controller->setDoToolsController(m_adjustmentController);
    m_toolsStack->straightenPanel()->setEngineController(controller);
}

void FineTuneControlPanel::setRedEyeToolEngineController(RedEyeToolEngineController* controller)
{
    requireAdjustmentController();
    controller->setDoToolsController(m_adjustmentController);
    m_toolsStack->redEyePanel()->setEngineController(controller);
}

void FineTuneControlPanel::setMakeoverToolsEngineController(MakeoverToolsEngineController* controller)
{
    requireAdjustmentController();
    controller->setDoToolsController(m_adjustmentController);
    m_toolsStack->makeoverPanel()->setEngineController(controller);
}

void FineTuneControlPanel::setCloneBrushEngineController(CloneBrushEngineController* controller)
{
    requireAdjustmentController();
    controller->setDoToolsController(m_adjustmentController);
    m_toolsStack->cloneBrushPanel()->setEngineController(controller);
}

void FineTuneControlPanel::setColorIdentityToolController(ColorIdentityToolController* controller)
{
    if (!controller)
        throw InvalidArgumentException(QStringLiteral("null controller"));
    if (controller == m_colorIdentityController)
        return;
    if (m_colorIdentityController) {
        m_colorIdentityController->disconnect();
        m_colorIdentityController->deleteLater();
    }
    m_colorIdentityController = controller;
}

void FineTuneControlPanel::setStatusBarNotifier(StatusBarNotifier* notifier)
{
    if (m_statusBarNotifier != notifier)
        m_statusBarNotifier = notifier;
}

void FineTuneControlPanel::connect(ImageViewingToolBarActions& actions)
{
    PanAction* pan = actions.panAction;
    QObject::connect(pan, &QAction::triggered, this, &FineTuneControlPanel::onhideAllWidget);
    QObject::connect(this, &FineTuneControlPanel::panChecked, pan, &PanAction::onSetChecked);
    QObject::connect(this, &FineTuneControlPanel::dragChecked, pan, &PanAction::onSetDragPolicy);
}

AreaChartView* FineTuneControlPanel::areaChartView() const
{
    return m_ui->chartView;
}

void FineTuneControlPanel::reset()
{
    resetData();
    on_brivoraPushButton_clicked();
}

void FineTuneControlPanel::resetController()
{
    m_currentController = m_adjustmentController;
}

// --- queueing ---------------------------------------------------------------

FineTuneQueueableAdjustmentBaseController* FineTuneControlPanel::queueingController() const
{
    requireAdjustmentController();
    return m_currentController;
}

void FineTuneControlPanel::onSmartAdjustOptionsChanged()
{
    queueingController()->asyncQueueSmartAdjustment(m_smartAdjustOptions);
    resetController();
}

void FineTuneControlPanel::onWhiteBalanceOptionsChanged()
{
    queueingController()->asyncQueueApplyWhiteBalance(m_whiteBalanceOptions);
    resetController();
}

void FineTuneControlPanel::onBrightContrastAdjustmentChanged()
{
    queueingController()->asyncQueueBrightContrastAdjustment(m_brightness, m_contrast);
    resetController();
}

void FineTuneControlPanel::onFillLightClarityAdjustmentChanged()
{
    queueingController()->asyncQueueFillLightClarityAdjustment(m_fillLight, m_clarity);
    resetController();
}

void FineTuneControlPanel::onLocalToneMappingOptionsChanged()
{
    queueingController()->asyncQueueAdjustLocalToneMapping(m_localToneMappingOptions);
    resetController();
}

void FineTuneControlPanel::onHighPassOptionsChanged()
{
    queueingController()->asyncQueueApplyHighPass(m_highPassOptions);
    resetController();
}

void FineTuneControlPanel::onNoiseRemovalOptionsChanged()
{
    queueingController()->asyncQueueNoiseRemoval(m_noiseRemovalOptions);
    resetController();
}

// --- integer handlers ---------------------------------------------------------

namespace {

// Stores `value` and queues when it differs from what `get` reads.
template <typename Get, typename Set, typename Queue>
void fineTunePanelChangeInt(int value, Get get, Set set, Queue queue)
{
    if (value == get())
        return;
    set(value);
    queue();
}

} // namespace

#define FINE_TUNE_INT_HANDLER(slot, get, set, queue)                                                                   \
    void FineTuneControlPanel::slot(int value)                                                                         \
    {                                                                                                                  \
        guarded(#slot, [&] {                                                                                           \
            fineTunePanelChangeInt(                                                                                    \
                value, [&] { return get; }, [&](int v) { set; }, [&] { queue(); });                                   \
        });                                                                                                            \
    }

FINE_TUNE_INT_HANDLER(onSmartAdjustBrightnessChanged, m_smartAdjustOptions.brightness(),
                      m_smartAdjustOptions.setBrightness(v), onSmartAdjustOptionsChanged)
FINE_TUNE_INT_HANDLER(onShadowChanged, m_smartAdjustOptions.shadow(), m_smartAdjustOptions.setShadow(v),
                      onSmartAdjustOptionsChanged)
FINE_TUNE_INT_HANDLER(onHighlightsChanged, m_smartAdjustOptions.highlight(), m_smartAdjustOptions.setHighlight(v),
                      onSmartAdjustOptionsChanged)
FINE_TUNE_INT_HANDLER(onSaturationChanged, m_smartAdjustOptions.saturation(),
                      m_smartAdjustOptions.setSaturation(v), onSmartAdjustOptionsChanged)
FINE_TUNE_INT_HANDLER(onBlackPointChanged, m_smartAdjustOptions.blackPoint(),
                      m_smartAdjustOptions.setBlackPoint(v), onSmartAdjustOptionsChanged)
FINE_TUNE_INT_HANDLER(onWhitePointChanged, m_smartAdjustOptions.whitePoint(),
                      m_smartAdjustOptions.setWhitePoint(v), onSmartAdjustOptionsChanged)
FINE_TUNE_INT_HANDLER(onTemperatureChanged, m_whiteBalanceOptions.temperature(),
                      m_whiteBalanceOptions.setTemperature(v), onWhiteBalanceOptionsChanged)
FINE_TUNE_INT_HANDLER(onTintChanged, m_whiteBalanceOptions.tint(), m_whiteBalanceOptions.setTint(v),
                      onWhiteBalanceOptionsChanged)
FINE_TUNE_INT_HANDLER(onBrightnessChanged, m_brightness, m_brightness = v, onBrightContrastAdjustmentChanged)
FINE_TUNE_INT_HANDLER(onContrastChanged, m_contrast, m_contrast = v, onBrightContrastAdjustmentChanged)
FINE_TUNE_INT_HANDLER(onFillLightChanged, m_fillLight, m_fillLight = v, onFillLightClarityAdjustmentChanged)
FINE_TUNE_INT_HANDLER(onClarityChanged, m_clarity, m_clarity = v, onFillLightClarityAdjustmentChanged)
FINE_TUNE_INT_HANDLER(onBlockSizeChanged, m_localToneMappingOptions.blockSize(),
                      m_localToneMappingOptions.setBlockSize(v), onLocalToneMappingOptionsChanged)
FINE_TUNE_INT_HANDLER(onHighPassStrengthChanged, m_highPassOptions.strength, m_highPassOptions.strength = v,
                      onHighPassOptionsChanged)
FINE_TUNE_INT_HANDLER(onModeIndexChanged, m_highPassOptions.modeIndex, m_highPassOptions.modeIndex = v,
                      onHighPassOptionsChanged)

#undef FINE_TUNE_INT_HANDLER

void FineTuneControlPanel::onStrengthChanged(int value)
{
    guarded("onStrengthChanged", [&] {
        if (double(value) == m_localToneMappingOptions.strength())
            return;
        // The engine needs a strength of at least 1; a 0 from the controls
        // therefore never equals what is stored and queues every time.
        m_localToneMappingOptions.setStrength(value == 0 ? 1.0 : double(value));
        onLocalToneMappingOptionsChanged();
    });
}

// --- double pairs -------------------------------------------------------------

namespace {

void fineTunePanelSlideToBox(int value, double stored, QDoubleSpinBox* box)
{
    if (double(value) != stored)
        box->setValue(double(value));
}

// Answers whether `value` is new; then stores it and moves the slider to
// its whole part without the slider reporting.
template <typename Store>
bool fineTunePanelTakeDouble(double value, double stored, QSlider* slider, Store store)
{
    if (qFuzzyCompare(value, stored))
        return false;
    store(value);
    const int whole = static_cast<int>(value);
    if (slider->value() != whole) {
        const bool was = slider->blockSignals(true);
        slider->setValue(whole);
        slider->blockSignals(was);
    }
    return true;
}

} // namespace

void FineTuneControlPanel::onRadiusSlideValueChanged(int value)
{
    guarded("onRadiusSlideValueChanged",
            [&] { fineTunePanelSlideToBox(value, m_highPassOptions.radius, m_ui->rediusDoubleSpinBox); });
}

void FineTuneControlPanel::onRadiusChanged(double value)
{
    guarded("onRadiusChanged", [&] {
        if (fineTunePanelTakeDouble(value, m_highPassOptions.radius, m_ui->rediusSlider,
                                    [this](double v) { m_highPassOptions.radius = v; }))
            onHighPassOptionsChanged();
    });
}

void FineTuneControlPanel::onDetailSlideValueChanged(int value)
{
    guarded("onDetailSlideValueChanged",
            [&] { fineTunePanelSlideToBox(value, m_noiseRemovalOptions.detail(), m_ui->detailDoubleSpinBox); });
}

void FineTuneControlPanel::onDetailChanged(double value)
{
    guarded("onDetailChanged", [&] {
        if (fineTunePanelTakeDouble(value, m_noiseRemovalOptions.detail(), m_ui->detailSlider,
                                    [this](double v) { m_noiseRemovalOptions.setDetail(v); }))
            onNoiseRemovalOptionsChanged();
    });
}

void FineTuneControlPanel::onBlendingSlideValueChanged(int value)
{
    guarded("onBlendingSlideValueChanged", [&] {
        fineTunePanelSlideToBox(value, m_noiseRemovalOptions.blending(), m_ui->correctionBlendDoubleSpinBox);
    });
}

void FineTuneControlPanel::onBlendingChanged(double value)
{
    guarded("onBlendingChanged", [&] {
        if (fineTunePanelTakeDouble(value, m_noiseRemovalOptions.blending(), m_ui->correctionBlend_slider,
                                    [this](double v) { m_noiseRemovalOptions.setBlending(v); }))
            onNoiseRemovalOptionsChanged();
    });
}

void FineTuneControlPanel::onSharpeningSlideValueChanged(int value)
{
    guarded("onSharpeningSlideValueChanged", [&] {
        fineTunePanelSlideToBox(value, m_noiseRemovalOptions.sharpening(), m_ui->sharpeningDoubleSpinBox);
    });
}

void FineTuneControlPanel::onSharpeningChanged(double value)
{
    guarded("onSharpeningChanged", [&] {
        if (fineTunePanelTakeDouble(value, m_noiseRemovalOptions.sharpening(), m_ui->sharpeningSlider,
                                    [this](double v) { m_noiseRemovalOptions.setSharpening(v); }))
            onNoiseRemovalOptionsChanged();
    });
}

void FineTuneControlPanel::onSuggestedClicked()
{
    guarded("onSuggestedClicked", [&] {
        if (!m_adjustmentController)
            throw LogicException(QStringLiteral("null adjustment controller"));
        SmartAdjustOptions suggested;
        m_adjustmentController->getSuggestedSmartAdjustOptions(suggested);
        // The sampling widget holds black 0..50 and white 51..100 only; a
        // suggestion outside would leave the settings half written.
        suggested.setBlackPoint(std::clamp(suggested.blackPoint(), 0, 50));
        suggested.setWhitePoint(std::clamp(suggested.whitePoint(), 51, 100));
        setSmartAdjustOptions(suggested);
        onSmartAdjustOptionsChanged();
    });
}

// --- showing settings -----------------------------------------------------------

void FineTuneControlPanel::setSmartAdjustOptions(SmartAdjustOptions opts)
{
    const SignalBlocker blocker(m_smartAdjustWidgets);
    m_smartAdjustOptions = opts;
    m_ui->brightnessSlider->setValue(opts.brightness());
    m_ui->BrightnessSpinBox->setValue(opts.brightness());
    m_ui->shadowsSlider->setValue(opts.shadow());
    m_ui->shadowsSpinBox->setValue(opts.shadow());
    m_ui->highlightsSlider->setValue(opts.highlight());
    m_ui->highlightsSpinBox->setValue(opts.highlight());
    m_ui->saturationSlider->setValue(opts.saturation());
    m_ui->saturationSpinBox->setValue(opts.saturation());
    m_ui->widget_4->setBlackValue(opts.blackPoint());
    m_ui->widget_4->setWhiteValue(opts.whitePoint());
}

void FineTuneControlPanel::setNoiseRemovalOptions(NoiseRemovalOptions opts)
{
    const SignalBlocker blocker(m_noiseRemovalWidgets);
    m_noiseRemovalOptions = opts;
    m_ui->detailSlider->setValue(static_cast<int>(opts.detail()));
    m_ui->detailDoubleSpinBox->setValue(opts.detail());
    m_ui->correctionBlend_slider->setValue(static_cast<int>(opts.blending()));
    m_ui->correctionBlendDoubleSpinBox->setValue(opts.blending());
    m_ui->sharpeningSlider->setValue(static_cast<int>(opts.sharpening()));
    m_ui->sharpeningDoubleSpinBox->setValue(opts.sharpening());
}

void FineTuneControlPanel::setHighPassOptions(HighPassOptions opts)
{
    const SignalBlocker blocker(m_highPassWidgets);
    m_highPassOptions = opts;
    m_ui->rediusSlider->setValue(static_cast<int>(opts.radius));
    m_ui->rediusDoubleSpinBox->setValue(opts.radius);
    m_ui->highPassStrengthSlider->setValue(opts.strength);
    m_ui->strengthSpinBox->setValue(opts.strength);
    m_ui->blendMode_com_2->setCurrentIndex(opts.modeIndex);
}

void FineTuneControlPanel::setLocalToneMappingOptions(LocalToneMappingOptions opts)
{
    const SignalBlocker blocker(m_localToneMappingWidgets);
    m_localToneMappingOptions = opts;
    m_ui->strengthSlider->setValue(static_cast<int>(opts.strength()));
    m_ui->strengthSpinBox_2->setValue(static_cast<int>(opts.strength()));
    m_ui->blockSizeSlider->setValue(opts.blockSize());
    m_ui->blockSizeSpinBox->setValue(opts.blockSize());
}

void FineTuneControlPanel::setFillLightClarityOptions(AdjustFillLightClarityOptions opts)
{
    const SignalBlocker blocker(m_fillLightClarityWidgets);
    m_fillLight = opts.fillLight;
    m_clarity = opts.clarity;
    m_ui->fillLightSlider->setValue(opts.fillLight);
    m_ui->fillLightSpinBox->setValue(opts.fillLight);
    m_ui->claritySlider->setValue(opts.clarity);
    m_ui->claritySpinBox->setValue(opts.clarity);
}

void FineTuneControlPanel::setWhiteBalanceOptions(WhiteBalanceOptions opts)
{
    const SignalBlocker blocker(m_whiteBalanceWidgets);
    m_whiteBalanceOptions = opts;
    m_ui->temperatureSlider->setValue(opts.temperature());
    m_ui->temperatureSpinBox->setValue(opts.temperature());
    m_ui->tineSlider->setValue(opts.tint());
    m_ui->tineSpinBox->setValue(opts.tint());
}

void FineTuneControlPanel::setBrightContrastOptions(AdjustBrightContrastOptions opts)
{
    const SignalBlocker blocker(m_brightContrastWidgets);
    m_brightness = opts.brightness;
    m_contrast = opts.contrast;
    m_ui->brightnessSlider_2->setValue(opts.brightness);
    m_ui->brightnessSpinBox->setValue(opts.brightness);
    m_ui->contrastSlider->setValue(opts.contrast);
    m_ui->contrastSpinBox->setValue(opts.contrast);
}

void FineTuneControlPanel::resetData()
{
    setSmartAdjustOptions(SmartAdjustOptions());
    setNoiseRemovalOptions(NoiseRemovalOptions());
    setHighPassOptions(HighPassOptions());
    setLocalToneMappingOptions(LocalToneMappingOptions());
    setFillLightClarityOptions(AdjustFillLightClarityOptions());
    setWhiteBalanceOptions(WhiteBalanceOptions());
    setBrightContrastOptions(AdjustBrightContrastOptions());
}

// --- replay -------------------------------------------------------------------

FineTuneQueueableAdjustmentBaseController* FineTuneControlPanel::replayController(bool isUndo) const
{
    if (!m_adjustmentController)
        throw LogicException(QStringLiteral("null adjustment controller"));
    return isUndo ? m_adjustmentController->getUndoController() : m_adjustmentController->getRedoController();
}

FineTuneToolsAdjustmentController* FineTuneControlPanel::replayToolsController(bool isUndo) const
{
    if (!m_adjustmentController)
        throw LogicException(QStringLiteral("null adjustment controller"));
    FineTuneQueueableToolsAdjustmentBaseController* side =
        isUndo ? m_adjustmentController->getUndoController() : m_adjustmentController->getRedoController();
    return side;
}

#define FINE_TUNE_ADJUST_REPLAY(slot, Options, show, queue)                                                            \
    void FineTuneControlPanel::slot(Options opts, bool isUndo)                                                         \
    {                                                                                                                  \
        guarded(#slot, [&] {                                                                                           \
            m_currentController = replayController(isUndo);                                                            \
            show(opts);                                                                                                \
            queue();                                                                                                   \
        });                                                                                                            \
        resetController();                                                                                             \
    }

FINE_TUNE_ADJUST_REPLAY(onSmartAdjustRecordChanged, SmartAdjustOptions, setSmartAdjustOptions,
                        onSmartAdjustOptionsChanged)
FINE_TUNE_ADJUST_REPLAY(onNoiseRemovalRecordChanged, NoiseRemovalOptions, setNoiseRemovalOptions,
                        onNoiseRemovalOptionsChanged)
FINE_TUNE_ADJUST_REPLAY(onHighPassRecordChanged, HighPassOptions, setHighPassOptions, onHighPassOptionsChanged)
FINE_TUNE_ADJUST_REPLAY(onLocalToneMappingRecordChanged, LocalToneMappingOptions, setLocalToneMappingOptions,
                        onLocalToneMappingOptionsChanged)
FINE_TUNE_ADJUST_REPLAY(onFillLightClarityRecordChanged, AdjustFillLightClarityOptions, setFillLightClarityOptions,
                        onFillLightClarityAdjustmentChanged)
FINE_TUNE_ADJUST_REPLAY(onWhiteBalanceRecordChanged, WhiteBalanceOptions, setWhiteBalanceOptions,
                        onWhiteBalanceOptionsChanged)
FINE_TUNE_ADJUST_REPLAY(onBrightContrastRecordChanged, AdjustBrightContrastOptions, setBrightContrastOptions,
                        onBrightContrastAdjustmentChanged)

#undef FINE_TUNE_ADJUST_REPLAY

namespace {

template <typename Controller>
Controller* fineTunePanelToolController(Controller* controller)
{
    if (!controller)
        throw LogicException(QStringLiteral("null tool controller"));
    return controller;
}

} // namespace

#define FINE_TUNE_TOOL_REPLAY(slot, Options, panel)                                                                    \
    void FineTuneControlPanel::slot(UndoPixelOptionsWrapper<Options> opts, bool isUndo)                                \
    {                                                                                                                  \
        guarded(#slot, [&] {                                                                                           \
            fineTunePanelToolController(m_toolsStack->panel()->engineController())                                     \
                ->invoke(replayToolsController(isUndo), opts);                                                         \
        });                                                                                                            \
    }

FINE_TUNE_TOOL_REPLAY(onThinifyRecordChanged, ThinifyOptions, makeoverPanel)
FINE_TUNE_TOOL_REPLAY(onBlemishRecordChanged, BlemishFixerOptions, makeoverPanel)
FINE_TUNE_TOOL_REPLAY(onToothbrushRecordChanged, ToothbrushOptions, makeoverPanel)
FINE_TUNE_TOOL_REPLAY(onEyeDropRecordChanged, EyeDropOptions, makeoverPanel)
FINE_TUNE_TOOL_REPLAY(onSuntanBrushRecordChanged, SuntanBrushOptions, makeoverPanel)
FINE_TUNE_TOOL_REPLAY(onRedEyeRecordChanged, RedEyeOptions, redEyePanel)
FINE_TUNE_TOOL_REPLAY(onStraightenRecordChanged, StraightenOptions, straightenPanel)
FINE_TUNE_TOOL_REPLAY(onCloneBrushRecordChanged, CloneBrushOptions, cloneBrushPanel)

#undef FINE_TUNE_TOOL_REPLAY

void FineTuneControlPanel::onCropRecordChanged(UndoPixelOptionsWrapper<CropOptions> opts, bool isUndo)
{
    guarded("onCropRecordChanged", [&] {
        fineTunePanelToolController(m_toolsStack->cropPanel()->engineController())
            ->invoke(replayToolsController(isUndo), opts, isUndo);
    });
}

void FineTuneControlPanel::onRotateRecordChanged(qreal angle, bool isUndo)
{
    guarded("onRotateRecordChanged", [&] {
        m_currentController = replayController(isUndo);
        queueingController()->asyncQueueRotate(angle);
    });
    resetController();
}

void FineTuneControlPanel::rotate90d()
{
    guarded("rotate90d", [&] { queueingController()->asyncQueueRotate(90.0); });
    if (m_currentController != m_adjustmentController)
        resetController();
}

void FineTuneControlPanel::rotate270d()
{
    guarded("rotate270d", [&] { queueingController()->asyncQueueRotate(-90.0); });
    if (m_currentController != m_adjustmentController)
        resetController();
}

// --- groups and tools ---------------------------------------------------------

void FineTuneControlPanel::setColorIdentityEnabled(bool enabled)
{
    if (m_colorIdentityController)
        m_colorIdentityController->setToolEnabled(enabled);
}

void FineTuneControlPanel::hideAllWidget()
{
    for (QWidget* w : {m_ui->toolsWidget, m_ui->brivoraWidget, m_ui->whiteBalanceWidget, m_ui->brightnessWidget,
                       m_ui->fillLightWidget, m_ui->localToneWidget, m_ui->highPassWidget, m_ui->digitalNoiseWidget})
        w->hide();
}

void FineTuneControlPanel::setVisibleWidget(QWidget* widget)
{
    if (m_visibleWidget)
        m_visibleWidget->hide();
    widget->show();
    m_visibleWidget = widget;
}

void FineTuneControlPanel::setClickedToolButton(QPushButton* button)
{
    if (m_clickedToolButton)
        m_clickedToolButton->setChecked(false);
    m_clickedToolButton = button;
    button->setChecked(true);
}

void FineTuneControlPanel::openGroup(QWidget* body, QString const& help, bool keepToolButton, bool brivora)
{
    setColorIdentityEnabled(false);
    setVisibleWidget(body);
    onClickButtonSetCurStatusTipAndChangeStatus(help);
    if (m_activeToolController) {
        m_activeToolController->disableTool();
        m_activeToolController = nullptr;
        if (!keepToolButton && m_clickedToolButton) {
            m_clickedToolButton->setChecked(false);
            m_clickedToolButton = nullptr;
        }
    }
    if (brivora) {
        setColorIdentityEnabled(true);
        emit dragChecked(true);
    } else {
        emit panChecked(false);
    }
}

void FineTuneControlPanel::on_brivoraPushButton_clicked()
{
    openGroup(m_ui->brivoraWidget, fineTunePanelText("Brivora: For Help, press F1"), false, true);
}

void FineTuneControlPanel::on_whiteBalancePushButton_clicked()
{
    openGroup(m_ui->whiteBalanceWidget, fineTunePanelText("White Balance: For Help, press F1"), false, false);
}

void FineTuneControlPanel::on_brightnessPushButton_clicked()
{
    openGroup(m_ui->brightnessWidget, fineTunePanelText("Adjust Brightness/Contrast: For Help, press F1"), false,
              false);
}

void FineTuneControlPanel::on_fillLightPushButton_clicked()
{
    openGroup(m_ui->fillLightWidget, fineTunePanelText("Adjust Fill Light/Clarity: For Help, press F1"), true,
              false);
}

void FineTuneControlPanel::on_localTonePushButton_clicked()
{
    openGroup(m_ui->localToneWidget, fineTunePanelText("Local Tone Mapping: For Help, press F1"), false, false);
}

void FineTuneControlPanel::on_highPassPushButton_clicked()
{
    openGroup(m_ui->highPassWidget, fineTunePanelText("High Pass Sharpen: For Help, press F1"), false, false);
}

void FineTuneControlPanel::on_digitalNoisePushButton_clicked()
{
    openGroup(m_ui->digitalNoiseWidget, fineTunePanelText("Digital Noise Removal: For Help, press F1"), false,
              false);
}

void FineTuneControlPanel::chooseTool(QPushButton* button, ToolsStackWidget::Tools tool,
                                      ToolEngineController* controller, QString const& help)
{
    setColorIdentityEnabled(false);
    setVisibleWidget(m_ui->toolsWidget);
    emit toolsChange(tool);
    updateCurrentWidgetPos(m_ui->scrollArea->verticalScrollBar()->value());
    // The pointer is over the button, which shows its own tip until it leaves.
    onSetStatusBarMainTip(help);
    if (m_activeToolController)
        m_activeToolController->disableTool();
    m_activeToolController = controller;
    if (m_activeToolController)
        m_activeToolController->enableTool();
    setClickedToolButton(button);
    emit dragChecked(true);
}

void FineTuneControlPanel::on_cropPushButton_clicked()
{
    chooseTool(m_ui->cropPushButton, ToolsStackWidget::Crop, m_toolsStack->cropPanel()->engineController(),
               fineTunePanelText("Crop Tool: Click and drag to draw crop rectangle. Right-click to clear."));
}

void FineTuneControlPanel::on_strainPushButton_clicked()
{
    chooseTool(m_ui->strainPushButton, ToolsStackWidget::Straighten,
               m_toolsStack->straightenPanel()->engineController(),
               fineTunePanelText("Straighten Tool: Drag rotation points to surface that should be horizontal or "
                                 "vertical, then click Apply"));
}

void FineTuneControlPanel::on_redEyePushButton_clicked()
{
    chooseTool(m_ui->redEyePushButton, ToolsStackWidget::RedEye, m_toolsStack->redEyePanel()->engineController(),
               fineTunePanelText("Red Eye Tool: Click to remove red eye"));
}

void FineTuneControlPanel::on_makeOverPushButton_clicked()
{
    chooseTool(m_ui->makeOverPushButton, ToolsStackWidget::Makeover,
               m_toolsStack->makeoverPanel()->engineController(), m_toolsStack->makeoverPanel()->statusTip());
}

void FineTuneControlPanel::on_brushClonePushButton_clicked()
{
    chooseTool(m_ui->brushClonePushButton, ToolsStackWidget::CloneBrush,
               m_toolsStack->cloneBrushPanel()->engineController(),
               fineTunePanelText("Clone Brush: Right-click on any image to select source, then click and drag to "
                                 "clone."));
}

void FineTuneControlPanel::updateCurrentWidgetPos(int v)
{
    if (v < 0)
        return;
    if (m_visibleWidget == m_ui->toolsWidget) {
        m_ui->toolsWidget->move(0, v);
        m_ui->toolsWidget->lower();
    } else if (m_visibleWidget == m_ui->brivoraWidget) {
        m_ui->brivoraWidget->move(0, std::max(v, m_ui->brivoraPushButton->height()));
        m_ui->brivoraWidget->lower();
    }
}

void FineTuneControlPanel::onScrollBarValueChanged(int v)
{
    updateCurrentWidgetPos(v);
}

void FineTuneControlPanel::onScrollBarRangeChanged(int, int)
{
    updateCurrentWidgetPos(m_ui->scrollArea->verticalScrollBar()->value());
}

void FineTuneControlPanel::onhideAllWidget()
{
    hideAllWidget();
    if (m_activeToolController) {
        m_activeToolController->disableTool();
        m_activeToolController = nullptr;
    }
    setColorIdentityEnabled(false);
    emit panChecked(true);
}

// --- status texts -------------------------------------------------------------

void FineTuneControlPanel::onChangeStatusTip(QString text)
{
    if (m_statusBarNotifier && m_statusBarNotifier->statusBar())
        m_statusBarNotifier->statusBar()->updateStatus(text);
}

void FineTuneControlPanel::onChangeStatusMainTip()
{
    if (m_statusBarNotifier)
        onChangeStatusTip(m_statusBarNotifier->idleText());
}

void FineTuneControlPanel::onChangeStatusMainTip(QString text)
{
    onSetStatusBarMainTip(text);
    onChangeStatusTip(text);
}

void FineTuneControlPanel::onClickButtonSetCurStatusTipAndChangeStatus(QString text)
{
    onChangeStatusMainTip(text);
}

void FineTuneControlPanel::onSetStatusBarMainTip(QString text)
{
    if (m_statusBarNotifier)
        m_statusBarNotifier->setIdleText(text);
}

bool FineTuneControlPanel::eventFilter(QObject* watched, QEvent* event)
{
    auto* button = qobject_cast<QPushButton*>(watched);
    if (button && button->property("ToolButton").toBool()) {
        if (event->type() == QEvent::Enter) {
            onChangeStatusTip(button->statusTip());
            return true;
        }
        if (event->type() == QEvent::Leave) {
            onChangeStatusMainTip();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FineTuneControlPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    setColorIdentityEnabled(m_visibleWidget == m_ui->brivoraWidget);
}

// --- saving -------------------------------------------------------------------

void FineTuneControlPanel::onFilterSelected(QString filter)
{
    m_saveDialog->setDefaultSuffix(fineTunePanelIsJpegFilter(filter) ? QStringLiteral("jpg")
                                                                     : QStringLiteral("tiff"));
}

void FineTuneControlPanel::saveAndClose()
{
    QString name;
    if (dialogRunner()(m_saveDialog) == QDialog::Accepted) {
        const QStringList files = m_saveDialog->selectedFiles();
        if (!files.isEmpty())
            name = files.first();
        if (!fineTunePanelIsJpegFilter(m_saveDialog->selectedNameFilter()) &&
            name.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive)) {
            name.chop(3);
            name += QLatin1String("tiff");
        }
    }
    if (name.isEmpty())
        throw CancellationException();
    if (!UserPrompt::ask(QCoreApplication::translate("QObject", "Zandrel HDR"),
                         fineTunePanelText("Because of the requirements of the specified file format, the saved "
                                           "file \nwill have a bit depth of 24(16.7 million colors). Would you like "
                                           "to continue?")))
        throw CancellationException();
    if (!m_adjustmentController)
        throw LogicException(QStringLiteral("null adjustment controller"));
    m_adjustmentController->asyncQueueSaveHDRFile(name);
}
