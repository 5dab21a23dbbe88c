#include "cameras/base/XTransInterpolation.h"

#include <algorithm>
#include <vector>

namespace {

// Position c mirrored into [first, last].
int mirrorInto(qint64 c, int first, int last)
{
    const qint64 n = qint64(last) - first;
    if (n <= 0)
        return first;
    qint64 d = c - first;
    const qint64 period = 2 * n;
    d %= period;
    if (d < 0)
        d += period;
    if (d > n)
        d = period - d;
    return int(first + d);
}

bool activeAreaValid(const RawFrame& f)
{
    return f.rawWidth > 0 && f.rawHeight > 0 && f.cropLeft >= 0 && f.cropTop >= 0 && f.cropRight >= f.cropLeft
           && f.cropBottom >= f.cropTop && f.cropRight < f.rawWidth && f.cropBottom < f.rawHeight;
}

int colourAt(const XTransSensor& s, int x, int y)
{
    return s.pattern[size_t((y - s.cropTop) % 6)][size_t((x - s.cropLeft) % 6)];
}

// Sensor rows read once each for a run of output rows.
class RowCache
{
public:
    RowCache(const BinRowReader& reader, int width) : m_reader(reader), m_width(width) {}
    const quint16* row(int y)
    {
        auto found = std::find(m_keys.begin(), m_keys.end(), y);
        if (found != m_keys.end())
            return m_rows[size_t(found - m_keys.begin())].data();
        if (m_keys.size() >= kSlots) {
            m_keys.erase(m_keys.begin());
            m_rows.erase(m_rows.begin());
        }
        m_keys.push_back(y);
        m_rows.emplace_back(size_t(m_width));
        m_reader(y, m_rows.back().data());
        return m_rows.back().data();
    }

private:
    static constexpr size_t kSlots = 64;
    const BinRowReader& m_reader;
    int m_width;
    std::vector<int> m_keys;
    std::vector<std::vector<quint16>> m_rows;
};

quint16* pixel(BinTile& tile, int c, int x, int y)
{
    return tile.plane[c] + qint64(y) * tile.rowStride + x;
}

} // namespace

bool xTransDemosaicTile(const XTransSensor& sensor, const BinRowReader& readRow, BinTile& tile)
{
    if (!activeAreaValid(sensor))
        return false;
    // A region of the sensor three photosites wider than the padded tile on
    // every side: values, colours and the green plane.
    constexpr int kMargin = 3;
    const int p = tile.pad;
    const int w = tile.width + 2 * p + 2 * kMargin;
    const int h = tile.height + 2 * p + 2 * kMargin;
    const qint64 x0 = qint64(sensor.cropLeft) + tile.x - p - kMargin;
    const qint64 y0 = qint64(sensor.cropTop) + tile.y - p - kMargin;
    std::vector<quint16> value(size_t(w) * h);
    std::vector<char> colour(size_t(w) * h);
    std::vector<int> columns(static_cast<size_t>(w));
    for (int i = 0; i < w; ++i)
        columns[size_t(i)] = mirrorInto(x0 + i, sensor.cropLeft, sensor.cropRight);
    std::vector<quint16> row(size_t(sensor.rawWidth));
    for (int j = 0; j < h; ++j) {
        const int sy = mirrorInto(y0 + j, sensor.cropTop, sensor.cropBottom);
        readRow(sy, row.data());
        for (int i = 0; i < w; ++i) {
            const int sx = columns[size_t(i)];
            value[size_t(j) * w + i] = row[size_t(sx)];
            colour[size_t(j) * w + i] = char(colourAt(sensor, sx, sy));
        }
    }
    auto at = [w](int i, int j) { return size_t(j) * w + i; };

    // Green wherever a 3 x 3 neighbourhood fits.
    std::vector<int> green(size_t(w) * h, 0);
    for (int j = 1; j < h - 1; ++j)
        for (int i = 1; i < w - 1; ++i) {
            if (colour[at(i, j)] == 1) {
                green[at(i, j)] = value[at(i, j)];
                continue;
            }
            int sum = 0, n = 0;
            for (int dj = -1; dj <= 1; ++dj)
                for (int di = -1; di <= 1; ++di)
                    if (colour[at(i + di, j + dj)] == 1) {
                        sum += value[at(i + di, j + dj)];
                        ++n;
                    }
            green[at(i, j)] = n ? (sum + n / 2) / n : value[at(i, j)];
        }

    // Weights of the 5 x 5 neighbourhood: 4 / (dx^2 + dy^2), the centre
    // (the photosite's own colour) never used.
    double weight[5][5];
    for (int dj = -2; dj <= 2; ++dj)
        for (int di = -2; di <= 2; ++di)
            weight[dj + 2][di + 2] = (di || dj) ? 4.0 / (di * di + dj * dj) : 0.0;

    for (int y = -p; y < tile.height + p; ++y)
        for (int x = -p; x < tile.width + p; ++x) {
            const int i = x + p + kMargin;
            const int j = y + p + kMargin;
            const int g = green[at(i, j)];
            const int own = colour[at(i, j)];
            *pixel(tile, 1, x, y) = quint16(g);
            for (int c : {0, 2}) {
                if (c == own) {
                    *pixel(tile, c, x, y) = value[at(i, j)];
                    continue;
                }
                double sum = 0.0, total = 0.0;
                for (int dj = -2; dj <= 2; ++dj)
                    for (int di = -2; di <= 2; ++di)
                        if (colour[at(i + di, j + dj)] == c) {
                            const double k = weight[dj + 2][di + 2];
                            sum += k * (int(value[at(i + di, j + dj)]) - green[at(i + di, j + dj)]);
                            total += k;
                        }
                const double v = g + (total > 0.0 ? sum / total : 0.0);
                *pixel(tile, c, x, y) = quint16(std::clamp(v + 0.5, 0.0, 65535.0));
            }
        }
    return true;
}

bool xTransBinTile(const XTransSensor& sensor, const BinRowReader& readRow, BinTile& tile)
{
    if (!activeAreaValid(sensor) || tile.mip < 1 || tile.mip > 30)
        return false;
    const qint64 s = qint64(1) << tile.mip;
    const qint64 size = std::max<qint64>(s, 6);
    // The window starts (size - s) / 2 before the block.
    const qint64 lead = (size - s) / 2;
    const int p = tile.pad;
    RowCache rows(readRow, sensor.rawWidth);
    for (int y = -p; y < tile.height + p; ++y) {
        const qint64 wy = qint64(sensor.cropTop) + (qint64(tile.y) + y) * s - lead;
        for (int x = -p; x < tile.width + p; ++x) {
            const qint64 wx = qint64(sensor.cropLeft) + (qint64(tile.x) + x) * s - lead;
            quint64 sum[3] = {0, 0, 0};
            quint64 n[3] = {0, 0, 0};
            for (qint64 dy = 0; dy < size; ++dy) {
                const int sy = mirrorInto(wy + dy, sensor.cropTop, sensor.cropBottom);
                const quint16* line = rows.row(sy);
                for (qint64 dx = 0; dx < size; ++dx) {
                    const int sx = mirrorInto(wx + dx, sensor.cropLeft, sensor.cropRight);
                    const int c = colourAt(sensor, sx, sy);
                    sum[c] += line[sx];
                    ++n[c];
                }
            }
            for (int c = 0; c < 3; ++c)
                *pixel(tile, c, x, y) = quint16(n[c] ? (sum[c] + n[c] / 2) / n[c] : 0);
        }
    }
    return true;
}
