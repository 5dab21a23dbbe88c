// The base of the image tool bars: while the pointer moves over its actions
// it mirrors the status tips of those marked "SyncStatusBar" into the step
// window's status bar, and the notifier's idle text elsewhere.
#pragma once

#include "ui/widgets/controls/StatusBar.h"

#include <QPointer>
#include <QToolBar>

class HDRToolBar : public QToolBar
{
    Q_OBJECT
public:
    explicit HDRToolBar(QWidget* parent = nullptr);
    ~HDRToolBar() override;

    // Observed, not owned; null once the notifier is destroyed.
    void setStatusBarNotifier(StatusBarNotifier* notifier);
    StatusBarNotifier* statusBarNotifier() const { return m_notifier; }

    bool event(QEvent* event) override;

private:
    QPointer<StatusBarNotifier> m_notifier;
};
