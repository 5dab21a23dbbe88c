// The application-wide event handler, as far as start-up needs it: status
// texts (on the splash screen while it shows and the main window is not yet
// visible, later in the main window's status bar) and the start-up-done
// event, which ends the starting-up state. It stands in for the main
// window's event handler until the main window is built.
#pragma once

#include "core/base/BString.h"

#include <QEvent>
#include <QObject>

class StartupDoneEvent : public QEvent
{
public:
    static constexpr QEvent::Type kType = QEvent::Type(1043);
    StartupDoneEvent() : QEvent(kType) {}
};

class CEHandler : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    static void message(const BString& text, int milliseconds);

protected:
    void customEvent(QEvent* event) override;
};
