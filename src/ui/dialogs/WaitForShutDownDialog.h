// The dialog shown while the program waits for running tasks before it shuts
// down (see ShutdownWait). The user cannot dismiss it: Escape and close
// requests are ignored until the wait has ended, then it closes itself.
#pragma once

#include <QDialog>

#include <functional>

namespace Ui {
class WaitForShutDownDialog;
}
class ShutdownWait;

class WaitForShutDownDialog : public QDialog
{
    Q_OBJECT

public:
    // haltAll: takes every task slot of the program at once, or none.
    WaitForShutDownDialog(std::function<bool()> haltAll, QWidget* parent = nullptr, const char* name = nullptr,
                          bool modal = false, Qt::WindowFlags flags = {});
    ~WaitForShutDownDialog() override;

    ShutdownWait* wait() const { return m_wait; }

    // What the wait first clears: the pages waiting in the print queues,
    // which live above this library. Start-up installs it.
    static void installQueueClearing(std::function<void()> clear);

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void init();
    void waitEnded();

    Ui::WaitForShutDownDialog* m_ui;
    ShutdownWait* m_wait;
    bool m_canClose = false;
};
