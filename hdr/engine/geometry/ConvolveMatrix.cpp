#include "engine/geometry/ConvolveMatrix.h"

#include "core/base/SimdLevel.h"

namespace HDREngine {

namespace ConvolveDetail {

namespace {

// The inner loop of every kernel tap, compiled for the SSE2 baseline and for
// AVX2 (same arithmetic, no fused multiply-add), chosen once by the
// processor. A plain test rather than an ifunc: resolvers run before the
// sanitizers' run times start.
template <typename K>
__attribute__((optimize("tree-vectorize", "vect-cost-model=dynamic"))) void
convolveAccumulateBaseline(K* __restrict acc, K const* __restrict line, K weight, int width)
{
    for (int x = 0; x < width; ++x)
        acc[x] = K(acc[x] + weight * line[x]);
}

template <typename K>
__attribute__((target("avx2"), optimize("tree-vectorize", "vect-cost-model=dynamic"))) void
convolveAccumulateAvx2(K* __restrict acc, K const* __restrict line, K weight, int width)
{
    for (int x = 0; x < width; ++x)
        acc[x] = K(acc[x] + weight * line[x]);
}

bool convolveHasAvx2()
{
    return simd::has(simd::Level::Avx2);
}

template <typename K>
void convolveAccumulate(K* acc, K const* line, K weight, int width)
{
    if (convolveHasAvx2())
        convolveAccumulateAvx2(acc, line, weight, width);
    else
        convolveAccumulateBaseline(acc, line, weight, width);
}

} // namespace

void accumulateRow(std::int16_t* acc, std::int16_t const* line, std::int16_t weight, int width)
{
    convolveAccumulate(acc, line, weight, width);
}

void accumulateRow(std::int32_t* acc, std::int32_t const* line, std::int32_t weight, int width)
{
    convolveAccumulate(acc, line, weight, width);
}

void accumulateRow(float* acc, float const* line, float weight, int width)
{
    convolveAccumulate(acc, line, weight, width);
}

} // namespace ConvolveDetail

template class KernelSourceIterator<unsigned char>;
template class KernelSourceIterator<unsigned char const>;
template class KernelSourceIterator<unsigned short>;
template class KernelSourceIterator<unsigned short const>;
template class ConvolveMatrix<unsigned char>;
template class ConvolveMatrix<unsigned short>;

} // namespace HDREngine
