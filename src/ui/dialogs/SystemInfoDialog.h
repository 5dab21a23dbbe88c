// The Help menu's system information: a plain-text report of the program,
// its folders, the machine and the loaded plug-ins, and two buttons that
// show the licence agreement and the legal notices instead.
#pragma once

#include <QDialog>
#include <QString>

namespace Ui {
class SystemInfoDialog;
}

class SystemInfoDialog : public QDialog
{
    Q_OBJECT

public:
    SystemInfoDialog(QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags);
    ~SystemInfoDialog() override;

    // The whole report, one line per fact, then two blank lines and the
    // plug-in block.
    static QString report();
    // The plug-in block (also written to the log at start-up).
    static QString pluginInfo();

    QString reportText() const { return m_text; }

public slots:
    void sysInfoClicked();
    void licenseClicked();
    void legalClicked();

private:
    Ui::SystemInfoDialog* m_ui;
    QString m_text;
};
