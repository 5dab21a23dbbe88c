// Hands out the result buffers of engine commands whose result size is only
// known inside the run (turned canvases, cropped frames, quarter turns).
#pragma once

#include "engine/base/BaseData.h"

#include <memory>

namespace HDREngine {

template <typename T>
class AllocManager
{
public:
    AllocManager() = default;
    AllocManager(AllocManager const&) = delete;
    AllocManager& operator=(AllocManager const&) = delete;
    // Managers own what they hand out, so they are deleted through this base.
    virtual ~AllocManager() = default;

    // A buffer of width × height pixels of colorCount channels, or null.
    virtual BaseData<T>* alloc(int width, int height, int colorCount) = 0;
};

// Owns the one buffer it gave last: a new alloc deletes the previous one.
template <typename T>
class HDRAllocManager : public AllocManager<T>
{
public:
    BaseData<T>* alloc(int width, int height, int colorCount) override
    {
        m_buffer.reset();
        m_buffer = std::make_unique<BaseData<T>>();
        m_buffer->create(width, height, colorCount, true);
        return m_buffer.get();
    }

    // The buffer given last (null before the first alloc).
    BaseData<T>* buffer() const { return m_buffer.get(); }

protected:
    void replaceBuffer(BaseData<T>* buffer) { m_buffer.reset(buffer); }

private:
    std::unique_ptr<BaseData<T>> m_buffer;
};

} // namespace HDREngine
