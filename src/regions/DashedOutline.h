// Dashed outlines drawn as the painter draws them with a dashed pen, with
// the dashes filled one at a time.
#pragma once

class QPainter;
class QPainterPath;
class QPen;

namespace regions {

// Draws `path` with the dashed `pen`. The painter fills all the dashes of a
// long outline as one shape, and its rasteriser pays for that shape's
// height with every edge: on a large region the dotted feather outline cost
// more than twice the rest of the item's painting. Dashes filled one by one
// give the same pixels wherever two dashes share no pixel. Where the
// painter's own dashing differs (cosmetic or solid pens, an outline that
// leaves the device, dashes too fine to draw) the painter draws it.
void drawDashedOutline(QPainter& painter, const QPainterPath& path, const QPen& pen);

} // namespace regions
