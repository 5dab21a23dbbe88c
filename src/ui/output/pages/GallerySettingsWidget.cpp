#include "ui/output/pages/GallerySettingsWidget.h"

#include "core/scribe/IptcDataSetSnapshot.h"

#include <QSize>

#include <algorithm>

namespace {

// A missing side takes the other's value; no side is smaller than a
// readable thumbnail, and thumbnails stay small enough for a contact page.
QSize gallerySizeRule(int width, int height, int upper)
{
    if (width == 0 && height > 0)
        width = height;
    else if (height == 0 && width > 0)
        height = width;
    width = std::max(width, 32);
    height = std::max(height, 32);
    if (upper > 0) {
        width = std::min(width, upper);
        height = std::min(height, upper);
    }
    return QSize(width, height);
}

} // namespace

GallerySettingsWidget::GallerySettingsWidget(OutputFormat::types type, QWidget* parent) : SettingsBase(type, parent)
{
    setupUi(this);
    const std::shared_ptr<const IptcDataSetSnapshot> sets = IptcDataSetSnapshot::current();
    if (sets) {
        for (const IptcDataSetSnapshot::Set& set : sets->sets())
            m_metaDataSetComboBox->addItem(set.name);
    }
}

void GallerySettingsWidget::on_m_displayMetaDataCheckBox_toggled(bool on)
{
    m_metaDataSetComboBox->setEnabled(on);
}

void GallerySettingsWidget::SetConfig(const OutputFormat* output)
{
    const auto* gallery = m_type == OutputFormat::eGallery ? dynamic_cast<const GalleryOutputFormat*>(output) : nullptr;
    if (!gallery)
        return;
    m_galleryTypeComboBox->setCurrentIndex(gallery->galleryStyle);
    m_galleryHeadingLineEdit->setText(gallery->galleryHeading.toQString());
    m_galleryTitleLineEdit->setText(gallery->galleryTitle.toQString());
    m_displayMetaDataCheckBox->setChecked(gallery->galleryOutputMetaData);
    const int set = m_metaDataSetComboBox->findText(gallery->galleryMetaDataSet.toQString(),
                                                    Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (set >= 0)
        m_metaDataSetComboBox->setCurrentIndex(set);
    m_showThumbNameCheckBox->setChecked(gallery->showThumbnailName);
    m_thumbWidth->setValue(gallery->thumbSize.width());
    m_thumbHeight->setValue(gallery->thumbSize.height());
    m_previewWidth->setValue(gallery->previewSize.width());
    m_previewHeight->setValue(gallery->previewSize.height());
}

void GallerySettingsWidget::SaveConfig(OutputFormat* output)
{
    auto* gallery = m_type == OutputFormat::eGallery ? dynamic_cast<GalleryOutputFormat*>(output) : nullptr;
    if (!gallery)
        return;
    gallery->galleryStyle = m_galleryTypeComboBox->currentIndex();
    gallery->galleryHeading = BString(m_galleryHeadingLineEdit->text());
    gallery->galleryTitle = BString(m_galleryTitleLineEdit->text());
    gallery->galleryOutputMetaData = m_displayMetaDataCheckBox->isChecked();
    gallery->galleryMetaDataSet = BString(m_metaDataSetComboBox->currentText());
    gallery->showThumbnailName = m_showThumbNameCheckBox->isChecked();
    gallery->thumbSize = gallerySizeRule(m_thumbWidth->value(), m_thumbHeight->value(), 512);
    gallery->previewSize = gallerySizeRule(m_previewWidth->value(), m_previewHeight->value(), 0);
}
