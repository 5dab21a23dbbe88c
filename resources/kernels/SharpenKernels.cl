// The luminance unsharp mask on planar float tiles: luminance
// 0.25 R + 0.625 G + 0.125 B, the 5x5 blur [1 2 4 2 1] x [1 2 4 2 1] / 100,
// the amount, the sensitivity threshold with its ramp, the level correction;
// the same change added to all three samples. destFormat 0 stores floats,
// 1 stores 16-bit samples scaled by fWhite.

inline float lumaOf(float r, float g, float b)
{
    return 0.25f * r + 0.625f * g + 0.125f * b;
}

inline float sharpChange(float lumaOrig, float blur, float fSharpness, int nSensitivity, int nMip)
{
    float fSharp = (lumaOrig - blur) * fSharpness;
    const float a = fabs(fSharp);
    const float fSS = (float)(nSensitivity * 128) / 65535.0f;
    const float fCutoff = fSS * 0.5f;
    float ramp = (a - fCutoff) * fSharp / fCutoff;
    if (a < fCutoff)
        ramp = 0.0f;
    if (a < fSS)
        fSharp = ramp;
    fSharp = fSharp * (1.0f / (float)(1 << nMip));
    if (nMip > 0)
        fSharp = fSharp + fSharp * 0.5f;
    return fSharp;
}

inline void storePixel(__global float* dst, size_t index, size_t plane, float r, float g, float b, int destFormat,
                       float fWhite)
{
    if (destFormat == 0) {
        dst[index] = r;
        dst[index + plane] = g;
        dst[index + 2 * plane] = b;
        return;
    }
    __global ushort* out = (__global ushort*)dst;
    out[index] = (ushort)clamp(floor(r * fWhite + 0.5f), 0.0f, 65535.0f);
    out[index + plane] = (ushort)clamp(floor(g * fWhite + 0.5f), 0.0f, 65535.0f);
    out[index + 2 * plane] = (ushort)clamp(floor(b * fWhite + 0.5f), 0.0f, 65535.0f);
}

__kernel void rgbSharpen_Planar(__global float* dst, __global const float* src, int nRowPixels, int nPlanePixels,
                                int nMip, float fSharpness, int nSensitivity, int destFormat, float fWhite)
{
    const int x = get_global_id(0), y = get_global_id(1);
    const int w = get_global_size(0), h = get_global_size(1);
    const size_t plane = (size_t)nPlanePixels;
    const size_t index = (size_t)x + (size_t)y * nRowPixels;
    float r = src[index], g = src[index + plane], b = src[index + 2 * plane];
    if (x < 2 || y < 2 || x >= w - 2 || y >= h - 2) {
        storePixel(dst, index, plane, r, g, b, destFormat, fWhite);
        return;
    }
    const float weights[5] = {1.0f, 2.0f, 4.0f, 2.0f, 1.0f};
    float blur = 0.0f;
    for (int j = -2; j <= 2; ++j)
        for (int i = -2; i <= 2; ++i) {
            const size_t at = (size_t)(x + i) + (size_t)(y + j) * nRowPixels;
            blur += weights[j + 2] * weights[i + 2] * lumaOf(src[at], src[at + plane], src[at + 2 * plane]);
        }
    const float change = sharpChange(lumaOf(r, g, b), blur * 0.01f, fSharpness, nSensitivity, nMip);
    storePixel(dst, index, plane, fmax(r + change, 0.0f), fmax(g + change, 0.0f), fmax(b + change, 0.0f),
               destFormat, fWhite);
}

inline int reflectInto(int v, int n)
{
    if (v < 0)
        return -v;
    if (v >= n)
        return 2 * (n - 1) - v;
    return v;
}

__kernel __attribute__((reqd_work_group_size(16, 16, 1))) void
rgbSharpen_PlanarLds(__global float* dst, __global const float* src, int nRowPixels, int nPlanePixels, int nWidth,
                     int nHeight, int nMip, float fSharpness, int nSensitivity, int destFormat, float fWhite)
{
    __local float luma[20][20];
    __local float partial[16][20];
    const int lx = get_local_id(0), ly = get_local_id(1);
    const int x0 = get_group_id(0) * 16 - 2, y0 = get_group_id(1) * 16 - 2;
    const size_t plane = (size_t)nPlanePixels;
    for (int i = ly * 16 + lx; i < 400; i += 256) {
        const int sx = reflectInto(x0 + i % 20, nWidth), sy = reflectInto(y0 + i / 20, nHeight);
        const size_t at = (size_t)sx + (size_t)sy * nRowPixels;
        luma[i / 20][i % 20] = lumaOf(src[at], src[at + plane], src[at + 2 * plane]);
    }
    barrier(CLK_LOCAL_MEM_FENCE);
    for (int i = ly * 16 + lx; i < 320; i += 256) {
        const int row = i / 20, col = i % 20;
        partial[row][col] = luma[row][col] + 2.0f * luma[row + 1][col] + 4.0f * luma[row + 2][col]
                            + 2.0f * luma[row + 3][col] + luma[row + 4][col];
    }
    barrier(CLK_LOCAL_MEM_FENCE);
    const int x = get_global_id(0), y = get_global_id(1);
    if (x >= nWidth || y >= nHeight)
        return;
    const float blur = (partial[ly][lx] + 2.0f * partial[ly][lx + 1] + 4.0f * partial[ly][lx + 2]
                        + 2.0f * partial[ly][lx + 3] + partial[ly][lx + 4])
                       * 0.01f;
    const size_t index = (size_t)x + (size_t)y * nRowPixels;
    const float r = src[index], g = src[index + plane], b = src[index + 2 * plane];
    const float change = sharpChange(lumaOf(r, g, b), blur, fSharpness, nSensitivity, nMip);
    storePixel(dst, index, plane, fmax(r + change, 0.0f), fmax(g + change, 0.0f), fmax(b + change, 0.0f),
               destFormat, fWhite);
}
