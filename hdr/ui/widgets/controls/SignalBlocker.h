// Blocks the signals of a list of widgets for its lifetime, so a panel can
// set their values without its own handlers running. On leaving, blocking is
// switched off on each widget, whatever its state was before.
#pragma once

#include <QList>

class QWidget;

class SignalBlocker
{
public:
    explicit SignalBlocker(QList<QWidget*> const& widgets);
    ~SignalBlocker();

    SignalBlocker(SignalBlocker const&) = delete;
    SignalBlocker& operator=(SignalBlocker const&) = delete;

private:
    QList<QWidget*> m_widgets;
};
