#include "ui/workspace/CSimpleSearchWidget.h"

#include "ui/workspace/ContainerSelectionController.h"

#include <QEvent>

CSimpleSearchWidget::CSimpleSearchWidget(QWidget* parent) : QLineEdit(parent)
{
    installEventFilter(this);
    setPlaceholderText(tr("Search"));
    connect(this, &QLineEdit::returnPressed, this, &CSimpleSearchWidget::slotReturnPressed);
}

QString CSimpleSearchWidget::searchString() const
{
    return text();
}

void CSimpleSearchWidget::setSearchString(const QString& text)
{
    setText(text);
}

void CSimpleSearchWidget::setContainerSelectionController(ContainerSelectionController* controller)
{
    m_controller = controller;
}

void CSimpleSearchWidget::clear()
{
    if (m_controller)
        m_controller->containerSelectionAboutToChange(this);
    QLineEdit::clear();
    if (m_controller)
        m_controller->containerSelectionChanged(this, false);
}

void CSimpleSearchWidget::slotReturnPressed()
{
    if (text().isEmpty() || !m_controller)
        return;
    m_controller->containerSelectionAboutToChange(this);
    m_controller->containerSelectionChanged(this, false);
}

// Focus changes redraw the placeholder; nothing is consumed.
bool CSimpleSearchWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == this && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    return QLineEdit::eventFilter(watched, event);
}
