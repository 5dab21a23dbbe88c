// Format conversions kept with the other kernels; no filter builds them.

// Doubles each element.
__kernel void breakinKernel(__global uint4* data)
{
    size_t i = get_global_id(0);
    data[i] = data[i] * 2u;
}

// Converts planar floats (1.0 = full scale) to 16-bit samples. Each work item
// converts a block of 4 x 4 pixels starting at column 4x and row 4y of every
// plane; rows and planes are given in pixels.
__kernel void floatToUShortKernel(__global const float* source, __global ushort* destination, int sourceRow,
                                  int sourcePlane, int destinationRow, int destinationPlane, int planes)
{
    int x = (int)get_global_id(0) * 4;
    int y = (int)get_global_id(1) * 4;
    for (int p = 0; p < planes; ++p) {
        for (int j = 0; j < 4; ++j) {
            __global const float* from = source + p * sourcePlane + (y + j) * sourceRow + x;
            __global ushort* to = destination + p * destinationPlane + (y + j) * destinationRow + x;
            for (int i = 0; i < 4; ++i)
                to[i] = convert_ushort_sat(from[i] * 65535.0f);
        }
    }
}
