#include "ui/output/pages/ImageTypeWidget.h"

#include <QRadioButton>

namespace {

// Checks the radio of a resize mode; any other value checks none, which
// the group's exclusivity would otherwise refuse.
void checkImageTypeResizeRadio(QRadioButton* full, QRadioButton* widthHeight, QRadioButton* longShort, int mode)
{
    QRadioButton* const radios[] = {full, widthHeight, longShort};
    for (QRadioButton* radio : radios)
        radio->setAutoExclusive(false);
    for (int i = 0; i < 3; ++i)
        radios[i]->setChecked(i == mode);
    for (QRadioButton* radio : radios)
        radio->setAutoExclusive(true);
}

// The stored size: an unset side takes the other's value, and both stay
// within what the renderer accepts.
int imageTypeStoredSide(int value)
{
    return qBound(32, value, 9999);
}

} // namespace

ImageTypeWidget::ImageTypeWidget(OutputFormat::types type, QWidget* parent) : SettingsBase(type, parent)
{
    setupUi(this);
}

void ImageTypeWidget::SetConfig(const OutputFormat* output)
{
    // The engine writes no PNG: a stored PNG shows (and saves) as the TIFF
    // of the same depth.
    int format = output->fileFormat;
    if (format == OutputFormat::ePng8)
        format = OutputFormat::eTif8;
    else if (format == OutputFormat::ePng16)
        format = OutputFormat::eTif16;
    m_formatCombo->setCurrentIndex(format);
    m_qualitySpin->setValue(output->quality);
    if (m_type == OutputFormat::eGallery) {
        m_formatCombo->setCurrentIndex(OutputFormat::eJpeg);
        m_formatCombo->setEnabled(false);
    }
    m_mipQuality->setCurrentIndex(output->mipQuality);
    m_widthEdit->setValue(output->size.width());
    m_heightEdit->setValue(output->size.height());
    checkImageTypeResizeRadio(m_fullRadio, m_resizeWH, m_resizeLS, output->resizeMode);
    m_doNotEnlarge->setChecked(output->dontEnlarge);
    setScaleMode(output->resizeMode);
}

void ImageTypeWidget::SaveConfig(OutputFormat* output)
{
    output->fileFormat = m_formatCombo->currentIndex();
    output->quality = m_qualitySpin->value();
    output->mipQuality = m_mipQuality->currentIndex();
    int width = m_widthEdit->text().toInt();
    int height = m_heightEdit->text().toInt();
    if (width == 0 && height > 0)
        width = height;
    else if (height == 0 && width > 0)
        height = width;
    output->size = QSize(imageTypeStoredSide(width), imageTypeStoredSide(height));
    if (m_resizeWH->isChecked())
        output->resizeMode = OutputFormat::eFitWidthHeight;
    else if (m_resizeLS->isChecked())
        output->resizeMode = OutputFormat::eFitLongShort;
    else
        output->resizeMode = OutputFormat::eFullSize;
    output->dontEnlarge = m_doNotEnlarge->isChecked();
}

void ImageTypeWidget::setScaleMode(int mode)
{
    const bool sized = mode != OutputFormat::eFullSize;
    QWidget* const controls[] = {m_widthEdit, m_heightEdit, m_widthLabel, m_heightLabel, m_doNotEnlarge};
    for (QWidget* control : controls)
        control->setEnabled(sized);
    const bool longShort = mode == OutputFormat::eFitLongShort;
    m_widthLabel->setText(longShort ? tr("Long") : tr("Width"));
    m_heightLabel->setText(longShort ? tr("Short") : tr("Height"));
    retitleTab();
}

void ImageTypeWidget::on_m_formatCombo_currentIndexChanged(int index)
{
    const bool jpeg = index == 0;
    m_qualitySpin->setEnabled(jpeg);
    m_qualityLabel->setEnabled(jpeg);
    retitleTab();
}

void ImageTypeWidget::on_m_fullRadio_clicked()
{
    setScaleMode(OutputFormat::eFullSize);
}

void ImageTypeWidget::on_m_resizeWH_clicked()
{
    setScaleMode(OutputFormat::eFitWidthHeight);
}

void ImageTypeWidget::on_m_resizeLS_clicked()
{
    setScaleMode(OutputFormat::eFitLongShort);
}

void ImageTypeWidget::on_m_qualitySpin_valueChanged(const QString&)
{
    if (m_formatCombo->currentIndex() == 0)
        retitleTab();
}
