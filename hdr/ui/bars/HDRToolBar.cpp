#include "ui/bars/HDRToolBar.h"

#include "ui/widgets/controls/StatusBar.h"

#include <QAction>
#include <QHoverEvent>

HDRToolBar::HDRToolBar(QWidget* parent) : QToolBar(parent)
{
    setMouseTracking(true);
    // Hover events reach event() only with this attribute.
    setAttribute(Qt::WA_Hover, true);
}

HDRToolBar::~HDRToolBar() = default;

void HDRToolBar::setStatusBarNotifier(StatusBarNotifier* notifier)
{
    m_notifier = notifier;
}

bool HDRToolBar::event(QEvent* e)
{
    if (!m_notifier)
        return QToolBar::event(e);
    StatusBar* bar = m_notifier->statusBar();
    if (e->type() == QEvent::HoverMove) {
        QAction* action = actionAt(static_cast<QHoverEvent*>(e)->pos());
        if (action && action->property("SyncStatusBar").toBool()) {
            if (bar)
                bar->updateStatus(action->statusTip());
        } else if (bar) {
            bar->updateStatus(m_notifier->idleText());
        }
    } else if (e->type() == QEvent::HoverLeave) {
        if (bar)
            bar->updateStatus(m_notifier->idleText());
    }
    return QToolBar::event(e);
}
