// The "Metadata" page of file and gallery outputs: which metadata blocks
// and whether the colour profile are embedded in each image, and its
// resolution in dots per inch.
#pragma once

#include "ui/output/pages/SettingsBase.h"

#include "ui_Metadata.h"

class MetadataWidget : public SettingsBase, private Ui::Metadata
{
    Q_OBJECT
    friend class SettingsDialog;

public:
    MetadataWidget(OutputFormat::types type, QWidget* parent);

    void SetConfig(const OutputFormat* output) override;
    void SaveConfig(OutputFormat* output) override;
};
