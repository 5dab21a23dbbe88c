// The tools panel: the dock on the main window's right that holds the tool
// forms. The controls' edits stop their search for plug-in properties here;
// the panel's tabs, forms and floating come with the panel itself.
#pragma once

#include <QDockWidget>

class SettingsWindow : public QDockWidget
{
    Q_OBJECT

public:
    explicit SettingsWindow(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
};
