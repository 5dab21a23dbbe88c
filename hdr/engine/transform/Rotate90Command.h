// Turns a picture by a quarter turn, pixel for pixel.
#pragma once

#include "engine/base/AllocManager.h"
#include "engine/base/BaseCommand.h"
#include "engine/base/BaseData.h"
#include "engine/base/EngineCheck.h"
#include "primitives/RowThreads.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace HDREngine {

template <typename T>
class Rotate90Command;

template <typename T>
class Rotate90Command<T const> : public BaseCommand<T const>
{
public:
    Rotate90Command(BaseData<T>** result, BaseData<T const>* source, AllocManager<T>* manager)
        : m_ppResultData(result), m_pSourceData(source), m_pAllocManager(manager)
    {
        HDR_ENGINE_CHECK(m_pSourceData, "m_pSourceData");
    }

    // Direction 1 turns counter-clockwise on screen (y down), any other value
    // clockwise.
    bool doImpl() override
    {
        const int width = m_pSourceData->width();
        const int height = m_pSourceData->height();
        const int channels = m_pSourceData->colorCount();
        BaseData<T>* result = m_ppResultData ? *m_ppResultData : nullptr;
        if (!result && m_pAllocManager)
            result = m_pAllocManager->alloc(height, width, channels);
        if (!result)
            return false;
        HDR_ENGINE_CHECK(result->width() >= height && result->height() >= width,
                         "resultData->width() >= iHeight && resultData->height() >= iWidth");
        const bool counterClockwise = m_direction == 1;
        BaseData<T const> const& source = *m_pSourceData;
        // Square tiles of kBlock × kBlock pixels: the source rows a tile
        // reads stay in the first-level cache while its result rows are
        // written in runs.
        T* const dstBase = result->data();
        const std::ptrdiff_t dstStride = result->stride();
        T const* const srcBase = source.data();
        const std::ptrdiff_t srcStride = source.stride();
        const int blocks = (width + kBlock - 1) / kBlock;
        Primitives::forEachRowBand(blocks, [&](int firstBlock, int lastBlock) {
            if (channels == 3)
                turnBlocks<3>(dstBase, dstStride, srcBase, srcStride, width, height, 3, counterClockwise, firstBlock,
                              lastBlock);
            else
                turnBlocks<0>(dstBase, dstStride, srcBase, srcStride, width, height, channels, counterClockwise,
                              firstBlock, lastBlock);
        });
        return true;
    }

private:
    static constexpr int kBlock = 64;

    // Result rows of the source columns of blocks [firstBlock, lastBlock),
    // tile by tile. Every argument is a value: 8-bit stores may alias
    // anything reached through a pointer, which would make the compiler
    // reload it after each pixel. Channels is a constant (3) or 0 for
    // `channelCount`.
    template <int Channels>
    static void turnBlocks(T* dstBase, std::ptrdiff_t dstStride, T const* srcBase, std::ptrdiff_t srcStride,
                           int width, int height, int channelCount, bool counterClockwise, int firstBlock,
                           int lastBlock)
    {
        const int channels = Channels ? Channels : channelCount;
        // Counter-clockwise: result row i reads source column W − 1 − i top
        // down (the right column becomes the top row); clockwise: column i
        // bottom up.
        const std::ptrdiff_t step = counterClockwise ? srcStride : -srcStride;
        for (int b = firstBlock; b < lastBlock; ++b) {
            const int first = b * kBlock;
            const int last = std::min(first + kBlock, width);
            for (int j0 = 0; j0 < height; j0 += kBlock) {
                const int count = std::min(j0 + kBlock, height) - j0;
                const int row0 = counterClockwise ? j0 : height - 1 - j0;
                for (int i = first; i < last; ++i) {
                    const int column = counterClockwise ? width - 1 - i : i;
                    T const* in = srcBase + row0 * srcStride + std::ptrdiff_t(column) * channels;
                    T* out = dstBase + std::ptrdiff_t(i) * dstStride + std::ptrdiff_t(j0) * channels;
                    for (int j = 0; j < count; ++j, in += step, out += channels) {
                        if (Channels)
                            std::memcpy(out, in, sizeof(T) * Channels);
                        else
                            std::copy(in, in + channels, out);
                    }
                }
            }
        }
    }

public:
    BaseData<T>** m_ppResultData;
    BaseData<T const>* m_pSourceData;
    AllocManager<T>* m_pAllocManager;
    int m_direction = 0;
};

} // namespace HDREngine
