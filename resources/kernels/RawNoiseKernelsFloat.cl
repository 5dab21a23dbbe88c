// Raw noise on a one-channel mosaic: each photosite is clamped into the range
// of its eight same-colour neighbours and, with doMedian, flat neighbourhoods
// are blended towards their median. A photosite at (x, y) is green when
// x + y + grx + gry is even. The text in front of this file selects the
// variant: Kernel16 (16 x 16 items on 32 x 32 pixels), Kernel8 (8 x 8 on
// 16 x 16) or Kernel (one item per photosite).

__constant int greenOffsets[16] = {0, -2, -1, -1, 1, -1, -2, 0, 2, 0, -1, 1, 1, 1, 0, 2};
__constant int colourOffsets[16] = {-2, -2, 0, -2, 2, -2, -2, 0, 2, 0, -2, 2, 0, 2, 2, 2};

#define SORT2(a, b) { const float lo_ = fmin(p[a], p[b]); p[b] = fmax(p[a], p[b]); p[a] = lo_; }

// Median of nine in p[4]; the two last exchanges leave the minimum in p[0]
// and the maximum in p[8].
inline void sort9(float* p)
{
    SORT2(1, 2); SORT2(4, 5); SORT2(7, 8);
    SORT2(0, 1); SORT2(3, 4); SORT2(6, 7);
    SORT2(1, 2); SORT2(4, 5); SORT2(7, 8);
    SORT2(0, 3); SORT2(5, 8); SORT2(4, 7);
    SORT2(3, 6); SORT2(1, 4); SORT2(2, 5);
    SORT2(4, 7); SORT2(4, 2); SORT2(6, 4);
    SORT2(4, 2);
    SORT2(0, 3); SORT2(5, 8);
}

inline int isGreen(int x, int y, int grx, int gry)
{
    return ((x + y + grx + gry) & 1) == 0;
}

inline __constant int* offsetsFor(int green)
{
    return green ? greenOffsets : colourOffsets;
}

// Centre weight of the blend: max(range, limit) / thresh, at most 1.
inline float blendOf(float* p, float centre, float thresh, float limit, float* range)
{
    sort9(p);
    *range = p[8] - p[0];
    const float delta = fmin(fmax(*range, limit) / thresh, 1.0f);
    return (1.0f - delta) * p[4] + delta * centre;
}

#if defined(Kernel16) || defined(Kernel8)

#ifdef Kernel16
#define GROUP 16
#else
#define GROUP 8
#endif
#define BLOCK (2 * GROUP)
#define SIDE (BLOCK + 4)

inline int mirrorAt(int c, int w)
{
    if (c < 0)
        c = -c;
    if (c > w - 1)
        c = 2 * (w - 1) - c;
    return clamp(c, 0, w - 1);
}

inline void clampOne(__local float* tile, int px, int py, int green, float* out)
{
    __constant int* o = offsetsFor(green);
    float hi = -INFINITY;
    float lo = INFINITY;
    for (int i = 0; i < 8; ++i) {
        const float v = tile[(py + o[2 * i + 1]) * SIDE + px + o[2 * i]];
        hi = fmax(hi, v);
        lo = fmin(lo, v);
    }
    *out = clamp(tile[py * SIDE + px], lo, hi);
}

inline float smoothOne(__local float* tile, int px, int py, int green, float thresh, float limit, float* range)
{
    __constant int* o = offsetsFor(green);
    float p[9];
    for (int i = 0; i < 8; ++i)
        p[i] = tile[(py + o[2 * i + 1]) * SIDE + px + o[2 * i]];
    const float centre = tile[py * SIDE + px];
    p[8] = centre;
    return blendOf(p, centre, thresh, limit, range);
}

__kernel void rawNoiseKernel(__global float* dst, __global const void* src, ushort grx, ushort gry, float thresh,
                             float limit, uint rowPixels, uint doMedian, uint sourceFormat)
{
    __local float tile[SIDE * SIDE];
    const int w = (int)rowPixels;
    const int li = get_local_id(0);
    const int lj = get_local_id(1);
    const int originX = get_group_id(0) * BLOCK;
    const int originY = get_group_id(1) * BLOCK;
    // The block and a margin of two, mirrored at the source's edges.
    for (int index = lj * GROUP + li; index < SIDE * SIDE; index += GROUP * GROUP) {
        const int sx = mirrorAt(originX + index % SIDE - 2, w);
        const int sy = mirrorAt(originY + index / SIDE - 2, w);
        const int at = sy * w + sx;
        tile[index] = sourceFormat ? ((__global const ushort*)src)[at] / 16383.0f : ((__global const float*)src)[at];
    }
    barrier(CLK_LOCAL_MEM_FENCE);

    // Every value of a step comes from the array as the step found it.
    const int cellX = originX + 2 * li;
    const int cellY = originY + 2 * lj;
    float values[4];
    for (int k = 0; k < 4; ++k) {
        const int cx = k & 1, cy = k >> 1;
        clampOne(tile, 2 * li + 2 + cx, 2 * lj + 2 + cy, isGreen(cellX + cx, cellY + cy, grx, gry), &values[k]);
    }
    barrier(CLK_LOCAL_MEM_FENCE);
    for (int k = 0; k < 4; ++k)
        tile[(2 * lj + 2 + (k >> 1)) * SIDE + 2 * li + 2 + (k & 1)] = values[k];
    barrier(CLK_LOCAL_MEM_FENCE);

    if (doMedian && thresh > 0.0f) {
        float greenRanges = 0.0f;
        float range;
        for (int k = 0; k < 4; ++k) {
            const int cx = k & 1, cy = k >> 1;
            if (isGreen(cellX + cx, cellY + cy, grx, gry)) {
                values[k] = smoothOne(tile, 2 * li + 2 + cx, 2 * lj + 2 + cy, 1, thresh, limit, &range);
                greenRanges += range;
            }
        }
        if (greenRanges < 2.0f * thresh) {
            for (int k = 0; k < 4; ++k) {
                const int cx = k & 1, cy = k >> 1;
                if (!isGreen(cellX + cx, cellY + cy, grx, gry))
                    values[k] = smoothOne(tile, 2 * li + 2 + cx, 2 * lj + 2 + cy, 0, thresh, limit, &range);
            }
        }
    }

    for (int k = 0; k < 4; ++k) {
        const int x = cellX + (k & 1), y = cellY + (k >> 1);
        if (x < w && y < w)
            dst[y * w + x] = values[k];
    }
}

#else // one item per photosite

inline float sampleAt(__global const float* src, int x, int y, int w)
{
    return src[y * w + x];
}

inline float clampedAt(__global const float* src, int x, int y, int w, int grx, int gry)
{
    __constant int* o = offsetsFor(isGreen(x, y, grx, gry));
    float hi = -INFINITY;
    float lo = INFINITY;
    for (int i = 0; i < 8; ++i) {
        const float v = sampleAt(src, x + o[2 * i], y + o[2 * i + 1], w);
        hi = fmax(hi, v);
        lo = fmin(lo, v);
    }
    return clamp(sampleAt(src, x, y, w), lo, hi);
}

// The median sees the photosite's own clamped value and its neighbours as
// they came in.
inline float smoothAt(__global const float* src, int x, int y, int w, int green, float centre, float thresh,
                      float limit, float* range)
{
    __constant int* o = offsetsFor(green);
    float p[9];
    for (int i = 0; i < 8; ++i)
        p[i] = sampleAt(src, x + o[2 * i], y + o[2 * i + 1], w);
    p[8] = centre;
    return blendOf(p, centre, thresh, limit, range);
}

__kernel void rawNoiseKernel(__global float* dst, __global const float* src, ushort grx, ushort gry, float thresh,
                             float limit, uint rowPixels, uint doMedian)
{
    const int w = (int)rowPixels;
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    if (x >= w || y >= w)
        return;
    if (x < 2 || y < 2 || x > w - 3 || y > w - 3) {
        dst[y * w + x] = src[y * w + x];
        return;
    }
    const int green = isGreen(x, y, grx, gry);
    const float value = clampedAt(src, x, y, w, grx, gry);
    const int smoothing = doMedian && thresh > 0.0f;
    if (!smoothing || !green) {
        // With smoothing a red or blue photosite is written by the green to
        // its left; only one without such a green writes itself.
        if (!smoothing || x - 1 < 2)
            dst[y * w + x] = value;
        return;
    }
    float range;
    dst[y * w + x] = smoothAt(src, x, y, w, 1, value, thresh, limit, &range);
    if (x + 1 > w - 3)
        return;
    const float right = clampedAt(src, x + 1, y, w, grx, gry);
    dst[y * w + x + 1] = range < thresh ? smoothAt(src, x + 1, y, w, 0, right, thresh, limit, &range) : right;
}

#endif
