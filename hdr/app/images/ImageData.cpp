#include "app/images/ImageData.h"

#include "app/base/HDRException.h"

#include <cstdint>
#include <new>

namespace {
void deleteBytes(unsigned char* bytes)
{
    delete[] bytes;
}
} // namespace

unsigned int ImageData::strideFor(unsigned int rowBytes)
{
    return unsigned(((std::uint64_t(rowBytes) * 8 + 31) / 8) & ~std::uint64_t(3));
}

ImageData ImageData::create(unsigned int rowBytes, unsigned int rows)
{
    const std::uint64_t stride = ((std::uint64_t(rowBytes) * 8 + 31) / 8) & ~std::uint64_t(3);
    const std::uint64_t size = stride * rows;
    // One buffer holds less than 4 GiB: its size is 32-bit arithmetic.
    if (size > UINT32_MAX || stride > UINT32_MAX)
        throw OutOfMemoryException();
    unsigned char* bytes = new (std::nothrow) unsigned char[size == 0 ? 1 : size];
    if (!bytes)
        throw OutOfMemoryException();
    return wrap(bytes, rowBytes, rows);
}

ImageData ImageData::wrap(unsigned char* bytes, unsigned int rowBytes, unsigned int rows)
{
    ImageData data;
    data.m_bytes = QSharedPointer<unsigned char>(bytes, deleteBytes);
    data.m_rowBytes = rowBytes;
    data.m_rows = rows;
    data.m_stride = strideFor(rowBytes);
    return data;
}
