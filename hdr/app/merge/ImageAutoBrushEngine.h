// The automatic ghost detection: for every source of a merge, the pixels
// where it shows something the other exposures say is not there. The result
// has the form of the user's brush records (remove sections of 0 and 255,
// empty add sections), one per source in the given order. Stateless.
#pragma once

#include "app/images/HDRImage.h"
#include "app/images/PreviewBrushData.h"

#include <QList>

class ProgressDelegate;

class ImageAutoBrushEngine
{
public:
    virtual ~ImageAutoBrushEngine();

    // Throws InvalidArgumentException "not enough source images to perform
    // auto brush" for fewer than two images, "argument constrait failed" for
    // a source of another format or size than the first; CancellationException
    // when the delegate is cancelled before the analysis starts.
    virtual QList<PreviewBrushData> apply(QList<HDRImage> const& images, ProgressDelegate* delegate);
};
