#include "ui/tools/CloneBrushToolPanel.h"

#include "app/adjust/ImageCloneBrushEngine.h"
#include "app/base/Style.h"
#include "ui/tools/BrushToolWidget.h"
#include "ui/tools/CloneBrushEngineController.h"
#include "ui/tools/CloneBrushToolPanelForm.h"
#include "ui/tools/PresetsToolWidget.h"

#include <QButtonGroup>
#include <QIcon>
#include <QImage>
#include <QPixmap>

#include <algorithm>

namespace {

// The blend list, in the order whose positions the brush options map.
const char* const kCloneBlendEntries[] = {
    QT_TRANSLATE_NOOP("CloneBrushToolPanel", "Normal"),
    QT_TRANSLATE_NOOP("CloneBrushToolPanel", "Darken"),
    QT_TRANSLATE_NOOP("CloneBrushToolPanel", "Lighten"),
    QT_TRANSLATE_NOOP("CloneBrushToolPanel", "Hue"),
    QT_TRANSLATE_NOOP("CloneBrushToolPanel", "Hue (Legacy)"),
    QT_TRANSLATE_NOOP("CloneBrushToolPanel", "Saturation"),
    QT_TRANSLATE_NOOP("CloneBrushToolPanel", "Saturation (Legacy)"),
    QT_TRANSLATE_NOOP("CloneBrushToolPanel", "Color"),
    QT_TRANSLATE_NOOP("CloneBrushToolPanel", "Color (Legacy)"),
    QT_TRANSLATE_NOOP("CloneBrushToolPanel", "Luminance"),
    QT_TRANSLATE_NOOP("CloneBrushToolPanel", "Luminance (Legacy)"),
    QT_TRANSLATE_NOOP("CloneBrushToolPanel", "Multiply"),
    QT_TRANSLATE_NOOP("CloneBrushToolPanel", "Screen"),
    QT_TRANSLATE_NOOP("CloneBrushToolPanel", "Dissolve"),
    QT_TRANSLATE_NOOP("CloneBrushToolPanel", "Overlay"),
    QT_TRANSLATE_NOOP("CloneBrushToolPanel", "HardLight"),
    QT_TRANSLATE_NOOP("CloneBrushToolPanel", "SoftLight"),
    QT_TRANSLATE_NOOP("CloneBrushToolPanel", "Difference"),
    QT_TRANSLATE_NOOP("CloneBrushToolPanel", "Dodge"),
    QT_TRANSLATE_NOOP("CloneBrushToolPanel", "Burn"),
    QT_TRANSLATE_NOOP("CloneBrushToolPanel", "Exclusion"),
    QT_TRANSLATE_NOOP("CloneBrushToolPanel", "Paint Behind"),
};

} // namespace

CloneBrushToolPanel::CloneBrushToolPanel(QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui_CloneBrushToolPanel>())
{
    m_ui->setupUi(this);
    m_presets = new PresetsToolWidget(&m_param, nullptr);
    m_ui->presetsPushButton->addToolWidget(m_presets);
    m_tips = new BrushToolWidget(&m_param, nullptr);
    m_ui->brushPreviewPushButton->addToolWidget(m_tips);
    connect(m_ui->brushPreviewPushButton, &ToolPopButton::aboutshowMenu, m_tips, &BrushToolWidget::loadAndUpdate);
    connect(m_ui->presetsPushButton, &ToolPopButton::aboutshowMenu, m_presets, &PresetsToolWidget::onAddAllPresetItems);
    const struct
    {
        ComboSpinBox* box;
        int minimum;
        int maximum;
        int start;
    } boxes[] = {
        {m_ui->sizeComboSpinBox, 1, 999, 32},     {m_ui->hardnessComboSpinBox, 0, 100, 50},
        {m_ui->opacityComboSpinBox, 1, 100, 100}, {m_ui->stepComboSpinBox, 1, 200, 10},
        {m_ui->densityComboSpinBox, 1, 100, 100}, {m_ui->thicknessComboSpinBox, 1, 100, 100},
        {m_ui->rotationComboSpinBox, 0, 359, 0},
    };
    for (auto const& b : boxes) {
        b.box->applyCustomizedDropSliderStyle();
        b.box->setRange(b.minimum, b.maximum);
        b.box->setValue(b.start);
    }
    for (const char* entry : kCloneBlendEntries)
        m_ui->blendModeComboBox->addItem(tr(entry));
    m_shapeGroup = new QButtonGroup(this);
    m_shapeGroup->addButton(m_ui->roundShapePushButton);
    m_shapeGroup->addButton(m_ui->squareShapePushButton);
    m_shapeGroup->setExclusive(true);
    updateBrushPreview();
    Style::applyStyleSheet(this, QStringLiteral(":/resources/style/clonebrushtoolpanel.css"));
    initConnect();
    connect(m_presets, &PresetsToolWidget::pythonParamChanged, this, &CloneBrushToolPanel::onBrushToolPythonParamChanged);
    connect(m_tips, &BrushToolWidget::brushTipPythonParamChanged, this,
            &CloneBrushToolPanel::onBrushTipPythonParamChanged);
    connect(m_tips, &BrushToolWidget::cancelClicked, this, &CloneBrushToolPanel::onCancelClicked);
}

CloneBrushToolPanel::~CloneBrushToolPanel()
{
    delete m_controller;
}

void CloneBrushToolPanel::initConnect()
{
    connect(m_ui->roundShapePushButton, &QPushButton::clicked, this, &CloneBrushToolPanel::setRoundShape);
    connect(m_ui->squareShapePushButton, &QPushButton::clicked, this, &CloneBrushToolPanel::setSquareShape);
    connect(m_ui->sizeComboSpinBox, &ComboSpinBox::valueChanged, this, &CloneBrushToolPanel::setSize);
    connect(m_ui->hardnessComboSpinBox, &ComboSpinBox::valueChanged, this, &CloneBrushToolPanel::setHardness);
    connect(m_ui->opacityComboSpinBox, &ComboSpinBox::valueChanged, this, &CloneBrushToolPanel::setOpacity);
    connect(m_ui->stepComboSpinBox, &ComboSpinBox::valueChanged, this, &CloneBrushToolPanel::setStep);
    connect(m_ui->densityComboSpinBox, &ComboSpinBox::valueChanged, this, &CloneBrushToolPanel::setDensity);
    connect(m_ui->thicknessComboSpinBox, &ComboSpinBox::valueChanged, this, &CloneBrushToolPanel::setThickness);
    connect(m_ui->rotationComboSpinBox, &ComboSpinBox::valueChanged, this, &CloneBrushToolPanel::setRotation);
    connect(m_ui->continuousCheckBox, &QCheckBox::stateChanged, this, &CloneBrushToolPanel::setContinuous);
    connect(m_ui->AlignedModecheckBox, &QCheckBox::stateChanged, this, &CloneBrushToolPanel::setAlignedMode);
}

void CloneBrushToolPanel::setEngineController(CloneBrushEngineController* controller)
{
    delete m_controller;
    m_controller = controller;
    if (!controller)
        return;
    using C = CloneBrushEngineController;
    connect(m_ui->roundShapePushButton, &QPushButton::clicked, controller, &C::setRoundShape);
    connect(m_ui->squareShapePushButton, &QPushButton::clicked, controller, &C::setSquareShape);
    connect(m_ui->sizeComboSpinBox, &ComboSpinBox::valueChanged, controller, &C::setSize);
    connect(m_ui->hardnessComboSpinBox, &ComboSpinBox::valueChanged, controller, &C::setHardness);
    connect(m_ui->opacityComboSpinBox, &ComboSpinBox::valueChanged, controller, &C::setOpacity);
    connect(m_ui->densityComboSpinBox, &ComboSpinBox::valueChanged, controller, &C::setDensity);
    connect(m_ui->thicknessComboSpinBox, &ComboSpinBox::valueChanged, controller, &C::setThickness);
    connect(m_ui->rotationComboSpinBox, &ComboSpinBox::valueChanged, controller, &C::setRotation);
    connect(m_ui->blendModeComboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), controller,
            &C::setBlendMode);
    connect(m_ui->stepComboSpinBox, &ComboSpinBox::valueChanged, controller, &C::setStep);
    // The controller announces list positions, as its setter takes them.
    connect(controller, &C::blendModeChanged, m_ui->blendModeComboBox, &QComboBox::setCurrentIndex);
    connect(controller, &C::densityChanged, m_ui->densityComboSpinBox, &ComboSpinBox::setValue);
    connect(controller, &C::opacityChanged, m_ui->opacityComboSpinBox, &ComboSpinBox::setValue);
    connect(controller, &C::rotationChanged, m_ui->rotationComboSpinBox, &ComboSpinBox::setValue);
    connect(controller, &C::sizeChanged, m_ui->sizeComboSpinBox, &ComboSpinBox::setValue);
    connect(controller, &C::thicknessChanged, m_ui->thicknessComboSpinBox, &ComboSpinBox::setValue);
    connect(controller, &C::shapeChanged, this, &CloneBrushToolPanel::onShapeChanged);
    connect(controller, &C::hardnessChanged, m_ui->hardnessComboSpinBox, &ComboSpinBox::setValue);
    connect(controller, &C::stepChanged, m_ui->stepComboSpinBox, &ComboSpinBox::setValue);
}

CloneBrushEngineController* CloneBrushToolPanel::engineController() const
{
    return m_controller;
}

void CloneBrushToolPanel::setRoundShape()
{
    m_param.shape = 0;
    updateBrushPreview();
}

void CloneBrushToolPanel::setSquareShape()
{
    m_param.shape = 1;
    updateBrushPreview();
}

void CloneBrushToolPanel::setSize(qint32 size)
{
    m_param.size = size;
    updateBrushPreview();
}

void CloneBrushToolPanel::setHardness(qint32 hardness)
{
    m_param.hardness = hardness;
    updateBrushPreview();
}

void CloneBrushToolPanel::setOpacity(qint32 opacity)
{
    m_param.opacity = opacity;
    updateBrushPreview();
}

void CloneBrushToolPanel::setStep(qint32 step)
{
    m_param.step = step;
}

void CloneBrushToolPanel::setDensity(qint32 density)
{
    m_param.density = density;
    updateBrushPreview();
}

void CloneBrushToolPanel::setThickness(qint32 thickness)
{
    m_param.thickness = thickness;
    updateBrushPreview();
}

void CloneBrushToolPanel::setRotation(qint32 rotation)
{
    m_param.rotation = rotation;
    updateBrushPreview();
}

void CloneBrushToolPanel::setContinuous(int state)
{
    m_param.continuousPaint = state == Qt::Checked;
}

void CloneBrushToolPanel::setAlignedMode(int state)
{
    m_param.aligned = state == Qt::Checked;
}

void CloneBrushToolPanel::onShapeChanged(bool isSquare)
{
    (isSquare ? m_ui->squareShapePushButton : m_ui->roundShapePushButton)->click();
}

void CloneBrushToolPanel::updateBrushPreview()
{
    QImage image(21, 21, QImage::Format_ARGB32);
    image.fill(3);
    ImageCloneBrushEngine::createMask(m_param.shape == 0 ? 0 : 1, std::min(m_param.size, 21), m_param.thickness,
                                      m_param.hardness, m_param.rotation, image);
    m_ui->brushPreviewPushButton->setIcon(QIcon(QPixmap::fromImage(image)));
}

void CloneBrushToolPanel::clickPresetShape()
{
    (m_param.shape != 0 ? m_ui->squareShapePushButton : m_ui->roundShapePushButton)->click();
}

void CloneBrushToolPanel::onBrushToolPythonParamChanged()
{
    // Each control's slot writes back only its own value, the loaded one.
    CloneBrushOptionsParam const& loaded = m_param;
    clickPresetShape();
    m_ui->sizeComboSpinBox->setValue(loaded.size);
    m_ui->hardnessComboSpinBox->setValue(loaded.hardness);
    m_ui->opacityComboSpinBox->setValue(loaded.opacity);
    m_ui->stepComboSpinBox->setValue(loaded.step);
    m_ui->densityComboSpinBox->setValue(loaded.density);
    m_ui->thicknessComboSpinBox->setValue(loaded.thickness);
    m_ui->rotationComboSpinBox->setValue(loaded.rotation);
    m_ui->blendModeComboBox->setCurrentIndex(std::max(loaded.blendMode - 1, 0));
    m_ui->continuousCheckBox->setChecked(loaded.continuousPaint);
    m_ui->AlignedModecheckBox->setChecked(loaded.aligned);
    m_ui->presetsPushButton->hideMenu();
}

void CloneBrushToolPanel::onBrushTipPythonParamChanged()
{
    CloneBrushOptionsParam const& loaded = m_param;
    clickPresetShape();
    m_ui->sizeComboSpinBox->setValue(loaded.size);
    m_ui->hardnessComboSpinBox->setValue(loaded.hardness);
    m_ui->stepComboSpinBox->setValue(loaded.step);
    m_ui->densityComboSpinBox->setValue(loaded.density);
    m_ui->thicknessComboSpinBox->setValue(loaded.thickness);
    m_ui->rotationComboSpinBox->setValue(loaded.rotation);
    m_ui->brushPreviewPushButton->hideMenu();
}

void CloneBrushToolPanel::onCancelClicked()
{
    m_ui->brushPreviewPushButton->hideMenu();
}
