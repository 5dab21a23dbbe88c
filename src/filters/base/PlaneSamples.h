// Addresses of the 16-bit samples of a tile's planar image, for the stages
// that walk planes by hand.
#pragma once

#include "image/BImage.h"

#include <QtGlobal>

// The first sample of row y of plane k, left pad columns included.
inline quint16* paddedPlaneRow(BImage const* image, int k, int y)
{
    return reinterpret_cast<quint16*>(image->origin8 + qint64(y) * image->rowBytes + qint64(k) * image->planeBytes)
           - image->padColumns;
}

// Sample (x, y) of plane k, columns nextPixel samples apart.
inline quint16* planeSample(BImage* image, int k, int x, int y)
{
    return reinterpret_cast<quint16*>(image->origin8 + qint64(y) * image->rowBytes + qint64(k) * image->planeBytes
                                      + qint64(x) * 2 * image->nextPixel);
}

// Sample (x, y) of plane k of an image whose columns are adjacent samples.
inline quint16* adjacentPlaneSample(BImage* image, int k, int x, int y)
{
    return reinterpret_cast<quint16*>(image->origin8 + qint64(y) * image->rowBytes + qint64(k) * image->planeBytes
                                      + qint64(x) * 2);
}
