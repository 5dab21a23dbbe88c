// The exposure gain on float tiles: four samples of a row per work item, in
// each of the three planes; results are limited to 0..1. Format 0 writes
// float samples, format 1 14-bit samples (truncated).
__kernel void exposureKernel(__global float4* dst, __global const float4* src, float expVal, uint rowVectors,
                             uint planeVectors, uint format)
{
    const size_t index = get_global_id(0) + get_global_id(1) * (size_t)rowVectors;
    for (uint k = 0; k < 3; ++k) {
        const size_t i = index + k * (size_t)planeVectors;
        const float4 p = clamp(src[i] * expVal, 0.0f, 1.0f);
        if (format == 0)
            dst[i] = p;
        else if (format == 1)
            ((__global ushort4*)dst)[i] = convert_ushort4(p * 16383.0f);
    }
}
