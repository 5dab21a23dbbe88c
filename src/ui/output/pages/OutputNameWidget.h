// The "Output Name and Location" page: the rename template that names each
// output file, the subfolder template, the overwrite and ask-for-job
// switches and, for copies, whether the original files are deleted. The
// combo offers the named rename formats; the button saves the template as
// a new one.
#pragma once

#include "ui/output/pages/SettingsBase.h"

#include "ui_OutputName.h"

#include <QRegExpValidator>

#include <memory>

class OutputNameWidget : public SettingsBase, private Ui::OutputName
{
    Q_OBJECT
    friend class SettingsDialog;

public:
    OutputNameWidget(OutputFormat::types type, QWidget* parent);
    ~OutputNameWidget() override;

    void SetConfig(const OutputFormat* output) override;
    void SaveConfig(OutputFormat* output) override;
    // For copies: a trailing output-extension token becomes the matching
    // original-extension token and an empty template names the copy as
    // the original; whether the text changed.
    bool fixExtension(QString& templ);
    // Whether "Ask for job name each time" was clicked an odd number of
    // times since the page was built.
    bool askForJobChanged() const { return m_askForJobChanged; }

public slots:
    void on_m_addRenameButton_clicked();
    void on_askForJob_clicked();
    void on_m_renameCombo_currentIndexChanged(const QString& name);

private slots:
    void on_m_renameEdit_editingFinished();
    void on_m_renameEdit_textChanged();
    void on_m_saveinEdit_textEdited(const QString& text);
    void on_m_removeCheck_toggled(bool checked);

private:
    bool m_askForJobChanged = false;
    std::unique_ptr<QRegExpValidator> m_fileNameValidator;
    std::unique_ptr<QRegExpValidator> m_folderNameValidator;
};
