// Edge-directed demosaic of a one-channel mosaic into red, green and blue
// planes. A work-group of GROUP x GROUP items loads a window of 2 GROUP
// pixels and a margin of two into local memory, each item owning a 2 x 2
// cell, and writes the central 2 GROUP - 6 pixels of each axis. The text in
// front of this file selects Kernel16 or Kernel8.
//
// Output pixel X (of the output's padded row) is source pixel X + P, where P
// is the output's border (the source's border is twice as wide). A photosite
// at source (x, y) is green when x + y + grx + gry is even; the others are
// red in rows of the parity of gry, else blue. Loads beyond the source are
// mirrored at its edges, which keeps each photosite's colour.

#ifdef Kernel16
#define GROUP 16
#endif
#ifdef Kernel8
#define GROUP 8
#endif
#define BLOCK (2 * GROUP)
#define SIDE (BLOCK + 4)
#define OUT (BLOCK - 6)
#define FIRST 5

inline int mirrorAt(int c, int n)
{
    if (c < 0)
        c = -c;
    if (c > n - 1)
        c = 2 * (n - 1) - c;
    return clamp(c, 0, n - 1);
}

// 0 green, 1 red, 2 blue.
inline int colourAt(int x, int y, int grx, int gry)
{
    if (((x + y + grx + gry) & 1) == 0)
        return 0;
    return (y & 1) == (gry & 1) ? 1 : 2;
}

#define AT(a, x, y) a[(y) * SIDE + (x)]

__kernel void demosaicKernel(__global void* dst, __global const void* src, uint grx, uint gry, float threshold,
                             uint srcRowPixels, uint dstRowPixels, uint dstPlanePixels, uint sourceFormat,
                             uint destFormat)
{
    __local float pixels[SIDE * SIDE];
    __local float xgrads[SIDE * SIDE];
    __local float ygrads[SIDE * SIDE];
    __local float greens[SIDE * SIDE];

    const int n = (int)srcRowPixels;
    const int border = ((int)srcRowPixels - (int)dstRowPixels) / 2;
    const int li = get_local_id(0);
    const int lj = get_local_id(1);
    const int blockX = get_group_id(0) * OUT;
    const int blockY = get_group_id(1) * OUT;
    // Source position of local (0, 0).
    const int originX = blockX - FIRST + border;
    const int originY = blockY - FIRST + border;

    for (int index = lj * GROUP + li; index < SIDE * SIDE; index += GROUP * GROUP) {
        const int sx = mirrorAt(originX + index % SIDE, n);
        const int sy = mirrorAt(originY + index / SIDE, n);
        const int at = sy * n + sx;
        pixels[index] = sourceFormat ? ((__global const ushort*)src)[at] / 16383.0f
                                     : ((__global const float*)src)[at];
        xgrads[index] = 0.0f;
        ygrads[index] = 0.0f;
        greens[index] = 0.0f;
    }
    barrier(CLK_LOCAL_MEM_FENCE);

    int px[4], py[4], colour[4];
    for (int k = 0; k < 4; ++k) {
        px[k] = 2 * li + 2 + (k & 1);
        py[k] = 2 * lj + 2 + (k >> 1);
        colour[k] = colourAt(originX + px[k], originY + py[k], (int)grx, (int)gry);
    }

    // 1. Gradients; where the first differences are large the second ones
    // are added.
    float gx[4], gy[4];
    for (int k = 0; k < 4; ++k) {
        const int x = px[k], y = py[k];
        const float c = AT(pixels, x, y);
        const float dx = fabs(-0.140625f * AT(pixels, x - 2, y) + 1.26953f * AT(pixels, x - 1, y)
                              - 1.26953f * AT(pixels, x + 1, y) + 0.140625f * AT(pixels, x + 2, y));
        const float dy = fabs(-0.140625f * AT(pixels, x, y - 2) + 1.26953f * AT(pixels, x, y - 1)
                              - 1.26953f * AT(pixels, x, y + 1) + 0.140625f * AT(pixels, x, y + 2));
        const float ddx = fabs(2.0f * c - AT(pixels, x - 1, y) - AT(pixels, x + 1, y));
        const float ddy = fabs(2.0f * c - AT(pixels, x, y - 1) - AT(pixels, x, y + 1));
        const int small = dx + dy < 800.0f / 16383.0f;
        gx[k] = small ? dx : dx + ddx;
        gy[k] = small ? dy : dy + ddy;
        AT(xgrads, x, y) = gx[k];
        AT(ygrads, x, y) = gy[k];
    }
    barrier(CLK_LOCAL_MEM_FENCE);

    // 2. Sums of three along each gradient's own axis.
    for (int k = 0; k < 4; ++k) {
        const int x = px[k], y = py[k];
        gx[k] = AT(xgrads, x - 1, y) + AT(xgrads, x, y) + AT(xgrads, x + 1, y);
        gy[k] = AT(ygrads, x, y - 1) + AT(ygrads, x, y) + AT(ygrads, x, y + 1);
    }
    barrier(CLK_LOCAL_MEM_FENCE);
    for (int k = 0; k < 4; ++k) {
        AT(xgrads, px[k], py[k]) = gx[k];
        AT(ygrads, px[k], py[k]) = gy[k];
    }
    barrier(CLK_LOCAL_MEM_FENCE);

    // 3. Green, from the direction with less activity over the 3 x 3 block.
    float xg[4], yg[4];
    for (int k = 0; k < 4; ++k) {
        const int x = px[k], y = py[k];
        xg[k] = AT(xgrads, x, y - 1) + AT(xgrads, x, y) + AT(xgrads, x, y + 1);
        yg[k] = AT(ygrads, x - 1, y) + AT(ygrads, x, y) + AT(ygrads, x + 1, y);
        float g = AT(pixels, x, y);
        if (colour[k] != 0) {
            const float h = AT(pixels, x - 1, y) + AT(pixels, x + 1, y);
            const float v = AT(pixels, x, y - 1) + AT(pixels, x, y + 1);
            if (fabs(xg[k] - yg[k]) < threshold)
                g = (h + v) / 4.0f;
            else if (xg[k] > yg[k])
                g = v / 2.0f;
            else
                g = h / 2.0f;
        }
        AT(greens, x, y) = g;
    }
    barrier(CLK_LOCAL_MEM_FENCE);

    // 4. Red and blue from the colour differences to green.
    float rgb[4][3];
    for (int k = 0; k < 4; ++k) {
        const int x = px[k], y = py[k];
        const float g = AT(greens, x, y);
        const float p = AT(pixels, x, y);
        const float hs = (2.0f * g - AT(greens, x - 1, y) - AT(greens, x + 1, y))
                         + (AT(pixels, x - 1, y) + AT(pixels, x + 1, y));
        const float vs = (2.0f * g - AT(greens, x, y - 1) - AT(greens, x, y + 1))
                         + (AT(pixels, x, y - 1) + AT(pixels, x, y + 1));
        float red, blue;
        if (colour[k] == 0) {
            // In a red row red sits left and right, blue above and below.
            const int redRow = (((originY + y) & 1) == ((int)gry & 1));
            red = (redRow ? hs : vs) / 2.0f;
            blue = (redRow ? vs : hs) / 2.0f;
        } else {
            const float diagonal = (AT(pixels, x - 1, y - 1) + AT(pixels, x + 1, y - 1) + AT(pixels, x - 1, y + 1)
                                    + AT(pixels, x + 1, y + 1)) / 4.0f;
            const float h2 = 2.0f * g - AT(greens, x - 1, y) - AT(greens, x + 1, y);
            const float v2 = 2.0f * g - AT(greens, x, y - 1) - AT(greens, x, y + 1);
            float correction;
            if (fabs(xg[k] - yg[k]) < threshold)
                correction = (h2 + v2) / 4.0f;
            else if (xg[k] > yg[k])
                correction = h2 / 2.0f;
            else
                correction = v2 / 2.0f;
            red = colour[k] == 1 ? p : diagonal + correction;
            blue = colour[k] == 2 ? p : diagonal + correction;
        }
        rgb[k][0] = fmax(red, 0.0f);
        rgb[k][1] = g;
        rgb[k][2] = fmax(blue, 0.0f);
    }

    // 5. The central block of the window.
    for (int k = 0; k < 4; ++k) {
        const int bx = px[k] - FIRST, by = py[k] - FIRST;
        if (bx < 0 || by < 0 || bx >= OUT || by >= OUT)
            continue;
        const uint X = blockX + bx, Y = blockY + by;
        if (X >= dstRowPixels || Y >= dstRowPixels)
            continue;
        for (int c = 0; c < 3; ++c) {
            const uint at = c * dstPlanePixels + Y * dstRowPixels + X;
            if (destFormat)
                ((__global ushort*)dst)[at] = convert_ushort_sat(rgb[k][c] * 16383.0f);
            else
                ((__global float*)dst)[at] = rgb[k][c];
        }
    }
}
