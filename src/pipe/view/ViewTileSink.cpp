#include "pipe/view/ViewTileSink.h"

#include <algorithm>
#include <cstring>

ViewTileSink::ViewTileSink(uchar* bits, qsizetype stride, QPoint origin, std::vector<QRect> rects)
    : m_bits(bits), m_stride(stride), m_origin(origin), m_rects(std::move(rects))
{
}

bool ViewTileSink::wrote(const ViewTile* tile) const
{
    return std::find(m_written.begin(), m_written.end(), tile) != m_written.end();
}

// Through the cache: streamed past it, the lines compete with the tile's own
// streamed copy for the core's write-combining buffers, which measured
// slower.
void ViewTileSink::writeLine(QPoint position, int line, const QRgb* pixels, int n) const
{
    const int y = m_origin.y() + position.y() + line;
    const int left = m_origin.x() + position.x();
    for (const QRect& rect : m_rects) {
        if (y < rect.top() || y > rect.bottom())
            continue;
        const int from = std::max(left, rect.left()), to = std::min(left + n, rect.right() + 1);
        if (from < to)
            std::memcpy(m_bits + y * m_stride + qsizetype(from) * 4, pixels + (from - left),
                        size_t(to - from) * sizeof(QRgb));
    }
}
