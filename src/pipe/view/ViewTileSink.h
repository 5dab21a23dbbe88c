// A raster image that a paint is waiting to fill with a frame's tiles. While
// it is open on a tile list, each tile of that list that renders writes
// every finished line into it too, at the tile's place and within the
// sink's rectangles, as an unscaled drawImage of the finished tile would:
// the line is still in the worker's cache then, where the paint would have
// read the whole tile back from memory once the frame is done.
#pragma once

#include <QPoint>
#include <QRect>
#include <QRgb>

#include <condition_variable>
#include <vector>

class ViewTile;
class ViewTileList;

class ViewTileSink
{
public:
    // `bits` and `stride` describe a 32-bit image; a list output point p goes
    // to image pixel p + origin. Only pixels inside `rects` are written.
    ViewTileSink(uchar* bits, qsizetype stride, QPoint origin, std::vector<QRect> rects);

    // After the sink has been closed: whether the tile wrote all its lines
    // into it, and whether any tile wrote something.
    bool wrote(const ViewTile* tile) const;
    bool wroteAny() const { return m_wroteAny; }
    // The list it was opened on, or null.
    const ViewTileList* list() const { return m_list; }

    // A finished line `line` of a tile at `position` in the list's output,
    // n pixels.
    void writeLine(QPoint position, int line, const QRgb* pixels, int n) const;

private:
    friend class ViewTileList;

    uchar* m_bits;
    qsizetype m_stride;
    QPoint m_origin;
    std::vector<QRect> m_rects;
    // Guarded by the list's sink mutex.
    const ViewTileList* m_list = nullptr;
    int m_users = 0;
    bool m_wroteAny = false;
    std::vector<const ViewTile*> m_written;
    std::condition_variable m_idle;
};
