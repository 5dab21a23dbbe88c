// The events posted to the program's GUI event handler (globals->
// eventHandler): code that must not touch the browser directly, or that
// must wait for the event loop, posts one and the handler acts on the GUI
// thread. The poster allocates the event; the event loop deletes it.
#pragma once

#include "core/base/BString.h"
#include "core/base/DbID.h"

#include <QEvent>

// A status text after the splash phase; accepted without being shown.
class StatusBarEvent : public QEvent
{
public:
    static constexpr QEvent::Type kType = QEvent::Type(1024);
    StatusBarEvent(const BString& text, int timeoutMs, bool clear)
        : QEvent(kType), text(text), timeoutMs(timeoutMs), clear(clear)
    {
    }

    BString text;
    int timeoutMs; // -1 for none
    bool clear;
};

// Shows a container of a catalog in the workspace's thumbnail view.
class ShowContainerEvent : public QEvent
{
public:
    static constexpr QEvent::Type kType = QEvent::Type(1033);
    explicit ShowContainerEvent(const DbID& container) : QEvent(kType), container(container) {}

    DbID container;
};

// Start-up is over: posted once, just before the event loop starts.
class StartupDoneEvent : public QEvent
{
public:
    static constexpr QEvent::Type kType = QEvent::Type(1043);
    StartupDoneEvent() : QEvent(kType) {}
};
