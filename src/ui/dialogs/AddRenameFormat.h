// The small question of the renaming preferences for a new rename format:
// its name and its template. The dialog checks nothing; the caller reads the
// two fields after an accepted run (a blank name is refused where the
// format is added).
#pragma once

#include "ui_AddRenameFormat.h"

#include <QDialog>

class AddRenameFormat : public QDialog, public Ui_AddRenameFormat
{
    Q_OBJECT
public:
    explicit AddRenameFormat(QWidget* parent = nullptr);

public slots:
    // Applies the texts again, after a change of interface language.
    virtual void languageChange();
};
