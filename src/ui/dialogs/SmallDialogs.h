// Small modal prompts that their owners preset, run and read back: the
// external application chooser of the output settings, the caption editor of
// contact sheets and the job name prompt of batch queues. None stores
// anything; the widgets of their forms are public members.
#pragma once

#include "ui_CaptionEditDialog.h"
#include "ui_ExternalAppDialog.h"
#include "ui_JobNamePrompt.h"

#include <QDialog>

class ExternalAppDialog : public QDialog, public Ui::ExternalAppDialog
{
    Q_OBJECT

public:
    explicit ExternalAppDialog(QWidget* parent = nullptr);

public slots:
    // Act when the mouse button goes down.
    virtual void on_m_clearButton_pressed();
    virtual void on_m_pickButton_pressed();
    virtual void on_m_defaultButton_pressed();
};

class CaptionEditDialog : public QDialog, public Ui::CaptionEditDialog
{
    Q_OBJECT

public:
    explicit CaptionEditDialog(QWidget* parent = nullptr);

protected slots:
    virtual void languageChange();

protected:
    void changeEvent(QEvent* event) override;
};

class JobNamePrompt : public QDialog, public Ui::JobNamePrompt
{
    Q_OBJECT

public:
    // Offers the job names that the rename engine counts ("job:<name>").
    JobNamePrompt(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                  Qt::WindowFlags flags = {});

protected slots:
    virtual void languageChange();

protected:
    void changeEvent(QEvent* event) override;
};

// Asks for one folder name in a small dialog named `objectName`, run through
// the modal runner; empty when the user cancels.
QString askFolderName(QWidget* parent, const QString& objectName, const QString& title, const QString& start);
