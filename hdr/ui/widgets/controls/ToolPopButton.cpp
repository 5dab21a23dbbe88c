#include "ui/widgets/controls/ToolPopButton.h"

#include <QApplication>
#include <QMenu>
#include <QWidgetAction>

ToolPopButton::ToolPopButton(QWidget* parent) : QPushButton(parent) {}

ToolPopButton::~ToolPopButton()
{
    // The menu goes first: it refers to the action, which owns the tool.
    setMenu(nullptr);
    delete m_menu;
    delete m_action;
}

void ToolPopButton::addToolWidget(QWidget* tool)
{
    m_action = new QWidgetAction(nullptr);
    m_action->setDefaultWidget(tool);
    m_menu = new QMenu;
    m_menu->addAction(m_action);
    setMenu(m_menu);
    connect(m_menu, &QMenu::aboutToShow, this, &ToolPopButton::setBackground);
    connect(m_menu, &QMenu::aboutToHide, this, &ToolPopButton::restoreBackground);
}

void ToolPopButton::hideMenu()
{
    if (m_menu)
        m_menu->hide();
}

void ToolPopButton::setBackground()
{
    emit aboutshowMenu();
    setAutoFillBackground(true);
    m_savedPalette = palette();
    QPalette light = QApplication::palette();
    light.setBrush(QPalette::All, QPalette::Window, QBrush(QColor(240, 240, 240)));
    setPalette(light);
}

void ToolPopButton::restoreBackground()
{
    setPalette(m_savedPalette);
}
