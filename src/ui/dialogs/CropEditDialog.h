// Edits one crop preset: its name, its width and height, and whether they
// are an aspect ratio or a size in pixels. The preferences' crop page
// opens it to add a preset and to edit the chosen one. A name that would
// split the preset's line (a semicolon, a line break) cannot be accepted.
#pragma once

#include "library/base/CropSettings.h"

#include "ui_CropEditDialog.h"

#include <QDialog>

class CropEditDialog : public QDialog, public Ui::CropEditDialog
{
    Q_OBJECT
public:
    CropEditDialog(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                   Qt::WindowFlags flags = Qt::WindowFlags());

    // Copies the preset in and shows it; once per dialog, before it shows.
    void cropSettings(CropSettings* preset);
    // The dialog's preset, complete once the dialog is accepted.
    CropSettings* cropSettings() { return &m_preset; }

public slots:
    void OKClicked();
    void cancelClicked();
    void aspectPixelsToggled();

private:
    void nameEdited();

    CropSettings m_preset;
};
