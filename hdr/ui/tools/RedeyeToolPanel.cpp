#include "ui/tools/RedeyeToolPanel.h"

#include "ui/tools/RedEyeToolEngineController.h"
#include "ui/tools/RedeyeToolPanelForm.h"

#include <QSignalBlocker>

RedeyeToolPanel::RedeyeToolPanel(QWidget* parent) : QWidget(parent), m_ui(std::make_unique<Ui_RedeyeToolPanel>())
{
    m_ui->setupUi(this);
    m_ui->redEyeComboSpinBox->setRange(5, 500);
    m_ui->redEyeComboSpinBox->setValue(40);
}

RedeyeToolPanel::~RedeyeToolPanel()
{
    delete m_controller;
}

void RedeyeToolPanel::setEngineController(RedEyeToolEngineController* controller)
{
    delete m_controller;
    m_controller = controller;
    if (!controller)
        return;
    controller->setRedEyeSize(m_ui->redEyeComboSpinBox->value());
    connect(m_ui->redEyeComboSpinBox, &ComboSpinBox::valueChanged, controller,
            &RedEyeToolEngineController::setRedEyeSize);
    connect(controller, &RedEyeToolEngineController::redEyeSizeChanged, this, &RedeyeToolPanel::setRedEyeSize);
}

RedEyeToolEngineController* RedeyeToolPanel::engineController() const
{
    return m_controller;
}

void RedeyeToolPanel::setRedEyeSize(qint32 redEyeSize)
{
    const QSignalBlocker blocker(m_ui->redEyeComboSpinBox);
    m_ui->redEyeComboSpinBox->setValue(redEyeSize);
}
