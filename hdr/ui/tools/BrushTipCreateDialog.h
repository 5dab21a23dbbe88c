// "Create Brush Tip": saves the clone brush's current parameters under a
// typed name as a brush tip file in the user brush folder, with author,
// copyright and description, and shows the tip it will save. The file is
// reported only once it was written; a name that would leave the folder is
// refused. The "Save Variance" box and "Edit Paths..." have no action (the
// latter is disabled).
#pragma once

#include <QDialog>
#include <QString>

#include <memory>

class CloneBrushOptionsParam;
class Ui_BrushTipCreateDialog;

class BrushTipCreateDialog : public QDialog
{
    Q_OBJECT
public:
    BrushTipCreateDialog(CloneBrushOptionsParam* param, QWidget* parent = nullptr);
    ~BrushTipCreateDialog() override;
    BrushTipCreateDialog(BrushTipCreateDialog const&) = delete;
    BrushTipCreateDialog& operator=(BrushTipCreateDialog const&) = delete;

    QString userBrushFolder() const { return m_folder; }
    Ui_BrushTipCreateDialog* form() const { return m_ui.get(); }

signals:
    // The full path of the tip file just written.
    void brushFileSaved(QString const& path);

private slots:
    void onOkButtonClicked();
    void onHelpButtonClicked();
    void onCancelButtonClicked();

private:
    void initPreviewBrushTip();

    CloneBrushOptionsParam* m_param;
    QString m_folder;
    std::unique_ptr<Ui_BrushTipCreateDialog> m_ui;
};
