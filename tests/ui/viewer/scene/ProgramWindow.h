// The program's main window in a frame, as the viewer tests open it: a
// browser workspace whose viewer place holds the image view, sized to fit
// the image tool bar and the view side by side.
#pragma once

#include "core/state/Globals.h"
#include "ui/dialogs/FramelessDialog.h"
#include "ui/frame/TarvelMainWindow.h"
#include "ui/frame/TarvelMenuBar.h"
#include "ui/viewer/scene/MultiImageView.h"
#include "ui/frame/UberWindow.h"

#include <QString>
#include <QWidget>

namespace viewertest {

// Null members when a part is missing.
struct ProgramWindow
{
    TarvelMainWindow* window = nullptr;
    UberWindow* workspace = nullptr;
    MultiImageView* view = nullptr;
};

// The window lives in `frame`; the user folder is `userHome`.
inline ProgramWindow openProgramWindow(FramelessDialog& frame, const QString& userHome)
{
    ProgramWindow w;
    globals->userHome = userHome;
    w.window = new TarvelMainWindow;
    w.window->setParent(&frame);
    frame.addWidget(w.window);
    w.window->tarvelMenuBar()->newBrowser();
    w.workspace = w.window->topWindow();
    if (!w.workspace)
        return w;
    w.view = w.workspace->multiImageView();
    frame.resize(1280, 800);
    frame.show();
    return w;
}

} // namespace viewertest
