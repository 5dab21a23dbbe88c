#include "engine/geometry/GaussianBlur.h"

#include "core/base/SimdLevel.h"

#include <cmath>
#include <cstdint>

namespace HDREngine {

namespace GaussianBlurDetail {

namespace {

// The column loops of the box passes, compiled for the SSE2 baseline and
// for AVX2 (integer adds: the same sums either way), chosen once by the
// processor. The rows a loop reads may be the same row (replicated edges);
// only the sums are written.
template <typename T>
__attribute__((optimize("tree-vectorize", "vect-cost-model=dynamic"))) void
blurAddFourBaseline(std::uint32_t* __restrict sums, T const* a, T const* b, T const* c, T const* d, int n)
{
    for (int i = 0; i < n; ++i)
        sums[i] += std::uint32_t(a[i]) + std::uint32_t(b[i]) + std::uint32_t(c[i]) + std::uint32_t(d[i]);
}

template <typename T>
__attribute__((target("avx2"), optimize("tree-vectorize", "vect-cost-model=dynamic"))) void
blurAddFourAvx2(std::uint32_t* __restrict sums, T const* a, T const* b, T const* c, T const* d, int n)
{
    for (int i = 0; i < n; ++i)
        sums[i] += std::uint32_t(a[i]) + std::uint32_t(b[i]) + std::uint32_t(c[i]) + std::uint32_t(d[i]);
}

template <typename T>
__attribute__((optimize("tree-vectorize", "vect-cost-model=dynamic"))) void
blurSlideBaseline(std::uint32_t* __restrict sums, T const* entering, T const* leaving, int n)
{
    for (int i = 0; i < n; ++i)
        sums[i] += std::uint32_t(entering[i]) - std::uint32_t(leaving[i]);
}

template <typename T>
__attribute__((target("avx2"), optimize("tree-vectorize", "vect-cost-model=dynamic"))) void
blurSlideAvx2(std::uint32_t* __restrict sums, T const* entering, T const* leaving, int n)
{
    for (int i = 0; i < n; ++i)
        sums[i] += std::uint32_t(entering[i]) - std::uint32_t(leaving[i]);
}

bool blurHasAvx2()
{
    return simd::has(simd::Level::Avx2);
}

template <typename T>
void blurAddRows(std::uint32_t* sums, T const* const* rows, int count, int n)
{
    const bool avx2 = blurHasAvx2();
    int k = 0;
    // Four rows a sweep: one read and write of the sums per four rows.
    for (; k + 4 <= count; k += 4) {
        if (avx2)
            blurAddFourAvx2(sums, rows[k], rows[k + 1], rows[k + 2], rows[k + 3], n);
        else
            blurAddFourBaseline(sums, rows[k], rows[k + 1], rows[k + 2], rows[k + 3], n);
    }
    for (; k < count; ++k) {
        T const* row = rows[k];
        for (int i = 0; i < n; ++i)
            sums[i] += std::uint32_t(row[i]);
    }
}

template <typename T>
void blurSlide(std::uint32_t* sums, T const* entering, T const* leaving, int n)
{
    if (blurHasAvx2())
        blurSlideAvx2(sums, entering, leaving, n);
    else
        blurSlideBaseline(sums, entering, leaving, n);
}

} // namespace

void addRows(std::uint32_t* sums, unsigned char const* const* rows, int count, int n)
{
    blurAddRows(sums, rows, count, n);
}

void addRows(std::uint32_t* sums, unsigned short const* const* rows, int count, int n)
{
    blurAddRows(sums, rows, count, n);
}

void addSums(std::uint32_t* sums, std::uint32_t const* more, int n)
{
    for (int i = 0; i < n; ++i)
        sums[i] += more[i];
}

void slide(std::uint32_t* sums, unsigned char const* entering, unsigned char const* leaving, int n)
{
    blurSlide(sums, entering, leaving, n);
}

void slide(std::uint32_t* sums, unsigned short const* entering, unsigned short const* leaving, int n)
{
    blurSlide(sums, entering, leaving, n);
}

} // namespace GaussianBlurDetail

double const* sdGaussian()
{
    static double const* const table = [] {
        static double values[501];
        for (int i = 0; i <= 500; ++i)
            values[i] = 0.5 * std::erfc(-(i / 100.0) / std::sqrt(2.0));
        return values;
    }();
    return table;
}

template class CGaussianBlur<unsigned char>;
template class CGaussianBlur<unsigned short>;

} // namespace HDREngine
