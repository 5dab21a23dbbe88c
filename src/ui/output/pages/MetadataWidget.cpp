#include "ui/output/pages/MetadataWidget.h"

MetadataWidget::MetadataWidget(OutputFormat::types type, QWidget* parent) : SettingsBase(type, parent)
{
    setupUi(this);
}

void MetadataWidget::SetConfig(const OutputFormat* output)
{
    const auto* file = dynamic_cast<const FileOutputFormat*>(output);
    if (!file)
        return;
    m_DPI->setValue(file->dpi);
    m_settingsEmbedEXIF->setChecked(file->embedExif);
    m_settingsEmbedXMP->setChecked(file->embedXMP);
    m_settingsEmbedIPTC->setChecked(file->embedIPTC);
    m_settingsEmbedCopyright->setChecked(file->embedCopyright);
    m_profileCheck->setChecked(file->embedProfile);
}

void MetadataWidget::SaveConfig(OutputFormat* output)
{
    auto* file = dynamic_cast<FileOutputFormat*>(output);
    if (!file)
        return;
    file->dpi = m_DPI->text().toInt();
    file->embedExif = m_settingsEmbedEXIF->isChecked();
    file->embedXMP = m_settingsEmbedXMP->isChecked();
    file->embedIPTC = m_settingsEmbedIPTC->isChecked();
    file->embedCopyright = m_settingsEmbedCopyright->isChecked();
    file->embedProfile = m_profileCheck->isChecked();
    file->saveProfile = m_profileCheck->isChecked();
}
