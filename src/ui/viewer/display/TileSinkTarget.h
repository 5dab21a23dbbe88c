// Where the view tiles of a frame may write themselves into the painter's
// device. A zoom step draws a whole viewport of freshly rendered tiles, and
// one thread copying them reads them back from memory at a fraction of what
// the memory gives; where the rows can be proven to land as an unscaled
// QPainter::drawImage of an opaque RGB32 tile would put them, the tiles that
// render while the paint waits write their lines straight into the raster
// device instead, from the worker's cache (ViewTileSink).
#pragma once

#include <QPoint>
#include <QRect>

#include <memory>

class QPainter;
class ViewTileSink;

// Clips the painter to `clip` (painter coordinates, replacing its clip) and
// makes a sink through which a tile's output point p lands on painter point
// p + origin, as drawImage would draw it there; null where the painter's
// device cannot take rows directly (not a raster image of 32-bit pixels, a
// scaled or turned transform, opacity, a blending mode).
std::unique_ptr<ViewTileSink> tileSinkFor(QPainter& painter, const QRect& clip, QPoint origin);

// On by default; off, no sink is made and every tile is drawn by drawImage.
void setDirectTileWrites(bool on);
