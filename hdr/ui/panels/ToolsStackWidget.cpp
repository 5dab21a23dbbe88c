#include "ui/panels/ToolsStackWidget.h"

#include "ui/panels/ToolsStackWidgetForm.h"
#include "ui/tools/CloneBrushToolPanel.h"
#include "ui/tools/CropToolWidget.h"
#include "ui/tools/MakeOverToolWidget.h"
#include "ui/tools/RedeyeToolPanel.h"
#include "ui/tools/StraightenToolPanel.h"

ToolsStackWidget::ToolsStackWidget(QWidget* parent)
    : QWidget(parent)
    , m_ui(new Ui_ToolsStackWidget)
    , m_cloneBrush(new CloneBrushToolPanel(this))
    , m_redEye(new RedeyeToolPanel(this))
    , m_straighten(new StraightenToolPanel(this))
    , m_crop(new CropToolWidget(this))
    , m_makeover(new MakeOverToolWidget(this))
{
    m_ui->setupUi(this);
}

ToolsStackWidget::~ToolsStackWidget()
{
    delete m_ui;
}

void ToolsStackWidget::onToolChange(ToolsStackWidget::Tools tool)
{
    m_cloneBrush->hide();
    m_redEye->hide();
    m_straighten->hide();
    m_crop->hide();
    m_makeover->hide();
    switch (tool) {
    case Crop:
        m_crop->show();
        break;
    case Straighten:
        m_straighten->show();
        break;
    case RedEye:
        m_redEye->show();
        break;
    case Makeover:
        m_makeover->show();
        break;
    case CloneBrush:
        m_cloneBrush->show();
        break;
    }
}
