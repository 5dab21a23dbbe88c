// When a settings change straightens the image (sets "rotateangle"), the
// crop must follow: the rotated image has empty corners, and a crop made for
// the old angle would show them. This rule adds to the same change the crop
// options that keep the crop's aspect ratio and centre and shrink it, where
// needed, to the largest rectangle of that ratio around its centre that fits
// inside the rotated image; the change then stays one undoable step.
//
// The crop's centre is kept in the unrotated image ("cropstickyx/y"), and the
// largest scale the crop had before a rotation limited it ("cropstickydpi"),
// so that rotating back towards 0 restores the earlier size.
#pragma once

#include <QPointF>
#include <QPolygonF>
#include <QRect>
#include <QSize>
#include <QTransform>

#include <functional>

class BaseOptionList;

namespace CropRotation
{
// Rotation by `degrees` about the origin, then shifted so that the rotated
// rectangle (0, 0, size) has its bounding box at the origin.
QTransform rotationInto(const QSize& size, double degrees);

// The smallest distance from `centre` to where one of the diagonals of a
// crop of ratio `ratioX`:`ratioY` through it meets a line through an edge
// of `outline` (a convex polygon holding centre).
double roomToEdges(const QPolygonF& outline, const QPointF& centre, double ratioX, double ratioY);

// Changes `change` in place. `settings` are the version's current base layer
// options, `imageSize` the size of the image entering the rotation, and
// `currentCrop` gives the crop rectangle in the rotated image; it is only
// asked when no sticky centre is stored yet. A change without
// "rotateangle" is left alone; so is every change when the crop or the image
// has no area (the result would not be a number).
void apply(const BaseOptionList& settings, BaseOptionList* change, const QSize& imageSize,
           const std::function<QRect()>& currentCrop);
} // namespace CropRotation
