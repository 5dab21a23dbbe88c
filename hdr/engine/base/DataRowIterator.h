// A cursor on one row of a BaseData, starting at a column, with every access
// checked against the end of the row buffer. A cursor on a row that does not
// exist refuses every access.
#pragma once

#include "engine/base/BaseData.h"

namespace HDREngine {

template <typename T>
class DataRowIterator
{
public:
    DataRowIterator(BaseData<T> const& image, int row, int column)
        : m_image(&image), m_row(row), m_col(column), m_maxRow(image.height()), m_width(image.width())
    {
        if (row >= 0 && row < image.height() && column >= 0 && column <= image.width()) {
            m_data = image.data() + std::ptrdiff_t(row) * image.stride() + std::ptrdiff_t(column) * image.colorCount();
            m_maxIndex = image.stride() - column * image.colorCount();
        }
    }

    T& operator[](int index) const
    {
        HDR_ENGINE_CHECK(index >= 0 && index < m_maxIndex, "index < m_maxIndex && \"Out of range!\"");
        return m_data[index];
    }

    T getBuffer(int index) const { return (*this)[index]; }

    void setBuffer(int index, T value) const { (*this)[index] = value; }

    DataRowIterator& operator++()
    {
        HDR_ENGINE_CHECK(++m_row < m_maxRow, "++m_row < m_maxRow");
        m_data += m_image->stride();
        return *this;
    }

    // Writes data[k] to element offset + k × step for k = 0 … count − 1.
    template <typename U>
    void copy(int offset, int step, int count, U const* data) const
    {
        HDR_ENGINE_CHECK(m_data && data, "m_data && data");
        if (count <= 0)
            return;
        HDR_ENGINE_CHECK(offset >= 0 && offset + step * (count - 1) < m_maxIndex,
                         "offset + iStep * (iCount - 1) < m_maxIndex");
        for (int k = 0; k < count; ++k)
            m_data[offset + k * step] = static_cast<T>(data[k]);
    }

    // The cursor's elements as a plain pointer after checking that `count`
    // of them exist, for loops that have checked their extent once.
    T* checkedSpan(int count) const
    {
        HDR_ENGINE_CHECK(m_data && count >= 0 && count <= m_maxIndex, "index < m_maxIndex && \"Out of range!\"");
        return m_data;
    }

    int row() const { return m_row; }
    int column() const { return m_col; }
    int maxIndex() const { return m_maxIndex; }
    // Pixels from the cursor's column to the end of the row; 0 on a row that
    // does not exist.
    int columnCount() const { return m_data ? m_width - m_col : 0; }

private:
    BaseData<T> const* m_image;
    T* m_data = nullptr;
    int m_row;
    int m_col;
    int m_maxRow;
    int m_width;
    int m_maxIndex = 0;
};

} // namespace HDREngine
