// The program's receiver of posted events on the GUI thread, and its
// start-up status reporter: while the splash screen shows (and the main
// window is not yet visible) status texts go onto the splash; afterwards
// they are posted and accepted without being shown. See core/state/
// GuiEvents.h for the events.
#pragma once

#include "core/base/BString.h"

#include <QList>
#include <QObject>

class QEvent;

class CEHandler : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~CEHandler() override;

public slots:
    // Works before any handler exists: the splash path needs none.
    static void message(const BString& text, int timeout);

protected:
    void customEvent(QEvent* event) override;

private:
    void showContainer(QEvent* event);

    // Events held back until start-up is done; nothing adds to it today.
    QList<QEvent*> m_deferred;
};
