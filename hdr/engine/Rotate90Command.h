// Turns a picture by a quarter turn, pixel for pixel.
#pragma once

#include "engine/AllocManager.h"
#include "engine/BaseCommand.h"
#include "engine/BaseData.h"
#include "engine/EngineCheck.h"
#include "primitives/RowThreads.h"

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
        Primitives::forEachRowBand(width, [&](int first, int last) {
            for (int i = first; i < last; ++i) {
                T* out = result->data() + std::size_t(i) * std::size_t(result->stride());
                // Counter-clockwise: the source's right column becomes the
                // top row; clockwise: the left column, read from the bottom up.
                const int column = counterClockwise ? width - 1 - i : i;
                for (int j = 0; j < height; ++j, out += channels) {
                    const int row = counterClockwise ? j : height - 1 - j;
                    T const* in = source.data() + std::size_t(row) * std::size_t(source.stride()) +
                                  std::size_t(column) * std::size_t(channels);
                    std::memcpy(out, in, std::size_t(channels) * sizeof(T));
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
