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

#include <QSize>

#include <memory>
#include <vector>

class QImage;
class QPainter;
class ViewTileSink;

// Clips the painter to `clip` (painter coordinates, replacing its clip) and
// makes a sink through which a tile's output point p lands on painter point
// p + origin, as drawImage would draw it there; null where the painter's
// device cannot take rows directly (not a raster image of 32-bit pixels, a
// scaled or turned transform, opacity, a blending mode).
std::unique_ptr<ViewTileSink> tileSinkFor(QPainter& painter, const QRect& clip, QPoint origin);

// Draws an image held as a grid of `edge`-pixel RGB32 tiles (`tiles` row by
// row, `columns` to a row, null for none; the image `size` big) scaled by
// `scale` with its corner on painter point `origin`, into the painter's
// device within `clip` (painter coordinates, replacing its clip). Each
// device pixel takes the tile pixel under its centre, as a scaled drawImage
// without smoothing takes it; rows that take the same tile row are copied.
// Pixels under a missing tile are left as they are. False, drawing nothing,
// where the device cannot take rows directly (see tileSinkFor) or a tile is
// of another format.
bool drawScaledTiles(QPainter& painter, const QRect& clip, QPoint origin, double scale, QSize size, int edge,
                     int columns, const std::vector<const QImage*>& tiles);

// On by default; off, no sink is made and every tile is drawn by drawImage.
void setDirectTileWrites(bool on);
