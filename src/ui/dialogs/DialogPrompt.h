// Modal message boxes for the user prompt of the running program. The
// workspace's prompt derives from it and adds the first-run folder dialog.
// Needs a widget application.
#pragma once

#include "core/state/UserPrompt.h"

class DialogPrompt : public UserPrompt
{
public:
    void inform(Severity severity, const QString& title, const QString& text) override;
    bool confirm(const QString& title, const QString& text) override;
    // A critical box over the main window, run through the modal runner.
    FileAnswer abortRetryIgnore(const QString& title, const QString& text) override;
    // The platform's folder chooser over the main window.
    QString chooseFolder(const QString& title, const QString& start) override;
    // The update check's dialog.
    UpdateDisplay* newUpdateDisplay() override;
    // An application-modal progress dialog with a Cancel button, shown
    // after a second: each value lets events run, so the button answers
    // while every other window is blocked.
    std::unique_ptr<Progress> newProgress(const QString& label, int maximum) override;
};
