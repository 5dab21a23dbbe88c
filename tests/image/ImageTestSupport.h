// Sample access by the documented layout formula, independent of the code
// under test, and pattern fills for image tests.
#pragma once

#include "image/BImage.h"

#include <QtGlobal>

#include <functional>

namespace imagetest {

// Address of sample (x, y) of channel k: origin + y*rowBytes + x*nextPixel*bpc
// + k*planeBytes, for one-stripe images, x and y may reach into the pad.
inline quint8* sampleAddress(const BImage& image, int x, int y, int k)
{
    return image.origin8 + qint64(y) * image.rowBytes + qint64(x) * image.nextPixel * image.bytesPerChannel
           + qint64(k) * image.planeBytes;
}

inline quint32 sample(const BImage& image, int x, int y, int k)
{
    const quint8* p = sampleAddress(image, x, y, k);
    if (image.bytesPerChannel == 1)
        return *p;
    return *reinterpret_cast<const quint16*>(p);
}

inline void setSample(BImage& image, int x, int y, int k, quint32 value)
{
    quint8* p = sampleAddress(image, x, y, k);
    if (image.bytesPerChannel == 1)
        *p = quint8(value);
    else
        *reinterpret_cast<quint16*>(p) = quint16(value);
}

// Fills the whole padded area (one-stripe images) with value(x, y, k).
inline void fillPadded(BImage& image, const std::function<quint32(int, int, int)>& value)
{
    const int pad = image.padColumns;
    for (int y = -pad; y < image.height + pad; ++y) {
        for (int x = -pad; x < image.width + pad; ++x) {
            for (int k = 0; k < image.numChannels; ++k)
                setSample(image, x, y, k, value(x, y, k));
        }
    }
}

// Fills the visible area through the row table (any stripe count), 16-bit.
inline void fillVisible16(BImage& image, const std::function<quint16(int, int, int)>& value)
{
    const qint64 plane = image.stripeImages.first()->planeBytes / 2;
    for (int y = 0; y < image.height; ++y) {
        auto* row = reinterpret_cast<quint16*>(image.rowTable[y]);
        for (int x = 0; x < image.width; ++x) {
            for (int k = 0; k < image.numChannels; ++k)
                row[qint64(x) * image.nextPixel16 + k * plane] = value(x, y, k);
        }
    }
}

inline quint16 visible16(const BImage& image, int x, int y, int k)
{
    const qint64 plane = image.stripeImages.first()->planeBytes / 2;
    return reinterpret_cast<const quint16*>(image.rowTable[y])[qint64(x) * image.nextPixel16 + k * plane];
}

} // namespace imagetest
