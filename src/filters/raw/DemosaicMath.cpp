#include "filters/raw/DemosaicMath.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace DemosaicMath {

void calcD(const Plane& mosaic, Plane& d0, Plane& d1)
{
    const qint64 rs = mosaic.rowStride;
    for (int y = 2; y <= mosaic.paddedHeight - 3; ++y) {
        const quint16* s = mosaic.corner + y * rs;
        quint16* h = d0.corner + y * d0.rowStride;
        quint16* v = d1.corner + y * d1.rowStride;
        for (int x = 2; x <= mosaic.paddedWidth - 3; ++x) {
            const int c = s[x];
            const int dx = std::abs((36 * (int(s[x + 2]) - int(s[x - 2])) + 325 * (int(s[x - 1]) - int(s[x + 1]))) >> 8);
            const int dy =
                std::abs((36 * (int(s[x + 2 * rs]) - int(s[x - 2 * rs])) + 325 * (int(s[x - rs]) - int(s[x + rs]))) >> 8);
            const int ddx = std::abs(2 * c - int(s[x - 1]) - int(s[x + 1]));
            const int ddy = std::abs(2 * c - int(s[x - rs]) - int(s[x + rs]));
            if (dx + dy < 800) {
                h[x] = quint16(std::min((dx + ddx) >> 4, 65535));
                v[x] = quint16(std::min((dy + ddy) >> 4, 65535));
            } else {
                h[x] = quint16(std::min(dx >> 4, 65535));
                v[x] = quint16(std::min(dy >> 4, 65535));
            }
        }
    }
}

namespace {

inline quint16 clamp16(int v)
{
    return quint16(std::clamp(v, 0, 65535));
}

} // namespace

bool rawInterpPlanar(Plane out[3], const Plane& mosaic, const Plane& d0, const Plane& d1, int shift, int grx,
                     int gry, quint32 greenThreshold)
{
    if (shift < 4 || (shift & 1))
        return false;
    const int ow = out[1].paddedWidth;
    const int oh = out[1].paddedHeight;
    if (ow + 2 * shift > mosaic.paddedWidth || oh + 2 * shift > mosaic.paddedHeight)
        return false;
    const qint64 rs = mosaic.rowStride;
    auto S = [&](int x, int y) { return int(mosaic.corner[y * rs + x]); };
    auto D0 = [&](int x, int y) { return int(d0.corner[y * d0.rowStride + x]); };
    auto D1 = [&](int x, int y) { return int(d1.corner[y * d1.rowStride + x]); };
    auto isGreen = [grx, gry](int x, int y) { return ((x + y + grx + gry) & 1) == 0; };
    auto isRedRow = [gry](int y) { return (y & 1) == (gry & 1); };

    // Green over the output plus one pixel all round (the red and blue
    // corrections read green neighbours), in mosaic coordinates.
    const int gx0 = shift - 1, gy0 = shift - 1;
    const int gw = ow + 2, gh = oh + 2;
    std::vector<int> green(size_t(gw) * size_t(gh));
    auto G = [&](int x, int y) -> int& { return green[size_t(y - gy0) * size_t(gw) + size_t(x - gx0)]; };
    for (int y = gy0; y < gy0 + gh; ++y)
        for (int x = gx0; x < gx0 + gw; ++x) {
            if (isGreen(x, y)) {
                G(x, y) = S(x, y);
                continue;
            }
            int sx = 0, sy = 0;
            for (int j = -1; j <= 1; ++j)
                for (int i = -1; i <= 1; ++i) {
                    sx += D0(x + i, y + j);
                    sy += D1(x + i, y + j);
                }
            if (quint32(std::abs(sx - sy)) < greenThreshold)
                G(x, y) = (S(x - 1, y) + S(x + 1, y) + S(x, y - 1) + S(x, y + 1)) >> 2;
            else if (sy < sx)
                G(x, y) = (S(x, y - 1) + S(x, y + 1)) >> 1;
            else
                G(x, y) = (S(x - 1, y) + S(x + 1, y)) >> 1;
        }

    for (int y = 0; y < oh; ++y) {
        quint16* g = out[1].corner + y * out[1].rowStride;
        for (int x = 0; x < ow; ++x)
            g[x] = clamp16(G(x + shift, y + shift));
    }

    // Blue (plane 2), then red (plane 0).
    for (int plane : {2, 0}) {
        const bool wantRed = plane == 0;
        for (int oy = 0; oy < oh; ++oy) {
            quint16* o = out[plane].corner + oy * out[plane].rowStride;
            const int y = oy + shift;
            for (int ox = 0; ox < ow; ++ox) {
                const int x = ox + shift;
                int value;
                if (isGreen(x, y)) {
                    // Same-row neighbours are red in red rows, blue in blue rows.
                    const bool rowHasC = isRedRow(y) == wantRed;
                    if (rowHasC)
                        value = ((S(x - 1, y) + S(x + 1, y)) >> 1) + (2 * G(x, y) - G(x - 1, y) - G(x + 1, y)) / 2;
                    else
                        value = ((S(x, y - 1) + S(x, y + 1)) >> 1) + (2 * G(x, y) - G(x, y - 1) - G(x, y + 1)) / 2;
                } else if (isRedRow(y) == wantRed) {
                    value = S(x, y);
                } else {
                    const int h = D0(x - 1, y) + D0(x, y) + D0(x + 1, y);
                    const int v = D1(x, y - 1) + D1(x, y) + D1(x, y + 1);
                    if (h - v >= -342 && h - v <= 342)
                        value = ((S(x - 1, y - 1) + S(x + 1, y - 1) + S(x - 1, y + 1) + S(x + 1, y + 1)) >> 2)
                                + (4 * G(x, y) - G(x - 1, y - 1) - G(x + 1, y - 1) - G(x - 1, y + 1) - G(x + 1, y + 1))
                                      / 4;
                    else if (v < h)
                        value = (S(x - 1, y + 1) + S(x + 1, y - 1)) / 2
                                + (2 * G(x, y) - G(x + 1, y - 1) - G(x - 1, y + 1)) / 2;
                    else
                        value = (S(x - 1, y - 1) + S(x + 1, y + 1)) / 2
                                + (2 * G(x, y) - G(x - 1, y - 1) - G(x + 1, y + 1)) / 2;
                }
                o[x - shift] = clamp16(value);
            }
        }
    }
    return true;
}

} // namespace DemosaicMath
