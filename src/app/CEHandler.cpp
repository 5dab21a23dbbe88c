#include "app/CEHandler.h"

#include "app/TarvelMainWindow.h"
#include "core/state/Globals.h"

#include <QDebug>
#include <QSplashScreen>
#include <QStatusBar>

void CEHandler::message(const BString& text, int milliseconds)
{
    if (!globals)
        return;
    auto* splash = qobject_cast<QSplashScreen*>(globals->splashScreen);
    TarvelMainWindow* window = globals->mainWindow;
    if (splash && (!window || !window->isVisible())) {
        splash->showMessage(text.toQString(), Qt::AlignLeft | Qt::AlignBottom, QColor(QStringLiteral("#808080")));
        return;
    }
    if (window)
        window->statusBar()->showMessage(text.toQString(), milliseconds);
}

void CEHandler::customEvent(QEvent* event)
{
    if (event->type() != StartupDoneEvent::kType)
        return;
    if (globals)
        globals->startingUp = false;
    qDebug("Start-up done");
}
