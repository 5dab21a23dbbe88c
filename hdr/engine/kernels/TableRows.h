// Maps the rows of an RGB picture through a colour table on row threads,
// with the progress and cancellation of the colour engines: before each band
// of rows, (int)((r + 1) / height * 100) for its first row r goes to the
// event; a refusal sets m_stopped and no later band starts; a set m_stopped
// skips the work. False when stopped.
#pragma once

#include "engine/base/BaseData.h"
#include "engine/kernels/Clahe.h"
#include "engine/base/CommandEvent.h"
#include "primitives/RowThreads.h"

#include <algorithm>
#include <cstdint>

namespace HDREngine {

template <typename T>
bool mapRowsThroughTable(VTetra const* table, BaseData<T const> const* source, BaseData<T>* destination,
                         CommandEvent* event)
{
    const int height = std::min(source->height(), destination->height());
    const int width = std::min(source->width(), destination->width());
    if (event && event->m_stopped)
        return false;
    auto work = [&](int first, int last) {
        for (int y = first; y < last; ++y)
            ClaheDetail::transform(table, source->data() + std::ptrdiff_t(y) * source->stride(),
                                   destination->data() + std::ptrdiff_t(y) * destination->stride(), width, 3, 3);
    };
    auto report = [&](int done) {
        if (!event)
            return true;
        const auto percent = std::min<std::uint32_t>(100, std::uint32_t(double(done + 1) * (1.0 / height) * 100.0));
        if (event->progressHandler(ProgressData(percent)))
            return true;
        event->m_stopped = true;
        return false;
    };
    Primitives::forEachRowBand(height, work, report);
    return !(event && event->m_stopped);
}

} // namespace HDREngine
