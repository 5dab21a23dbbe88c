#include "ui/panels/MergeControlPanel.h"

#include "app/base/HDRException.h"
#include "app/base/SettingArchive.h"
#include "app/controllers/merge/AlignEngineController.h"
#include "app/controllers/merge/AutoBrushEngineController.h"
#include "app/controllers/merge/PreviewBrushEngineController.h"
#include "app/controllers/merge/PreviewStackImageController.h"
#include "app/images/MergeUserOptData.h"
#include "app/scene/sources/SlideController.h"
#include "core/state/UserPrompt.h"
#include "ui/widgets/controls/ColorPicker.h"
#include "ui/panels/MergeControlPanelForm.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QShowEvent>
#include <QStringList>
#include <QStyle>

#include <cmath>

namespace {

QString mergePanelTitle()
{
    return QCoreApplication::translate("QObject", "Zandrel HDR");
}

// A colour as the store keeps it: the signed 32-bit ARGB value, alpha 255.
int storedColor(QColor const& color)
{
    return static_cast<int>(color.rgb());
}

} // namespace

MergeControlPanel::MergeControlPanel(QWidget* parent) : QWidget(parent), m_ui(new Ui_MergeControlPanel)
{
    m_ui->setupUi(this);
    m_ui->brushInPushButton->setDown(true);
    m_ui->previewAliCheckBox->setEnabled(false);
    loadUserOpt();

    connect(m_ui->alignPushButton, &QPushButton::toggled, this, &MergeControlPanel::onAlignToggled);
    connect(m_ui->brushstrokesCheckBox, &QCheckBox::clicked, this, &MergeControlPanel::onBrushStrokeEnabled);
    connect(m_ui->previewAliCheckBox, &QCheckBox::clicked, this, &MergeControlPanel::onPreviewEnabled);
    connect(m_ui->brushSize_slider, &QSlider::valueChanged, this, &MergeControlPanel::onBrushSizeChanged);
    connect(m_ui->brushSizeSpinBox, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &MergeControlPanel::onBrushSizeChanged);
    connect(m_ui->autoBrushPushButton, &QPushButton::clicked, this, &MergeControlPanel::onAutoBrushClicked);
    connect(m_ui->brushInPushButton, &QPushButton::clicked, this, &MergeControlPanel::onBrushInClicked);
    connect(m_ui->brushOutPushButton, &QPushButton::clicked, this, &MergeControlPanel::onBrushOutClicked);
    connect(m_ui->eraserPushButton, &QPushButton::clicked, this, &MergeControlPanel::onEraseClicked);
    connect(m_ui->clearPushButton, &QPushButton::clicked, this, &MergeControlPanel::onClearClicked);
    connect(m_ui->brushInButton, &ColorPickerButton::pickedColorChanged, this,
            &MergeControlPanel::onBrushInColorChanged);
    connect(m_ui->brushOutButton, &ColorPickerButton::pickedColorChanged, this,
            &MergeControlPanel::onBrushOutColorChanged);
    connect(m_ui->evIntervalDoubleSpinBox, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &MergeControlPanel::onSpinBoxValueChanged);
    connect(m_ui->evIntervalHSlider, &QSlider::valueChanged, this, &MergeControlPanel::onSliderValueChanged);
    connect(m_ui->evIntervalHSlider, &QSlider::sliderMoved, this, &MergeControlPanel::onSliderValueChanged);

    m_ui->curveProfileComboBox->setEnabled(false);
    setEVIntervalVisible(false);
    emit processEnabled(false);
    setEnhancementUIElementEnabled(false);
}

MergeControlPanel::~MergeControlPanel()
{
    delete m_brush;
    delete m_stack;
    delete m_ui;
}

void MergeControlPanel::setAlignEngineController(AlignEngineController* controller)
{
    m_align = controller;
}

void MergeControlPanel::setAutoBrushEngineController(AutoBrushEngineController* controller)
{
    m_autoBrush = controller;
}

void MergeControlPanel::setPreviewBrushEngineController(PreviewBrushEngineController* controller)
{
    if (controller == m_brush)
        return;
    delete m_brush;
    m_brush = controller;
    if (!m_brush)
        return;
    m_brush->setBrushInColor(m_ui->brushInButton->pickedColor());
    m_brush->setBrushOutColor(m_ui->brushOutButton->pickedColor());
    m_brush->setBrushStrokeEnabled(m_ui->brushstrokesCheckBox->isChecked());
    m_brush->setBrushState(PreviewBrushEngineController::BrushState(currentToolState()));
}

void MergeControlPanel::setStackImageController(PreviewStackImageController* controller)
{
    if (controller == m_stack)
        return;
    delete m_stack;
    m_stack = controller;
}

void MergeControlPanel::setSlideController(SlideController* controller)
{
    m_slides = controller;
}

QList<ImageMasks> MergeControlPanel::getImageMasksSet() const
{
    return m_brush ? m_brush->masks() : QList<ImageMasks>();
}

bool MergeControlPanel::hasBrushData() const
{
    return m_brush && m_brush->hasBrushData();
}

ComposeOptions MergeControlPanel::composeOptions() const
{
    // Indexed like the combo box; "Auto Select" borrows the first maker's
    // place, so a make of "Canon" matches before any other entry.
    static const QStringList curves = {
        QStringLiteral("Canon"),   QStringLiteral("Canon"),          QStringLiteral("Casio"),
        QStringLiteral("FujiFilm"), QStringLiteral("Kodak"),         QStringLiteral("Konica Minolta"),
        QStringLiteral("Leica"),   QStringLiteral("Nikon"),          QStringLiteral("Olympus"),
        QStringLiteral("Panasonic"), QStringLiteral("Sony")};
    ComposeOptions options(m_baseOptions);
    const int index = m_ui->curveProfileComboBox->currentIndex();
    if (index >= 1 && index < curves.size()) {
        options.setCCFFile(curves[index]);
        return options;
    }
    const QSharedPointer<ExifInfo> exif = m_slides ? m_slides->primaryImageEXIFInfo() : QSharedPointer<ExifInfo>();
    if (!exif) {
        options.setDefaultCCFFile();
        return options;
    }
    for (QString const& curve : curves) {
        if (exif->m_make.compare(curve, Qt::CaseInsensitive) == 0) {
            options.setCCFFile(curve);
            return options;
        }
    }
    options.setDefaultCCFFile();
    return options;
}

void MergeControlPanel::saveUserOpt()
{
    SettingsArchiveBuilder builder(QStringLiteral("Moxlet"), QStringLiteral("Zandrel HDR"));
    SettingArchive archive = builder.bulid(QStringLiteral("MergeOpt"));
    MergeUserOptData data;
    data.m_curveProfile = m_ui->curveProfileComboBox->currentText();
    data.m_evInterval = m_ui->evIntervalDoubleSpinBox->value();
    data.m_brushInColor = storedColor(m_ui->brushInButton->pickedColor());
    data.m_brushOutColor = storedColor(m_ui->brushOutButton->pickedColor());
    data.m_isMethodEdgeBased = m_ui->methodComboBox->currentIndex() == 0;
    data.m_isAutoCrop = m_ui->autoCropCheckBox->isChecked();
    data >> archive;
}

void MergeControlPanel::loadUserOpt()
{
    SettingsArchiveBuilder builder(QStringLiteral("Moxlet"), QStringLiteral("Zandrel HDR"));
    SettingArchive archive = builder.bulid(QStringLiteral("MergeOpt"));
    MergeUserOptData data;
    data << archive;
    m_ui->brushInButton->setDefaultColor(QColor::fromRgb(QRgb(data.m_brushInColor)));
    m_ui->brushOutButton->setDefaultColor(QColor::fromRgb(QRgb(data.m_brushOutColor)));
    m_ui->evIntervalHSlider->setValue(static_cast<int>(data.m_evInterval * 10));
    m_ui->evIntervalDoubleSpinBox->setValue(data.m_evInterval);
    m_ui->autoCropCheckBox->setChecked(data.m_isAutoCrop);
    const int curve = m_ui->curveProfileComboBox->findText(data.m_curveProfile, Qt::MatchExactly | Qt::MatchCaseSensitive);
    m_ui->curveProfileComboBox->setCurrentIndex(curve >= 0 ? curve : 0);
    m_ui->methodComboBox->setCurrentIndex(data.m_isMethodEdgeBased ? 0 : 1);
}

bool MergeControlPanel::clearBrushDataIfPossible(const QString& question) const
{
    if (!hasBrushData())
        return true;
    if (!UserPrompt::ask(mergePanelTitle(), question))
        return false;
    m_brush->clearAll();
    return true;
}

bool MergeControlPanel::clearBrushAndAlignmentIfPossible(const QString& question) const
{
    const bool aligned = m_ui->alignPushButton->isChecked();
    if (!hasBrushData() && !aligned)
        return true;
    if (!UserPrompt::ask(mergePanelTitle(), question))
        return false;
    if (m_brush)
        m_brush->clearAll();
    if (aligned) {
        const QSignalBlocker blocker(m_ui->alignPushButton);
        if (m_align)
            m_align->revertAlignment();
        m_ui->alignPushButton->setChecked(false);
    }
    return true;
}

void MergeControlPanel::onScenePivotEmptyChanged()
{
    m_ui->curveProfileComboBox->setEnabled(true);
    setEVIntervalVisible(true);
    emit processEnabled(true);
}

void MergeControlPanel::onScenePivotEmpty()
{
    m_ui->curveProfileComboBox->setEnabled(false);
    setEVIntervalVisible(false);
    emit processEnabled(false);
}

void MergeControlPanel::onScenePivotHasExposureImage()
{
    setEVIntervalVisible(false);
}

void MergeControlPanel::onScenePivotCountChanged(qint32 previous, qint32 count)
{
    if (previous <= 1 && count >= 2) {
        if (m_brush)
            m_brush->setBrushState(PreviewBrushEngineController::BrushState(currentToolState()));
        m_ui->previewAliCheckBox->setEnabled(true);
        setEnhancementUIElementEnabled(true);
    } else if (previous >= 2 && count <= 1) {
        if (m_brush)
            m_brush->setBrushState(PreviewBrushEngineController::BrushState(0));
        m_ui->previewAliCheckBox->setEnabled(false);
        if (m_currentTool) {
            m_currentTool->setChecked(false);
            m_currentTool = nullptr;
        }
        if (m_brush)
            m_brush->setBrushState(PreviewBrushEngineController::BrushState(0));
        setEnhancementUIElementEnabled(false);
    }
}

template <typename Work>
void MergeControlPanel::runEditing(char const* operation, QString const& failedStep, Work work)
{
    const auto report = [&](QString const& message) {
        const QString shown = message.trimmed().isEmpty() ? failedStep : message;
        qWarning("MergeControlPanel::%s: %s", operation, qUtf8Printable(shown));
        UserPrompt::show(UserPrompt::Critical, mergePanelTitle(), shown);
    };
    setEnhancementUIElementEnabled(false);
    struct Restore
    {
        MergeControlPanel* panel;
        ~Restore() { panel->setEnhancementUIElementEnabled(true); }
    } restore{this};
    try {
        work();
    } catch (CancellationException const&) {
    } catch (HDRException const& error) {
        report(error.message());
    } catch (std::exception const& error) {
        report(QString::fromLocal8Bit(error.what()));
    }
}

void MergeControlPanel::onAlignToggled(bool toggled)
{
    if (!m_align) {
        qWarning("MergeControlPanel::onAlignToggled: no align controller");
        return;
    }
    if (!clearBrushDataIfPossible(tr("\nExisting brushstrokes will be cleared. Do you want to continue?\n"))) {
        // Declined: the button shows the state the sources are still in.
        const QSignalBlocker blocker(m_ui->alignPushButton);
        m_ui->alignPushButton->setChecked(!toggled);
        return;
    }
    if (!toggled) {
        runEditing("onAlignToggled", tr("Undoing the alignment failed."), [this] { m_align->revertAlignment(); });
        return;
    }
    const auto method = m_ui->methodComboBox->currentIndex() == 0 ? AlignEngineController::EdgeBased
                                                                  : AlignEngineController::FeatureBased;
    bool aligned = false;
    const QString failed = method == AlignEngineController::EdgeBased
                               ? tr("The alignment failed: the photos could not be aligned by their edges.")
                               : tr("The alignment failed: the photos could not be aligned by their features.");
    runEditing("onAlignToggled", failed, [&] {
        m_align->align(method, m_ui->autoCropCheckBox->isChecked());
        aligned = true;
    });
    if (!aligned) {
        // Nothing was aligned: the button must not claim otherwise.
        const QSignalBlocker blocker(m_ui->alignPushButton);
        m_ui->alignPushButton->setChecked(false);
    }
}

void MergeControlPanel::onAutoBrushClicked()
{
    if (!m_autoBrush) {
        qWarning("MergeControlPanel::onAutoBrushClicked: null auto brush controller");
        return;
    }
    if (!clearBrushDataIfPossible(tr("\nExisting brushstrokes will be cleared. Do you want to continue?\n")))
        return;
    runEditing("onAutoBrushClicked", tr("The automatic ghost removal failed."), [this] {
        const QList<PreviewBrushData> strokes = m_autoBrush->apply();
        if (m_brush)
            m_brush->setBrushData(strokes);
        showStrokesIfHidden();
    });
}

void MergeControlPanel::pickTool(QAbstractButton* button, int state)
{
    if (button == m_currentTool) {
        // A click on a checkable current tool unchecks it; it stays current.
        button->setChecked(true);
        return;
    }
    if (m_currentTool)
        m_currentTool->setChecked(false);
    m_ui->brushInPushButton->setDown(false);
    m_currentTool = button;
    m_currentTool->setChecked(true);
    if (m_brush)
        m_brush->setBrushState(PreviewBrushEngineController::BrushState(state));
    showStrokesIfHidden();
}

int MergeControlPanel::currentToolState() const
{
    if (m_currentTool == m_ui->brushInPushButton)
        return 1;
    if (m_currentTool == m_ui->brushOutPushButton)
        return 2;
    if (m_currentTool == m_ui->eraserPushButton)
        return 3;
    return 0;
}

void MergeControlPanel::showStrokesIfHidden()
{
    if (m_ui->brushstrokesCheckBox->isChecked())
        return;
    m_ui->brushstrokesCheckBox->setChecked(true);
    if (m_brush)
        m_brush->setBrushStrokeEnabled(true);
}

void MergeControlPanel::onBrushInClicked()
{
    pickTool(m_ui->brushInPushButton, 1);
}

void MergeControlPanel::onBrushOutClicked()
{
    pickTool(m_ui->brushOutPushButton, 2);
}

void MergeControlPanel::onEraseClicked()
{
    pickTool(m_ui->eraserPushButton, 3);
}

void MergeControlPanel::onClearClicked()
{
    clearBrushDataIfPossible(tr("\nAre you sure that you want to clear all brushstrokes?\n"));
}

void MergeControlPanel::onBrushInColorChanged(QColor color)
{
    if (m_brush)
        m_brush->setBrushInColor(color);
}

void MergeControlPanel::onBrushOutColorChanged(QColor color)
{
    if (m_brush)
        m_brush->setBrushOutColor(color);
}

void MergeControlPanel::onBrushStrokeEnabled(bool enabled)
{
    if (m_brush)
        m_brush->setBrushStrokeEnabled(enabled);
}

void MergeControlPanel::onPreviewEnabled(bool enabled)
{
    if (!m_slides) {
        qWarning("MergeControlPanel::onPreviewEnabled: null slide controller");
        return;
    }
    const bool editing = !enabled;
    setEnhancementUIElementEnabled(editing);
    if (m_brush)
        m_brush->setBrushStrokeEnabled(editing);
    try {
        if (enabled) {
            m_slides->setSelectPolicy(SlideController::MultipleSelection);
            m_slides->selectAll();
            if (m_brush)
                m_brush->setBrushState(PreviewBrushEngineController::BrushState(0));
            if (m_stack)
                m_stack->enablePreview(m_brush ? m_brush->brushData() : QList<PreviewBrushData>());
        } else {
            if (m_stack)
                m_stack->disablePreview();
            if (m_brush)
                m_brush->setBrushState(PreviewBrushEngineController::BrushState(currentToolState()));
            m_slides->setSelectPolicy(SlideController::SingleSelection);
            m_slides->selectFocus();
        }
    } catch (CancellationException const&) {
    } catch (HDRException const& error) {
        UserPrompt::show(UserPrompt::Critical, mergePanelTitle(), error.message());
    }
    emit previewDisabled(editing);
}

void MergeControlPanel::onBrushSizeChanged(int width)
{
    if (m_brush)
        m_brush->setBrushSize(width);
}

void MergeControlPanel::onSpinBoxValueChanged(double value)
{
    const int whole = static_cast<int>(std::floor(value));
    {
        const QSignalBlocker blocker(m_ui->evIntervalDoubleSpinBox);
        m_ui->evIntervalDoubleSpinBox->setValue(whole);
    }
    const QSignalBlocker blocker(m_ui->evIntervalHSlider);
    m_ui->evIntervalHSlider->setValue(whole * 10);
}

void MergeControlPanel::onSliderValueChanged(int value)
{
    const QSignalBlocker blocker(m_ui->evIntervalDoubleSpinBox);
    m_ui->evIntervalDoubleSpinBox->setValue(value * 0.1);
}

void MergeControlPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    resetComboboxView();
}

void MergeControlPanel::resetComboboxView()
{
    QComboBox* const box = m_ui->methodComboBox;
    box->updateGeometry();
    updateGeometry();
    // The list is as wide as its longest text needs with the room a row's
    // delegate keeps beside it, and never narrower than the box: a list sized
    // by anything else cut "Edge-based" down to "…".
    QAbstractItemView* const view = box->view();
    const QFontMetrics metrics(view->font());
    const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    int texts = 0;
    for (int row = 0; row < box->count(); ++row)
        texts = qMax(texts, metrics.horizontalAdvance(box->itemText(row)) + 2 * margin);
    texts = qMax(texts, view->sizeHintForColumn(box->modelColumn()));
    view->setFixedWidth(qMax(box->width(), texts + 2 * view->frameWidth()));
}

void MergeControlPanel::setEnhancementUIElementEnabled(bool enabled)
{
    for (QWidget* widget : std::initializer_list<QWidget*>{
             m_ui->methodComboBox, m_ui->autoCropCheckBox, m_ui->alignPushButton, m_ui->autoBrushPushButton,
             m_ui->brushInButton, m_ui->brushOutButton, m_ui->eraserPushButton, m_ui->clearPushButton,
             m_ui->brushInPushButton, m_ui->brushOutPushButton, m_ui->brushSizeSpinBox, m_ui->brushSize_slider,
             m_ui->brushstrokesCheckBox})
        widget->setEnabled(enabled);
}

void MergeControlPanel::setEVIntervalVisible(bool visible)
{
    m_ui->evIntervalLabel->setVisible(visible);
    m_ui->evIntervalDoubleSpinBox->setVisible(visible);
    m_ui->evIntervalHSlider->setVisible(visible);
}
