// The "Post Processing" page of file and gallery outputs: the sharpening
// applied after resizing (set in the sharpening dialog) and an application
// that opens each saved image.
#pragma once

#include "ui/output/pages/SettingsBase.h"

#include "ui_PostProcessing.h"

class ExternalAppDialog;
class OutputSharpeningDialog;

class PostProcessingWidget : public SettingsBase, private Ui::PostProcessing
{
    Q_OBJECT
    friend class SettingsDialog;

public:
    PostProcessingWidget(OutputFormat::types type, QWidget* parent);
    ~PostProcessingWidget() override;

    void SetConfig(const OutputFormat* output) override;
    void SaveConfig(OutputFormat* output) override;
    // Fills the sharpening dialog and the label that sums it up.
    void setOutputSharpen(int amount, float radius, int threshold, bool on);
    // The application and its arguments when `path` is an executable file;
    // none and "%1" otherwise.
    void setApplication(const QString& path, const QString& arguments);

public slots:
    void on_m_outputSharpeningAdjust_pressed();
    void on_m_selectButton_pressed();

private:
    void showSharpening();
    void showApplication();

    QString m_application;
    QString m_arguments;
    ExternalAppDialog* m_appChooser = nullptr;
    OutputSharpeningDialog* m_sharpening = nullptr;
};
