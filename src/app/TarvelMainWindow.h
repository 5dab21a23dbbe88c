// The main window, as far as start-up and shut-down need it: it registers
// itself and the application event handler with the global state, takes the
// files another start hands over, and on closing waits until no task runs.
// The menus, tool bars and workspaces come with the main window itself; this
// is its frame until then.
#pragma once

#include <QMainWindow>

#include <functional>

class TarvelMainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // haltAll: takes every task slot at once, or none.
    explicit TarvelMainWindow(std::function<bool()> haltAll);
    ~TarvelMainWindow() override;

    // Set by the first accepted close.
    bool isClosing() const { return m_closing; }

public slots:
    // A message from another start: file names joined by "||".
    void openSig(const QString& message);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::function<bool()> m_haltAll;
    bool m_closing = false;
    bool m_waiting = false;
};
