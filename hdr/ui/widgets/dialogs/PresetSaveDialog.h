// Names a new adjustments preset; checking and saving the name are the
// caller's.
#pragma once

#include <QDialog>
#include <QString>

class Ui_PresetSaveDialog;

class PresetSaveDialog : public QDialog
{
    Q_OBJECT
public:
    explicit PresetSaveDialog(QWidget* parent = nullptr);
    ~PresetSaveDialog() override;
    PresetSaveDialog(PresetSaveDialog const&) = delete;
    PresetSaveDialog& operator=(PresetSaveDialog const&) = delete;

    // The typed text, unchanged.
    QString presetName() const;
    Ui_PresetSaveDialog* form() const { return m_ui; }

private:
    Ui_PresetSaveDialog* m_ui;
};
