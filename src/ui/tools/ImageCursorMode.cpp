#include "ui/tools/ImageCursorMode.h"

#include "core/state/Globals.h"
#include "ui/workspace/UberWindow.h"

#include <QDebug>
#include <QMetaObject>
#include <QToolBar>

bool setImageCursorMode(int mode, bool temporary)
{
    UberWindow* top = globals ? globals->getTopWindow() : nullptr;
    QToolBar* bar = top ? top->imageToolBar() : nullptr;
    if (!bar) {
        qDebug("setImageCursorMode() - no image tool bar for mode %d", mode);
        return false;
    }
    if (!QMetaObject::invokeMethod(bar, "setCursorMode", Qt::DirectConnection, Q_ARG(int, mode),
                                   Q_ARG(bool, temporary))) {
        qDebug("setImageCursorMode() - the image tool bar takes no cursor mode %d", mode);
        return false;
    }
    return true;
}
