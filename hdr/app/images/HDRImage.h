// The image value every HDR step passes around: interleaved RGB of 8 or 16
// bits per sample with rows padded to 4 bytes. Copies share both the pixels
// and the attribute record; nothing is copied on write.
#pragma once

#include "app/images/HDRBaseImage.h"
#include "app/images/ImageData.h"

#include <QList>
#include <QMetaType>
#include <QPoint>

class HDRPixels;

class HDRImage : public HDRBaseImage
{
public:
    HDRImage();
    // A null image when the buffer cannot be allocated.
    HDRImage(int width, int height, HDRImageFormat format);
    HDRImage(int width, int height, HDRImageFormat format, HDRBaseImage const& source);
    // Wraps and owns `data` (allocated with new unsigned char[], 16-bit images
    // too); its rows must already follow the derived stride, so bytesPerLine
    // is not used.
    HDRImage(unsigned char* data, int width, int height, int bytesPerLine, HDRImageFormat format,
             HDRBaseImage const& source);
    HDRImage(HDRImage const& other);
    HDRImage& operator=(HDRImage const& other);
    ~HDRImage() override;

    // Shares the record; a new uninitialised buffer of the same shape.
    HDRImage clone() const;
    void realloc(int width, int height, HDRImageFormat format);
    void updateAttributesIgnoreSizeAndFormat(HDRBaseImage const& source);

    unsigned char* bits() const;
    unsigned char const* constBits() const;
    // Row access is bounded by this image's own buffer as well as its
    // geometry: a copy made before a realloc keeps its smaller buffer while
    // the shared record reports the new size.
    unsigned char* scanLine(int row) const;
    unsigned char const* constScanLine(int row) const;
    bool isNull() const;
    QSize imageRawSize() const;
    // True when the geometry in the record fits this image's buffer.
    bool geometryFitsBuffer() const;
    ImageData const& imageData() const { return m_data; }

    void swap(HDRPixels& block, HDRImageFormat format);
    void swap(QPoint const& at, HDRPixels& block, HDRImageFormat format);

    static int bytesPerPixel(unsigned int format) { return format == Format16Bit ? 6 : 3; }

private:
    // False for a null image (nothing to exchange); loads an unloaded block.
    bool prepareSwap(HDRPixels& block, HDRImageFormat format);

    ImageData m_data;
};

typedef QList<HDRImage> HDRImages;

Q_DECLARE_METATYPE(HDRImage)
Q_DECLARE_METATYPE(HDRImages)
