#include "ui/widgets/CMinimizableWidget.h"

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
    replace(m_maximized, widget);
}

void CMinimizableWidget::setMinimizedWidget(QWidget* widget)
{
    replace(m_minimized, widget);
}

void CMinimizableWidget::replace(QWidget*& current, QWidget* widget)
{
    if (widget == current)
        return;
    m_layout->removeWidget(current);
    delete current;
    current = widget;
    current->setParent(this);
    current->hide();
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
    swap(m_maximized, m_minimized);
    limitWidth(m_minimizedWidth);
}

void CMinimizableWidget::maximize()
{
    swap(m_minimized, m_maximized);
    limitWidth(QWIDGETSIZE_MAX);
}

void CMinimizableWidget::swap(QWidget* leaving, QWidget* coming)
{
    m_layout->removeWidget(leaving);
    leaving->hide();
    coming->show();
    m_layout->addWidget(coming);
    m_layout->setCurrentWidget(coming);
}

// Without a parent widget only this widget is limited.
void CMinimizableWidget::limitWidth(int width)
{
    setMaximumWidth(width);
    if (QWidget* parent = parentWidget())
        parent->setMaximumWidth(width);
}
