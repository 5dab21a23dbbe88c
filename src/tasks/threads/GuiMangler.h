// Serves the gui resource on the GUI thread: whenever the event loop is
// about to sleep, gui tasks run for what is left of a budget of 100 ms in
// each 200 ms window; once the budget is spent, 10 ms more at each further
// sleep of the loop, so that queued gui work never stalls completely.
#pragma once

#include "tasks/threads/TMResource.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class GuiMangler : public QObject, public TMResourceDispatcher
{
    Q_OBJECT
public:
    static constexpr qint64 s_runTime = 100;
    static constexpr qint64 s_waitTime = 100;
    static constexpr qint64 s_bonusTime = 10;

    explicit GuiMangler(QObject* parent = nullptr);
    ~GuiMangler() override;

    TMResource* resource() { return &m_resource; }

    void poll(bool blocking);
    // A gui task was queued: wake the event loop, so that it polls before it
    // sleeps again.
    void aboutToDispatch(TMResource* resource) override;

public slots:
    void handleBlock();

protected:
    // Milliseconds on a clock that does not wrap.
    virtual qint64 now() const;

private:
    TMResource m_resource;
    qint64 m_windowEnd = 0;
    qint64 m_used = 0;
    QElapsedTimer m_clock;
    QTimer m_windowTimer;
    bool m_polling = false;
};
