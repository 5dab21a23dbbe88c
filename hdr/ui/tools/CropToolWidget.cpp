#include "ui/tools/CropToolWidget.h"

#include "ui/tools/CropToolEngineController.h"
#include "ui/tools/CropToolWidgetForm.h"
#include "ui/tools/PresetsToolWidget.h"

#include <QBoxLayout>
#include <QDoubleSpinBox>
#include <QFont>
#include <QSignalBlocker>

CropToolWidget::CropToolWidget(QWidget* parent) : QWidget(parent), m_ui(std::make_unique<Ui_CropToolWidget>())
{
    m_ui->setupUi(this);
    m_presets = new PresetsToolWidget(&m_param, nullptr);
    m_ui->cropPushButton->addToolWidget(m_presets);
    m_ui->maintainCheckBox->setChecked(true);
    connect(m_ui->cropPushButton, &ToolPopButton::aboutshowMenu, m_presets, &PresetsToolWidget::onAddAllPresetItems);
    connect(m_presets, &PresetsToolWidget::pythonParamChanged, this, &CropToolWidget::onPythonParamChanged);
}

CropToolWidget::~CropToolWidget()
{
    // Before the parameter set it was lent goes.
    delete m_controller;
}

void CropToolWidget::setEngineController(CropToolEngineController* controller)
{
    delete m_controller;
    m_controller = controller;
    if (!controller)
        return;
    controller->setPythonParam(&m_param);
    m_ui->angleComboSpinBox->setRange(0, 359.9);
    connect(controller, &CropToolEngineController::widthChanged, m_ui->widthComboSpinBox, &ComboSpinBox::setValue);
    connect(controller, &CropToolEngineController::heightChanged, m_ui->heightComboSpinBox, &ComboSpinBox::setValue);
    connect(controller, &CropToolEngineController::angleChanged, m_ui->angleComboSpinBox,
            &ComboDoubleSpinBox::setValue);
    connect(controller, &CropToolEngineController::targetRectChanged, this, &CropToolWidget::onTargetRectChanged);
    connect(controller, &CropToolEngineController::allCleared, this, &CropToolWidget::onCleared);
    connect(controller, &CropToolEngineController::maintainRatioEnabled, this,
            &CropToolWidget::onMaintainRatioEnabled);
    connect(controller, &CropToolEngineController::maintainRatioChecked, this,
            &CropToolWidget::onMaintainRatioChecked);
    connect(controller, &CropToolEngineController::pythonParamChanged, this, &CropToolWidget::onPythonParamChanged);
    connect(m_ui->widthComboSpinBox, &ComboSpinBox::valueChanged, controller, &CropToolEngineController::setWidth);
    connect(m_ui->heightComboSpinBox, &ComboSpinBox::valueChanged, controller, &CropToolEngineController::setHeight);
    connect(m_ui->angleComboSpinBox, &ComboDoubleSpinBox::valueChanged, controller,
            &CropToolEngineController::setAngle);
    connect(m_ui->maintainCheckBox, &QCheckBox::clicked, controller, &CropToolEngineController::setMaintainRatio);
    connect(this, SIGNAL(toolDisenable()), controller, SLOT(cropToolDisenable()));
    connect(m_presets, &PresetsToolWidget::resetDefault, this, &CropToolWidget::onCleared);
    connect(m_presets, SIGNAL(fileSaved(QString)), controller, SLOT(onFileSaved(QString)));
    connect(m_presets, SIGNAL(itemSelectedChanged(QString)), controller, SLOT(onItemSelectedChanged(QString)));
}

CropToolEngineController* CropToolWidget::engineController() const
{
    return m_controller;
}

void CropToolWidget::setCropOptions(CropOptions const& options)
{
    const QRect r = options.cropRect();
    m_controller->setWidth(r.width());
    m_controller->setHeight(r.height());
    m_controller->setAngle(options.angle());
    const QSignalBlocker blocker(m_ui->angleComboSpinBox);
    m_ui->angleComboSpinBox->notifySliders(options.angle());
}

void CropToolWidget::outFitRect()
{
    const QSize target = m_controller->targetSize();
    const int W = target.width(), H = target.height();
    if (W < 1 || H < 1)
        return;
    QRect& r = m_param.cropRect;
    if (r.left() > r.right() || r.top() > r.bottom()) {
        r = QRect(QPoint(0, 0), QPoint(W - 1, H - 1));
        return;
    }
    const double a = double(r.right() - r.left() + 1) / double(r.bottom() - r.top() + 1);
    if (a > double(W) / double(H)) {
        const int h = int(W / a);
        const int top = (H - h) / 2;
        r = QRect(QPoint(0, top), QPoint(W - 1, top + h - 1));
    } else {
        const int w = int(H * a);
        const int left = (W - w) / 2;
        r = QRect(QPoint(left, 0), QPoint(left + w - 1, H - 1));
    }
}

void CropToolWidget::resetPresetLayout()
{
    m_ui->cropPushButton->updateGeometry();
    m_ui->maintainCheckBox->updateGeometry();
    updateGeometry();
    // The switch's own width is what it needs: laid out in the column it
    // always spans the whole panel.
    if (width() > m_ui->cropPushButton->width() + m_ui->maintainCheckBox->sizeHint().width() + 2) {
        m_ui->verticalLayout_3->setDirection(QBoxLayout::LeftToRight);
    } else {
        QFont narrow;
        narrow.setStretch(80);
        m_ui->maintainCheckBox->setFont(narrow);
    }
}

void CropToolWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    resetPresetLayout();
}

void CropToolWidget::onTargetRectChanged()
{
    const QSize target = m_controller->targetSize();
    const QSignalBlocker width(m_ui->widthComboSpinBox->spinBox());
    const QSignalBlocker height(m_ui->heightComboSpinBox->spinBox());
    const QSignalBlocker widthBox(m_ui->widthComboSpinBox);
    const QSignalBlocker heightBox(m_ui->heightComboSpinBox);
    m_ui->widthComboSpinBox->setRange(1, target.width());
    m_ui->heightComboSpinBox->setRange(1, target.height());
}

void CropToolWidget::onPythonParamChanged()
{
    if (m_param.autoFit) {
        outFitRect();
        m_param.autoFit = false;
    }
    const QRect r = m_param.cropRect;
    m_ui->angleComboSpinBox->setValue(m_param.rotationAngle);
    m_controller->setCropRect(QRectF(r.left(), r.top(), r.width(), r.height()));
    m_controller->setMaintainRatio(m_param.mode == 1);
    m_ui->widthComboSpinBox->setValue(r.width());
    m_ui->heightComboSpinBox->setValue(r.height());
    m_ui->maintainCheckBox->setEnabled(true);
    m_ui->maintainCheckBox->setChecked(m_param.mode == 1);
    m_ui->cropPushButton->hideMenu();
}

void CropToolWidget::onMaintainRatioEnabled(bool enabled)
{
    m_ui->maintainCheckBox->setEnabled(enabled);
}

void CropToolWidget::onMaintainRatioChecked(bool checked)
{
    m_ui->maintainCheckBox->setChecked(checked);
}

void CropToolWidget::onCleared()
{
    m_ui->maintainCheckBox->setChecked(false);
    m_ui->maintainCheckBox->setEnabled(false);
    m_ui->widthComboSpinBox->setValue(1);
    m_ui->heightComboSpinBox->setValue(1);
    m_ui->angleComboSpinBox->setValue(0);
    m_ui->cropPushButton->hideMenu();
    emit toolDisenable();
}
