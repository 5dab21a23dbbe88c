#include "ui/widgets/controls/SignalBlocker.h"

#include <QWidget>

SignalBlocker::SignalBlocker(QList<QWidget*> const& widgets) : m_widgets(widgets)
{
    for (QWidget* widget : m_widgets)
        widget->blockSignals(true);
}

SignalBlocker::~SignalBlocker()
{
    for (QWidget* widget : m_widgets)
        widget->blockSignals(false);
}
