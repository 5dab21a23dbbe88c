// Colour kernels of the pipe.
//
// matrixLinearRgbToRgb_Planar: linear RGB through a 3x3 matrix into another
// RGB space on planar float data, four samples per work item, optionally
// through 16-bit tone tables (one shared table, or three of 65536 entries
// each: red, green, blue). The input is normalised to its white point; the
// output is float, or 16-bit scaled by fWhite when destFormat is not 0.
__kernel void matrixLinearRgbToRgb_Planar(__global float4* pDst, __global const float4* pSrc,
                                          unsigned int nRowVectors, unsigned int nPlaneVectors,
                                          float m00, float m01, float m02,
                                          float m10, float m11, float m12,
                                          float m20, float m21, float m22,
                                          int nNumCurves, __global const ushort* pCurve,
                                          unsigned int destFormat, float fWhite)
{
    const size_t x = get_global_id(0);
    const float4 r = clamp(pSrc[x], 0.0f, 1.0f);
    const float4 g = clamp(pSrc[x + nPlaneVectors], 0.0f, 1.0f);
    const float4 b = clamp(pSrc[x + 2 * nPlaneVectors], 0.0f, 1.0f);

    float4 ro = clamp(m00 * r + m01 * g + m02 * b, 0.0f, 1.0f);
    float4 go = clamp(m10 * r + m11 * g + m12 * b, 0.0f, 1.0f);
    float4 bo = clamp(m20 * r + m21 * g + m22 * b, 0.0f, 1.0f);

    if (pCurve && (nNumCurves == 1 || nNumCurves == 3)) {
        const int greenBase = nNumCurves == 3 ? 65536 : 0;
        const int blueBase = nNumCurves == 3 ? 131072 : 0;
        const int4 ri = convert_int4_rtz(ro * 65535.0f);
        const int4 gi = convert_int4_rtz(go * 65535.0f);
        const int4 bi = convert_int4_rtz(bo * 65535.0f);
        ro = (float4)(pCurve[ri.x], pCurve[ri.y], pCurve[ri.z], pCurve[ri.w]) / 65535.0f;
        go = (float4)(pCurve[greenBase + gi.x], pCurve[greenBase + gi.y], pCurve[greenBase + gi.z],
                      pCurve[greenBase + gi.w]) / 65535.0f;
        bo = (float4)(pCurve[blueBase + bi.x], pCurve[blueBase + bi.y], pCurve[blueBase + bi.z],
                      pCurve[blueBase + bi.w]) / 65535.0f;
    }

    if (destFormat == 0) {
        pDst[x] = ro;
        pDst[x + nPlaneVectors] = go;
        pDst[x + 2 * nPlaneVectors] = bo;
    } else {
        __global ushort4* out = (__global ushort4*)pDst;
        out[x] = convert_ushort4(clamp(convert_int4_rtz(ro * fWhite + 0.5f), 0, 65535));
        out[x + nPlaneVectors] = convert_ushort4(clamp(convert_int4_rtz(go * fWhite + 0.5f), 0, 65535));
        out[x + 2 * nPlaneVectors] = convert_ushort4(clamp(convert_int4_rtz(bo * fWhite + 0.5f), 0, 65535));
    }
}
