// The small text dialog of the update check and the help opener: progress
// and answers as plain text, with the http(s) addresses in it clickable.
#pragma once

#include "core/state/CheckForUpdate.h"

#include <QDialog>

namespace Ui {
class CheckForUpdatesDialog;
}

class CheckForUpdatesDialog : public QDialog, public UpdateDisplay
{
    Q_OBJECT

public:
    CheckForUpdatesDialog(QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags);
    ~CheckForUpdatesDialog() override;

    void showText(const QString& text) override;
    void setTitle(const QString& title) override;
    void present() override;
    void dispose() override;

public slots:
    void OKClicked();

private:
    void init();
    void openLink(const QUrl& url);

    Ui::CheckForUpdatesDialog* m_ui;
};
