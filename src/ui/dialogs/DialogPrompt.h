// Modal message boxes for the user prompt of the running program. The
// workspace's prompt derives from it and adds the first-run folder dialog.
// Needs a widget application.
#pragma once

#include "core/state/UserPrompt.h"

#include <QProgressDialog>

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

// The busy progress of a long command as the program shows it: a progress
// dialog without a parent or a Cancel button. The program installs make()
// as the busy maker.
class DialogBusy : public UserPrompt::Busy
{
public:
    DialogBusy(const QString& label, int maximum, int delayMs, const QString& name);
    static std::unique_ptr<UserPrompt::Busy> make(const QString& label, int maximum, int delayMs,
                                                  const QString& name);

    void setValue(int value) override { m_dialog.setValue(value); }
    int value() const override { return m_dialog.value(); }
    void setMaximum(int maximum) override { m_dialog.setMaximum(maximum); }
    int minimum() const override { return m_dialog.minimum(); }
    int maximum() const override { return m_dialog.maximum(); }
    void show() override { m_dialog.show(); }
    bool isVisible() const override { return m_dialog.isVisible(); }
    // The bar repaints its percentage text once the value has moved a
    // hundredth of the range since it last painted, and its chunks when
    // they grow a chunk. While the bar is narrow enough that the text moves
    // first, that hundredth; 0 for a wider bar, one without the percentage
    // text, and a dialog not shown yet (it may not have painted when it
    // shows).
    qint64 paintStep() const override;

    QProgressDialog& dialog() { return m_dialog; }

private:
    QProgressDialog m_dialog;
};
