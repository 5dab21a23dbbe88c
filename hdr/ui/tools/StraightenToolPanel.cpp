#include "ui/tools/StraightenToolPanel.h"

#include "app/base/Style.h"
#include "app/options/StraightenOptions.h"
#include "ui/tools/PresetsToolWidget.h"
#include "ui/tools/StraightenToolEngineController.h"
#include "ui/tools/StraightenToolPanelForm.h"

#include <QDoubleSpinBox>

#include <cmath>

StraightenToolPanel::StraightenToolPanel(QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui_StraightenToolPanel>())
{
    m_ui->setupUi(this);
    Style::applyStyleSheet(this, QStringLiteral(":/resources/style/straightentoolpanel.css"));
    m_ui->comboDoubleSpinBox->setRange(0, 359.99);
    m_ui->modeComboBox->addItem(tr("Auto"));
    m_ui->modeComboBox->addItem(tr("Make vertical"));
    m_ui->modeComboBox->addItem(tr("Make horizontal"));
    m_presets = new PresetsToolWidget(&m_param, nullptr);
    m_ui->presetsPushButton->addToolWidget(m_presets);
    setButtonsEnabled(false);
    connect(m_ui->presetsPushButton, &ToolPopButton::aboutshowMenu, m_presets, &PresetsToolWidget::onAddAllPresetItems);
    connect(m_presets, &PresetsToolWidget::pythonParamChanged, this, &StraightenToolPanel::onPythonParamChanged);
}

StraightenToolPanel::~StraightenToolPanel()
{
    delete m_controller;
}

void StraightenToolPanel::setEngineController(StraightenToolEngineController* controller)
{
    delete m_controller;
    m_controller = controller;
    if (!controller)
        return;
    connect(controller, &StraightenToolEngineController::angleChanged, this, &StraightenToolPanel::onAngleChanged);
    connect(controller, &StraightenToolEngineController::lineChanged, this, &StraightenToolPanel::onLineChanged);
    connect(m_ui->comboDoubleSpinBox, &ComboDoubleSpinBox::valueChanged, this,
            &StraightenToolPanel::onAngleSpinBoxChanged);
    connect(m_ui->modeComboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &StraightenToolPanel::onModeChanged);
    connect(m_ui->cropImageCheckBox, &QCheckBox::stateChanged, this, &StraightenToolPanel::onStateChanged);
    connect(m_ui->applyPushButton, &QPushButton::clicked, this, &StraightenToolPanel::apply);
    connect(m_ui->resetPushButton, &QPushButton::clicked, this, &StraightenToolPanel::onReset);
}

StraightenToolEngineController* StraightenToolPanel::engineController() const
{
    return m_controller;
}

void StraightenToolPanel::applyButtonRule()
{
    setButtonsEnabled(std::fabs(m_ui->comboDoubleSpinBox->value()) > 1e-12 || m_ui->modeComboBox->currentIndex() != 0);
}

void StraightenToolPanel::setButtonsEnabled(bool enabled)
{
    m_ui->applyPushButton->setEnabled(enabled);
    m_ui->resetPushButton->setEnabled(enabled);
}

void StraightenToolPanel::onAngleSpinBoxChanged(qreal v)
{
    m_controller->setAngle(v);
    m_param.guidelineRotateAngle = v;
    applyButtonRule();
}

void StraightenToolPanel::onAngleChanged(qreal v)
{
    m_ui->comboDoubleSpinBox->setValue(v);
    m_param.guidelineRotateAngle = v;
    applyButtonRule();
}

void StraightenToolPanel::onLineChanged(QPointF center, qreal len)
{
    m_param.guidelineCenter = center;
    m_param.guidelineLength = len;
}

void StraightenToolPanel::onModeChanged(int index)
{
    m_param.rotateMode = index;
    applyButtonRule();
}

void StraightenToolPanel::onStateChanged(int state)
{
    m_param.cropImage = state != Qt::Unchecked;
}

void StraightenToolPanel::apply()
{
    m_controller->apply(StraightenOptions::RotateMode(m_ui->modeComboBox->currentIndex()),
                        m_ui->cropImageCheckBox->isChecked());
}

void StraightenToolPanel::onReset()
{
    m_ui->comboDoubleSpinBox->setValue(0);
    m_ui->modeComboBox->setCurrentIndex(0);
    m_ui->cropImageCheckBox->setChecked(true);
    m_controller->resetTool();
    setButtonsEnabled(false);
}

void StraightenToolPanel::onPythonParamChanged()
{
    // A preset is a script from outside: a mode the list lacks is "Auto".
    const int mode = m_param.rotateMode;
    m_ui->modeComboBox->setCurrentIndex(mode >= 0 && mode < m_ui->modeComboBox->count() ? mode : 0);
    m_ui->cropImageCheckBox->setChecked(m_param.cropImage);
    m_ui->comboDoubleSpinBox->setValue(m_param.guidelineRotateAngle);
    m_ui->presetsPushButton->hideMenu();
    m_controller->setAngle(m_param.guidelineRotateAngle);
    m_controller->setLine(m_param.guidelineCenter, m_param.guidelineLength);
    applyButtonRule();
}
