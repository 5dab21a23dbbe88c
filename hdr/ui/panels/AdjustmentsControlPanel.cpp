#include "ui/panels/AdjustmentsControlPanel.h"

#include "app/base/HDRException.h"
#include "app/controllers/adjust/AdjustmentsComposeControllers.h"
#include "app/controllers/adjust/AdjustmentsEngineController.h"
#include "app/controllers/adjust/AsyncAdjustmentsEngineController.h"
#include "app/controllers/adjust/HDRFileEngineController.h"
#include "app/options/ExternalOptimizationParamsConvertor.h"
#include "app/scene/phases/AdjustmentsHDRImageScenePivot.h"
#include "ui/panels/AdjustmentsControlPanelForm.h"
#include "ui/widgets/thumbs/PresetsScene.h"
#include "ui/widgets/controls/SignalBlocker.h"

#include "core/state/UserPrompt.h"

#include <QFileDialog>
#include <QMetaType>
#include <QPalette>

#include <memory>

namespace {

const QString kRadianceSuffix = QStringLiteral(".hdr");
constexpr int kResetBlockSize = 8;
constexpr int kResetStrength = 20;

// Enables the panel again on every way out of a blocking render.
class PanelEnabler
{
public:
    explicit PanelEnabler(QWidget* panel) : m_panel(panel) { m_panel->setDisabled(true); }
    ~PanelEnabler() { m_panel->setEnabled(true); }
    PanelEnabler(PanelEnabler const&) = delete;
    PanelEnabler& operator=(PanelEnabler const&) = delete;

private:
    QWidget* m_panel;
};

OptimizationOptions resetOptions(int mode)
{
    OptimizationOptions options;
    options.setMode(OptimizationMode(mode));
    options.setBlockSize(kResetBlockSize);
    options.setStrength(kResetStrength);
    return options;
}

} // namespace

AdjustmentsControlPanel::SaveFileQuery& AdjustmentsControlPanel::saveFileQuery()
{
    static SaveFileQuery query = [](QString const& caption, QString const& filter) {
        return QFileDialog::getSaveFileName(nullptr, caption, QString(), filter);
    };
    return query;
}

AdjustmentsControlPanel::AdjustmentsControlPanel(QWidget* parent)
    : QWidget(parent), m_ui(new Ui_AdjustmentsControlPanel)
{
    qRegisterMetaType<ExternalOptimizationParams>("ExternalOptimizationParams");
    m_ui->setupUi(this);
    m_presets = m_ui->presetWidget;
    Ui_AdjustmentsControlPanel* ui = m_ui;
    m_settingControls = {ui->temperatureSlider,     ui->temperatureSpinBox,  ui->tine_slider,
                         ui->tineSpinBox,           ui->contrastSlider,      ui->contrastSpinBox,
                         ui->highlightsSlider,      ui->highlightsSpinBox,   ui->midtonesSlider,
                         ui->midtonesSpinBox,       ui->shadowsSlider,       ui->shadowsSpinBox,
                         ui->localHighlightsSlider, ui->localHighlightsSpinBox, ui->localMidtonesSlider,
                         ui->localMidtonesSpinBox,  ui->localShadowsSlider,  ui->localShadowsSpinBox,
                         ui->naturalDetail_com,     ui->blockSlider_3,       ui->blockSpinBox_3,
                         ui->strengthSlider_2,      ui->strengthSpinBox_2,   ui->bwPushButton,
                         ui->colorPushButton};
    const auto slider = [this](HDRSlider* control, void (AdjustmentsControlPanel::*slot)(int)) {
        connect(control, &QSlider::valueChanged, this, slot, Qt::DirectConnection);
    };
    slider(ui->temperatureSlider, &AdjustmentsControlPanel::onTemperatureChanged);
    slider(ui->tine_slider, &AdjustmentsControlPanel::onTintChanged);
    slider(ui->contrastSlider, &AdjustmentsControlPanel::onCoarseContrasChanged);
    slider(ui->highlightsSlider, &AdjustmentsControlPanel::onCoarseHighlightChanged);
    slider(ui->midtonesSlider, &AdjustmentsControlPanel::onCoarseMidtoneChanged);
    slider(ui->shadowsSlider, &AdjustmentsControlPanel::onCoarseShadowChanged);
    slider(ui->vibrancySlider, &AdjustmentsControlPanel::onVibrancyChanged);
    slider(ui->localHighlightsSlider, &AdjustmentsControlPanel::onDetailHighlightChanged);
    slider(ui->localMidtonesSlider, &AdjustmentsControlPanel::onDetailMidtoneChanged);
    slider(ui->localShadowsSlider, &AdjustmentsControlPanel::onDetailShadowChanged);
    slider(ui->strengthSlider_2, &AdjustmentsControlPanel::onStrengthChanged);
    slider(ui->blockSlider_3, &AdjustmentsControlPanel::onBlockSizeChanged);
    connect(ui->naturalDetail_com, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &AdjustmentsControlPanel::onModeChanged, Qt::DirectConnection);
    connect(ui->whiteBalanceCheckBox, &QCheckBox::toggled, this, &AdjustmentsControlPanel::onWhiteBalanceToggled);
    connect(ui->previewResultsCheckBox, &QCheckBox::toggled, this, &AdjustmentsControlPanel::onPreviewEnabled);
    connect(ui->resetPushButton, &QPushButton::clicked, this, &AdjustmentsControlPanel::onResetClicked);
    connect(ui->autoPushButton, &QPushButton::clicked, this, &AdjustmentsControlPanel::onAutoWhiteBalanceClicked);
    {
        const QSignalBlocker blocker(ui->colorPushButton);
        ui->colorPushButton->setChecked(true);
    }
    m_options = resetOptions(0);
}

AdjustmentsControlPanel::~AdjustmentsControlPanel()
{
    delete m_ui;
    delete m_picker;
}

void AdjustmentsControlPanel::setAsyncAdjustmentsEngineController(AsyncAdjustmentsEngineController* controller)
{
    m_async = controller;
}

void AdjustmentsControlPanel::setHDRFileEngineController(HDRFileEngineController* controller)
{
    m_file = controller;
}

void AdjustmentsControlPanel::setAdjustmentsEngineController(AdjustmentsEngineController* controller)
{
    auto* proxy = new AdjustmentsEngineControllerProxyImpl(this);
    proxy->setProxyController(controller);
    m_presets->presetsView()->presetsController()->setEngineControllerProxy(proxy);
}

void AdjustmentsControlPanel::setColorPickerToolController(ColorPickerToolController* controller)
{
    if (!controller)
        throw InvalidArgumentException(QStringLiteral("null controller"));
    if (controller == m_picker)
        return;
    if (m_picker) {
        m_picker->disconnect();
        disconnect(m_ui->droperPushButton, nullptr, m_picker, nullptr);
        m_picker->deleteLater();
    }
    m_picker = controller;
    connect(m_picker, &ColorPickerToolController::colorHovered, this, &AdjustmentsControlPanel::onColorHovered);
    connect(m_picker, &ColorPickerToolController::colorPressed, this, &AdjustmentsControlPanel::onColorClicked);
    connect(m_ui->droperPushButton, &QPushButton::clicked, m_picker, &ColorPickerToolController::setToolEnabled);
}

bool AdjustmentsControlPanel::isColorFormat() const
{
    return m_ui->colorPushButton->isChecked();
}

bool AdjustmentsControlPanel::appliesWhiteBalance() const
{
    return !m_ui->bwPushButton->isChecked() && m_ui->whiteBalanceCheckBox->isChecked();
}

void AdjustmentsControlPanel::reportFailure(char const* operation, QString const& message)
{
    qWarning("AdjustmentsControlPanel::%s: %s", operation, qPrintable(message));
    UserPrompt::show(UserPrompt::Critical, QCoreApplication::translate("AdjustmentsControlPanel", "Zandrel HDR"),
                     message);
}

void AdjustmentsControlPanel::startRequest(std::function<QSharedPointer<QObject>()> const& start)
{
    if (m_pendingTask)
        return;
    setDisabled(true);
    if (m_ui->droperPushButton->isChecked() && m_picker)
        m_picker->setToolEnabled(false);
    try {
        m_pendingTask = start();
    } catch (HDRException const& error) {
        reportFailure("startRequest", error.message());
    }
    if (!m_pendingTask) {
        onAsyncTaskFinished();
        return;
    }
    connect(m_pendingTask.data(), SIGNAL(finished()), this, SLOT(onAsyncTaskFinished()));
}

void AdjustmentsControlPanel::onOptimizationOptionsChanged()
{
    if (!m_async || m_pendingTask)
        return;
    startRequest([this]() -> QSharedPointer<QObject> {
        return m_async->asyncOptimize(m_options, m_whiteBalance, m_vibrancy, appliesWhiteBalance(), m_rect);
    });
}

void AdjustmentsControlPanel::onWhiteBalanceOptionsChanged()
{
    if (!m_async || m_pendingTask)
        return;
    startRequest([this]() -> QSharedPointer<QObject> {
        return m_async->asyncApplyWhiteBalance(m_options, m_whiteBalance, m_vibrancy, m_rect);
    });
}

void AdjustmentsControlPanel::onAsyncTaskFinished()
{
    m_pendingTask.reset();
    setEnabled(true);
    if (m_ui->droperPushButton->isChecked() && m_picker)
        m_picker->setToolEnabled(true);
}

void AdjustmentsControlPanel::setIntOption(int value, std::function<int()> const& current,
                                           std::function<void(int)> const& store)
{
    if (value == current())
        return;
    store(value);
    onOptimizationOptionsChanged();
}

void AdjustmentsControlPanel::onCoarseContrasChanged(int value)
{
    setIntOption(value, [this] { return m_options.coarseContrast(); }, [this](int v) { m_options.setCoarseContrast(v); });
}

void AdjustmentsControlPanel::onCoarseHighlightChanged(int value)
{
    setIntOption(value, [this] { return m_options.coarseHighlight(); },
                 [this](int v) { m_options.setCoarseHighlight(v); });
}

void AdjustmentsControlPanel::onCoarseMidtoneChanged(int value)
{
    setIntOption(value, [this] { return m_options.coarseMidtone(); }, [this](int v) { m_options.setCoarseMidtone(v); });
}

void AdjustmentsControlPanel::onCoarseShadowChanged(int value)
{
    setIntOption(value, [this] { return m_options.coarseShadow(); }, [this](int v) { m_options.setCoarseShadow(v); });
}

void AdjustmentsControlPanel::onDetailHighlightChanged(int value)
{
    setIntOption(value, [this] { return m_options.detailHighlight(); },
                 [this](int v) { m_options.setDetailHighlight(v); });
}

void AdjustmentsControlPanel::onDetailMidtoneChanged(int value)
{
    setIntOption(value, [this] { return m_options.detailMidtone(); }, [this](int v) { m_options.setDetailMidtone(v); });
}

void AdjustmentsControlPanel::onDetailShadowChanged(int value)
{
    setIntOption(value, [this] { return m_options.detailShadow(); }, [this](int v) { m_options.setDetailShadow(v); });
}

void AdjustmentsControlPanel::onStrengthChanged(int value)
{
    setIntOption(value, [this] { return m_options.strength(); }, [this](int v) { m_options.setStrength(v); });
}

void AdjustmentsControlPanel::onBlockSizeChanged(int value)
{
    setIntOption(value, [this] { return m_options.blockSize(); }, [this](int v) { m_options.setBlockSize(v); });
}

void AdjustmentsControlPanel::onVibrancyChanged(int value)
{
    setIntOption(value, [this] { return m_vibrancy; }, [this](int v) { m_vibrancy = v; });
}

void AdjustmentsControlPanel::checkWhiteBalanceBox()
{
    if (!m_ui->whiteBalanceCheckBox->isChecked())
        m_ui->whiteBalanceCheckBox->setChecked(true);
}

void AdjustmentsControlPanel::onTemperatureChanged(int value)
{
    if (value == m_whiteBalance.temperature())
        return;
    m_whiteBalance.setTemperature(value);
    onWhiteBalanceOptionsChanged();
    checkWhiteBalanceBox();
}

void AdjustmentsControlPanel::onTintChanged(int value)
{
    if (value == m_whiteBalance.tint())
        return;
    m_whiteBalance.setTint(value);
    onWhiteBalanceOptionsChanged();
    checkWhiteBalanceBox();
}

void AdjustmentsControlPanel::onWhiteBalanceToggled(bool checked)
{
    if (checked)
        onWhiteBalanceOptionsChanged();
    else
        onOptimizationOptionsChanged();
}

void AdjustmentsControlPanel::onModeChanged(int index)
{
    m_ui->stackedWidget->setCurrentIndex(index);
    if (index == 1) {
        m_options.setMode(OptimizationMode(1));
        m_options.setBlockSize(m_ui->blockSlider_3->value());
        m_options.setStrength(m_ui->strengthSlider_2->value());
    } else {
        m_options.setMode(OptimizationMode(0));
        m_options.setDetailHighlight(m_ui->localHighlightsSlider->value());
        m_options.setDetailMidtone(m_ui->localMidtonesSlider->value());
        m_options.setDetailShadow(m_ui->localShadowsSlider->value());
    }
    onOptimizationOptionsChanged();
}

void AdjustmentsControlPanel::enableSettingControls(bool enabled)
{
    Ui_AdjustmentsControlPanel* ui = m_ui;
    for (QWidget* control :
         std::initializer_list<QWidget*>{ui->whiteBalanceCheckBox, ui->droperPushButton, ui->autoPushButton,
                                         ui->temperatureSlider, ui->temperatureSpinBox, ui->tineSpinBox,
                                         ui->tine_slider, ui->vibrancySlider, ui->vibrancySpinBox})
        control->setEnabled(enabled);
}

void AdjustmentsControlPanel::on_bwPushButton_toggled(bool checked)
{
    if (!checked) {
        if (!m_ui->colorPushButton->isChecked()) {
            const QSignalBlocker blocker(m_ui->bwPushButton);
            m_ui->bwPushButton->setChecked(true);
        }
        return;
    }
    {
        const QSignalBlocker blocker(m_ui->colorPushButton);
        m_ui->colorPushButton->setChecked(false);
    }
    enableSettingControls(false);
    m_options.setGrayScaledEnable(true);
    if (m_async && m_ui->previewResultsCheckBox->isChecked())
        onOptimizationOptionsChanged();
}

void AdjustmentsControlPanel::on_colorPushButton_toggled(bool checked)
{
    if (!checked) {
        if (!m_ui->bwPushButton->isChecked()) {
            const QSignalBlocker blocker(m_ui->colorPushButton);
            m_ui->colorPushButton->setChecked(true);
        }
        return;
    }
    {
        const QSignalBlocker blocker(m_ui->bwPushButton);
        m_ui->bwPushButton->setChecked(false);
    }
    enableSettingControls(true);
    m_options.setGrayScaledEnable(false);
    if (m_async && m_ui->previewResultsCheckBox->isChecked())
        onOptimizationOptionsChanged();
}

void AdjustmentsControlPanel::onPreviewEnabled(bool checked)
{
    m_ui->scrollArea->setEnabled(checked);
    m_ui->presetWidget->setEnabled(checked);
    if (checked) {
        onOptimizationOptionsChanged();
        return;
    }
    if (!m_async)
        return;
    try {
        m_async->revertToPhase();
    } catch (HDRException const& error) {
        reportFailure("onPreviewEnabled", error.message());
    }
}

void AdjustmentsControlPanel::setOptions(OptimizationOptions const& options, WhiteBalanceOptions const& whiteBalance,
                                         int vibrancy)
{
    const SignalBlocker blocker(m_settingControls);
    m_options = options;
    m_whiteBalance = whiteBalance;
    m_vibrancy = vibrancy;
    Ui_AdjustmentsControlPanel* ui = m_ui;
    ui->bwPushButton->setChecked(options.isGrayScaled());
    ui->colorPushButton->setChecked(!options.isGrayScaled());
    ui->whiteBalanceCheckBox->setChecked(whiteBalance.data() != nullptr);
    const auto show = [](QSpinBox* box, QSlider* slider, int value) {
        slider->setValue(value);
        box->setValue(value);
    };
    show(ui->temperatureSpinBox, ui->temperatureSlider, whiteBalance.temperature());
    show(ui->tineSpinBox, ui->tine_slider, whiteBalance.tint());
    show(ui->contrastSpinBox, ui->contrastSlider, options.coarseContrast());
    show(ui->highlightsSpinBox, ui->highlightsSlider, options.coarseHighlight());
    show(ui->midtonesSpinBox, ui->midtonesSlider, options.coarseMidtone());
    show(ui->shadowsSpinBox, ui->shadowsSlider, options.coarseShadow());
    ui->vibrancySlider->setValue(vibrancy);
    show(ui->blockSpinBox_3, ui->blockSlider_3, options.blockSize());
    show(ui->strengthSpinBox_2, ui->strengthSlider_2, options.strength());
    ui->naturalDetail_com->setCurrentIndex(options.mode() == 0 ? 0 : 1);
    show(ui->localHighlightsSpinBox, ui->localHighlightsSlider, options.detailHighlight());
    show(ui->localMidtonesSpinBox, ui->localMidtonesSlider, options.detailMidtone());
    show(ui->localShadowsSpinBox, ui->localShadowsSlider, options.detailShadow());
    // The Color and B&W handlers do not run here, yet a grey result must not
    // offer white balance or vibrancy (a B&W preset, a reset back to colour).
    enableSettingControls(!options.isGrayScaled());
}

void AdjustmentsControlPanel::reset()
{
    try {
        m_presets->presetsView()->presetsController()->refreshPresets();
    } catch (HDRException const& error) {
        qWarning("AdjustmentsControlPanel::reset: presets not refreshed: %s", error.what());
    }
    // A rectangle kept from an earlier, larger merge would size every
    // preview of this one.
    m_rect = QRect();
    const QSignalBlocker blocker(m_ui->whiteBalanceCheckBox);
    setOptions(resetOptions(0), WhiteBalanceOptions(), 0);
    m_ui->stackedWidget->setCurrentIndex(0);
}

void AdjustmentsControlPanel::onResetClicked()
{
    setOptions(resetOptions(m_options.mode()), WhiteBalanceOptions(), 0);
    m_ui->stackedWidget->setCurrentIndex(m_options.mode() == 0 ? 0 : 1);
    onOptimizationOptionsChanged();
    m_presets->presetsView()->resetFocus();
}

void AdjustmentsControlPanel::onAutoWhiteBalanceClicked()
{
    if (!m_async)
        return;
    try {
        const PanelEnabler enabler(this);
        m_async->applyAutoWhiteBalance(m_options, &m_whiteBalance, m_vibrancy, m_rect);
    } catch (CancellationException const&) {
        return;
    } catch (HDRException const& error) {
        reportFailure("onAutoWhiteBalanceClicked", error.message());
        return;
    }
    m_ui->temperatureSlider->setValue(m_whiteBalance.temperature());
    m_ui->tine_slider->setValue(m_whiteBalance.tint());
    checkWhiteBalanceBox();
}

void AdjustmentsControlPanel::showSampleColour(QColor const& color)
{
    QPalette palette = m_ui->sampleColorLabel->palette();
    palette.setColor(QPalette::All, QPalette::Window, color);
    m_ui->sampleColorLabel->setPalette(palette);
}

void AdjustmentsControlPanel::onColorHovered(QColor const& color)
{
    showSampleColour(color);
}

void AdjustmentsControlPanel::onColorClicked(QColor const& color)
{
    showSampleColour(color);
    m_whiteBalance.setRGBWhitePoint(static_cast<unsigned short>(color.red()),
                                    static_cast<unsigned short>(color.green()),
                                    static_cast<unsigned short>(color.blue()));
    m_ui->temperatureSlider->setValue(m_whiteBalance.temperature());
    m_ui->tine_slider->setValue(m_whiteBalance.tint());
    onWhiteBalanceOptionsChanged();
    checkWhiteBalanceBox();
}

void AdjustmentsControlPanel::appyFullComposeOptimization(AsyncComposeOptimizationController* controller)
{
    const std::unique_ptr<AsyncComposeOptimizationController> owned(controller);
    if (m_pendingTask)
        throw LogicException(QStringLiteral("Compose optimization must called when reset"));
    if (!owned)
        throw InvalidArgumentException(QStringLiteral("null controller"));
    startRequest([this, &owned]() -> QSharedPointer<QObject> {
        return owned->asyncComposeOptimize(m_options, m_whiteBalance, m_vibrancy, appliesWhiteBalance());
    });
}

void AdjustmentsControlPanel::redoFullImage(FullOptimizationController* controller)
{
    const std::unique_ptr<FullOptimizationController> owned(controller);
    if (!owned)
        throw InvalidArgumentException(QStringLiteral("null controller"));
    const PanelEnabler enabler(this);
    owned->optimize(m_options, m_whiteBalance, m_vibrancy, appliesWhiteBalance(), m_rect);
}

void AdjustmentsControlPanel::redo()
{
    if (!m_async)
        throw LogicException(QStringLiteral("null async adjustments controller"));
    const PanelEnabler enabler(this);
    m_async->optimize(m_options, m_whiteBalance, m_vibrancy, appliesWhiteBalance(), m_rect);
}

ExternalOptimizationParams AdjustmentsControlPanel::getExternalOptimizationParams()
{
    const WhiteBalanceOptions whiteBalance =
        m_ui->whiteBalanceCheckBox->isChecked() ? m_whiteBalance : WhiteBalanceOptions();
    return ExternalOptimizationParamsConvertor::fromOptions(m_options, whiteBalance, m_vibrancy);
}

void AdjustmentsControlPanel::setOptimizationRect(QRect const& rect)
{
    m_rect = rect;
}

void AdjustmentsControlPanel::saveToFile()
{
    QString name = saveFileQuery()(QCoreApplication::translate("AdjustmentsControlPanel", "save HDR file"),
                                   QStringLiteral("*.hdr"));
    if (name.isEmpty())
        return;
    if (!name.endsWith(kRadianceSuffix))
        name += kRadianceSuffix;
    if (!m_file) {
        reportFailure("saveToFile", QStringLiteral("no radiance file controller"));
        return;
    }
    try {
        m_file->saveToFile(name);
    } catch (HDRException const& error) {
        reportFailure("saveToFile", error.message());
    }
}

bool AdjustmentsControlPanel::event(QEvent* e)
{
    if (ExternalParamsApplyEvent::EventType != QEvent::None && e->type() == ExternalParamsApplyEvent::EventType) {
        OptimizationOptions options;
        WhiteBalanceOptions whiteBalance;
        int vibrancy = 0;
        ExternalOptimizationParamsConvertor::toOptions(static_cast<ExternalParamsApplyEvent*>(e)->params(), options,
                                                       whiteBalance, vibrancy);
        setOptions(options, whiteBalance, vibrancy);
        m_ui->stackedWidget->setCurrentIndex(options.mode() != 0 ? 1 : 0);
        onOptimizationOptionsChanged();
        e->accept();
        return true;
    }
    return QWidget::event(e);
}
