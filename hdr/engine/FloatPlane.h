// The working image of the noise removal: a width × height float plane
// addressed through row pointers over one contiguous zero-filled block, so
// that plane[y][x] works and a plane can serve a smaller grid than it was
// made for while keeping its row pitch.
#pragma once

#include <cstddef>
#include <vector>

namespace HDREngine {

class FloatPlane
{
public:
    FloatPlane() = default;
    FloatPlane(int width, int height) { allocate(width, height); }

    void allocate(int width, int height)
    {
        m_width = width > 0 ? width : 0;
        m_height = height > 0 ? height : 0;
        m_data.assign(std::size_t(m_width) * std::size_t(m_height), 0.0f);
        m_rows.resize(std::size_t(m_height));
        for (int y = 0; y < m_height; ++y)
            m_rows[std::size_t(y)] = m_data.data() + std::size_t(y) * std::size_t(m_width);
    }
    void release()
    {
        m_data = std::vector<float>();
        m_rows = std::vector<float*>();
        m_width = m_height = 0;
    }

    float** rows() { return m_rows.data(); }
    operator float**() { return m_rows.data(); }
    float* data() { return m_data.data(); }
    int width() const { return m_width; }
    int height() const { return m_height; }
    bool empty() const { return m_rows.empty(); }

private:
    std::vector<float> m_data;
    std::vector<float*> m_rows;
    int m_width = 0;
    int m_height = 0;
};

} // namespace HDREngine
