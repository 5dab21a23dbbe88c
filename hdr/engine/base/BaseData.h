// Pixels handed to an engine algorithm: width × height pixels of interleaved
// channels of one element type, either owning the buffer or borrowing the
// pixels of an image. Rows of 8- and 16-bit data are padded to 4 bytes (the
// layout of the application's images, so those can be borrowed without a
// copy); rows of wider types are not padded.
#pragma once

#include "engine/base/EngineCheck.h"

#include <cstddef>
#include <cstring>
#include <type_traits>

namespace HDREngine {

// The empty base of owning pixel records.
class Private
{
};

enum { MaxValid = 25 };

namespace Layout {

// Elements per row for `elements` used elements of size `size`.
inline int stride(int elements, std::size_t size)
{
    if (size == 1)
        return (elements + 3) & ~3;
    if (size == 2)
        return (elements + 1) & ~1;
    return elements;
}

} // namespace Layout

template <typename T>
class BaseData : public Private
{
public:
    BaseData() = default;

    BaseData(T* pixels, int width, int height, int colorCount, bool owns)
    {
        setGeometry(width, height, colorCount);
        m_data = pixels;
        m_ownsData = owns;
    }

    virtual ~BaseData() { release(); }

    BaseData(BaseData const&) = delete;
    BaseData& operator=(BaseData const&) = delete;

    // Releases the buffer held (whoever owns it: call only on an object that
    // owns its buffer or holds none) and allocates a zero-filled one.
    void create(int width, int height, int colorCount, bool owner)
    {
        freeBuffer();
        setGeometry(width, height, colorCount);
        m_data = new T[std::size_t(m_size)]();
        m_ownsData = owner;
    }

    // Makes this buffer an exact copy of `source` (a BaseData of the same
    // element type, read-only or not, or a type derived from one). Without
    // reallocation the geometry must match and ownership stays as it was.
    template <typename Source>
    void copy(Source const* source, bool realloc)
    {
        HDR_ENGINE_CHECK(source, "data");
        if (realloc) {
            freeBuffer();
            m_width = source->width();
            m_height = source->height();
            m_size = source->size();
            m_colorCount = source->colorCount();
            m_data = new T[std::size_t(m_size)];
            m_ownsData = true;
        } else {
            HDR_ENGINE_CHECK(m_width == source->width() && m_height == source->height() &&
                                 m_colorCount == source->colorCount(),
                             "m_width == data->width() && m_height == data->height() && m_colorCount == "
                             "data->colorCount()");
        }
        m_format = source->format();
        m_bitCount = source->bitCount();
        m_stride = source->stride();
        HDR_ENGINE_CHECK(m_format < MaxValid, "m_format < MaxValid && \"Error image format!\"");
        HDR_ENGINE_CHECK(m_data, "m_data");
        HDR_ENGINE_CHECK(m_size >= source->size(), "m_size >= data->size()");
        std::memcpy(const_cast<std::remove_const_t<T>*>(m_data), source->data(), std::size_t(source->size()) * sizeof(T));
    }

    int format() const { return m_format; }
    int colorCount() const { return m_colorCount; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    int bitCount() const { return m_bitCount; }
    int size() const { return m_size; }
    int stride() const { return m_stride; }
    bool ownsData() const { return m_ownsData; }
    T* data() const { return m_data; }

protected:
    void setGeometry(int width, int height, int colorCount)
    {
        m_width = width;
        m_height = height;
        m_colorCount = colorCount;
        m_format = colorCount * int(sizeof(T));
        m_bitCount = colorCount * 8 * int(sizeof(T));
        HDR_ENGINE_CHECK(m_format < MaxValid, "m_format < MaxValid && \"Error image format!\"");
        m_stride = Layout::stride(width * colorCount, sizeof(T));
        m_size = m_stride * height;
    }

    void release()
    {
        if (m_ownsData)
            delete[] m_data;
        m_data = nullptr;
    }

    void freeBuffer()
    {
        delete[] m_data;
        m_data = nullptr;
    }

    int m_format = 0;
    int m_colorCount = 0;
    int m_width = 0;
    int m_height = 0;
    int m_bitCount = 0;
    int m_size = 0;
    int m_stride = 0;
    bool m_ownsData = true;
    T* m_data = nullptr;
};

// A read-only view of borrowed pixels; it never frees them.
template <typename T>
class BaseData<T const>
{
public:
    BaseData(T const* pixels, int width, int height, int colorCount)
        : m_format(colorCount * int(sizeof(T))),
          m_colorCount(colorCount),
          m_width(width),
          m_height(height),
          m_bitCount(colorCount * 8 * int(sizeof(T))),
          m_stride(Layout::stride(width * colorCount, sizeof(T))),
          m_data(pixels)
    {
        HDR_ENGINE_CHECK(m_format < MaxValid, "m_format < MaxValid && \"Error image format!\"");
        m_size = m_stride * height;
    }

    int format() const { return m_format; }
    int colorCount() const { return m_colorCount; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    int bitCount() const { return m_bitCount; }
    int size() const { return m_size; }
    int stride() const { return m_stride; }
    T const* data() const { return m_data; }

private:
    int m_format;
    int m_colorCount;
    int m_width;
    int m_height;
    int m_bitCount;
    int m_size = 0;
    int m_stride;
    T const* m_data;
};

} // namespace HDREngine
