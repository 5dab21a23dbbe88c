#include "app/images/HDRBaseImage.h"

HDRBaseImage::HDRBaseImage() = default;
HDRBaseImage::HDRBaseImage(HDRBaseImage const& other) = default;
HDRBaseImage& HDRBaseImage::operator=(HDRBaseImage const& other) = default;
HDRBaseImage::~HDRBaseImage() = default;

unsigned int HDRBaseImage::format() const
{
    return m_attributes ? m_attributes->m_format : 0;
}

int HDRBaseImage::width() const
{
    return m_attributes ? m_attributes->m_width : 0;
}

int HDRBaseImage::height() const
{
    return m_attributes ? m_attributes->m_height : 0;
}

QSize HDRBaseImage::imageSize() const
{
    return m_attributes ? QSize(m_attributes->m_width, m_attributes->m_height) : QSize(-1, -1);
}

bool HDRBaseImage::isHDRImage() const
{
    return format() == Format16Bit;
}

bool HDRBaseImage::hasExposure() const
{
    return m_attributes && m_attributes->m_hasExposure;
}

QString HDRBaseImage::getFilePath() const
{
    return m_attributes ? m_attributes->m_filePath : QString();
}

ExifInfo HDRBaseImage::getEXIFInfo() const
{
    return m_attributes ? m_attributes->m_exif : ExifInfo();
}

QSharedPointer<ExifInfo> HDRBaseImage::getSharedEXIFInfo() const
{
    return QSharedPointer<ExifInfo>::create(getEXIFInfo());
}

QString HDRBaseImage::dataTime() const
{
    return m_attributes ? m_attributes->m_exif.m_dateTime : QString();
}

QString HDRBaseImage::shutterSpeed() const
{
    return m_attributes ? m_attributes->m_exif.m_shutterSpeed : QString();
}

QString HDRBaseImage::numberOfFStop() const
{
    return m_attributes ? m_attributes->m_exif.m_fNumber : QString();
}

QString HDRBaseImage::exposure() const
{
    return m_attributes ? m_attributes->m_exif.m_exposure : QString();
}

QString HDRBaseImage::getISO() const
{
    return m_attributes ? m_attributes->m_exif.m_iso : QString();
}

int HDRBaseImage::isoSpeed() const
{
    return m_attributes ? m_attributes->m_exif.m_isoSpeed : 0;
}

double HDRBaseImage::shutterSpeedEx() const
{
    return m_attributes ? m_attributes->m_exif.m_exposureTime : 0.0;
}

double HDRBaseImage::fStop() const
{
    return m_attributes ? m_attributes->m_exif.m_fStop : 0.0;
}

double HDRBaseImage::exposureValue() const
{
    return m_attributes ? m_attributes->m_exif.m_exposureValue : 0.0;
}

QDateTime HDRBaseImage::dateTimeValue() const
{
    return m_attributes ? m_attributes->m_exif.m_dateTimeValue : QDateTime();
}

double HDRBaseImage::brightnessMean() const
{
    return m_attributes ? m_attributes->m_exif.m_brightnessMean : 0.0;
}

double HDRBaseImage::transltedExposureTime() const
{
    return m_attributes ? m_attributes->m_exif.m_translatedExposureTime : 0.0;
}

QString HDRBaseImage::exifMake() const
{
    return m_attributes ? m_attributes->m_exif.m_make : QString();
}
