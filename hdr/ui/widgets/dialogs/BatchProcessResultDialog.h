// Shows how a batch run ended (sets processed and not) and opens the output
// folder in the desktop's file browser on request.
#pragma once

#include "ui/widgets/dialogs/BatchProcessResultDialogForm.h"

#include <QDialog>
#include <QString>

class BatchProcessResultDialog : public QDialog
{
    Q_OBJECT
public:
    explicit BatchProcessResultDialog(QWidget* parent);

    void setResultDirectory(QString const& directory);
    void setResultText(QString const& text);

    QString const& resultDirectory() const { return m_directory; }
    Ui_BatchProcessResultDialog const& form() const { return m_ui; }

private slots:
    void onExploreResultDirectoryClicked();

private:
    Ui_BatchProcessResultDialog m_ui;
    QString m_directory;
};
