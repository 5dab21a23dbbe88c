// What the tool boxes, HUDs and the window frame use of the main window:
// its actions by their menu texts, its status bar, menu bar and close
// handling. The main window fills the link when it is built; tests fill it
// with a plain QMainWindow and QActions.
#pragma once

#include <QList>
#include <QString>

class QAction;
class QCloseEvent;
class QMainWindow;
class QMenuBar;
class QStatusBar;

namespace MainWindowLink {

// Sets the main window (null clears the link and every action).
void setWindow(QMainWindow* window);
QMainWindow* window();
// Registers `action` under its menu text ("Toggle Left Panel", "Full
// Screen", "Exit", "Reset all settings", ...); one text may name several.
void addAction(const QString& text, QAction* action);
// The first action of that text, or null.
QAction* action(const QString& text);
QList<QAction*> actions(const QString& text);

QStatusBar* statusBar(); // null without a main window
QMenuBar* menuBar();     // null without a main window
// Hands `event` to the main window's close handling; true when it accepted.
// Without a main window the event is accepted.
bool passCloseEvent(QCloseEvent* event);

} // namespace MainWindowLink
