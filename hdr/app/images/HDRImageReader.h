// Turns an image file into an HDRImage or a small thumbnail: formats Qt
// reads become 8-bit images, every other file is decoded as camera RAW into
// a 16-bit image. The shot's EXIF facts go into the image's record.
#pragma once

#include "app/images/CancellableFile.h"
#include "app/images/HDRImage.h"
#include "app/images/HDRPreviewImage.h"
#include "app/images/IULibRawObj.h"

#include <QSet>
#include <QSize>
#include <QString>

// The lower-case extensions handed to Qt's image readers.
class QImageSupportedImageFormat
{
public:
    static QImageSupportedImageFormat& getInstance();
    bool find(QString const& extension) const { return m_extensions.contains(extension); }

private:
    QImageSupportedImageFormat();
    QSet<QString> m_extensions;
};

class HDRImageReader
{
public:
    static const QSize FixThumbnailSize;

    void setExposure(double exposure) { m_exposure = exposure; }
    double exposure() const { return m_exposure; }

    HDRImage read(CancellableFile* file);
    HDRThumbnailImage readThumbnail(CancellableFile* file, QSize const& size);
    HDRThumbnailImage readThumbnail(CancellableFile* file);

    static bool isQImageSupportedImageFormats(QString const& path);
    static double calcBrightnessMean(HDRImage const& image);
    static void setMetaDate(QSharedPointer<HDRBaseImageAttributes> record, MetaData& data);
    // The exposure bias rational as "1/3 EV", "-1 1/3 EV", "0 EV".
    static QString exposureText(int numerator, int denominator);

    HDRImage readQImageSupportedImage(CancellableFile* file);
    HDRImage readRawImage(CancellableFile* file, bool halfSize, bool quickInterpolation);
    HDRThumbnailImage readQImageSupportedThumb(CancellableFile* file, QSize const& size);
    HDRThumbnailImage readRawThumb(CancellableFile* file, QSize const& size);

private:
    double m_exposure = 0;
};
