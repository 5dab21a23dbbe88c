// Highlight rebuilding on float camera RGB with white at 1.0: a pixel with a
// channel above white keeps the hue and saturation of its clipped colour and
// takes the value (fRange (largest channel - 1))^2 + 1.

inline float3 rebuildHighlight(float3 c, float fRange)
{
    if (c.x <= 1.0f && c.y <= 1.0f && c.z <= 1.0f)
        return c;
    const float lift = fRange * (fmax(c.x, fmax(c.y, c.z)) - 1.0f);
    const float v = lift * lift + 1.0f;
    const float r = fmin(c.x, 1.0f), g = fmin(c.y, 1.0f), b = fmin(c.z, 1.0f);
    const float maxClip = fmax(r, fmax(g, b));
    const float minClip = fmin(r, fmin(g, b));
    const float delta = maxClip - minClip;
    float h = 0.0f, s = 0.0f;
    if (maxClip > 0.001f) {
        s = delta / maxClip;
        if (fabs(delta) <= 0.001f) {
            s = 0.0f;
        } else {
            if (r == maxClip)
                h = 6.0f + (g - b) / delta;
            else if (g == maxClip)
                h = 2.0f + (b - r) / delta;
            else
                h = 4.0f + (r - g) / delta;
            h = fmod(h, 6.0f);
            if (h < 0.0f)
                h += 6.0f;
        }
    }
    if (s == 0.0f)
        return (float3)(v, v, v);
    const int i = (int)floor(h);
    const float f = h - i;
    const float p = v * (1.0f - s);
    const float q = v * (1.0f - s * f);
    const float t = v * (1.0f - s * (1.0f - f));
    switch (i) {
    case 0: return (float3)(v, t, p);
    case 1: return (float3)(q, v, p);
    case 2: return (float3)(p, v, t);
    case 3: return (float3)(p, q, v);
    case 4: return (float3)(t, p, v);
    default: return (float3)(v, p, q);
    }
}

__kernel void highlights_Planar(__global float* pDst, __global const float* pSrc, uint nRowPixels,
                                uint nPlanePixels, float fRange)
{
    const uint at = get_global_id(0) + get_global_id(1) * nRowPixels;
    const float3 c = (float3)(pSrc[at], pSrc[at + nPlanePixels], pSrc[at + 2 * nPlanePixels]);
    const float3 out = rebuildHighlight(c, fRange);
    pDst[at] = out.x;
    pDst[at + nPlanePixels] = out.y;
    pDst[at + 2 * nPlanePixels] = out.z;
}

// The same on interleaved pixels (the fourth component is kept).
__kernel void highlights_Chunky(__global float4* pDst, __global const float4* pSrc, uint nRowPixels, float fRange)
{
    const uint at = get_global_id(0) + get_global_id(1) * nRowPixels;
    const float4 c = pSrc[at];
    pDst[at] = (float4)(rebuildHighlight(c.xyz, fRange), c.w);
}

// The same on OpenCL images.
__kernel void rgbSharpen_Image2D(__write_only image2d_t dst, __read_only image2d_t src, float fRange)
{
    const sampler_t nearest = CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_NEAREST;
    const int2 at = (int2)(get_global_id(0), get_global_id(1));
    const float4 c = read_imagef(src, nearest, at);
    write_imagef(dst, at, (float4)(rebuildHighlight(c.xyz, fRange), c.w));
}
