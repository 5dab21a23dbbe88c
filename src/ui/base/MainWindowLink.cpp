#include "ui/base/MainWindowLink.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QMainWindow>
#include <QMultiHash>
#include <QPointer>

namespace {
QPointer<QMainWindow> s_window;
QMultiHash<QString, QPointer<QAction>> s_actions;
}

namespace MainWindowLink {

void setWindow(QMainWindow* window)
{
    s_window = window;
    if (!window)
        s_actions.clear();
}

QMainWindow* window()
{
    return s_window;
}

void addAction(const QString& text, QAction* action)
{
    s_actions.insert(text, action);
}

QList<QAction*> actions(const QString& text)
{
    QList<QAction*> found;
    const QList<QPointer<QAction>> all = s_actions.values(text);
    // QMultiHash gives the latest insert first: registration order is wanted.
    for (auto it = all.crbegin(); it != all.crend(); ++it) {
        if (*it)
            found.append(*it);
    }
    return found;
}

QAction* action(const QString& text)
{
    const QList<QAction*> found = actions(text);
    return found.isEmpty() ? nullptr : found.first();
}

QStatusBar* statusBar()
{
    return s_window ? s_window->statusBar() : nullptr;
}

QMenuBar* menuBar()
{
    return s_window ? s_window->menuBar() : nullptr;
}

bool passCloseEvent(QCloseEvent* event)
{
    if (!s_window) {
        event->accept();
        return true;
    }
    // Delivered as an event, so the window's own closeEvent decides.
    event->accept();
    QCoreApplication::sendEvent(s_window, event);
    return event->isAccepted();
}

} // namespace MainWindowLink
