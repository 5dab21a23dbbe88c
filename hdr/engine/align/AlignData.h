// One working frame of the alignment as the aligners see it, and the
// allocator of the cropped result buffers.
#pragma once

#include "engine/base/AllocManager.h"
#include "engine/base/BaseData.h"

#include <cstddef>
#include <vector>

namespace HDREngine {

// The 8-bit level the aligners compare a sample by: a 16-bit sample's high byte.
inline int eightBitLevel(unsigned char v)
{
    return v;
}
inline int eightBitLevel(unsigned short v)
{
    return v >> 8;
}

// A non-owning view of a working frame: writing through it changes the frame
// in place. It adds the frame's 3 × 3 projective matrix (row-major, used with
// row vectors), all zero when the view is made.
template <typename T>
class AlignData : public BaseData<T>
{
public:
    explicit AlignData(BaseData<T> const& frame)
        : BaseData<T>(frame.data(), frame.width(), frame.height(), frame.colorCount(), false)
    {
    }
    AlignData(AlignData const& other)
        : BaseData<T>(other.data(), other.width(), other.height(), other.colorCount(), false)
    {
        for (int i = 0; i < 9; ++i)
            m_matrix[i] = other.m_matrix[i];
    }
    AlignData& operator=(AlignData const&) = delete;
    ~AlignData() override = default;

    double m_matrix[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
};

// Blocks of 3 channels over new zero-filled buffers that the blocks do not
// own: the buffers go to whoever takes them (the result images, which free
// them as byte arrays: they are allocated as such); the manager deletes only
// the block records.
template <typename T>
class AlignAllocManager : public AllocManager<T>
{
public:
    AlignAllocManager() = default;
    ~AlignAllocManager() override
    {
        for (BaseData<T>* block : m_blocks)
            delete block;
        m_blocks.clear();
    }

    BaseData<T>* alloc(int width, int height, int) override
    {
        const std::size_t elements = std::size_t(Layout::stride(width * 3, sizeof(T))) * std::size_t(height);
        auto* pixels = reinterpret_cast<T*>(new unsigned char[elements * sizeof(T)]());
        auto* block = new BaseData<T>(pixels, width, height, 3, false);
        m_blocks.push_back(block);
        return block;
    }

    std::vector<BaseData<T>*> const& blocks() const { return m_blocks; }

    // Frees the blocks' buffers too: for a run that ends before anyone took them.
    void releaseBuffers()
    {
        for (BaseData<T>* block : m_blocks)
            delete[] reinterpret_cast<unsigned char*>(block->data());
    }

private:
    std::vector<BaseData<T>*> m_blocks;
};

} // namespace HDREngine
