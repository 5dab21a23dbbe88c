// A shared pixel buffer: rows of `rowBytes` bytes, each starting on a 4-byte
// boundary. The stride is always derived, never taken from a caller.
#pragma once

#include <QSharedPointer>

class ImageData
{
public:
    ImageData() = default;

    // An uninitialised buffer of stride × rows bytes; OutOfMemoryException when
    // it cannot be had (or does not fit in 32 bits).
    static ImageData create(unsigned int rowBytes, unsigned int rows);
    // Takes ownership of a buffer allocated with new unsigned char[].
    static ImageData wrap(unsigned char* bytes, unsigned int rowBytes, unsigned int rows);
    // rowBytes rounded up to a multiple of 4.
    static unsigned int strideFor(unsigned int rowBytes);

    bool isNull() const { return !m_bytes; }
    unsigned char* data() const { return m_bytes.data(); }
    unsigned char* row(unsigned int r) const { return m_bytes.data() + std::size_t(r) * m_stride; }
    unsigned int rowBytes() const { return m_rowBytes; }
    unsigned int rows() const { return m_rows; }
    unsigned int stride() const { return m_stride; }

private:
    QSharedPointer<unsigned char> m_bytes;
    unsigned int m_rowBytes = 0;
    unsigned int m_rows = 0;
    unsigned int m_stride = 0;
};
