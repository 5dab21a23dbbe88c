#include "ui/frame/CEHandler.h"

#include "core/state/Globals.h"
#include "core/state/GuiEvents.h"
#include "ui/mainwindow/BSplashScreen.h"
#include "ui/frame/TarvelMainWindow.h"
#include "ui/frame/UberWindow.h"
#include "ui/frame/WorkspaceThumbView.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>

CEHandler::~CEHandler()
{
    qDeleteAll(m_deferred);
}

void CEHandler::message(const BString& text, int timeout)
{
    if (!globals)
        return;
    auto* splash = qobject_cast<BSplashScreen*>(globals->splashScreen);
    TarvelMainWindow* window = globals->mainWindow;
    if (splash && (!window || !window->isVisible())) {
        splash->message(text.toQString(), Qt::AlignLeft, QColor(QStringLiteral("#808080")));
        return;
    }
    if (globals->eventHandler)
        QCoreApplication::postEvent(globals->eventHandler, new StatusBarEvent(text, timeout, false));
}

void CEHandler::customEvent(QEvent* event)
{
    switch (int(event->type())) {
    case StatusBarEvent::kType:
        // Status texts after the splash phase are not shown anywhere.
        event->accept();
        return;
    case ShowContainerEvent::kType:
        showContainer(event);
        return;
    case StartupDoneEvent::kType:
        if (globals)
            globals->startingUp = false;
        while (!m_deferred.isEmpty())
            QCoreApplication::postEvent(this, m_deferred.takeFirst());
        qDebug("Start-up done");
        return;
    default:
        if (event->type() < StatusBarEvent::kType || event->type() > StartupDoneEvent::kType)
            qDebug("Unknown custom event");
        return;
    }
}

void CEHandler::showContainer(QEvent* event)
{
    UberWindow* workspace = globals ? globals->getTopWindow() : nullptr;
    if (!workspace)
        return;
    const DbID container = static_cast<ShowContainerEvent*>(event)->container;
    workspace->clearFolderSelection();
    WorkspaceThumbView* view = workspace->thumbnailView();
    if (!view)
        return;
    if (!view->hasContainer() || view->containerId() != container) {
        view->showContainer(container);
        if (TarvelMainWindow* window = globals->mainWindow)
            window->enableStacking(false);
    }
    view->selectNone();
}
