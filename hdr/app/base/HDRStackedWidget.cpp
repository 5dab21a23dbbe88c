#include "app/base/HDRStackedWidget.h"

#include <QCoreApplication>

QEvent::Type CloseEvent = QEvent::None;

HDRStackedWidget::HDRStackedWidget(QWidget* parent) : QStackedWidget(parent) {}

HDRStackedWidget::~HDRStackedWidget() = default;

bool HDRStackedWidget::event(QEvent* e)
{
    if (CloseEvent == QEvent::None || e->type() != CloseEvent)
        return QStackedWidget::event(e);
    if (QWidget* page = currentWidget()) {
        // A copy of the list: a child may change its siblings while asked.
        const QObjectList children = page->children();
        for (QObject* child : children) {
            QEvent ask(CloseEvent);
            if (!QCoreApplication::sendEvent(child, &ask))
                return false;
        }
    }
    return QStackedWidget::event(e);
}
