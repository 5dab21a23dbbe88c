// Shows twelve parameters of the automatic correction, restores them from
// the preferences ("/Dialogs/PerfectlyClearConfig/..."), offers a reset to
// fixed values, and on OK writes them back to the preferences and into the
// parameter value its owner then applies.
#pragma once

#include "autocorrect/PerfectlyClearVariables.h"
#include "ui_PerfectlyClearConfigDialog.h"

#include <QDialog>

class PerfectlyClearConfigDialog : public QDialog, public Ui::PerfectlyClearConfigDialog
{
    Q_OBJECT

public:
    PerfectlyClearConfigDialog(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                               Qt::WindowFlags flags = {});

    // Valid to copy after the dialog returned Accepted.
    PerfectlyClearVariables variables;

private slots:
    void reset();
    void on_buttonBox_accepted();
};
