// The "Gallery Settings" page of web gallery outputs: layout, heading and
// title, which metadata set the pages show, thumbnail names, and the largest
// thumbnail and preview sizes.
#pragma once

#include "ui/output/pages/SettingsBase.h"

#include "ui_GallerySettings.h"

class GallerySettingsWidget : public SettingsBase, private Ui::GallerySettings
{
    Q_OBJECT
    friend class SettingsDialog;

public:
    // The metadata-set combo lists the sets last published by their owner.
    GallerySettingsWidget(OutputFormat::types type, QWidget* parent);

    void SetConfig(const OutputFormat* output) override;
    void SaveConfig(OutputFormat* output) override;

public slots:
    virtual void on_m_displayMetaDataCheckBox_toggled(bool on);
};
