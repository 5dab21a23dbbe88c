#include "ui/tools/MakeOverToolWidget.h"

#include "ui/tools/MakeOverToolWidgetForm.h"

MakeOverToolWidget::MakeOverToolWidget(QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui_MakeOverToolWidget>())
{
    m_ui->setupUi(this);
    m_ui->frame->setRange(1, 100);
    connect(m_ui->fixerPushButton, &QPushButton::toggled, this, &MakeOverToolWidget::onFixerPushButtonToggled);
    connect(m_ui->thinifyPushButton, &QPushButton::toggled, this, &MakeOverToolWidget::onThinifyPushButtonToggled);
    connect(m_ui->toothPushButton, &QPushButton::toggled, this, &MakeOverToolWidget::onToothPushButtonToggled);
    connect(m_ui->dropPushButton, &QPushButton::toggled, this, &MakeOverToolWidget::onDropPushButtonToggled);
    connect(m_ui->suntanPushButton, &QPushButton::toggled, this, &MakeOverToolWidget::onSuntanPushButtonToggled);
    m_ui->fixerPushButton->setStatusTip(tr("Makeover - Blemish Fixer Tool: Click to remove blemishes."));
    m_ui->thinifyPushButton->setStatusTip(tr("Makeover - Thinify Tool: Click to make thinner."));
    m_ui->toothPushButton->setStatusTip(tr("Makeover - Toothbrush Tool: Click to whiten teeth."));
    m_ui->dropPushButton->setStatusTip(tr("Makeover - Eye Drop Tool: Click to whiten eyes."));
    m_ui->suntanPushButton->setStatusTip(tr("Makeover - Suntan Brush: Click and drag to apply suntan."));
    m_current = m_ui->fixerPushButton;
    setStatusTip(m_current->statusTip());
}

MakeOverToolWidget::~MakeOverToolWidget()
{
    delete m_controller;
}

void MakeOverToolWidget::setEngineController(MakeoverToolsEngineController* controller)
{
    delete m_controller;
    m_controller = controller;
    if (!controller)
        return;
    connect(m_ui->frame, &ComboSpinBox::valueChanged, controller, &MakeoverToolsEngineController::setStrength);
    connect(m_ui->frame_2, &ComboSpinBox::valueChanged, controller, &MakeoverToolsEngineController::setBrushSize);
    connect(controller, &MakeoverToolsEngineController::currentChanged, this, &MakeOverToolWidget::updateCurrent);
    updateCurrent();
}

MakeoverToolsEngineController* MakeOverToolWidget::engineController() const
{
    return m_controller;
}

void MakeOverToolWidget::updateCurrent()
{
    const QPair<int, int> values = m_controller->currentData();
    m_ui->frame->setValue(values.first);
    m_ui->frame->setEnabled(values.first != 0);
    const QPair<int, int> range = m_controller->currentBrushSizeRange();
    m_ui->frame_2->setRange(range.first, range.second);
    m_ui->frame_2->setValue(values.second);
    m_ui->frame_2->setEnabled(values.second != 0);
    setStatusTip(m_current->statusTip());
    emit currentStatusTipChanged(statusTip());
}

void MakeOverToolWidget::toolToggled(QPushButton* button, MakeoverToolsEngineController::SupportTools tool,
                                     bool checked)
{
    if (checked) {
        if (button == m_current)
            return;
        QPushButton* previous = m_current;
        m_current = button;
        previous->setChecked(false);
        m_controller->setCurrent(tool);
        updateCurrent();
    } else if (button == m_current) {
        // One brush is always chosen.
        button->setChecked(true);
    }
}

void MakeOverToolWidget::onFixerPushButtonToggled(bool checked)
{
    toolToggled(m_ui->fixerPushButton, MakeoverToolsEngineController::Blemish, checked);
}

void MakeOverToolWidget::onToothPushButtonToggled(bool checked)
{
    toolToggled(m_ui->toothPushButton, MakeoverToolsEngineController::Tooth, checked);
}

void MakeOverToolWidget::onDropPushButtonToggled(bool checked)
{
    toolToggled(m_ui->dropPushButton, MakeoverToolsEngineController::EyeDrop, checked);
}

void MakeOverToolWidget::onSuntanPushButtonToggled(bool checked)
{
    toolToggled(m_ui->suntanPushButton, MakeoverToolsEngineController::Suntan, checked);
}

void MakeOverToolWidget::onThinifyPushButtonToggled(bool checked)
{
    toolToggled(m_ui->thinifyPushButton, MakeoverToolsEngineController::Thinify, checked);
}
