// The "Image type and size" page of file and gallery outputs: the file
// format and JPEG quality, the rendering quality, the resize mode with its
// two sizes, and whether small images may be enlarged.
#pragma once

#include "ui/output/pages/SettingsBase.h"

#include "ui_ImageType.h"

class ImageTypeWidget : public SettingsBase, private Ui::ImageType
{
    Q_OBJECT
    friend class SettingsDialog;

public:
    ImageTypeWidget(OutputFormat::types type, QWidget* parent);

    void SetConfig(const OutputFormat* output) override;
    void SaveConfig(OutputFormat* output) override;
    // Greys out the size controls for no resize (0) and labels them by the
    // mode: width/height (1) or long/short (2).
    void setScaleMode(int mode);

private slots:
    void on_m_formatCombo_currentIndexChanged(int index);
    void on_m_fullRadio_clicked();
    void on_m_resizeWH_clicked();
    void on_m_resizeLS_clicked();
    void on_m_qualitySpin_valueChanged(const QString& text);
};
