// The working image of the noise removal: a width × height float plane
// addressed through row pointers over one contiguous zero-filled block, so
// that plane[y][x] works and a plane can serve a smaller grid than it was
// made for while keeping its row pitch.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace HDREngine {

class FloatPlane
{
public:
    FloatPlane() = default;
    FloatPlane(int width, int height) { allocate(width, height); }

    // Zero-filled. Large planes are mapped from the system (zero pages,
    // first touched by the threads that write them, huge pages asked for).
    void allocate(int width, int height);
    void release()
    {
        m_data.reset();
        m_small = std::vector<float>();
        m_rows = std::vector<float*>();
        m_width = m_height = 0;
    }

    float** rows() { return m_rows.data(); }
    operator float**() { return m_rows.data(); }
    float* data() { return m_rows.empty() ? nullptr : m_rows[0]; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    bool empty() const { return m_rows.empty(); }

private:
    struct Free
    {
        void operator()(float* p) const;
    };
    std::unique_ptr<float, Free> m_data;
    std::vector<float> m_small;
    std::vector<float*> m_rows;
    int m_width = 0;
    int m_height = 0;
};

} // namespace HDREngine
