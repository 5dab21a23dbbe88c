#include "ui/tools/ImageCursorMode.h"

#include "core/state/Globals.h"
#include "ui/frame/TarvelToolBar.h"
#include "ui/frame/UberWindow.h"

#include <QDebug>

bool setImageCursorMode(int mode, bool temporary)
{
    UberWindow* top = globals ? globals->getTopWindow() : nullptr;
    TarvelToolBar* bar = top ? top->imageToolBar() : nullptr;
    if (!bar) {
        qDebug("setImageCursorMode() - no image tool bar for mode %d", mode);
        return false;
    }
    bar->setCursorMode(TarvelToolBar::cursorModes(mode), temporary);
    return true;
}
