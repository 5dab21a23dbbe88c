#include "ui/CMinimizableWidget.h"

#include <QStackedLayout>

CMinimizableWidget::CMinimizableWidget(QWidget* parent, QWidget* maximized, QWidget* minimized)
    : QWidget(parent), m_layout(new QStackedLayout(this)), m_maximized(maximized ? maximized : new QWidget)
    , m_minimized(minimized ? minimized : new QWidget)
{
    m_minimized->setParent(this);
    m_minimized->hide();
    m_layout->insertWidget(0, m_maximized);
    m_layout->setCurrentWidget(m_maximized);
}

void CMinimizableWidget::setMaximizedWidget(QWidget* widget)
{
    if (widget == m_maximized)
        return;
    m_layout->removeWidget(m_maximized);
    delete m_maximized;
    m_maximized = widget;
    m_maximized->setParent(this);
    m_maximized->hide();
}

void CMinimizableWidget::setMinimizedWidget(QWidget* widget)
{
    if (widget == m_minimized)
        return;
    m_layout->removeWidget(m_minimized);
    delete m_minimized;
    m_minimized = widget;
    m_minimized->setParent(this);
    m_minimized->hide();
}

void CMinimizableWidget::setMinimizedSize(int width)
{
    m_minimizedWidth = width;
}

int CMinimizableWidget::minimizedSize() const
{
    return m_minimizedWidth;
}

QWidget* CMinimizableWidget::minimizedWidget() const
{
    return m_minimized;
}

QWidget* CMinimizableWidget::maximizedWidget() const
{
    return m_maximized;
}

void CMinimizableWidget::minimize()
{
    m_layout->removeWidget(m_maximized);
    m_maximized->hide();
    m_minimized->show();
    m_layout->addWidget(m_minimized);
    m_layout->setCurrentWidget(m_minimized);
    limitWidth(m_minimizedWidth);
}

void CMinimizableWidget::maximize()
{
    m_layout->removeWidget(m_minimized);
    m_minimized->hide();
    m_maximized->show();
    m_layout->addWidget(m_maximized);
    m_layout->setCurrentWidget(m_maximized);
    limitWidth(QWIDGETSIZE_MAX);
}

// Without a parent widget only this widget is limited.
void CMinimizableWidget::limitWidth(int width)
{
    setMaximumWidth(width);
    if (QWidget* parent = parentWidget())
        parent->setMaximumWidth(width);
}
