#include "ui/mainwindow/WindowSoftProofingHooks.h"

#include "core/state/Globals.h"
#include "filters/color/WorkingToMonitor.h"
#include "ui/ZandrelStyle.h"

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
}
