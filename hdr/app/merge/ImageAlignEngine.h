// Aligns bracketed frames so that each registers on a reference, optionally
// cropping all of them to the area every frame covers. Stateless: each call
// copies the frames, aligns the copies and returns them as new images; the
// inputs are never changed.
#pragma once

#include "app/images/HDRImage.h"

#include <QList>

class ProgressDelegate;

class ImageAlignEngine
{
public:
    enum AlignMethod {
        EdgeBased = 0,
        FeatureBased = 1,
    };

    virtual ~ImageAlignEngine();

    // The aligned frames in input order, of the inputs' size (or the crop's
    // with autoCrop) and format, each with its input's attributes. Any method
    // other than EdgeBased aligns by features. The first frame decides the
    // sample depth; every frame must match its format and size.
    virtual QList<HDRImage> align(QList<HDRImage> const& images, AlignMethod method, bool autoCrop,
                                  ProgressDelegate* delegate);
};
