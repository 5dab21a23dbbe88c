// "Close All Files": asked when the program closes while the fine-tune step
// is shown. After exec() the caller reads closeChoice: 0 save the image and
// close, 1 close without saving, 2 cancel, 3 no choice made (a rejected
// dialog counts as cancel).
#pragma once

#include <QDialog>

#include <memory>

class Ui_CloseDialog;
class QCheckBox;
class QPushButton;

class CloseDialog : public QDialog
{
    Q_OBJECT
public:
    explicit CloseDialog(QWidget* parent = nullptr);
    ~CloseDialog() override;

    QString getImageName() const;

    QCheckBox* imageCheckBox() const;
    QPushButton* button(QString const& objectName) const;

    bool imageSelected = true;
    int closeChoice = 3;

protected:
    void closeEvent(QCloseEvent* event) override;

private slots:
    void on_imageSelectCheckBox_toggled(bool checked);
    void on_savePushButton_clicked();
    void on_closePushButton_clicked();
    void on_cancelPushButton_clicked();
    void on_helpPushButton_clicked();

private:
    std::unique_ptr<Ui_CloseDialog> m_ui;
};
