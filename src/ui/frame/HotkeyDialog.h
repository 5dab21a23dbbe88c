// The small modal dialog in which the user presses the chord for a queue's
// hotkey. Every key is captured, Return and Escape included; only the two
// buttons close it. A chord another holder has is shown as in use and
// cannot be accepted.
#pragma once

#include "ui_HotkeyDialog.h"

#include <QDialog>
#include <QKeySequence>

class HotkeyDialog : public QDialog, public Ui::HotkeyDialog
{
    Q_OBJECT

public:
    HotkeyDialog(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                 Qt::WindowFlags flags = Qt::WindowFlags());

    // The chord when it is complete and free; otherwise empty (which clears
    // a queue's key).
    virtual QKeySequence sequence();
    virtual bool isUnique(QKeySequence& key);
    virtual QString buildModifierString();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

protected slots:
    void languageChange();

private:
    bool m_shift = false;
    bool m_alt = false;
    bool m_ctrl = false;
    bool m_complete = false;
    QKeySequence m_sequence;
    bool m_unique = true;
};
