// Helpers of the step window widget tests: screenshots, mouse events with
// explicit button state, and the program's types and resources.
#pragma once

#include "core/state/UserPrompt.h"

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

// The program's prompt while it lives: answers questions as told and records
// every text.
class AnsweringPrompt : public UserPrompt
{
public:
    AnsweringPrompt() { install(this); }
    ~AnsweringPrompt() override { install(nullptr); }
    void inform(Severity, QString const&, QString const& text) override { messages << text; }
    bool confirm(QString const& title, QString const& text) override
    {
        titles << title;
        questions << text;
        return answer;
    }
    bool chooseFolders(QString&, QString&) override { return true; }
    bool answer = true;
    QStringList titles;
    QStringList questions;
    QStringList messages;
};

} // namespace uitest
