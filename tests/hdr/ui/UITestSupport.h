// Helpers of the step window widget tests: screenshots, mouse events with
// explicit button state, and the program's types and resources.
#pragma once

#include <QEvent>
#include <QPoint>
#include <QString>
#include <QStringList>

class QWidget;
class SlideScene;

namespace uitest {

QString screenshotPath(QString const& name);
// Saves the widget's grab and says whether that worked.
bool saveShot(QWidget* widget, QString const& name);
// The file of every slide's source, left to right.
QStringList slidePaths(SlideScene const* scene);
void sendMouse(QWidget* widget, QEvent::Type type, QPoint const& pos, Qt::MouseButton button, Qt::MouseButtons buttons);

} // namespace uitest
