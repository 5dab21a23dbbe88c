// Paints one dab of the clone or suntan brush into a picture in place, and
// measures and draws brush tips for the tool panels.
#pragma once

#include "app/options/CloneBrushOptions.h"
#include "app/images/HDRImage.h"

#include <QSize>

class ProgressDelegate;
class QImage;

namespace Private {

// Runs one dab over the picture's own pixels (source and result are the
// same buffer). OutOfMemoryException for a picture without pixels;
// HDRException "Unknown exception" (CancellationException when the
// delegate is cancelled) for a dab that cannot be painted.
template <typename T>
class CloneBrushImplementor
{
public:
    static void apply(HDRImage& image, CloneBrushOptionsData const* options, ProgressDelegate* delegate);
};

} // namespace Private

class ImageCloneBrushEngine
{
public:
    ImageCloneBrushEngine();
    virtual ~ImageCloneBrushEngine();

    // Paints into a copy that shares the pixels, so the given picture shows
    // the dab too.
    virtual HDRImage apply(HDRImage const& image, CloneBrushOptions const& options, ProgressDelegate* delegate);
    virtual void apply(HDRImage& image, CloneBrushOptions const& options, ProgressDelegate* delegate);
    virtual void apply(HDRImage& image, SuntanBrushOptions const& options, ProgressDelegate* delegate);

    // The box of the tip's non-zero mask values.
    static QSize getMaskSize(int shape, int size, int thickness, int hardness, int rotation);
    // Draws the tip as black of the mask's opacity into a cleared 32-bit
    // ARGB picture: a larger tip is cropped evenly, a smaller one centred.
    static void createMask(int shape, int size, int thickness, int hardness, int rotation, QImage& image);
};
