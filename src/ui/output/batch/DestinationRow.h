// The destination row of the batch dialogs: the mode combo (its index is
// the queue's destination mode), the folder edit and its browse button.
// The text last shown in the fixed and in the relative mode is kept apart,
// so switching back shows it again; an absolute path typed while the mode
// is relative offers to make the destination fixed. Both batch dialogs
// forward their slots here.
#pragma once

#include <QString>

class QComboBox;
class QLineEdit;
class QPushButton;
class QWidget;

class DestinationRow
{
public:
    DestinationRow(QWidget* dialog, QComboBox* combo, QLineEdit* edit, QPushButton* browse);

    // Selects `mode` without the combo's change signal; the edit and the
    // button follow it. Mode 2 sets the forget flag, mode 3 clears it.
    void setDstMode(int mode);
    void textChanged();
    // Cleans the path; an absolute path in relative mode asks whether it
    // should be fixed.
    void editingFinished();
    // Chooses a folder from "/BatchDir", "/LastPrompt/destDirName" or the
    // catalog folder; a choice makes the destination fixed.
    void browse();
    // The save-time check: an absolute path in relative mode becomes fixed
    // on Yes, or "ask" (mode 2) on No.
    void settleBeforeSave();
    // The mode to store: "Choose Folder" without a folder asks instead.
    quint32 modeToSave() const;
    QString text() const;

    bool forgetPromptedDestination = false;
    QString fixedMemory;
    QString relativeMemory;

private:
    // "Confirm Destination Path"; true for Yes.
    static bool askMakeFixed();
    void makeFixed(const QString& path);

    QWidget* m_dialog;
    QComboBox* m_combo;
    QLineEdit* m_edit;
    QPushButton* m_browse;
};
