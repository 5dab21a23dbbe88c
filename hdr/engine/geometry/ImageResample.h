// Area-weighted resampling of 3-channel 8- and 16-bit images: every
// destination pixel is the average of the source area it covers, each source
// pixel weighted by the part of it inside that area. Weights are 16.16 fixed
// point summing exactly to the scale; the vertical pass runs first into an
// integer line, then the horizontal pass; both truncate.
#pragma once

#include "engine/base/BaseData.h"
#include "engine/base/DataRowIterator.h"
#include "engine/base/HDRGeometry.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

namespace HDREngine {

namespace ResampleDetail {

// Builds the kernel of one axis (see ImageResample::createResamplingKernelArray).
std::uint32_t* createKernel(int& stride, unsigned count, double start, double end, unsigned offset, unsigned scale);

} // namespace ResampleDetail

template <typename T>
class ImageResample
{
public:
    // For each of `count` destination samples, `stride` words: the first
    // source index (minus `offset`), the number of weights, the weights. Null
    // for a count of 0 or a failed allocation; the caller frees it with delete[].
    std::uint32_t* createResamplingKernelArray(int& stride, unsigned count, double start, double end, unsigned offset,
                                               unsigned scale) const
    {
        return ResampleDetail::createKernel(stride, count, start, end, offset, scale);
    }

    // acc[x] += weight × row[x] for x < count (unsigned 32-bit arithmetic).
    template <typename S>
    void addRowTimesScalar(DataRowIterator<S> const& row, std::uint32_t* acc, int count, std::uint32_t weight) const
    {
        S const* values = row.checkedSpan(count);
        for (int x = 0; x < count; ++x)
            acc[x] += weight * std::uint32_t(values[x]);
    }

    // Writes `count` pixels of 3 channels into `row` from the line `acc`
    // (3 values per source pixel) through the horizontal kernel.
    void rowResample(DataRowIterator<T> const& row, std::uint32_t const* acc, int count, std::uint32_t const* kernel,
                     int stride) const
    {
        T* out = row.checkedSpan(count * 3);
        for (int i = 0; i < count; ++i) {
            std::uint32_t const* entry = kernel + std::size_t(i) * std::size_t(stride);
            const std::uint32_t first = entry[0];
            const std::uint32_t taps = entry[1];
            std::uint32_t sum0 = 0;
            std::uint32_t sum1 = 0;
            std::uint32_t sum2 = 0;
            std::uint32_t const* line = acc + std::size_t(first) * 3;
            for (std::uint32_t j = 0; j < taps; ++j) {
                const std::uint32_t w = entry[2 + j];
                sum0 += w * line[j * 3];
                sum1 += w * line[j * 3 + 1];
                sum2 += w * line[j * 3 + 2];
            }
            out[i * 3] = T(sum0 >> 16);
            out[i * 3 + 1] = T(sum1 >> 16);
            out[i * 3 + 2] = T(sum2 >> 16);
        }
    }

    // Resamples `sourceRect` (source pixel units) of `source` into the whole
    // pixels `destinationRect` of `destination`. False only when a kernel
    // cannot be built (a destination width or height of 0).
    template <typename S>
    bool ioResampleWeightedAverage(BaseData<T>& destination, BaseData<S> const& source,
                                   HDRRect<int> const& destinationRect, HDRRect<double> const& sourceRect) const
    {
        static_assert(std::is_same<std::remove_const_t<S>, T>::value, "source and destination element types differ");
        const int firstColumn = int(std::floor(sourceRect.left + 0.000002));
        const double lastValue = sourceRect.right - 0.000002;
        double lastCeiling = std::ceil(lastValue);
        if (lastCeiling - lastValue > 0.999999)
            lastCeiling = std::trunc(lastValue);
        const int lastColumn = int(lastCeiling);
        const int width = destinationRect.width();
        const int height = destinationRect.height();
        if (width <= 0 || height <= 0)
            return false;

        int hStride = 0;
        int vStride = 0;
        std::unique_ptr<std::uint32_t[]> horizontal(createResamplingKernelArray(
            hStride, unsigned(width), sourceRect.left, sourceRect.right, unsigned(firstColumn), 65536));
        std::unique_ptr<std::uint32_t[]> vertical(
            createResamplingKernelArray(vStride, unsigned(height), sourceRect.top, sourceRect.bottom, 0, 65536));
        if (!horizontal || !vertical)
            return false;

        const int columns = lastColumn - firstColumn;
        HDR_ENGINE_CHECK(firstColumn >= 0 && columns > 0, "source rectangle inside the source image");
        // Every horizontal tap must lie on the line.
        for (int i = 0; i < width; ++i) {
            std::uint32_t const* entry = horizontal.get() + std::size_t(i) * std::size_t(hStride);
            HDR_ENGINE_CHECK(entry[0] + entry[1] <= std::uint32_t(columns), "index < m_maxIndex && \"Out of range!\"");
        }
        std::vector<std::uint32_t> line(std::size_t(columns) * 3);
        const int lineCount = columns * 3;
        for (int i = 0; i < height; ++i) {
            std::fill(line.begin(), line.end(), 0u);
            std::uint32_t const* entry = vertical.get() + std::size_t(i) * std::size_t(vStride);
            for (std::uint32_t j = 0; j < entry[1]; ++j) {
                DataRowIterator<S> row(source, int(entry[0] + j), firstColumn);
                addRowTimesScalar(row, line.data(), lineCount, entry[2 + j]);
            }
            for (std::uint32_t& value : line)
                value >>= 16;
            DataRowIterator<T> out(destination, destinationRect.top + i, destinationRect.left);
            rowResample(out, line.data(), width, horizontal.get(), hStride);
        }
        return true;
    }
};

namespace ImageUtils {

// Reduces every source to at most 1024 pixels wide (the first source's
// aspect); each output then owns its buffer. On failure the output array is
// destroyed (outputs becomes null) and the answer is false.
template <typename Output, typename T, typename S>
bool resizeLDRs(Output*& outputs, std::vector<BaseData<S>*> const& sources)
{
    HDR_ENGINE_CHECK(outputs, "outputs");
    if (sources.empty())
        return true;
    int width = sources.front()->width();
    int height = sources.front()->height();
    if (width > 1024) {
        height = int(std::int64_t(height) * 1024 / width);
        width = 1024;
    }
    ImageResample<T> resample;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        BaseData<S> const& source = *sources[i];
        outputs[i].create(width, height, source.colorCount(), true);
        const HDRRect<int> to{0, 0, width, height};
        const HDRRect<double> from{0, 0, double(source.width()), double(source.height())};
        if (!resample.ioResampleWeightedAverage(outputs[i], source, to, from)) {
            delete[] outputs;
            outputs = nullptr;
            return false;
        }
    }
    return true;
}

} // namespace ImageUtils

} // namespace HDREngine
