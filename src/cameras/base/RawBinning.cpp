#include "cameras/base/RawBinning.h"

#include <algorithm>
#include <climits>
#include <vector>

namespace {

inline quint16 at(const quint16* row, int k)
{
    return row[k];
}

} // namespace

bool binBayerTile(const BinSensor& sensor, const BinRowReader& readRow, BinTile& tile)
{
    if ((sensor.grx != 0 && sensor.grx != 1) || (sensor.gry != 0 && sensor.gry != 1))
        return false;
    if (sensor.rawWidth < 2 || sensor.rawHeight < 2 || tile.mip < 0 || tile.mip > 30)
        return false;
    const int s = 1 << tile.mip;
    const int p = tile.pad;

    // Source origin moved onto a red site.
    qint64 sx = qint64(tile.x) * s + sensor.cropLeft;
    qint64 sy = qint64(tile.y) * s + sensor.cropTop;
    if ((sx & 1) == sensor.grx)
        ++sx;
    if ((sy & 1) != sensor.gry)
        ++sy;

    // Output ranges end before the first source past the active area.
    auto rangeEnd = [s](int size, int pad, qint64 origin, int lastInside) {
        const qint64 n = qint64(size) + pad;
        const qint64 e = s * n + origin - (qint64(lastInside) + 1);
        return e > 0 ? n - e / s : n;
    };
    const qint64 rowEnd = rangeEnd(tile.height, p, sy, sensor.cropBottom);
    const qint64 colEnd = rangeEnd(tile.width, p, sx, sensor.cropRight);

    const int W = sensor.rawWidth;
    const int H = sensor.rawHeight;
    std::vector<quint16> scratch(size_t(6) * W);
    quint16* rows[6];
    for (int n = 0; n < 6; ++n)
        rows[n] = scratch.data() + size_t(n) * W;

    // Written rows and columns form one interval each (source positions grow
    // with the index); remembered for the fill afterwards.
    qint64 firstRow = LLONG_MAX, lastRow = LLONG_MIN, firstCol = LLONG_MAX, lastCol = LLONG_MIN;

    for (qint64 i = -p; i < rowEnd; ++i) {
        const qint64 r = sy + i * s;
        if (r < 0 || r > H - 2)
            continue;
        // U2, U1, M, D1, D2, D3; rows outside the frame replaced by the row
        // two nearer the centre, which keeps each position's colour.
        int src[6];
        for (int n = 0; n < 6; ++n) {
            qint64 rr = r - 2 + n;
            while (rr < 0)
                rr += 2;
            while (rr > H - 1)
                rr -= 2;
            src[n] = int(std::max<qint64>(0, rr));
        }
        for (int n = 0; n < 6; ++n)
            readRow(src[n], rows[n]);
        const quint16* U2 = rows[0];
        const quint16* U1 = rows[1];
        const quint16* M = rows[2];
        const quint16* D1 = rows[3];
        const quint16* D2 = rows[4];
        const quint16* D3 = rows[5];
        bool rowWritten = false;
        for (qint64 j = -p; j < colEnd; ++j) {
            const qint64 kk = sx + j * s;
            if (kk < 0)
                continue;
            if (kk >= W - 1)
                break;
            const int k = int(kk);
            quint32 red, green, blue;
            if (k < 2) {
                red = (5u * at(M, k) + at(M, k + 2) + at(U2, k) + at(D2, k) + 4) >> 3;
                green = (6u * (quint32(at(M, k + 1)) + at(D1, k)) + at(U1, k) + at(U1, k + 2) + at(D1, k + 2)
                         + at(D2, k + 1) + 8)
                        >> 4;
                blue = (5u * at(D1, k + 1) + at(D1, k + 3) + at(U1, k + 1) + at(D3, k + 1) + 4) >> 3;
            } else if (k < W - 3) {
                red = (4u * at(M, k) + at(M, k - 2) + at(M, k + 2) + at(U2, k) + at(D2, k) + 4) >> 3;
                green = (5u * (quint32(at(M, k + 1)) + at(D1, k)) + at(U1, k) + at(U1, k + 2) + at(D1, k + 2)
                         + at(M, k - 1) + at(D2, k - 1) + at(D2, k + 1) + 8)
                        >> 4;
                blue = (4u * at(D1, k + 1) + at(D1, k - 1) + at(D1, k + 3) + at(U1, k + 1) + at(D3, k + 1) + 4) >> 3;
            } else {
                red = (5u * at(M, k) + at(M, k - 2) + at(U2, k) + at(D2, k) + 4) >> 3;
                green = (7u * at(M, k + 1) + 5u * at(D1, k) + at(U1, k) + at(M, k - 1) + at(D2, k - 1)
                         + at(D2, k + 1) + 8)
                        >> 4;
                blue = (5u * at(D1, k + 1) + at(D1, k - 1) + at(U1, k + 1) + at(D3, k + 1) + 4) >> 3;
            }
            const qint64 offset = i * tile.rowStride + j;
            tile.plane[0][offset] = quint16(red);
            tile.plane[1][offset] = quint16(green);
            tile.plane[2][offset] = quint16(blue);
            firstCol = std::min(firstCol, j);
            lastCol = std::max(lastCol, j);
            rowWritten = true;
        }
        if (rowWritten) {
            firstRow = std::min(firstRow, i);
            lastRow = std::max(lastRow, i);
        }
    }

    // Later stages read the whole padded tile: unwritten pixels take the
    // nearest written one (the written set is one rectangle).
    if (firstRow > lastRow || firstCol > lastCol)
        return true;
    const qint64 rowLimit = qint64(tile.height) + p;
    const qint64 colLimit = qint64(tile.width) + p;
    for (int c = 0; c < 3; ++c) {
        quint16* plane = tile.plane[c];
        for (qint64 i = -p; i < rowLimit; ++i) {
            const qint64 si = std::clamp(i, firstRow, lastRow);
            quint16* out = plane + i * tile.rowStride;
            const quint16* in = plane + si * tile.rowStride;
            const bool rowInside = si == i;
            for (qint64 j = -p; j < colLimit; ++j) {
                const qint64 sj = std::clamp(j, firstCol, lastCol);
                if (!rowInside || sj != j)
                    out[j] = in[sj];
            }
        }
    }
    return true;
}
