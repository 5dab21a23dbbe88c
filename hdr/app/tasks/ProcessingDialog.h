// The modal "Processing" dialog shown while GUI code waits for a task: a
// progress bar fed by ProgressEvents and a Cancel button. While the task runs
// the user cannot close it, only ask for cancellation.
#pragma once

#include <QDialog>

#include <memory>

class QProgressBar;
class QPushButton;
class Ui_ProcessingDialog;

class ProcessingDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ProcessingDialog(QWidget* parent = nullptr);
    ~ProcessingDialog() override;

    int progressMin() const;
    int progressMax() const;

    QProgressBar* progressBar() const;
    QPushButton* cancelButton() const;

signals:
    void tryCancelled();

public slots:
    void notifyProgressValueChanged(int value);
    void accept() override;
    void reject() override;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private slots:
    void onCancelClicked();

private:
    std::unique_ptr<Ui_ProcessingDialog> m_ui;
    bool m_closeAllowed = false;
};
