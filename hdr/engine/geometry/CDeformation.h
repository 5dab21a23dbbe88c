// Resamples a source image through a coordinate mapper into a destination,
// 32 × 32 destination pixels at a time. Mode 0 interpolates bicubically with
// the image edges repeated outwards (thinify); mode 1 bilinearly over a
// white background (turns). Positions are 24.8 fixed point, weights scaled
// by 256: the arithmetic is integer throughout, so the result is the same
// bits on every machine and for any thread count.
#pragma once

#include "engine/base/AllocManager.h"
#include "engine/base/BaseData.h"
#include "engine/geometry/CCoordinator.h"
#include "engine/base/EngineCheck.h"
#include "engine/base/EngineDebug.h"
#include "engine/base/HDRGeometry.h"
#include "primitives/RowThreads.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>
#include <xmmintrin.h>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace HDREngine {

// The cubic convolution kernel (a = −1) for the fractions i/256: four weights
// for the pixels at −1, 0, +1, +2, each trunc(256 w); every row sums to 256.
inline int const (*deformationBicubicKernel())[4]
{
    struct Table
    {
        int rows[256][4];
        Table()
        {
            for (int i = 0; i < 256; ++i) {
                const double t = i / 256.0;
                const double t2 = t * t;
                const double t3 = t2 * t;
                rows[i][0] = int((-t + 2 * t2 - t3) * 256);
                rows[i][1] = int((1 - 2 * t2 + t3) * 256);
                rows[i][2] = int((t + t2 - t3) * 256);
                rows[i][3] = int((-t2 + t3) * 256);
            }
        }
    };
    // Built once, under the language's guard for local statics.
    static const Table table;
    return table.rows;
}

template <typename T>
class CDeformation
{
public:
    static constexpr int kMaxValue = sizeof(T) == 2 ? 65535 : 255;

    CDeformation() = default;
    CDeformation(CCoordinator* coordinator, int mode, AllocManager<T>* allocator)
        : m_coordinator(coordinator), m_allocator(allocator)
    {
        setMode(mode);
    }
    CDeformation(CDeformation const&) = delete;
    CDeformation& operator=(CDeformation const&) = delete;

    void thinify(double strength, double position)
    {
        m_coordinator = std::make_unique<CCoordinatorThinify>(strength, position);
        m_mode = 0;
    }

    void rotate(double degrees)
    {
        m_coordinator = std::make_unique<CCoordinatorRotate>(degrees);
        m_mode = 1;
    }

    void setMode(int mode)
    {
        HDR_ENGINE_CHECK(mode == 0 || mode == 1, "Unsupport mode!");
        m_mode = mode;
    }
    int mode() const { return m_mode; }
    void setBackground(std::uint64_t background) { m_background = background; }
    void setAllocator(AllocManager<T>* allocator) { m_allocator = allocator; }
    CCoordinator* coordinator() const { return m_coordinator.get(); }

    static int const (*GetBicubicKernel())[4] { return deformationBicubicKernel(); }

    // One pass. Without a destination the allocator gives one (filled white)
    // and the caller takes it from the allocator; false when none is given or
    // when the mapper places nothing (an empty destination). S is T or T const.
    template <typename S>
    bool operator()(BaseData<T>* destination, BaseData<S> const& source)
    {
        static_assert(std::is_same<std::remove_const_t<S>, T>::value, "source and destination samples differ");
        const HDRRect<int> dst = resultRect(source);
        const int width = dst.width();
        const int height = dst.height();
        engineDebug("rcDst.left:" + std::to_string(dst.left) + " rcDst.top:" + std::to_string(dst.top) +
                    " rcDst.bottom:" + std::to_string(dst.bottom) + " rcDst.right:" + std::to_string(dst.right));
        if (width == 0 || height == 0)
            return false;
        bool allocated = false;
        if (!destination) {
            if (!m_allocator)
                return false;
            destination = m_allocator->alloc(width, height, source.colorCount());
            if (!destination)
                return false;
            allocated = true;
        }
        HDR_ENGINE_CHECK(destination->width() >= width && destination->height() >= height,
                         "dstData->width() >= iWidth && dstData->height() >= iHeight");
        // A destination of the pass's own size gets its white where the pass
        // skips, written there rather than filled beforehand.
        const bool exact = destination->width() == width && destination->height() == height;
        if (allocated && !exact)
            std::memset(destination->data(), 0xFF, std::size_t(destination->size()) * sizeof(T));
        run(*destination, source, {0, 0, width, height}, allocated && exact);
        return true;
    }

    // The rectangle of a whole pass over `source` (from 0, 0; empty when the
    // mapper places nothing).
    template <typename S>
    HDRRect<int> resultRect(BaseData<S> const& source)
    {
        HDR_ENGINE_CHECK(m_coordinator, "m_pCoordinator");
        m_coordinator->Realize(source.width(), source.height());
        HDRRect<int> dst{0, 0, 0, 0};
        m_coordinator->GetResultRect({0, 0, source.width(), source.height()}, dst);
        return {dst.left, dst.top, dst.left + std::max(dst.right - dst.left, 0),
                dst.top + std::max(dst.bottom - dst.top, 0)};
    }

    // The part `area` of a whole pass (in the pass's coordinates, inside its
    // rectangle), written from the destination's origin; what the pass
    // skips is written white. The pixels are those of the whole pass, bit for
    // bit. False when the area is empty or leaves the pass's rectangle.
    template <typename S>
    bool renderArea(BaseData<T>& destination, BaseData<S> const& source, HDRRect<int> const& area)
    {
        static_assert(std::is_same<std::remove_const_t<S>, T>::value, "source and destination samples differ");
        const HDRRect<int> dst = resultRect(source);
        engineDebug("rcDst.left:" + std::to_string(dst.left) + " rcDst.top:" + std::to_string(dst.top) +
                    " rcDst.bottom:" + std::to_string(dst.bottom) + " rcDst.right:" + std::to_string(dst.right));
        if (area.left < 0 || area.top < 0 || area.right > dst.width() || area.bottom > dst.height() ||
            area.right <= area.left || area.bottom <= area.top)
            return false;
        HDR_ENGINE_CHECK(destination.width() >= area.width() && destination.height() >= area.height(),
                         "dstData->width() >= iWidth && dstData->height() >= iHeight");
        run(destination, source, area, true);
        return true;
    }

    // The destination pixels of one tile from their source positions.
    template <typename S>
    void interpolateBicubic(BaseData<T>& destination, HDRRect<int> const& tile, HDRPoint<int> const* points,
                            BaseData<S> const& source, BaseData<T>& patch) const
    {
        if (m_mode == 0)
            interpolateTile<0>(destination, tile, tile, points, source, patch, false);
        else
            interpolateTile<1>(destination, tile, tile, points, source, patch, false);
    }

    // One bicubic pixel of a 4 × 4 neighbourhood whose first row starts at `row`.
    static void bicubicKernelSolid(T* out, T const* row, int stride, int const* wx, int const* wy)
    {
        std::int32_t value[3];
        for (int c = 0; c < 3; ++c) {
            std::int32_t v = 0;
            for (int j = 0; j < 4; ++j) {
                T const* p = row + std::size_t(j) * std::size_t(stride) + c;
                const std::int32_t h = (std::int32_t(p[0]) * wx[0] + std::int32_t(p[3]) * wx[1] +
                                        std::int32_t(p[6]) * wx[2] + std::int32_t(p[9]) * wx[3]) >>
                                       8;
                v += h * wy[j];
            }
            value[c] = std::clamp<std::int32_t>(v >> 8, 0, kMaxValue);
        }
        out[0] = T(value[0]);
        out[1] = T(value[1]);
        out[2] = T(value[2]);
    }

    // One bilinear pixel of the 2 × 2 neighbourhood on rows `upper`, `lower`.
    // Unsigned: for 16-bit samples the sum reaches just under 2^32.
    static void bicubicKernelSolid(T* out, T const* upper, T const* lower, unsigned fx, unsigned fy)
    {
        if constexpr (sizeof(T) == 1) {
            bilinearBytes(out, upper, lower, fx, fy);
            return;
        }
        // Every sample is read before any is written: an 8-bit store could
        // alias the inputs and would force them to be read again.
        const std::uint32_t gx = 256u - fx, gy = 256u - fy;
        auto blend = [&](int c) {
            const std::uint32_t top = std::uint32_t(upper[c]) * gx + std::uint32_t(upper[c + 3]) * fx;
            const std::uint32_t bottom = std::uint32_t(lower[c]) * gx + std::uint32_t(lower[c + 3]) * fx;
            return (top * gy + bottom * fy) / 65536u;
        };
        const std::uint32_t v0 = blend(0), v1 = blend(1), v2 = blend(2);
        out[0] = T(v0);
        out[1] = T(v1);
        out[2] = T(v2);
    }

    // The 8-bit bilinear pixel in SSE2, blending vertically first: the same
    // integer, as gx (u gy + l fy) + fx (u' gy + l' fy) equals
    // (u gx + u' fx) gy + (l gx + l' fx) fy below 2^32, and every vertical
    // blend fits 16 bits.
    static void bilinearBytes(unsigned char* out, unsigned char const* upper, unsigned char const* lower,
                              unsigned fx, unsigned fy)
    {
        std::uint32_t u0, u2, l0, l2;
        // Samples 0 … 3 and 2 … 5 of each row: no read beyond the pair.
        std::memcpy(&u0, upper, 4);
        std::memcpy(&u2, upper + 2, 4);
        std::memcpy(&l0, lower, 4);
        std::memcpy(&l2, lower + 2, 4);
        const __m128i zero = _mm_setzero_si128();
        // 16-bit lanes 0 … 3 hold samples 0 … 3, lanes 4 … 7 samples 2 … 5:
        // the left pixel in lanes 0 … 2, the right one in lanes 5 … 7.
        const __m128i up = _mm_unpacklo_epi8(
            _mm_unpacklo_epi32(_mm_cvtsi32_si128(int(u0)), _mm_cvtsi32_si128(int(u2))), zero);
        const __m128i low = _mm_unpacklo_epi8(
            _mm_unpacklo_epi32(_mm_cvtsi32_si128(int(l0)), _mm_cvtsi32_si128(int(l2))), zero);
        const short gx = short(256 - fx), gy = short(256 - fy);
        const __m128i vertical = _mm_add_epi16(_mm_mullo_epi16(up, _mm_set1_epi16(gy)),
                                               _mm_mullo_epi16(low, _mm_set1_epi16(short(fy))));
        const __m128i weights = _mm_setr_epi16(gx, gx, gx, 0, 0, short(fx), short(fx), short(fx));
        // 32-bit products as high and low halves; the right pixel's moved
        // onto the left's lanes and added with the carry of the low halves.
        const __m128i lowHalf = _mm_mullo_epi16(vertical, weights);
        const __m128i highHalf = _mm_mulhi_epu16(vertical, weights);
        const __m128i lowRight = _mm_srli_si128(lowHalf, 10);
        const __m128i lowSum = _mm_add_epi16(lowHalf, lowRight);
        const __m128i sign = _mm_set1_epi16(short(0x8000));
        const __m128i carry =
            _mm_cmplt_epi16(_mm_xor_si128(lowSum, sign), _mm_xor_si128(lowHalf, sign));  // −1 where it wrapped
        const __m128i value = _mm_sub_epi16(_mm_add_epi16(highHalf, _mm_srli_si128(highHalf, 10)), carry);
        const std::uint32_t bytes = std::uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(value, zero)));
        out[0] = static_cast<unsigned char>(bytes);
        out[1] = static_cast<unsigned char>(bytes >> 8);
        out[2] = static_cast<unsigned char>(bytes >> 16);
    }

    // Two 8-bit bilinear pixels at once, `points[0]` and `points[1]`, whose
    // 2 × 2 neighbourhoods start at `upperA` and `upperB` (lower rows one
    // stride further). Eight samples are read from each row, so each pair
    // must have a third pixel to its right. The same integers as
    // bilinearBytes: the vertical blend in 16 bits, then the horizontal one
    // as a signed multiply-add of the blends less 32768 (gx + fx = 256
    // brings back 256 · 32768 exactly).
    static void bilinearBytesPair(unsigned char* out, unsigned char const* upperA, unsigned char const* upperB,
                                  std::size_t stride, HDRPoint<int> const* points)
    {
        const __m128i zero = _mm_setzero_si128();
        const __m128i upper = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<__m128i const*>(upperA)),
                                                 _mm_loadl_epi64(reinterpret_cast<__m128i const*>(upperB)));
        const __m128i lower =
            _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<__m128i const*>(upperA + stride)),
                               _mm_loadl_epi64(reinterpret_cast<__m128i const*>(upperB + stride)));
        // x, y of both points; their fractions f and the complements 256 − f.
        const __m128i xy = _mm_loadu_si128(reinterpret_cast<__m128i const*>(points));
        const __m128i f = _mm_and_si128(xy, _mm_set1_epi32(255));
        const __m128i g = _mm_sub_epi32(_mm_set1_epi32(256), f);
        // 16-bit lanes: fy in every lane of the 32-bit lane holding y.
        const __m128i fy = _mm_or_si128(f, _mm_slli_epi32(f, 16));
        const __m128i gy = _mm_or_si128(g, _mm_slli_epi32(g, 16));
        // gx in the low half, fx in the high half of the lane holding x.
        const __m128i horizontal = _mm_or_si128(g, _mm_slli_epi32(f, 16));
        const __m128i bias = _mm_set1_epi16(short(0x8000));
        // The lanes are the shuffles' immediates: constants of the types.
        auto pixel = [&](__m128i up, __m128i low, auto yLane, auto xLane) {
            const __m128i wy = _mm_shuffle_epi32(fy, decltype(yLane)::value);
            const __m128i wg = _mm_shuffle_epi32(gy, decltype(yLane)::value);
            const __m128i vertical = _mm_add_epi16(_mm_mullo_epi16(up, wg), _mm_mullo_epi16(low, wy));
            // Left pixel's blend beside the right one's: lanes c, c + 3.
            const __m128i biased = _mm_xor_si128(vertical, bias);
            const __m128i pairs = _mm_unpacklo_epi16(biased, _mm_srli_si128(biased, 6));
            const __m128i sum = _mm_madd_epi16(pairs, _mm_shuffle_epi32(horizontal, decltype(xLane)::value));
            return _mm_srli_epi32(_mm_add_epi32(sum, _mm_set1_epi32(1 << 23)), 16);
        };
        const __m128i a = pixel(_mm_unpacklo_epi8(upper, zero), _mm_unpacklo_epi8(lower, zero), std::integral_constant<int, 0x55>(),
                                 std::integral_constant<int, 0x00>());
        const __m128i b = pixel(_mm_unpackhi_epi8(upper, zero), _mm_unpackhi_epi8(lower, zero), std::integral_constant<int, 0xFF>(),
                                 std::integral_constant<int, 0xAA>());
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(a, b), zero);
        const std::uint64_t both = std::uint64_t(_mm_cvtsi128_si64(bytes));
        const std::uint64_t packed = (both & 0xFFFFFFu) | ((both >> 8) & 0xFFFFFF000000u);
        std::memcpy(out, &packed, 6);
    }

    // Splits `wanted` by `bounds` into 3 × 3 cells; the centre is their
    // intersection, cells outside `wanted` come out empty.
    static void ticTacToe(HDRRect<int> (*grid)[3], HDRRect<int> const& wanted, HDRRect<int> const& bounds)
    {
        const int xl = std::clamp(bounds.left, wanted.left, std::max(wanted.left, wanted.right));
        const int xr = std::clamp(bounds.right, xl, std::max(xl, wanted.right));
        const int yt = std::clamp(bounds.top, wanted.top, std::max(wanted.top, wanted.bottom));
        const int yb = std::clamp(bounds.bottom, yt, std::max(yt, wanted.bottom));
        const int xs[4] = {wanted.left, xl, xr, std::max(xr, wanted.right)};
        const int ys[4] = {wanted.top, yt, yb, std::max(yb, wanted.bottom)};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                grid[r][c] = {xs[c], ys[r], xs[c + 1], ys[r + 1]};
    }

    // Copies the source area of rect's size at (sx, sy) into rect of the
    // destination; what lies outside the source is filled by mode.
    template <typename S>
    void tileCopySource(BaseData<T>& destination, HDRRect<int> const& rect, BaseData<S> const& source, int sx,
                        int sy) const
    {
        const HDRRect<int> wanted{sx, sy, sx + rect.width(), sy + rect.height()};
        const HDRRect<int> inside{std::max(wanted.left, 0), std::max(wanted.top, 0),
                                  std::min(wanted.right, source.width()), std::min(wanted.bottom, source.height())};
        const int dx = rect.left - sx;
        const int dy = rect.top - sy;
        if (inside.right > inside.left) {
            for (int y = inside.top; y < inside.bottom; ++y)
                std::memcpy(destination.data() + std::size_t(y + dy) * std::size_t(destination.stride()) +
                                std::size_t(inside.left + dx) * 3,
                            source.data() + std::size_t(y) * std::size_t(source.stride()) +
                                std::size_t(inside.left) * 3,
                            std::size_t(inside.right - inside.left) * 3 * sizeof(T));
        }
        if (inside.left == wanted.left && inside.top == wanted.top && inside.right == wanted.right &&
            inside.bottom == wanted.bottom)
            return;
        HDRRect<int> grid[3][3];
        ticTacToe(grid, wanted, {0, 0, source.width(), source.height()});
        for (auto& row : grid)
            for (HDRRect<int>& cell : row)
                cell = {cell.left + dx, cell.top + dy, cell.right + dx, cell.bottom + dy};
        if (m_mode == 1) {
            T pixel[3] = {T(kMaxValue), T(kMaxValue), T(kMaxValue)};
            tileEdgeFillBackground(destination, grid, reinterpret_cast<unsigned char const*>(pixel));
        } else {
            tileEdgeFillRepeat(destination, grid, source, dx, dy);
        }
    }

    // Fills the eight outer cells with the nearest edge pixel of the source
    // (clamp-to-edge addressing); the grid is in destination coordinates,
    // (dx, dy) the offset from source to destination.
    template <typename S>
    static void tileEdgeFillRepeat(BaseData<T>& destination, HDRRect<int> const (*grid)[3], BaseData<S> const& source,
                                   int dx, int dy)
    {
        forEachOuterCell(grid, [&](HDRRect<int> const& cell) {
            for (int y = cell.top; y < cell.bottom; ++y) {
                const int srcY = std::clamp(y - dy, 0, source.height() - 1);
                T* out = destination.data() + std::size_t(y) * std::size_t(destination.stride());
                for (int x = cell.left; x < cell.right; ++x) {
                    const int srcX = std::clamp(x - dx, 0, source.width() - 1);
                    std::remove_const_t<S> const* in =
                        source.data() + std::size_t(srcY) * std::size_t(source.stride()) + std::size_t(srcX) * 3;
                    std::memcpy(out + std::size_t(x) * 3, in, 3 * sizeof(T));
                }
            }
        });
    }

    // Fills the eight outer cells with one pixel given as bytes.
    static void tileEdgeFillBackground(BaseData<T>& destination, HDRRect<int> const (*grid)[3],
                                       unsigned char const* pixel)
    {
        forEachOuterCell(grid, [&](HDRRect<int> const& cell) {
            // One pixel, doubled along the first row, then rows copied.
            T* first = destination.data() + std::size_t(cell.top) * std::size_t(destination.stride()) +
                       std::size_t(cell.left) * 3;
            std::memcpy(first, pixel, 3 * sizeof(T));
            const int w = cell.right - cell.left;
            for (int done = 1; done < w;) {
                const int n = std::min(done, w - done);
                std::memcpy(first + std::size_t(done) * 3, first, std::size_t(n) * 3 * sizeof(T));
                done += n;
            }
            for (int y = cell.top + 1; y < cell.bottom; ++y)
                std::memcpy(destination.data() + std::size_t(y) * std::size_t(destination.stride()) +
                                std::size_t(cell.left) * 3,
                            first, std::size_t(w) * 3 * sizeof(T));
        });
    }

private:
    // The tiles of `area` (32 × 32, on the grid of the whole pass, so every
    // position is computed as the whole pass computes it) in fixed bands of
    // tile rows.
    template <typename S>
    void run(BaseData<T>& destination, BaseData<S> const& source, HDRRect<int> const& area, bool fillSkipped)
    {
        const int firstTileRow = area.top / 32;
        const int tileRows = (area.bottom + 31) / 32 - firstTileRow;
        const int firstColumn = area.left / 32 * 32;
        CCoordinator* coordinator = m_coordinator.get();
        const int mode = m_mode;
        Primitives::forEachRowBand(tileRows, [&](int first, int last) {
            // Two tiles' positions: the next tile's are found, and its source
            // asked for, while the current one is resampled. A tile reads
            // some thirty source rows at once, more streams than the
            // hardware follows by itself.
            std::vector<HDRPoint<int>> points(2048, HDRPoint<int>{0, 0});
            BaseData<T> patch;
            patch.create(4, 4, 3, true);
            for (int ty = firstTileRow + first; ty < firstTileRow + last; ++ty) {
                const int y0 = ty * 32;
                // Each row's positions run from the tile's left edge on, so
                // cutting the tile at the area leaves them as they are.
                auto tileAt = [&](int x0) {
                    return HDRRect<int>{x0, y0, std::min(x0 + 32, area.right), std::min(y0 + 32, area.bottom)};
                };
                HDRRect<int> box{0, 0, 0, 0};
                coordinator->GetCoordinates(points.data(), tileAt(firstColumn), &box);
                int current = 0;
                for (int x0 = firstColumn; x0 < area.right; x0 += 32) {
                    if (x0 + 32 < area.right) {
                        coordinator->GetCoordinates(points.data() + (1 - current) * 1024, tileAt(x0 + 32), &box);
                        prefetchSource(source, box);
                    }
                    HDRPoint<int> const* tilePoints = points.data() + current * 1024;
                    if (mode == 0)
                        interpolateTile<0>(destination, tileAt(x0), area, tilePoints, source, patch, fillSkipped);
                    else
                        interpolateTile<1>(destination, tileAt(x0), area, tilePoints, source, patch, fillSkipped);
                    current = 1 - current;
                }
            }
        });
    }

    // Asks the caches for the source rows and columns a tile's positions
    // (`box`, 24.8 fixed point) read, with the bicubic neighbours; a hint
    // only, clipped to the source.
    template <typename S>
    static void prefetchSource(BaseData<S> const& source, HDRRect<int> const& box)
    {
        const int top = std::max((box.top >> 8) - 1, 0);
        const int bottom = std::min((box.bottom >> 8) + 3, source.height());
        const int left = std::max((box.left >> 8) - 1, 0);
        const int right = std::min((box.right >> 8) + 3, source.width());
        if (top >= bottom || left >= right)
            return;
        char const* base = reinterpret_cast<char const*>(source.data());
        const std::size_t rowBytes = std::size_t(source.stride()) * sizeof(T);
        const std::size_t begin = std::size_t(left) * 3 * sizeof(T);
        const std::size_t end = std::size_t(right) * 3 * sizeof(T);
        for (int y = top; y < bottom; ++y) {
            char const* row = base + std::size_t(y) * rowBytes;
            for (std::size_t at = begin & ~std::size_t(63); at < end; at += 64)
                _mm_prefetch(row + at, _MM_HINT_T0);
        }
    }

    // The pixels of `tile` inside `area`, written at their place less area's
    // origin; `points` holds the tile's positions row by row. Mode 0 is
    // bicubic with edges repeated, 1 bilinear over white (skipped pixels
    // are written white when fillSkipped, else left).
    template <int Mode, typename S>
    void interpolateTile(BaseData<T>& destination, HDRRect<int> const& tile, HDRRect<int> const& area,
                         HDRPoint<int> const* points, BaseData<S> const& source, BaseData<T>& patch,
                         bool fillSkipped) const
    {
        int const (*kernel)[4] = GetBicubicKernel();
        // Locals: 8-bit writes through `out` may alias any member.
        const int sw = source.width();
        const int sh = source.height();
        constexpr int k = Mode == 0 ? 4 : 2;
        const int tileWidth = tile.right - tile.left;
        std::remove_const_t<S> const* const sourceBase = source.data();
        const std::size_t sourceStride = std::size_t(source.stride());
        const int xBegin = std::max(tile.left, area.left), xEnd = std::min(tile.right, area.right);
        const int yBegin = std::max(tile.top, area.top), yEnd = std::min(tile.bottom, area.bottom);
        T* const outBase = destination.data();
        const std::size_t outStride = std::size_t(destination.stride());
        for (int y = yBegin; y < yEnd; ++y) {
            T* out = outBase + std::size_t(y - area.top) * outStride + std::size_t(xBegin - area.left) * 3;
            HDRPoint<int> const* point = points + std::size_t(y - tile.top) * std::size_t(tileWidth) +
                                         std::size_t(xBegin - tile.left);
            for (int x = xBegin; x < xEnd; ++x, ++point, out += 3) {
                if constexpr (Mode == 1 && sizeof(T) == 1) {
                    if (x + 1 < xEnd && pairFits(point[0], sw, sh) && pairFits(point[1], sw, sh)) {
                        bilinearBytesPair(out, sourceNeighbourhood(sourceBase, sourceStride, point[0]),
                                          sourceNeighbourhood(sourceBase, sourceStride, point[1]), sourceStride,
                                          point);
                        ++x;
                        ++point;
                        out += 3;
                        continue;
                    }
                }
                const int px = point->x;
                const int py = point->y;
                if (Mode == 1 && (px < -512 || px >= sw * 256 || py < -512 || py >= sh * 256)) {
                    if (fillSkipped)
                        out[0] = out[1] = out[2] = T(kMaxValue);
                    continue;
                }
                const int ax = Mode == 0 ? px - 256 : px;
                const int ay = Mode == 0 ? py - 256 : py;
                const int sx = ax >> 8;
                const int sy = ay >> 8;
                const int fx = ax & 255;
                const int fy = ay & 255;
                std::remove_const_t<S> const* first;
                std::size_t stride;
                if (sx >= 0 && sy >= 0 && sx + k <= sw && sy + k <= sh && (sy >> 7) == ((sy + k - 1) >> 7)) {
                    first = sourceBase + std::size_t(sy) * sourceStride + std::size_t(sx) * 3;
                    stride = sourceStride;
                } else {
                    tileCopySource(patch, {0, 0, k, k}, source, sx, sy);
                    first = patch.data();
                    stride = std::size_t(patch.stride());
                }
                if (Mode == 0)
                    bicubicKernelSolid(out, first, int(stride), kernel[fx], kernel[fy]);
                else
                    bicubicKernelSolid(out, first, first + stride, unsigned(fx), unsigned(fy));
            }
        }
    }

    // A bilinear position whose neighbourhood lies inside the source with
    // room for the pair kernel's eight-sample reads, and does not straddle
    // a 128-row band (those go through the patch).
    static bool pairFits(HDRPoint<int> const& point, int sw, int sh)
    {
        const int sx = point.x >> 8;
        const int sy = point.y >> 8;
        return point.x >= 0 && point.y >= 0 && sx + 3 <= sw && sy + 2 <= sh && (sy >> 7) == ((sy + 1) >> 7);
    }

    template <typename S>
    static S const* sourceNeighbourhood(S const* base, std::size_t stride, HDRPoint<int> const& point)
    {
        return base + std::size_t(point.y >> 8) * stride + std::size_t(point.x >> 8) * 3;
    }

    // The eight non-empty outer cells of a 3 × 3 grid.
    template <typename Work>
    static void forEachOuterCell(HDRRect<int> const (*grid)[3], Work const& work)
    {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                HDRRect<int> const& cell = grid[r][c];
                if ((r != 1 || c != 1) && cell.right > cell.left && cell.bottom > cell.top)
                    work(cell);
            }
    }

    std::unique_ptr<CCoordinator> m_coordinator;
    // Set by the straighten command; the resampling's background is always
    // the sample maximum.
    std::uint64_t m_background = 0;
    int m_mode = 0;
    AllocManager<T>* m_allocator = nullptr;
};

} // namespace HDREngine
