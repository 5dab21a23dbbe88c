// The view tiles of a frame drawn 1:1 into a painter. A zoom step draws a
// whole viewport of freshly rendered tiles, and one thread copying them reads
// them back from memory at a fraction of what the memory gives. Where the
// rows can be proven to land as QPainter::drawImage would put them, they are
// written straight into the raster device instead: by the tiles themselves
// while the paint waits for them (tileSinkFor), and for the tiles rendered
// before, by the row threads (drawTilePieces).
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>

#include <memory>
#include <vector>

class QPainter;
class ViewTileSink;

struct TilePiece
{
    const QImage* image = nullptr;
    // The part of the image drawn, unscaled, with its top-left at `at`
    // (painter coordinates).
    QRect source;
    QPoint at;
};

// Clips the painter to `clip` (painter coordinates, replacing its clip) and
// draws every piece as drawImage(at, *image, source) would.
void drawTilePieces(QPainter& painter, const QRect& clip, const std::vector<TilePiece>& pieces);

// A sink (ViewTileSink) through which tiles about to render write their
// lines where drawTilePieces(painter, clip, ...) would draw them, a tile's
// output point p at painter point p + origin; null where the painter's
// device cannot take rows directly.
std::unique_ptr<ViewTileSink> tileSinkFor(QPainter& painter, const QRect& clip, QPoint origin);

// Whether the last drawTilePieces call on this thread copied the rows itself
// (false: it used drawImage).
bool tilePiecesCopiedDirectly();

// Both ways of writing rows straight into the device, on by default; off,
// every piece is drawn by drawImage and no sink is made.
void setDirectTileWrites(bool on);
