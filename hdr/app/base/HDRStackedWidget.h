// The stack of step pages. It carries the main frame's close request to the
// current step: every child of the current page is asked in turn, and one
// refusal stops the close.
#pragma once

#include <QEvent>
#include <QStackedWidget>

// The event type with which the frame asks whether the program may close.
extern QEvent::Type CloseEvent;

class HDRStackedWidget : public QStackedWidget
{
    Q_OBJECT
public:
    explicit HDRStackedWidget(QWidget* parent = nullptr);
    ~HDRStackedWidget() override;

protected:
    bool event(QEvent* event) override;
};
