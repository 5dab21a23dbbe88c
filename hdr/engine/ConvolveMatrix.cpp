#include "engine/ConvolveMatrix.h"

namespace HDREngine {

namespace ConvolveDetail {

// The inner loop of every kernel tap: compiled for AVX2 beside the SSE2
// baseline, chosen when the processor starts the program.
#define CONVOLVE_ACCUMULATE_ROW(K)                                                                                     \
    __attribute__((target_clones("avx2", "default"))) void accumulateRow(K* acc, K const* line, K weight, int width)  \
    {                                                                                                                  \
        for (int x = 0; x < width; ++x)                                                                                \
            acc[x] = K(acc[x] + weight * line[x]);                                                                     \
    }

CONVOLVE_ACCUMULATE_ROW(std::int16_t)
CONVOLVE_ACCUMULATE_ROW(std::int32_t)
CONVOLVE_ACCUMULATE_ROW(float)
#undef CONVOLVE_ACCUMULATE_ROW

} // namespace ConvolveDetail

template class KernelSourceIterator<unsigned char>;
template class KernelSourceIterator<unsigned char const>;
template class KernelSourceIterator<unsigned short>;
template class KernelSourceIterator<unsigned short const>;
template class ConvolveMatrix<unsigned char>;
template class ConvolveMatrix<unsigned short>;

} // namespace HDREngine
