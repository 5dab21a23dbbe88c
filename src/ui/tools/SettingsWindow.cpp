#include "ui/tools/SettingsWindow.h"

SettingsWindow::SettingsWindow(QWidget* parent, Qt::WindowFlags flags) : QDockWidget(parent, flags)
{
    setObjectName(QStringLiteral("SettingsWindowDock"));
    setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    setAllowedAreas(Qt::RightDockWidgetArea);
}
