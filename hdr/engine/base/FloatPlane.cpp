#include "engine/base/FloatPlane.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace HDREngine {

namespace {

// Large planes come straight from the system, zero and untouched: their
// pages are filled on first use by whichever thread writes them.
constexpr std::size_t kFloatPlaneMapped = std::size_t(4) << 20;

std::size_t floatPlaneBytes(float* p)
{
    std::size_t bytes;
    std::memcpy(&bytes, reinterpret_cast<unsigned char*>(p) - 64, sizeof bytes);
    return bytes;
}

} // namespace

void FloatPlane::Free::operator()(float* p) const
{
    unsigned char* block = reinterpret_cast<unsigned char*>(p) - 64;
    munmap(block, floatPlaneBytes(p) + 64);
}

void FloatPlane::allocate(int width, int height)
{
    release();
    m_width = width > 0 ? width : 0;
    m_height = height > 0 ? height : 0;
    const std::size_t count = std::size_t(m_width) * std::size_t(m_height);
    const std::size_t bytes = std::max<std::size_t>(count * sizeof(float), 1);
    float* p;
    if (bytes >= kFloatPlaneMapped) {
        void* block = mmap(nullptr, bytes + 64, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED)
            throw std::bad_alloc();
        madvise(block, bytes + 64, MADV_HUGEPAGE);
        std::memcpy(block, &bytes, sizeof bytes);
        p = reinterpret_cast<float*>(static_cast<unsigned char*>(block) + 64);
        m_data = std::unique_ptr<float, Free>(p);
        m_small.clear();
    } else {
        m_small.assign(count, 0.0f);
        p = m_small.data();
    }
    m_rows.resize(std::size_t(m_height));
    for (int y = 0; y < m_height; ++y)
        m_rows[std::size_t(y)] = p + std::size_t(y) * std::size_t(m_width);
}

} // namespace HDREngine
