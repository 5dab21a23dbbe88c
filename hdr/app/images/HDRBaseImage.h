// The attribute record every image, preview and thumbnail shares: geometry,
// sample format, source file and the shot's EXIF facts.
#pragma once

#include <QDateTime>
#include <QSharedPointer>
#include <QSize>
#include <QString>

enum HDRImageFormat : unsigned int {
    // R, G, B bytes (the layout of Qt's 24-bit RGB format).
    Format8Bit = 13,
    // R, G, B unsigned 16-bit samples in the machine's (little-endian) order.
    Format16Bit = 16,
};

struct ExifInfo
{
    QString m_dateTime;      // "yyyy-MM-dd HH:mm:ss"
    QString m_shutterSpeed;  // exposure time for display
    QString m_fNumber;       // f-number for display
    QString m_exposure;      // exposure bias for display, "... EV"
    QString m_iso;           // ISO as decimal text
    int m_isoSpeed = 0;
    double m_exposureTime = 0;
    double m_fStop = 0;
    double m_exposureValue = 0;  // exposure bias in EV used when composing
    QDateTime m_dateTimeValue;
    double m_brightnessMean = 0;
    double m_translatedExposureTime = 0;  // normalised to ISO 100 and f/1
    QString m_make;
};

struct HDRBaseImageAttributes
{
    bool m_hasExposure = false;
    ExifInfo m_exif;
    unsigned int m_format = 0;
    int m_width = -1;
    int m_height = -1;
    QString m_filePath;
};

class HDRBaseImage
{
public:
    HDRBaseImage();
    HDRBaseImage(HDRBaseImage const& other);
    HDRBaseImage& operator=(HDRBaseImage const& other);
    virtual ~HDRBaseImage();

    unsigned int format() const;
    int width() const;
    int height() const;
    QSize imageSize() const;
    bool isHDRImage() const;
    bool hasExposure() const;
    QString getFilePath() const;
    ExifInfo getEXIFInfo() const;
    QSharedPointer<ExifInfo> getSharedEXIFInfo() const;

    QString dataTime() const;
    QString shutterSpeed() const;
    QString numberOfFStop() const;
    QString exposure() const;
    QString getISO() const;
    int isoSpeed() const;
    double shutterSpeedEx() const;
    double fStop() const;
    double exposureValue() const;
    QDateTime dateTimeValue() const;
    double brightnessMean() const;
    double transltedExposureTime() const;
    QString exifMake() const;

    // The shared record itself (null without one), for the readers that fill it.
    QSharedPointer<HDRBaseImageAttributes> const& sharedAttributes() const { return m_attributes; }

protected:
    QSharedPointer<HDRBaseImageAttributes> m_attributes;
};
