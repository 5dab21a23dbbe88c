// Turns a picture by a quarter turn, pixel for pixel.
#pragma once

#include "engine/AllocManager.h"
#include "engine/BaseCommand.h"
#include "engine/BaseData.h"
#include "engine/EngineCheck.h"
#include "primitives/RowThreads.h"

#include <algorithm>
#include <cstddef>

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
        // Square tiles of 32 × 32 pixels: reads and writes of a tile stay
        // within a few dozen cache lines.
        // Locals: 8-bit writes may alias anything reached through a pointer.
        T* const dstBase = result->data();
        const std::size_t dstStride = std::size_t(result->stride());
        T const* const srcBase = source.data();
        const std::size_t srcStride = std::size_t(source.stride());
        constexpr int kBlock = 32;
        const int blocks = (width + kBlock - 1) / kBlock;
        Primitives::forEachRowBand(blocks, [&](int firstBlock, int lastBlock) {
            for (int b = firstBlock; b < lastBlock; ++b) {
                const int first = b * kBlock;
                const int last = std::min(first + kBlock, width);
                for (int j0 = 0; j0 < height; j0 += kBlock) {
                    const int jEnd = std::min(j0 + kBlock, height);
                    for (int j = j0; j < jEnd; ++j) {
                        // Counter-clockwise: result row i reads source column
                        // W − 1 − i top down (the right column becomes the
                        // top row); clockwise: column i bottom up.
                        const int row = counterClockwise ? j : height - 1 - j;
                        T const* line = srcBase + std::size_t(row) * srcStride;
                        for (int i = first; i < last; ++i) {
                            const int column = counterClockwise ? width - 1 - i : i;
                            T const* in = line + std::size_t(column) * std::size_t(channels);
                            T* out = dstBase + std::size_t(i) * dstStride + std::size_t(j) * std::size_t(channels);
                            if (channels == 3) {
                                out[0] = in[0];
                                out[1] = in[1];
                                out[2] = in[2];
                            } else {
                                for (int c = 0; c < channels; ++c)
                                    out[c] = in[c];
                            }
                        }
                    }
                }
            }
        });
        return true;
    }

    BaseData<T>** m_ppResultData;
    BaseData<T const>* m_pSourceData;
    AllocManager<T>* m_pAllocManager;
    int m_direction = 0;
};

} // namespace HDREngine
