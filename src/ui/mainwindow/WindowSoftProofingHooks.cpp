#include "ui/mainwindow/WindowSoftProofingHooks.h"

#include "core/state/Globals.h"
#include "filters/color/WorkingToMonitor.h"
#include "ui/base/ZandrelStyle.h"
#include "ui/frame/TarvelMainWindow.h"
#include "ui/viewer/scene/MultiImageView.h"
#include "ui/frame/UberWindow.h"

#include <QAction>

WindowSoftProofingHooks::WindowSoftProofingHooks(QAction* clippingWarning) : m_clippingWarning(clippingWarning) {}

void WindowSoftProofingHooks::applyStyle(QWidget* widget)
{
    if (globals && globals->style)
        globals->style->applyTo(widget);
}

void WindowSoftProofingHooks::guiSettingsChanged()
{
    WorkingToMonitor::publishDisplayState(m_clippingWarning && m_clippingWarning->isChecked());
    // The shown images render again for the new display state.
    UberWindow* workspace = globals && globals->mainWindow ? globals->mainWindow->topWindow() : nullptr;
    if (auto* view = workspace ? workspace->multiImageView() : nullptr)
        view->guiSettingsChanged();
}
