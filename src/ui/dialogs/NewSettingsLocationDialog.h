// The first-run question: where the settings folder (settings, caches, user
// data) and the default catalog go. Start-up fills both fields, runs the
// dialog and reads the fields back; the dialog stores and checks nothing.
#pragma once

#include "ui_NewSettingsLocationDialog.h"

#include <QDialog>

class NewSettingsLocationDialog : public QDialog, public Ui::SettingsLocationDialog
{
    Q_OBJECT

public:
    explicit NewSettingsLocationDialog(QWidget* parent = nullptr);

private slots:
    // A picked folder replaces the field; a cancelled chooser leaves it.
    void on_m_settingsBrowse_clicked();
    void on_m_catalogBrowse_clicked();
};
