// Where a slideshow view puts things: the area inside the pads, the frame,
// the image, the caption lines, and the zoom that fits a slide into the
// image. Pure computations on the view's size, the settings and a slide's
// oriented size; rectangles have inclusive edges. The controller answers its
// layout questions with them for its current view.
#pragma once

#include <QRect>
#include <QSize>

class CSlideshowSettings;

namespace SlideshowGeometry {

// The view inset by the four pads.
QRect padRect(QSize view, const CSlideshowSettings& settings);
// The frame: the pad rect narrowed (or shortened) to the image's aspect
// plus the frame margins, centred. Empty when the area inside the pads and
// margins is under one pixel either way, or the image has no size.
QRect frameRect(QSize view, const CSlideshowSettings& settings, QSize image);
// Where the image is drawn: the frame rect itself when the frame is hidden,
// else the frame less its margins fitted to the image's aspect. Empty
// exactly when the frame rect is.
QRect imageViewRect(QSize view, const CSlideshowSettings& settings, QSize image);
// The zoom at which a slide of this size fits the image rect; 0 when either
// is empty (nothing is rendered then).
double fitZoom(const QRect& imageView, QSize slide);
// The slide's size scaled by the zoom, at the origin.
QRect scaledImageRect(QSize slide, double zoom);
// A caption's rect in `area`: `bounds` is the text's bounding rect about
// its baseline origin. The result has the bounds' size, and its top-left is
// the baseline origin to draw at, so that the drawn text sits 5 pixels in
// from the edges it is aligned to and centred on the others. A position
// without a known combination of bits is placed top left.
QRect textRect(const QRect& area, const QRect& bounds, int position);

} // namespace SlideshowGeometry
